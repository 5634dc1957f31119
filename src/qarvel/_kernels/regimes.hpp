// Regime thresholds: the arguments at which a kernel changes method, one
// list per kernel (or per family of kernels that share them), each row a
// name, the value in double and the value in float.  A decimal threshold is
// the value of each type nearest to the decimal, so the float column is
// spelled as float literals.  Every comparison in the kernels is against
// these values, and the Python module qarvel._regimes reads the same lists
// (RegimeTable below), so that tests and tools take the thresholds from here
// instead of restating them.
//
// From each list the header makes a struct template with one static member
// per row, for double and for float (MillsRatioRegimes<T>::cf_from, ...),
// and a table of rows for the Python side.
#ifndef QARVEL_KERNELS_REGIMES_HPP
#define QARVEL_KERNELS_REGIMES_HPP

#include <cstddef>

#include "constants.hpp"

// -sqrt(2 ln(largest value)): below it exp(x^2/2) overflows; R, -R' and
// -R''' are +inf there.
#define QARVEL_REGIMES_NEG_CUTOFF(X) X(neg_cutoff, -37.67712072049519, -13.320874214172363f)

// sqrt of the largest value, rounded (2^512 - 2^459 in double, 2^64 - 2^40
// in float): beyond it the continued fractions in u = x^2 + 3 would
// overflow, and -R', -R''' take their leading terms.  guard_from is the
// first x whose u exceeds it (checked below).
#define QARVEL_REGIMES_U_GUARD(X)                                   \
    X(u_guard, 1.3407807929942596e154, 1.8446742974197924e19f)      \
    X(guard_from, 1.157920892373162e77, 4294967296.0f)

// R(x): reflection below 0, C_Rrel on [0, rrel_to], C_R1 below cf_from,
// continued fractions of depth 12 falling to 2 at the depthN_from, 1/x from
// inv_from.  Each depth threshold is where the shallower depth's truncation
// error has dropped to 2.23e-16 relative.
#define QARVEL_REGIMES_MillsRatio(X)       \
    QARVEL_REGIMES_NEG_CUTOFF(X)           \
    X(rrel_to, 1.0, 1.0f)                  \
    X(cf_from, 9.5, 9.5f)                  \
    X(depth10_from, 11.4, 11.4f)           \
    X(depth8_from, 15.1, 15.1f)            \
    X(depth6_from, 24.1, 24.1f)            \
    X(depth4_from, 59.3, 59.3f)            \
    X(depth2_from, 548.0, 548.0f)          \
    X(inv_from, 6.7e7, 6.7e7f)

// -R'(x): reflection below 0, C_Rrel on [0, rrel_to], C_R1 below cf_from,
// continued fractions delta/D of depth 12 falling to 2, then (1/x)/x.
#define QARVEL_REGIMES_MillsRatioDeriv1(X) \
    QARVEL_REGIMES_NEG_CUTOFF(X)           \
    X(rrel_to, 1.0, 1.0f)                  \
    X(cf_from, 11.5, 11.5f)                \
    X(depth10_from, 14.5, 14.5f)           \
    X(depth8_from, 21.2, 21.2f)            \
    X(depth6_from, 41.0, 41.0f)            \
    X(depth4_from, 165.0, 165.0f)          \
    X(depth2_from, 12800.0, 12800.0f)      \
    QARVEL_REGIMES_U_GUARD(X)

// -R'''(x): reflection below 0, C_R3 below cf_from, continued fractions
// gamma/D of depth 12 falling to 4, then 6/x^4.
#define QARVEL_REGIMES_MillsRatioDeriv3(X) \
    QARVEL_REGIMES_NEG_CUTOFF(X)           \
    X(cf_from, 17.1, 17.1f)                \
    X(depth10_from, 25.4, 25.4f)           \
    X(depth8_from, 50.5, 50.5f)            \
    X(depth6_from, 210.0, 210.0f)          \
    X(depth4_from, 17300.0, 17300.0f)      \
    QARVEL_REGIMES_U_GUARD(X)

