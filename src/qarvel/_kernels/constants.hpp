// Mathematical constants of the kernels in the working type: each the exact
// constant rounded once to T.  The float values are the floats nearest to
// the constants, spelled as float literals (not the double values rounded
// again to float).
#ifndef QARVEL_KERNELS_CONSTANTS_HPP
#define QARVEL_KERNELS_CONSTANTS_HPP

namespace qarvel {

template <typename T> struct MathConst;

template <> struct MathConst<double> {
    static constexpr double sqrt_2pi = 2.5066282746310007;        // sqrt(2 pi)
    static constexpr double sqrt_pi_2 = 1.2533141373155003;       // sqrt(pi/2)
    static constexpr double inv_sqrt_2pi = 0.3989422804014327;    // 1/sqrt(2 pi)
    static constexpr double log_sqrt_2pi = 0.91893853320467274;   // log sqrt(2 pi)
    static constexpr double ln2 = 0.6931471805599453;             // log 2
};

template <> struct MathConst<float> {
    static constexpr float sqrt_2pi = 2.5066282749176025f;
    static constexpr float sqrt_pi_2 = 1.2533141374588013f;
    static constexpr float inv_sqrt_2pi = 0.398942280f;
    static constexpr float log_sqrt_2pi = 0.918938533f;
    static constexpr float ln2 = 0.693147181f;
};

}  // namespace qarvel

#endif  // QARVEL_KERNELS_CONSTANTS_HPP
