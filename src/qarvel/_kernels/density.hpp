// The standard normal density phi(v) = exp(-v^2/2)/sqrt(2 pi), for the
// kernels of the normal distribution and of the truncated normal.
//
// v*v rounded has an absolute error of up to v^2 2^-54, which exp turns
// into a relative error of the same size (about 100 ulp at v = 30).
// Dekker's product splits v^2 = hi + lo exactly; then
// exp(-(hi + lo)/2) = exp(-hi/2) (1 - lo/2) to within (lo/2)^2, lo being
// at most half an ulp of hi.  Header-only: every kernel source that uses it
// compiles its own copy, with the same operations.
#ifndef QARVEL_KERNELS_DENSITY_HPP
#define QARVEL_KERNELS_DENSITY_HPP

#include "constants.hpp"
#include "typed_math.hpp"

namespace qarvel {

template <typename T> struct DensityConst;

template <> struct DensityConst<double> {
    // 2^27 + 1: splits a double into two halves whose products are exact.
    static constexpr double splitter = 134217729.0;
    // Beyond v^2 = 1500, exp(-v^2/2) is 0 in double.
    static constexpr double exp_zero = 1500.0;
    // A factor e^-y whose product with something large (up to 1e154) is
    // still a double after e^-y itself has left the normal range (y > 708)
    // is formed as exp(shift - y) e^-shift, for y beyond shift_from:
    // shift - y is exact (an integer and a value whose ulp is below 1, the
    // difference no larger than either), and exp of it stays in range.
    static constexpr double shift_from = 600.0;
    static constexpr double shift = 512.0;
    static constexpr double exp_minus_shift = 4.377491037053051e-223;   // e^-512
    // Beyond y = 1500, e^-y is 0 even against a factor 1e154.
    static constexpr double shift_zero = 1500.0;
};

template <> struct DensityConst<float> {
    // 2^12 + 1.
    static constexpr float splitter = 4097.0f;
    // Beyond v^2 = 210, exp(-v^2/2) is 0 in float.
    static constexpr float exp_zero = 210.0f;
    // e^-y leaves the normal range of float at y = 87.3.
    static constexpr float shift_from = 80.0f;
    static constexpr float shift = 64.0f;
    static constexpr float exp_minus_shift = 1.6038109e-28f;   // e^-64
    // Beyond y = 150, e^-y is 0 even against a factor 1e19.
    static constexpr float shift_zero = 150.0f;
};

// v*v - hi exactly, for hi = v*v rounded (Dekker's product, with the
// splitter's halves of v).  v^2 below exp_zero, so nothing overflows.
template <typename T> inline T SquareError(T v, T hi) {
    const T c = DensityConst<T>::splitter * v;
    const T vh = c - (c - v);
    const T vl = v - vh;
    return ((vh * vh - hi) + (vh + vh) * vl) + vl * vl;
}

// exp(-v^2/2), free of the rounding of v^2.
template <typename T> inline T HalfSquareExp(T v) {
    const T hi = v * v;
    if (!(hi < DensityConst<T>::exp_zero)) return Exp(T(-0.5) * hi);  // 0, or NaN for NaN
    const T lo = SquareError(v, hi);
    const T e = Exp(T(-0.5) * hi);
    return e - (T(0.5) * lo) * e;
}

// The standard normal density.
template <typename T> inline T Density(T v) {
    return HalfSquareExp(v) * MathConst<T>::inv_sqrt_2pi;
}

}  // namespace qarvel

#endif  // QARVEL_KERNELS_DENSITY_HPP