// (R(x - dx) - R(x + dx))/(2 dx): dx is small while
// dx < (small_dx_offset + x) small_dx_slope; then the continued fraction
// from a = x - dx >= cf_from (the depths of -R' at the same thresholds in
// a), the series below.  -R'''(x) for the series comes from the depth-12
// continued fraction from d3_cf_from (that of -R''').  For x < 0 the
// reflection takes dx below neg_small_dx (-small_dx_offset < x < 0) or
// (-x) dx below neg_small_y (x <= -small_dx_offset).
#define QARVEL_REGIMES_MillsRatioDiff(X)                                                                   \
    X(small_dx_slope, 0.0392, 0.0392f)                                                                     \
    X(small_dx_offset, 1.25, 1.25f)                                                                        \
    X(cf_from, MillsRatioDeriv1Regimes<double>::depth8_from,                                       \
      MillsRatioDeriv1Regimes<float>::depth8_from)                                                 \
    X(depth6_from, MillsRatioDeriv1Regimes<double>::depth6_from,                                   \
      MillsRatioDeriv1Regimes<float>::depth6_from)                                                 \
    X(depth4_from, MillsRatioDeriv1Regimes<double>::depth4_from,                                   \
      MillsRatioDeriv1Regimes<float>::depth4_from)                                                 \
    X(depth2_from, MillsRatioDeriv1Regimes<double>::depth2_from,                                   \
      MillsRatioDeriv1Regimes<float>::depth2_from)                                                 \
    X(d3_cf_from, MillsRatioDeriv3Regimes<double>::cf_from,                                        \
      MillsRatioDeriv3Regimes<float>::cf_from)                                                     \
    X(neg_small_y, 0.5, 0.5f)                                                                              \
    X(neg_small_dx, 0.049, 0.049f)

// The continued-fraction divided difference: both points beyond far_from in
// magnitude give 1/(a b) at every depth.
#define QARVEL_REGIMES_MillsRatioDiff_CF(X) X(far_from, 4294967296.0, 4294967296.0f)

// The truncated normal on [a, b], reflected to a + b >= 0, x = (a + b)/2,
// h = (b - a)/2: narrow while h <= narrow_h and x h <= narrow_xh (the
// variance: x h <= var_narrow_xh); central for a < 0 when the outside mass
// is at most central_p (tested first, by the log mass and its gradient,
// for a < central_from); far tail from a = far_from; in the tail
// e^{-2xh} comes from expm1 for 2xh < expm1_below.
#define QARVEL_REGIMES_TruncNorm(X)                                    \
    X(narrow_h, 1.0, 1.0f)                                             \
    X(narrow_xh, 1.0, 1.0f)                                            \
    X(var_narrow_xh, 1.5, 1.5f)                                        \
    X(central_from, -0.67, -0.67f)                                     \
    X(central_p, 0.5, 0.5f)                                            \
    X(far_from, 1e10, 3e4f)                                            \
    X(expm1_below, MathConst<double>::ln2, MathConst<float>::ln2)

// The draws of the truncated normal (truncnorm_rvs.cpp, in double alone),
// after the reflection to a + b >= 0, w = b - a, y = w (a + w/2): for
// a >= 0 one-sided narrow while y <= one_sided_y, the tail above; in the
// tail the proposal is drawn untruncated from l w = untruncated_lw on (l
// its rate), and sqrt(a^2 + 4) is taken as a from a = root_huge on, where
// a^2 + 4 would overflow or round to a^2.  (The width up to which the
// centre proposes uniformly, sqrt(2 pi), is the sampler's own constant.)
// The float column states the same rules in float, for a float sampler
// (root_huge: the same margin below the square root of the largest float).
#define QARVEL_REGIMES_TruncNormDraw(X)   \
    X(one_sided_y, 1.0, 1.0f)             \
    X(untruncated_lw, 4.0, 4.0f)          \
    X(root_huge, 1e150, 1e18f)

// The standard normal: lambda(-t) rounds to t and delta(-t) to 1 from
// t = asymptotic_from; delta(x) is x phi(x) from x = delta_tail_from, 0
// once x^2 reaches delta_zero_x2.
#define QARVEL_REGIMES_Normal(X)                    \
    X(asymptotic_from, 134217728.0, 8192.0f)        \
    X(delta_tail_from, 30.0, 10.0f)                 \
    X(delta_zero_x2, 1700.0, 240.0f)

