// The exact exponents of the standard normal truncated to [a, b], shared by
// the kernels of the truncated normal (truncnorm_moments.cpp,
// truncnorm_dist.cpp, truncnorm_ppf.cpp) and by any kernel that builds on
// them: the reflection to a + b >= 0, the central regime's outside mass,
// the tail regime's S = Z/phi(a), the split of a difference of squares
// into an exact part and a small rest, and the ratio of densities and
// exp(-(hi + lo)) m formed from it (see truncnorm_moments.cpp for the
// regimes and the notation).  Internal: each source that includes it
// compiles its own copy (an unnamed namespace), each operation rounded on
// its own in the order written.
#ifndef QARVEL_KERNELS_TRUNCNORM_COMMON_HPP
#define QARVEL_KERNELS_TRUNCNORM_COMMON_HPP

#include <cmath>
#include <limits>

#include "constants.hpp"
#include "density.hpp"
#include "mills.hpp"
#include "regimes.hpp"
#include "symdiff.hpp"
#include "typed_math.hpp"

namespace qarvel {
namespace truncnorm_common {
namespace {

template <typename T> struct TruncNormConst;

// The regime thresholds are those of TruncNormRegimes (regimes.hpp).  From
// far_from on (1e10, float 3e4) R(t) = 1/t to within 1e-20 relative (float
// 1e-9, and the float divided difference is still far from overflow, about
// 2e6).  Below 2xh = expm1_below = log 2, e^{-2xh} > 1/2.
template <> struct TruncNormConst<double> {
    // DensityRatioOver scales by e^shift on the high part of the exponent
    // alone: wherever the quotient is a double (b below about 1.4e9) the
    // correction c/2, within a few ulps of b^2, stays below about 70, inside
    // the margin of 108 that shift_from leaves.
    static constexpr bool scale_on_whole_exponent = false;
};

template <> struct TruncNormConst<float> {
    // In float c/2 reaches about 50 (b up to 2.9e4, where the quotient is
    // still a float) against a margin of 7: e^{-d/2} e^{-c/2} passed through
    // the subnormals (111 units of 2^-23 lost at b = 24166).  The whole
    // exponent decides the scaling.
    static constexpr bool scale_on_whole_exponent = true;
};

// The bounds after the reflection that makes a + b >= 0.
template <typename T> struct Bounds {
    T a, b;
    bool reflected;
};
template <typename T> inline Bounds<T> Reflect(T a, T b) {
    if (a + b < T(0)) return {-b, -a, true};
    return {a, b, false};
}

// The central regime: for a < 0, the densities at the bounds and
// p = Q(-a) + Q(b).  Returns whether p <= 1/2.
template <typename T> struct Central {
    T pa, pb, p;
};
template <typename T> inline bool IsCentral(T a, T b, Central<T>* c) {
    if (!(a < T(0))) return false;
    c->pa = Density(a);
    c->pb = Density(b);
    const T qa = c->pa * MillsRatio(-a);
    const T qb = c->pb * MillsRatio(b);  // 0 for b = +inf
    c->p = qa + qb;
    return c->p <= TruncNormRegimes<T>::central_p;
}

// The tail regime: S = Z/phi(a), 1 - E and E, E = e^{-2xh}, and the Mills
// ratios at the bounds where S needed them (NaN where it did not).  One
// exponential: the other of 1 - E and E, whichever is at least 1/2, is
// formed from it by one subtraction that cannot cancel.  w is the width
// b - a, taken as given (not as 2h: the halves of subnormal bounds round,
// by up to the whole width of the narrowest intervals).
template <typename T> struct Tail {
    T em1, e, s, r_a, r_b;
};
template <typename T> inline Tail<T> TailMass(T a, T b, T x, T h, T w) {
    using R = TruncNormRegimes<T>;
    Tail<T> t;
    t.r_a = t.r_b = NaN<T>();
    const T y = (x + x) * h;  // (b^2 - a^2)/2, +inf for b = +inf
    if (y < R::expm1_below) {
        t.em1 = -Expm1(-y);
        t.e = T(1) - t.em1;
    } else {
        t.e = Exp(-y);
        t.em1 = T(1) - t.e;
    }
    if (b == Inf<T>()) {
        t.r_a = MillsRatio(a);
        t.r_b = T(0);
        t.s = t.r_a;
    } else if (a >= R::far_from) {
        t.s = (t.em1 + t.e * (w / b)) / a;
    } else if (!(y < R::expm1_below)) {
        t.r_a = MillsRatio(a);
        t.r_b = MillsRatio(b);
        t.s = t.r_a - t.e * t.r_b;
    } else {
        // Only the distribution functions come here (MassOf, which takes
        // narrow intervals to this regime too): for the moments, 2xh < log 2
        // outside the narrow regime means h > 1 and x < 0.35, where the
        // outside mass is below 0.35 and the central regime takes the
        // interval.
        t.r_b = MillsRatio(b);
        t.s = w * MillsRatioDiff(x, h, 1) + t.em1 * t.r_b;
    }
    return t;
}

// (u^2 - v^2)/2 = hi + lo, hi the rounded difference of the rounded squares
// halved (exact) and lo the rest (two-sum error and the squares' own
// errors, halved).  Where a square overflows, the difference is far beyond
// the range of exp unless u = v: (u - v)(u/2 + v/2) alone.
template <typename T> struct HalfSqDiff {
    T hi, lo;
};
template <typename T> HalfSqDiff<T> HalfSquareDiff(T u, T v) {
    if (u == v) return {T(0), T(0)};
    const T hu = u * u;
    const T hv = v * v;
    if (!(hu < std::numeric_limits<T>::max() && hv < std::numeric_limits<T>::max()))
        return {(u - v) * (T(0.5) * u + T(0.5) * v), T(0)};
    const T d = hu - hv;
    const T bv = d - hu;
    const T err = (hu - (d - bv)) + (-hv - bv);   // d + err = hu - hv exactly
    const T c = (err + SquareError(u, hu)) - SquareError(v, hv);
    return {T(0.5) * d, T(0.5) * c};
}

// phi(b)/phi(a) / s = exp(-(b^2 - a^2)/2)/s for 0 <= |a| <= b, to about
// an ulp where the result is a double.  Formed as 2xh, the exponent would
// carry the rounding of x and h, up to 2xh ulps of the result (hundreds).
// Here each square is split exactly (Dekker), (b^2 - a^2)/2 = hi + lo with
// hi the rounded difference of the high parts, exactly halved, and lo the
// rest, small (HalfSquareDiff); then e^-hi e^-lo, with e^-hi scaled by
// e^shift where it, or in float the whole e^-(hi + lo), leaves the normal
// range (a moderate s can keep the quotient a double; see DensityConst).
template <typename T> T DensityRatioOver(T a, T b, T s) {
    using D = DensityConst<T>;
    using C = TruncNormConst<T>;
    if (!(b * b < std::numeric_limits<T>::max())) return T(0);  // b^2 - a^2 >= ulp(b) b there
    const HalfSqDiff<T> e = HalfSquareDiff(b, a);
    if (!(e.hi < D::shift_zero)) return T(0);   // and lo, a few ulps of b^2, might overflow e^-lo
    const T tail = Exp(-e.lo);
    const bool scaled = (e.hi > D::shift_from) || (C::scale_on_whole_exponent && e.hi + e.lo > D::shift_from);
    if (scaled) return ((Exp(D::shift - e.hi) * tail) / s) * D::exp_minus_shift;
    return (Exp(-e.hi) * tail) / s;
}

// exp(-(hi + lo)) m, with e^-hi scaled by e^shift where it leaves the normal
// range (see DensityConst).
template <typename T> T ExpTimes(HalfSqDiff<T> e, T m) {
    using D = DensityConst<T>;
    if (e.hi > D::shift_from) {
        if (!(e.hi < D::shift_zero)) return T(0);
        return ((Exp(D::shift - e.hi) * Exp(-e.lo)) * m) * D::exp_minus_shift;
    }
    return (Exp(-e.hi) * Exp(-e.lo)) * m;
}

// u v - p exactly, for p = u v rounded (Dekker's product); |u|, |v| below
// 2^900 (float 2^100), so that the splitter's products do not overflow.
template <typename T> inline T ProductError(T u, T v, T p) {
    const T s = DensityConst<T>::splitter;
    const T cu = s * u;
    const T uh = cu - (cu - u);
    const T ul = u - uh;
    const T cv = s * v;
    const T vh = cv - (cv - v);
    const T vl = v - vh;
    return ((uh * vh - p) + uh * vl + ul * vh) + ul * vl;
}

// A power of two beyond which a factor of ProductError is scaled down (and
// the other, then small, up; both exactly): 2^500, float 2^60.
template <typename T> constexpr T kSplitBelow = T(3.273390607896142e150);
template <> constexpr float kSplitBelow<float> = 1.152921504606846976e18f;

// (z^2 - a^2)/2 for z = a + t, t >= 0, as hi + lo: t (a + t/2), with the
// rounding error of the sum (two-sum) and of the product (Dekker) in lo,
// so that the rounding of z does not enter.
template <typename T> HalfSqDiff<T> HalfSquareDiffFrom(T a, T t) {
    const T ht = T(0.5) * t;
    const T m = a + ht;
    const T bm = m - a;
    const T m_err = (a - (m - bm)) + (ht - bm);  // a + ht = m + m_err exactly
    const T hi = t * m;
    if (!(std::fabs(hi) < DensityConst<T>::shift_zero)) return {hi, T(0)};  // exp(-hi) is 0 (or hi NaN)
    T ts = t, ms = m;
    if (std::fabs(m) > kSplitBelow<T>) {
        ts = t * kSplitBelow<T>;  // t < 1500/|m|
        ms = m / kSplitBelow<T>;
    }
    return {hi, ProductError(ts, ms, hi) + t * m_err};
}

}  // namespace
}  // namespace truncnorm_common
}  // namespace qarvel

#endif  // QARVEL_KERNELS_TRUNCNORM_COMMON_HPP