// Every list, in the order of RegimeTable.
#define QARVEL_REGIME_LISTS(K) \
    K(MillsRatio)              \
    K(MillsRatioDeriv1)        \
    K(MillsRatioDeriv3)        \
    K(MillsRatioDiff)          \
    K(MillsRatioDiff_CF)       \
    K(TruncNorm)               \
    K(TruncNormDraw)           \
    K(Normal)

namespace qarvel {

// One row of a list, for the Python side.
struct RegimeThreshold {
    const char* name;
    double in_double;
    float in_float;
};

// A list by the name of its kernel.
struct RegimeList {
    const char* kernel;
    const RegimeThreshold* rows;
    std::size_t count;
};

#define QARVEL_REGIME_DOUBLE(name, d, f) static constexpr double name = d;
#define QARVEL_REGIME_FLOAT(name, d, f) static constexpr float name = f;
#define QARVEL_REGIME_ROW(name, d, f) {#name, d, f},
#define QARVEL_REGIME_STRUCTS(Kernel)                                                          \
    template <typename T> struct Kernel##Regimes;                                              \
    template <> struct Kernel##Regimes<double> { QARVEL_REGIMES_##Kernel(QARVEL_REGIME_DOUBLE) }; \
    template <> struct Kernel##Regimes<float> { QARVEL_REGIMES_##Kernel(QARVEL_REGIME_FLOAT) };   \
    inline constexpr RegimeThreshold k##Kernel##Rows[] = {QARVEL_REGIMES_##Kernel(QARVEL_REGIME_ROW)};
#define QARVEL_REGIME_ENTRY(Kernel) {#Kernel, k##Kernel##Rows, sizeof(k##Kernel##Rows) / sizeof(RegimeThreshold)},

QARVEL_REGIME_LISTS(QARVEL_REGIME_STRUCTS)

inline constexpr RegimeList kRegimeLists[] = {QARVEL_REGIME_LISTS(QARVEL_REGIME_ENTRY)};

// The lists and their number, for the Python module qarvel._regimes.
inline const RegimeList* RegimeTable(int* count) {
    *count = static_cast<int>(sizeof(kRegimeLists) / sizeof(RegimeList));
    return kRegimeLists;
}

#undef QARVEL_REGIME_DOUBLE
#undef QARVEL_REGIME_FLOAT
#undef QARVEL_REGIME_ROW
#undef QARVEL_REGIME_STRUCTS
#undef QARVEL_REGIME_ENTRY

// guard_from is the first x with x^2 + 3 > u_guard: above the guard there,
// not yet at the value below it (2^256 (1 - 2^-53) in double, 2^32 (1 -
// 2^-24) in float).
static_assert(MillsRatioDeriv1Regimes<double>::guard_from * MillsRatioDeriv1Regimes<double>::guard_from + 3.0 >
                  MillsRatioDeriv1Regimes<double>::u_guard,
              "guard_from");
static_assert(!((MillsRatioDeriv1Regimes<double>::guard_from * 0.99999999999999988898) *
                        (MillsRatioDeriv1Regimes<double>::guard_from * 0.99999999999999988898) +
                    3.0 >
                MillsRatioDeriv1Regimes<double>::u_guard),
              "guard_from");
static_assert(MillsRatioDeriv1Regimes<float>::guard_from * MillsRatioDeriv1Regimes<float>::guard_from + 3.0f >
                  MillsRatioDeriv1Regimes<float>::u_guard,
              "guard_from");
static_assert(!((MillsRatioDeriv1Regimes<float>::guard_from * 0.99999994f) *
                        (MillsRatioDeriv1Regimes<float>::guard_from * 0.99999994f) +
                    3.0f >
                MillsRatioDeriv1Regimes<float>::u_guard),
              "guard_from");

}  // namespace qarvel

#endif  // QARVEL_KERNELS_REGIMES_HPP
