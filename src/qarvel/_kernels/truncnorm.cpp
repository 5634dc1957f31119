// The standard normal truncated to [a, b]: log mass, mean and variance.  See
// truncnorm.hpp for the quantities.
//
// Notation.  phi is the standard normal density, Q(t) = 1 - Phi(t) =
// phi(t) R(t) the upper tail (R the Mills ratio, defined on the whole line),
// F1 = -R' = 1 - t R, F3 = -R''', and R'' = R - t F1 = (2 F1 - F3)/t.
//
// Special bounds, first: a = b gives log mass -inf, mean a, variance 0;
// a > b gives NaN (the ufunc loop raises the flag); a NaN bound fails every
// comparison and gives NaN; (-inf, inf) gives 0, 0, 1.
//
// Reflection.  X -> -X maps [a, b] to [-b, -a]: the mass and the variance
// stay, the mean changes sign.  Every kernel first reflects so that
// a + b >= 0: the midpoint x = a/2 + b/2 is >= 0, and with the half-width
// h = b/2 - a/2 (halves first, so that neither overflows) the interval is
// [x - h, x + h] and (b^2 - a^2)/2 = 2xh.  Results are therefore odd (mean)
// or even (the others) under the reflection, bit for bit.
//
// Regimes, after the reflection, in the order the kernels test them:
//
// 1. Narrow (h <= 1 and xh <= 1; for the variance xh <= 1.5): a series
//    about the midpoint.  U = X - x on [-h, h] has density
//    phi(x) e^{-xu - u^2/2} = phi(x) sum_n q_n (u/h)^n
//    with q_0 = 1, q_1 = -s, (n + 1) q_{n+1} = -(s q_n + t q_{n-1}), s = xh,
//    t = h^2 (the Hermite recurrence, scaled by h^n so that nothing
//    overflows for large x).  Integrating term by term,
//      Z      = phi(x) 2h sum_{n even} q_n/(n + 1)              (even1),
//      E[U]   = h   sum_{n odd}  q_n/(n + 2) / even1            (odd2),
//      E[U^2] = h^2 sum_{n even} q_n/(n + 3) / even1            (even3),
//    so log Z = -x^2/2 - log sqrt(2 pi) + log(2h even1), E[X] = x + E[U]
//    (|E[U]| <= x/3: no cancellation) and Var = E[U^2] - E[U]^2 with
//    E[U]^2 <= E[U^2]/3.  With m = max(s, 2h) the terms fall below 2^-60
//    after n = 10 (m <= 1/16), 14 (m <= 1/4), 22 (m <= 1) or 32 (m <= 2).
//    (The log mass tests 2. first when a < -0.67: on a central interval
//    log1p is more accurate than the sum of terms that make up log Z here.)
//
// 2. Central (a < 0 and p = Q(-a) + Q(b) <= 1/2): the interval holds at
//    least half the mass and Z = 1 - p with no cancellation.  The densities
//    phi(a), phi(b) come from exp(-v^2/2) with v^2 split exactly into two
//    doubles (Dekker), so that their relative error stays at that of exp
//    where v^2/2 is in the hundreds.  Then
//      log Z = log1p(-p),
//      E[X]  = (phi(a) - phi(b))/Z = phi(a) (1 - e^{-2xh})/Z,
//      Var   = 1 - (|a| phi(a) + b phi(b))/Z - E[X]^2,
//    where the subtraction loses at most a factor 7 (the narrowest central
//    interval, [-0.6745, 0.6745], has variance 0.14).
//
// 3. Tail (everything else; then a >= -0.675).  With E = e^{-2xh},
//      Z = phi(a) S,  S = R(a) - E R(b) = 2h D + (1 - E) R(b),
//    D = (R(a) - R(b))/(2h), the divided difference of R at (x, h); both
//    terms of the second form are positive.  Then
//      log Z = -a^2/2 - log sqrt(2 pi) + log S,   E[X] = (1 - E)/S.
//    One exponential gives both E and 1 - E: expm1 where 2xh < log 2, exp
//    above, and the other by a subtraction from 1 that cannot cancel.  S:
//      b = +inf                 S = R(a)
//      a >= 1e10 (3e4 float)    S = ((1 - E) + E (b - a)/b)/a, as
//                               R(t) = 1/t to 1e-20 relative (float 1e-9)
//      2xh >= log 2 (E <= 1/2)  S = R(a) - E R(b): loses at most a factor 2,
//                               and uses the bounds themselves
//      2xh < log 2              S = 2h D + (1 - E) R(b).  The rounded
//                               midpoint and half-width shift the interval by
//                               at most an ulp of b, which moves S by far
//                               less than an ulp (S varies on the scale
//                               1/max(1, a); phi(a) is taken at a itself).
//    The variance, by moments about a point that keeps the subtraction
//    small:
//    * far tail (a >= 1e10, float 3e4): Y = X - a is exponential with rate
//      a truncated at w = b - a (to 1e-20 relative, float 1e-9):
//      Var = (1 - g^2)/a^2, g = t/(2 sinh(t/2)), t = a w > 1 outside the
//      narrow regime, so the subtraction loses at most a factor 12;
//    * otherwise about the lower bound, Y = X - a on [0, w].  With
//      I_k = integral_0^w y^k e^{-ay - y^2/2} dy (so I_0 = S),
//        I_1 = F1(a) - E (w R(b) + F1(b)),
//        I_2 = R''(a) - E (w^2 R(b) + 2w F1(b) + R''(b)),
//      E[Y^k] = I_k/S and Var = E[Y^2] - E[Y]^2.  Outside the narrow regime
//      the interval is wide on the scale of the density (w > 2, or xh > 1;
//      for the variance xh > 1.5), so the subtracted parts stay well below
//      the first terms.  The largest error found, 38 units of 2^-52, is
//      near a = 1, where F1(a) = 1 - a R(a) is itself a difference.  R''(t) is R - t F1
//      for t <= 1 and (2 F1 - F3)/t above, where 2 F1 - F3 >= 0.9 F1.  For
//      b = +inf, E = 0 and Var = R''/R - (F1/R)^2, which loses at most a
//      factor 2 (R''/R = 2/a^2 against Var = 1/a^2 for large a).
//
// The gradient of log Z, -phi(a)/Z and phi(b)/Z (reflected: the two swap
// and change sign), in the regime log Z takes:
//   central  -phi(a)/(1 - p) and phi(b)/(1 - p);
//   narrow   phi(a)/Z = e^{s - t/2}/(2h even1), phi(b)/Z = e^{-s - t/2}/(2h
//            even1) with s = xh <= 1 and t = h^2 <= 1: bounded exponents;
//   tail     phi(a)/Z = 1/S and phi(b)/Z = E/S.  There E = phi(b)/phi(a)
//            is formed from both squares split exactly, not as e^{-2xh}:
//            the rounding of 2xh, up to 2xh ulps of E (hundreds where E is
//            still a double), is harmless inside S but would be all of E/S
//            (DensityRatioOver).  Nothing overflows: 1/S <= max(a, 1) + 1.
//
// The mean measured from the bound the mass lies toward (a, after the
// reflection), E[X] - a, for the mean in a user's units: lo + scale (E[X]
// - a) keeps its digits where loc + scale E[X] cancels.  In the narrow
// regime h (1 + E[U]/h) with E[U]/h in [-1/3, 0]; in the central one E[X]
// + (-a), two non-negative terms; in the tail I_1/S (about the lower bound,
// as for the variance), and in the far tail the truncated exponential's
// (1 - t/(e^t - 1))/a, t = a w.
//
// The largest errors found against mpmath, per function, type and regime,
// are in tests/accuracy_figures.py (tools/accuracy_sweep.py): in double
// within 7.1 units of 2^-52 relative for the log mass, 3.6 for the mean,
// 38 for the variance and 5.3 for the gradient; the float instantiations
// within 5.7, 3.6, 25 and 4.3 units of 2^-23.
#include "truncnorm.hpp"
#include "constants.hpp"
#include "density.hpp"
#include "regimes.hpp"
#include "typed_math.hpp"

#include <cmath>
#include <limits>
#include <type_traits>

namespace qarvel {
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

// R''(v) = R - v F1 = (2 F1 - F3)/v, from R(v) and F1(v) = -R'(v).
template <typename T> inline T MillsRatioDeriv2(T v, T r, T f1) {
    if (v <= T(1)) return r - v * f1;
    return ((f1 + f1) - MillsRatioDeriv3(v)) / v;
}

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

// Reciprocals 1/k, k = 1 to 35, in the working type.
template <typename T> constexpr T kInv[36] = {
    T(0), T(1) / T(1), T(1) / T(2), T(1) / T(3), T(1) / T(4), T(1) / T(5),
    T(1) / T(6), T(1) / T(7), T(1) / T(8), T(1) / T(9), T(1) / T(10), T(1) / T(11),
    T(1) / T(12), T(1) / T(13), T(1) / T(14), T(1) / T(15), T(1) / T(16), T(1) / T(17),
    T(1) / T(18), T(1) / T(19), T(1) / T(20), T(1) / T(21), T(1) / T(22), T(1) / T(23),
    T(1) / T(24), T(1) / T(25), T(1) / T(26), T(1) / T(27), T(1) / T(28), T(1) / T(29),
    T(1) / T(30), T(1) / T(31), T(1) / T(32), T(1) / T(33), T(1) / T(34), T(1) / T(35)};

// The narrow regime (h <= 1 and s = x h <= 1): the three sums of scaled
// Hermite coefficients q_n that give the moments about the midpoint (see the
// top of the file).  The last index is chosen by m = max(s, 2h) so that the
// omitted terms are below 2^-60.
template <typename T> struct Narrow {
    T even1;  // sum over even n of q_n/(n + 1): the mass is phi(x) 2h even1
    T odd2;   // sum over odd n of q_n/(n + 2): E[U] = h odd2/even1
    T even3;  // sum over even n of q_n/(n + 3): E[U^2] = h^2 even3/even1
};
template <typename T> inline bool IsNarrow(T x, T h) {
    using R = TruncNormRegimes<T>;
    return h <= R::narrow_h && x * h <= R::narrow_xh;
}
template <typename T> inline Narrow<T> NarrowSums(T x, T h) {
    const T s = x * h;
    const T t = h * h;
    const T m = (s > h + h) ? s : h + h;
    const int last = (m <= T(0.0625)) ? 10 : (m <= T(0.25)) ? 14 : (m <= T(1)) ? 22 : 32;
    T q_prev = T(1);  // q_0
    T q = -s;         // q_1
    Narrow<T> r = {T(1), q * kInv<T>[3], kInv<T>[3]};
    for (int n = 1; n < last; n += 2) {
        // q_{n+1}, even
        T q_next = -(s * q + t * q_prev) * kInv<T>[n + 1];
        r.even1 = r.even1 + q_next * kInv<T>[n + 2];
        r.even3 = r.even3 + q_next * kInv<T>[n + 4];
        q_prev = q;
        q = q_next;
        // q_{n+2}, odd
        q_next = -(s * q + t * q_prev) * kInv<T>[n + 2];
        r.odd2 = r.odd2 + q_next * kInv<T>[n + 4];
        q_prev = q;
        q = q_next;
    }
    return r;
}

// The width b - a = 2h of the reflected bounds in the narrow regime: from
// the halves, or, where both bounds lie below 4 times the smallest normal
// in magnitude and their halves may round (in the subnormals, by up to half
// the smallest subnormal, which is the whole width of the narrowest
// intervals), as b - a, exact there; elsewhere the halves are exact or
// their rounding is far below an ulp of the width.
template <typename T> inline T NarrowWidth(const Bounds<T>& r, T h) {
    return (r.b < T(4) * std::numeric_limits<T>::min()) ? r.b - r.a : h + h;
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

}  // namespace

template <typename T> T TruncNormLogMass(T a, T b) {
    using C = MathConst<T>;
    if (!(a < b)) return (a == b) ? -Inf<T>() : NaN<T>();
    if (a == -Inf<T>() && b == Inf<T>()) return T(0);
    const Bounds<T> r = Reflect(a, b);
    const T x = T(0.5) * r.a + T(0.5) * r.b;
    const T h = T(0.5) * r.b - T(0.5) * r.a;
    // A central interval is at least [-0.6745, 0.6745]; there log1p of the
    // outside mass beats the narrow series, whose log Z is a sum of terms
    // larger than log Z itself.
    Central<T> c;
    const bool central = r.a < TruncNormRegimes<T>::central_from && IsCentral(r.a, r.b, &c);
    if (central) return Log1p(-c.p);
    if (IsNarrow(x, h)) {
        // Z = phi(x) w even1, w = b - a = 2h (see NarrowWidth)
        const Narrow<T> n = NarrowSums(x, h);
        return (-(T(0.5) * x) * x - C::log_sqrt_2pi) + Log(NarrowWidth(r, h) * n.even1);
    }
    if (IsCentral(r.a, r.b, &c)) return Log1p(-c.p);
    const Tail<T> t = TailMass(r.a, r.b, x, h, r.b - r.a);
    return (-(T(0.5) * r.a) * r.a - C::log_sqrt_2pi) + Log(t.s);
}

template <typename T> T TruncNormMean(T a, T b) {
    if (!(a < b)) return (a == b) ? a : NaN<T>();
    if (a == -Inf<T>() && b == Inf<T>()) return T(0);
    const Bounds<T> r = Reflect(a, b);
    const T x = T(0.5) * r.a + T(0.5) * r.b;
    const T h = T(0.5) * r.b - T(0.5) * r.a;
    T mean;
    Central<T> c;
    if (IsNarrow(x, h)) {
        // x + E[U], where |E[U]| <= x/3 for x >= 0: nothing cancels
        const Narrow<T> n = NarrowSums(x, h);
        mean = x + h * (n.odd2 / n.even1);
    } else if (IsCentral(r.a, r.b, &c)) {
        mean = (c.pa * -Expm1(-((x + x) * h))) / (T(1) - c.p);
    } else {
        const Tail<T> t = TailMass(r.a, r.b, x, h, r.b - r.a);
        mean = t.em1 / t.s;
    }
    // The mean lies inside (a, b), and so does its rounding to T; the
    // roundings on the way can leave the computed value an ulp beyond the
    // nearer bound (far in a tail, where the mean is within an ulp of it).
    // There the bound itself is the better answer.  NaN stays NaN.
    if (mean < r.a) mean = r.a;
    if (mean > r.b) mean = r.b;
    return r.reflected ? -mean : mean;
}

template <typename T> T TruncNormVar(T a, T b) {
    using R = TruncNormRegimes<T>;
    if (!(a < b)) return (a == b) ? T(0) : NaN<T>();
    if (a == -Inf<T>() && b == Inf<T>()) return T(1);
    const Bounds<T> r = Reflect(a, b);
    const T lo = r.a, hi = r.b;
    const T x = T(0.5) * lo + T(0.5) * hi;
    const T h = T(0.5) * hi - T(0.5) * lo;

    // Narrow: moments about the midpoint; E[U]^2 <= E[U^2]/3 for xh <= 1.
    // The variance takes the series on to xh <= 1.5 (m = max(xh, 2h) <= 2
    // still, and E[U]^2 stays below half of E[U^2]): just beyond xh = 1 the
    // moments about the lower bound measured up to 56 units of 2^-52 (near
    // a = 1, where F1(a) = 1 - a R(a) is itself a difference), the series 8.4.
    if (h <= R::narrow_h && x * h <= R::var_narrow_xh) {
        const Narrow<T> n = NarrowSums(x, h);
        const T mean = n.odd2 / n.even1;  // E[U]/h
        return (h * h) * (n.even3 / n.even1 - mean * mean);
    }

    // Central: the second moment about 0 loses at most a factor 7.
    Central<T> c;
    if (IsCentral(lo, hi, &c)) {
        const T z = T(1) - c.p;
        const T mean = (c.pa * -Expm1(-((x + x) * h))) / z;
        const T b_pb = (c.pb > T(0)) ? hi * c.pb : T(0);  // b phi(b), 0 for b = +inf
        return (T(1) - ((-lo) * c.pa + b_pb) / z) - mean * mean;
    }

    // Far tail: a truncated exponential of rate a.
    if (lo >= R::far_from) {
        const T t = lo * (hi - lo);
        const T g = (t < T(200)) ? t / (T(2) * Sinh(T(0.5) * t)) : T(0);
        const T inv_a = T(1) / lo;
        return (inv_a * inv_a) * (T(1) - g * g);
    }

    // Wide: moments about the lower bound.
    const Tail<T> t = TailMass(lo, hi, x, h, hi - lo);
    const T r_a = std::isnan(t.r_a) ? MillsRatio(lo) : t.r_a;
    const T f1_a = MillsRatioDeriv1(lo);
    T i1 = f1_a;
    T i2 = MillsRatioDeriv2(lo, r_a, f1_a);
    if (t.e > T(0)) {
        const T w = hi - lo;
        const T r_b = t.r_b;  // b is finite here: S needed R(b)
        const T f1_b = MillsRatioDeriv1(hi);
        const T r2_b = MillsRatioDeriv2(hi, r_b, f1_b);
        i1 = i1 - t.e * (w * r_b + f1_b);
        i2 = i2 - t.e * (((w * w) * r_b + (w + w) * f1_b) + r2_b);
    }
    const T m1 = i1 / t.s;
    const T m2 = i2 / t.s;
    return m2 - m1 * m1;
}

// d/da log Z = -phi(a)/Z and d/db log Z = phi(b)/Z, Z = Phi(b) - Phi(a).
template <typename T> void TruncNormLogMassGrad(T a, T b, T* da, T* db) {
    if (!(a < b)) {
        // an empty interval: Z = 0, approached from inside
        *da = (a == b) ? -Inf<T>() : NaN<T>();
        *db = (a == b) ? Inf<T>() : NaN<T>();
        return;
    }
    const Bounds<T> r = Reflect(a, b);
    const T x = T(0.5) * r.a + T(0.5) * r.b;
    const T h = T(0.5) * r.b - T(0.5) * r.a;
    T g_lo, g_hi;  // -phi/Z at the lower and phi/Z at the upper reflected bound
    Central<T> c;
    if ((r.a < TruncNormRegimes<T>::central_from && IsCentral(r.a, r.b, &c)) ||
        (!IsNarrow(x, h) && IsCentral(r.a, r.b, &c))) {
        const T z = T(1) - c.p;
        g_lo = -(c.pa / z);
        g_hi = c.pb / z;
    } else if (IsNarrow(x, h)) {
        const Narrow<T> n = NarrowSums(x, h);
        const T s = x * h;
        const T t = h * h;
        const T z = NarrowWidth(r, h) * n.even1;  // Z/phi(x)
        g_lo = -(Exp(s - T(0.5) * t) / z);
        g_hi = Exp(-s - T(0.5) * t) / z;
    } else {
        const Tail<T> t = TailMass(r.a, r.b, x, h, r.b - r.a);
        g_lo = -(T(1) / t.s);
        g_hi = (r.b == Inf<T>()) ? T(0) : DensityRatioOver(r.a, r.b, t.s);
    }
    if (r.reflected) {
        *da = -g_hi;
        *db = -g_lo;
    } else {
        *da = g_lo;
        *db = g_hi;
    }
}

// E[X] - a where a + b >= 0, E[X] - b (<= 0) otherwise: the mean measured
// from the bound the mass lies toward.
template <typename T> T TruncNormMeanOffset(T a, T b) {
    using R = TruncNormRegimes<T>;
    if (!(a < b)) return (a == b) ? T(0) : NaN<T>();
    const Bounds<T> r = Reflect(a, b);
    const T x = T(0.5) * r.a + T(0.5) * r.b;
    const T h = T(0.5) * r.b - T(0.5) * r.a;
    T off;
    Central<T> c;
    if (IsNarrow(x, h)) {
        const Narrow<T> n = NarrowSums(x, h);
        off = h + h * (n.odd2 / n.even1);
    } else if (IsCentral(r.a, r.b, &c)) {
        const T mean = (c.pa * -Expm1(-((x + x) * h))) / (T(1) - c.p);
        off = mean + (-r.a);
    } else if (r.a >= R::far_from) {
        // Y = X - a exponential of rate a truncated at w: E[Y] = 1/a -
        // w/(e^{aw} - 1); outside the narrow regime aw > 1
        // (t/(e^t - 1) is below 2^-200 from t = 200 on; t overflows for
        // b = +inf or a w beyond the doubles, where e^t/e^t would be NaN)
        const T t = r.a * (r.b - r.a);
        off = (T(1) - ((t < T(200)) ? t / Expm1(t) : T(0))) / r.a;
    } else {
        const Tail<T> t = TailMass(r.a, r.b, x, h, r.b - r.a);
        T i1 = MillsRatioDeriv1(r.a);
        if (t.e > T(0)) i1 = i1 - t.e * ((r.b - r.a) * t.r_b + MillsRatioDeriv1(r.b));
        off = i1 / t.s;
    }
    // within [0, b - a], as the mean is within [a, b]; NaN stays NaN
    if (off < T(0)) off = T(0);
    if (off > r.b - r.a) off = r.b - r.a;
    return r.reflected ? -off : off;
}

// The moments of N(loc, scale^2) truncated to [lo, hi], in its own units.
template <typename T> void TruncNormMoments(T lo, T hi, T loc, T scale, T* log_mass, T* mean, T* var) {
    if (!(scale > T(0) && scale < Inf<T>() && std::isfinite(loc) && lo <= hi)) {
        *log_mass = *mean = *var = NaN<T>();
        return;
    }
    // the standardised bounds; a difference that overflows is split
    T a = lo - loc;
    a = std::isinf(a) && std::isfinite(lo) ? lo / scale - loc / scale : a / scale;
    T b = hi - loc;
    b = std::isinf(b) && std::isfinite(hi) ? hi / scale - loc / scale : b / scale;
    *log_mass = TruncNormLogMass(a, b);
    *var = scale * (scale * TruncNormVar(a, b));  // Var <= 1: scale^2 alone could overflow
    // loc + scale E[X] cancels where the mean is far from loc; then it is
    // taken from the bound the mass lies toward, near + scale (E[X] - near).
    // Of the two, the one whose first term is the smaller in magnitude:
    // each rounds to within an ulp of max(|first term|, |mean|).
    // A standardised bound that overflows while the bound itself is finite
    // (|lo - loc| beyond the doubles times scale): the mass lies within
    // scale/|a| of it, a truncated exponential's excess, 1/|a| or at most
    // half the width, with 1/|a| = scale/|lo - loc| from the halves.  Both
    // bounds beyond the doubles on either side: the whole normal.
    const T near = (a + b < T(0)) ? hi : lo;
    T m;
    if (a == Inf<T>() && std::isfinite(lo)) {
        const T e = scale * ((T(0.5) * scale) / (T(0.5) * lo - T(0.5) * loc));
        const T half = T(0.5) * hi - T(0.5) * lo;
        m = lo + ((e < half) ? e : half);
    } else if (b == -Inf<T>() && std::isfinite(hi)) {
        const T e = scale * ((T(0.5) * scale) / (T(0.5) * loc - T(0.5) * hi));
        const T half = T(0.5) * hi - T(0.5) * lo;
        m = hi - ((e < half) ? e : half);
    } else if (std::fabs(loc) <= std::fabs(near) || (a == -Inf<T>() && b == Inf<T>())) {
        m = loc + scale * TruncNormMean(a, b);
    } else {
        m = near + scale * TruncNormMeanOffset(a, b);
    }
    if (m < lo) m = lo;
    if (m > hi) m = hi;
    *mean = m;
}

// The distribution function, its complement, their logs, and the quantile
// function.
//
// cdf(x) = Z(a, x)/Z(a, b), with Z(l, u) the mass of [l, u].  Each mass is
// taken as exp(-v^2/2) m, v a bound of its interval (or 0) and m a moderate
// factor: after the reflection of the interval to a + b >= 0,
//   central         v = 0,  m = 1 - p  (see IsCentral);
//   everything else v = a,  m = S/sqrt(2 pi)  (TailMass: S = Z/phi(a), a sum
//                   of positive terms, exact for narrow intervals too, since
//                   it takes phi at the bound a itself and only the smooth
//                   factors at the rounded midpoint).
// The ratio is then exp(-(v1^2 - v2^2)/2) m1/m2, the exponent from the
// exact squares of v1 and v2 (Dekker's split, as in DensityRatioOver): where
// both masses take the same bound (an interval in a tail, the lower bound a)
// it is m1/m2 alone, S(a, x)/S(a, b), with no phi(a) to cancel and nothing
// to underflow.  Where they take different ones the factor stays below
// e^0.23 (a bound below 0 is at least -0.675 outside the central regime), so
// m1/m2 cannot overflow.  sf(x) = Z(x, b)/Z(a, b) is cdf(-x; -b, -a), exact
// near b as the cdf is near a.
//
// log cdf: log1p(-sf) where cdf > 1/2; log of the ratio where it is a
// normal number; otherwise -(v1^2 - v2^2)/2 + log(m1/m2), the exponent's
// large part exact.
//
// ppf: for q > 1/2, -ppf(1 - q; -b, -a) (1 - q exact), so the solver works
// on q <= 1/2, where log cdf(x) = log q is well conditioned.  Newton's
// method on log cdf, which is concave in x (the truncated normal's density
// is log-concave): from the right of the root a step lands at or left of
// it, from the left the iterates rise monotonically to it.  A step that
// leaves the bracket [lo, hi] the iterates have proved is replaced, below
// the lower bound a, by Newton's step in log(x - a), which stays right of a
// (and near a, where cdf(x) ~ c (x - a), lands on the root), elsewhere by
// bisection.  The start: in a tail (a >= 0)
// from the exponential-and-quadratic law of X - a (1 - cdf(a + t) ~
// e^{-a t - t^2/2}), exact as a grows; elsewhere from the quantile of the
// whole normal at Phi(a) + q Z (a rational approximation good to 4.5e-4),
// or the mean where that falls outside the interval.  The iteration
// ends when a step is within 2 ulps of x; about 3 to 6 steps from these
// starts, up to 12 for q near the smallest doubles.  The residual is
// log(cdf/q), from the quotient, where both are normal numbers: log cdf -
// log q would carry the rounding of log q, an ulp of a number up to 745,
// which near a bound (x - a ~ q) is that many ulps of x.
namespace {

// The mass of [l, u], l < u, as exp(-v^2/2) m.
template <typename T> struct MassRep {
    T v, m;
};
template <typename T> MassRep<T> MassOf(T l, T u) {
    if (l == -Inf<T>() && u == Inf<T>()) return {T(0), T(1)};
    const Bounds<T> r = Reflect(l, u);
    Central<T> c;
    if (IsCentral(r.a, r.b, &c)) return {T(0), T(1) - c.p};
    const T x = T(0.5) * r.a + T(0.5) * r.b;
    const T h = T(0.5) * r.b - T(0.5) * r.a;
    const Tail<T> t = TailMass(r.a, r.b, x, h, r.b - r.a);
    return {r.a, t.s * MathConst<T>::inv_sqrt_2pi};
}

// An interval [l, u] and its width w = u - l (as given, or u - l), from
// which the mass is formed.
template <typename T> struct Span {
    T l, u, w;
};

// S = m sqrt(2 pi) of a mass outside the central regime (where m < 1/2),
// formed again: where m is subnormal (intervals a few subnormals wide) it
// has lost digits that S keeps.  Out of line: a rare path, which would
// otherwise weigh on the inlining of the distribution functions' common one.
template <typename T> [[gnu::noinline]] T TailS(const Span<T>& s) {
    const Bounds<T> r = Reflect(s.l, s.u);
    const T x = T(0.5) * r.a + T(0.5) * r.b;
    return TailMass(r.a, r.b, x, T(0.5) * s.w, s.w).s;
}

// m1/m2 for the masses of cdf; where m1 is subnormal (then a tail mass),
// from S1, so that the quotient keeps its digits: S1/S2 where m2 is
// subnormal too, (S1/m2)/sqrt(2 pi) otherwise.
template <typename T>
inline T MassRatio(const MassRep<T>& m1, const Span<T>& s1, const MassRep<T>& m2, const Span<T>& s2) {
    const T small = std::numeric_limits<T>::min();
    if (!(m1.m < small)) return m1.m / m2.m;
    if (m2.m < small) return TailS(s1) / TailS(s2);
    return (TailS(s1) / m2.m) * MathConst<T>::inv_sqrt_2pi;
}

// log m, from S where m is subnormal.
template <typename T> inline T LogMassFactor(const MassRep<T>& m, const Span<T>& s) {
    return (m.m < std::numeric_limits<T>::min()) ? Log(TailS(s)) - MathConst<T>::log_sqrt_2pi : Log(m.m);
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

// cdf(x) = exp(-(hi + lo)) r for a < x < b, from the masses of [a, x] and
// [a, b] (the latter given).
template <typename T> struct CdfParts {
    HalfSqDiff<T> e;
    T r;
    MassRep<T> lower;  // the mass of [a, x]
};
template <typename T> CdfParts<T> CdfInterior(T x, T a, T b, const MassRep<T>& whole) {
    const MassRep<T> lower = MassOf(a, x);
    return {HalfSquareDiff(lower.v, whole.v), MassRatio(lower, Span<T>{a, x, x - a}, whole, Span<T>{a, b, b - a}),
            lower};
}

// log cdf from its parts, for cdf <= 1/2 or wherever log1p(-sf) is not
// taken.
// (ls and ws: the intervals of the two masses, for S where a mass is
// subnormal)
template <typename T>
T LogOfParts(const CdfParts<T>& p, const MassRep<T>& whole, const Span<T>& ls, const Span<T>& ws) {
    using D = DensityConst<T>;
    const T small = std::numeric_limits<T>::min();
    if (!(p.e.hi > D::shift_from) && p.r >= small) {
        const T v = ExpTimes(p.e, p.r);
        if (v >= small) return Log(v);
    }
    const T log_r = (p.r >= small) ? Log(p.r) : LogMassFactor(p.lower, ls) - LogMassFactor(whole, ws);
    return -p.e.hi + (log_r - p.e.lo);
}

// Whether x lies inside (a, b); the caller has checked a <= b and no NaN.
template <typename T> inline bool Inside(T x, T a, T b) { return a < x && x < b; }

template <typename T> inline bool AnyNaN(T x, T a, T b) { return std::isnan(x) || std::isnan(a) || std::isnan(b); }

// Relative sizes of two consecutive Newton steps from which the second
// leaves an error of the order of its square (2^-56, float 2^-26): the
// iteration stops there without a step to confirm it.
template <typename T> constexpr T kQuadratic = T(1) / T(268435456);  // 2^-28
template <> constexpr float kQuadratic<float> = 1.0f / 8192.0f;      // 2^-13
template <typename T> constexpr T kSettled = T(1) / T(4096);         // 2^-12
template <> constexpr float kSettled<float> = 1.0f / 64.0f;          // 2^-6

// log(cdf/q) for a subnormal q (f, from the logs, where this fails): the
// quotient of cdf and q both scaled by 4/eps, exactly, the mass ratio from
// S where the mass is subnormal.  Out of line, as the next: rare paths.
template <typename T>
[[gnu::noinline]] T SubnormalResidual(T f, T q, const CdfParts<T>& p, const MassRep<T>& whole, T x, T a, T b) {
    const T small = std::numeric_limits<T>::min();
    const T k = T(4) / std::numeric_limits<T>::epsilon();
    const Span<T> ls = {a, x, x - a}, ws = {a, b, b - a};
    const T r_k = !(p.lower.m < small) ? p.r * k
                  : (whole.m < small) ? (TailS(ls) * k) / TailS(ws)
                                      : ((TailS(ls) * k) / whole.m) * MathConst<T>::inv_sqrt_2pi;
    const T c_k = ExpTimes(p.e, r_k);
    return (c_k >= small) ? Log(c_k / (q * k)) : f;
}

// Newton's step f Z(a, x)/phi(x) where the mass of [a, x] is subnormal,
// from S = Z(a, x)/phi(v) itself: 1/m would carry its lost digits, and 1/S
// may overflow.
template <typename T> [[gnu::noinline]] T TinyMassStep(T f, T x, T a, const CdfParts<T>& p) {
    return (f * TailS(Span<T>{a, x, x - a})) / ExpTimes(HalfSquareDiff(x, p.lower.v), T(1));
}

// q <= 1/2, a < b: the x with cdf(x) = q (see the top of this part).
template <typename T> T PpfSolve(T q, T a, T b) {
    const T eps = std::numeric_limits<T>::epsilon();
    const T small = std::numeric_limits<T>::min();
    const MassRep<T> whole = MassOf(a, b);
    const T log_q = Log(q);
    T x;
    if (a >= T(0)) {
        // 1 - cdf(a + t) ~ e^{-(a t + t^2/2)}: u = q Z/Q(a) = q S(a, b)/R(a)
        // (both masses take v = a), L = -log(1 - u), t = 2L/(a + sqrt(a^2 + 2L))
        const T u = q * ((whole.m / MathConst<T>::inv_sqrt_2pi) / MillsRatio(a));
        const T big_l = -Log1p(-u);
        const T root = (a < T(1e15)) ? std::sqrt(a * a + (big_l + big_l)) : a;
        const T t = (big_l + big_l) / (a + root);
        x = a + t;
    } else {
        // the quantile of the whole normal at p = Phi(a) + q Z, by the
        // rational approximation of Abramowitz and Stegun 26.2.23 (error
        // below 4.5e-4), log p taken from log q + log Z where p underflows
        const T log_z = -(T(0.5) * whole.v) * whole.v + Log(whole.m);
        const T phi_a = (a == -Inf<T>()) ? T(0) : Density(a) * MillsRatio(-a);
        const T p = phi_a + q * Exp(log_z);
        const bool upper = p > T(0.5);
        const T log_p = upper ? Log1p(-p) : (p >= small) ? Log(p) : Log(q) + log_z;
        const T t = std::sqrt(T(-2) * log_p);
        const T num = T(2.515517) + t * (T(0.802853) + t * T(0.010328));
        const T den = T(1) + t * (T(1.432788) + t * (T(0.189269) + t * T(0.001308)));
        const T z = t - num / den;
        x = upper ? z : -z;
        if (!Inside(x, a, b)) x = TruncNormMean(a, b);
    }
    if (!Inside(x, a, b)) {
        // a start on a bound: half way in, or one unit from a finite bound
        if (std::isfinite(a) && std::isfinite(b)) x = T(0.5) * a + T(0.5) * b;
        else if (std::isfinite(a)) x = a + T(1);
        else if (std::isfinite(b)) x = b - T(1);
        else x = T(0);
        // no double strictly inside, or (a = -inf) none between b and
        // b - 1: then the mass lies within 1/|b| of b, far below an ulp
        if (!Inside(x, a, b)) return std::isfinite(a) ? a : b;
    }
    T lo = a, hi = b;
    T prev_step = Inf<T>();
    for (int iter = 0; iter < 100; ++iter) {
        const CdfParts<T> p = CdfInterior(x, a, b, whole);
        // log(cdf/q) from the quotient where both are normal numbers: the
        // difference of the logs would carry an ulp of log q, up to 700 ulps
        // of cdf relative
        const T p_lin = (!(p.e.hi > DensityConst<T>::shift_from) && p.r >= small) ? ExpTimes(p.e, p.r) : T(0);
        T f = (p_lin >= small && q >= small) ? Log(p_lin / q)
                                             : LogOfParts(p, whole, Span<T>{a, x, x - a}, Span<T>{a, b, b - a}) - log_q;
        if (q < small && !(p_lin >= small) && !(p.e.hi > DensityConst<T>::shift_from))
            f = SubnormalResidual(f, q, p, whole, x, a, b);
        if (f == T(0)) return x;
        if (f > T(0)) hi = x; else lo = x;
        // d/dx log cdf = phi(x)/Z(a, x) = exp(-(x^2 - v^2)/2)/(sqrt(2 pi) m)
        // (where the mass of [a, x] is subnormal, see TinyMassStep)
        const bool tiny_mass = p.lower.m < small;
        const T g = tiny_mass ? T(0) : ExpTimes(HalfSquareDiff(x, p.lower.v), MathConst<T>::inv_sqrt_2pi / p.lower.m);
        const T step = tiny_mass ? TinyMassStep(f, x, a, p) : f / g;
        T next = x - step;
        if (std::fabs(step) <= (eps + eps) * std::fabs(x)) return next;
        // two steps in the quadratic regime: the error after this one is of
        // the order of its square over the scale on which log cdf bends,
        // the distance from a (log cdf ~ log(x - a) near a) or |x|
        const T scale = (x - a < std::fabs(x)) ? x - a : std::fabs(x);
        if (std::fabs(step) <= kQuadratic<T> * scale && std::fabs(prev_step) <= kSettled<T> * scale &&
            next > lo && next < hi)
            return next;
        prev_step = step;
        if (!(next > lo && next < hi)) {
            if (f > T(0) && lo == a && std::isfinite(a)) {
                // Newton's step in log(x - a), which stays right of a
                const T t = x - a;
                next = a + t * Exp(-(tiny_mass ? step / t : f / (g * t)));
                if (!(next > a)) return a;  // the quantile rounds to a
            } else if (std::isfinite(lo) && std::isfinite(hi)) {
                next = T(0.5) * lo + T(0.5) * hi;
            } else if (!(next > lo)) {
                next = x - (T(1) + std::fabs(x));  // lo = -inf
            } else {
                next = x + (T(1) + std::fabs(x));  // hi = +inf
            }
            if (!(next > lo && next < hi)) return x;
        }
        x = next;
    }
    return x;
}

// The solver's result, kept inside [a, b] against its last step.
template <typename T> T PpfLower(T q, T a, T b) {
    const T x = PpfSolve(q, a, b);
    return (x < a) ? a : (x > b) ? b : x;
}

}  // namespace

// The float forms of the distribution functions and of the quantile (here
// and in a normal's own units, below) evaluate the double kernel at the same
// arguments, converted exactly, and round its result once to float.
// Evaluated in float they were within tens of units of 2^-23 but not
// rounded to the nearest, and where the cdf moves by less than that from
// one float to the next (every float near the centre of an interval) it
// stepped down by up to a few units; the quantile did the same in q.  A
// distribution function that falls is wrong however small the fall.  The
// double kernel is within tens of units of 2^-52, a few millionths of a
// unit of 2^-23: its result rounded once is the float nearest to the true
// value, or next to it where the true value is within those millionths of
// a point halfway between two floats, and a fall of the double result (an
// ulp of a double or so, see the docstrings) shows in float only where it
// straddles such a point.
template <typename T> constexpr bool kFloatInDouble = std::is_same<T, float>::value;

template <typename T> T TruncNormCdf(T x, T a, T b) {
    if constexpr (kFloatInDouble<T>) return static_cast<float>(TruncNormCdf<double>(x, a, b));
    if (AnyNaN(x, a, b) || a > b) return NaN<T>();
    if (x >= b) return T(1);
    if (x <= a) return T(0);
    const MassRep<T> whole = MassOf(a, b);
    const CdfParts<T> p = CdfInterior(x, a, b, whole);
    return ExpTimes(p.e, p.r);
}

template <typename T> T TruncNormSf(T x, T a, T b) {
    if constexpr (kFloatInDouble<T>) return static_cast<float>(TruncNormSf<double>(x, a, b));
    if (AnyNaN(x, a, b) || a > b) return NaN<T>();
    if (x >= b) return T(0);
    if (x <= a) return T(1);
    const MassRep<T> whole = MassOf(-b, -a);
    const CdfParts<T> p = CdfInterior(-x, -b, -a, whole);
    return ExpTimes(p.e, p.r);
}

template <typename T> T TruncNormLogCdf(T x, T a, T b) {
    if constexpr (kFloatInDouble<T>) return static_cast<float>(TruncNormLogCdf<double>(x, a, b));
    if (AnyNaN(x, a, b) || a > b) return NaN<T>();
    if (x >= b) return T(0);
    if (x <= a) return -Inf<T>();
    const MassRep<T> whole = MassOf(a, b);
    const CdfParts<T> p = CdfInterior(x, a, b, whole);
    const T cdf = ExpTimes(p.e, p.r);
    if (cdf > T(0.5)) return Log1p(-TruncNormSf(x, a, b));
    return LogOfParts(p, whole, Span<T>{a, x, x - a}, Span<T>{a, b, b - a});
}

template <typename T> T TruncNormLogSf(T x, T a, T b) {
    if constexpr (kFloatInDouble<T>) return static_cast<float>(TruncNormLogSf<double>(x, a, b));
    if (AnyNaN(x, a, b) || a > b) return NaN<T>();
    if (x >= b) return -Inf<T>();
    if (x <= a) return T(0);
    return TruncNormLogCdf(-x, -b, -a);
}

template <typename T> T TruncNormPpf(T q, T a, T b) {
    if constexpr (kFloatInDouble<T>) return static_cast<float>(TruncNormPpf<double>(q, a, b));
    if (AnyNaN(q, a, b) || a > b || q < T(0) || q > T(1)) return NaN<T>();
    if (a == b || q == T(0)) return a;
    if (q == T(1)) return b;
    if (q > T(0.5)) return -PpfLower(T(1) - q, -b, -a);
    return PpfLower(q, a, b);
}

// The distribution functions and the quantile of N(loc, scale^2) truncated
// to [lo, hi], in its own units.
//
// Standardising the point, z = (x - loc)/scale, rounds it; where the
// interval lies far in a tail, what decides the result is the distance from
// the bound the mass lies toward, which may be far below an ulp of z (lo = 0,
// loc = -1e10, scale = 1: a = 1e10, and the cdf at x = 1e-10 is 1 - 1/e,
// while z = a + 1e-10 rounds to a).  So the point is carried as z and as its
// excesses t = (x - lo)/scale and u = (hi - x)/scale, each rounded once, and
// the interval is taken in the orientation where the mass lies toward its
// lower bound A (A = a, or A = -b where a + b < 0: the cdf is then the
// mirror image's sf).  There the point is A + t, and
//   cdf = Z(A, A + t)/Z(A, B), the numerator's mass as in MassOf but with the
//         width t itself (MassOfWidth); in a tail both masses take v = A,
//         and the ratio is S(A, A + t)/S(A, B);
//   sf  = Z(A + t, B)/Z(A, B), the numerator with the width u, and the
//         exponent between the two masses, (z^2 - A^2)/2 = t (A + t/2),
//         formed from A and t with the errors of the sum and the product
//         (HalfSquareDiffFrom), not from the rounded z;
//   the quantile solves for t: Newton's method on log cdf(A + t) = log q
//         (on log sf = log(1 - q) where the cdf exceeds 1/2), from the
//         standardised kernel's quantile, or from the first-order law near A
//         where that rounds to A, guarded by the bracket the iterates prove.
// The quantile in the user's units is the nearer bound plus scale times the
// excess, or loc + scale z where |loc| is the smaller, as for the mean
// (TruncNormMoments); the draws likewise (truncnorm_rvs.cpp).  The rounding
// of z still enters through phi(z) where the point is far from both bounds,
// as that of a and b does everywhere: the accuracy is that of the
// standardised kernels on top of the rounding of a, b and z.  loc = 0 and
// scale = 1 run the standardised kernels, bit for bit.
namespace {

// (v - loc)/scale; a difference that overflows is split.
template <typename T> inline T Standardised(T v, T loc, T scale) {
    const T d = v - loc;
    return (std::isinf(d) && std::isfinite(v)) ? v / scale - loc / scale : d / scale;
}

// The mass of [l, u] as MassOf, with the width u - l = w >= 0 given.
template <typename T> MassRep<T> MassOfWidth(const Span<T>& s) {
    if (s.l == -Inf<T>() && s.u == Inf<T>()) return {T(0), T(1)};
    const Bounds<T> r = Reflect(s.l, s.u);
    Central<T> c;
    if (IsCentral(r.a, r.b, &c)) return {T(0), T(1) - c.p};
    return {r.a, TailS(s) * MathConst<T>::inv_sqrt_2pi};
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

// The standardised interval in the orientation a + b >= 0 (or the whole
// line), and the point z = a + t = b - u in it.
template <typename T> struct UnitsPoint {
    T a, b, z, t, u;
    bool mirrored;
};
template <typename T> UnitsPoint<T> PointInUnits(T x, T lo, T hi, T loc, T scale) {
    const T a = Standardised(lo, loc, scale);
    const T b = Standardised(hi, loc, scale);
    const T z = Standardised(x, loc, scale);
    T t = (x - lo) / scale;
    T u = (hi - x) / scale;
    // an excess beyond the doubles (an infinite bound, or bounds of opposite
    // signs near the overflow): the point is far from that bound, and its
    // distance as z - a is as good
    if (std::isinf(t)) t = z - a;
    if (std::isinf(u)) u = b - z;
    if (a + b < T(0)) return {-b, -a, -z, u, t, true};
    return {a, b, z, t, u, false};
}

// cdf(A + t) and sf(A + t) on [A, B] oriented as above, as exp(-(hi + lo)) r.
template <typename T> CdfParts<T> LowerPartsWidth(const UnitsPoint<T>& p, const MassRep<T>& whole) {
    const Span<T> ls = {p.a, p.z, p.t}, ws = {p.a, p.b, p.b - p.a};
    const MassRep<T> lower = MassOfWidth(ls);
    return {HalfSquareDiff(lower.v, whole.v), MassRatio(lower, ls, whole, ws), lower};
}
template <typename T> CdfParts<T> UpperPartsWidth(const UnitsPoint<T>& p, const MassRep<T>& whole) {
    const Span<T> us = {p.z, p.b, p.u}, ws = {p.a, p.b, p.b - p.a};
    const MassRep<T> upper = MassOfWidth(us);
    // both in a tail, upper.v = z and whole.v = A (a central mass takes
    // v = 0, and its lower bound is below 0): the exponent from t
    const bool tails = upper.v == p.z && whole.v == p.a;
    return {tails ? HalfSquareDiffFrom(p.a, p.t) : HalfSquareDiff(upper.v, whole.v),
            MassRatio(upper, us, whole, ws), upper};
}

// The oriented cdf (lower = true) or sf at the point, and their logs.
template <typename T> T OrientedProbability(const UnitsPoint<T>& p, bool lower) {
    if (!(p.a < p.b)) return lower ? T(1) : T(0);  // the mass at A, the point beyond it
    const MassRep<T> whole = MassOf(p.a, p.b);
    const CdfParts<T> c = lower ? LowerPartsWidth(p, whole) : UpperPartsWidth(p, whole);
    return ExpTimes(c.e, c.r);
}
template <typename T> T OrientedLogProbability(const UnitsPoint<T>& p, bool lower) {
    if (!(p.a < p.b)) return lower ? T(0) : -Inf<T>();
    const MassRep<T> whole = MassOf(p.a, p.b);
    const CdfParts<T> c = lower ? LowerPartsWidth(p, whole) : UpperPartsWidth(p, whole);
    const T v = ExpTimes(c.e, c.r);
    if (v > T(0.5)) return Log1p(-OrientedProbability(p, !lower));
    const Span<T> ns = lower ? Span<T>{p.a, p.z, p.t} : Span<T>{p.z, p.b, p.u};
    return LogOfParts(c, whole, ns, Span<T>{p.a, p.b, p.b - p.a});
}

// The domain of the kernels in units: lo <= hi, finite loc, 0 < scale < inf.
template <typename T> inline bool NormalOk(T lo, T hi, T loc, T scale) {
    return lo <= hi && std::isfinite(loc) && scale > T(0) && scale < Inf<T>();
}
template <typename T> inline bool AnyNaN5(T x, T lo, T hi, T loc, T scale) {
    return AnyNaN(x, lo, hi) || std::isnan(loc) || std::isnan(scale);
}

// P(Y <= x) (lower) or P(Y > x), and logs, for lo < x < hi.
template <typename T> T UnitsProbability(T x, T lo, T hi, T loc, T scale, bool lower, bool log) {
    const UnitsPoint<T> p = PointInUnits(x, lo, hi, loc, scale);
    const bool oriented_lower = (lower != p.mirrored);
    return log ? OrientedLogProbability(p, oriented_lower) : OrientedProbability(p, oriented_lower);
}

// The excess t in [0, w] of the point A + t of [A, B] (oriented as above,
// A finite) where the oriented cdf is c (lower) or the sf is s = c, c <= 1/2.
template <typename T> T PpfExcess(T c, bool lower, const UnitsPoint<T>& p0, T w) {
    const T eps = std::numeric_limits<T>::epsilon();
    const T small = std::numeric_limits<T>::min();
    const T a = p0.a, b = p0.b;
    const MassRep<T> whole = MassOf(a, b);
    // the standardised quantile, measured from A
    const T x0 = lower ? PpfLower(c, a, b) : -PpfLower(c, -b, -a);
    T t = x0 - a;
    if (!(t > T(0))) {
        // it rounds to A: the first-order law near A, c = t phi(A)/Z (the
        // oriented cdf; for the sf, the tail's exponential law)
        if (lower) {
            t = (whole.v == a) ? c * (whole.m * MathConst<T>::sqrt_2pi) : c * (whole.m / Density(a));
        } else {
            const T big_l = -Log(c);
            t = (big_l + big_l) / (a + ((a < T(1e15)) ? std::sqrt(a * a + (big_l + big_l)) : a));
        }
    }
    if (t > w) t = T(0.5) * w;
    const T log_c = Log(c);
    T t_lo = T(0), t_hi = w;
    for (int iter = 0; iter < 100; ++iter) {
        UnitsPoint<T> p = p0;
        p.t = t;
        p.u = w - t;
        p.z = a + t;
        const CdfParts<T> parts = lower ? LowerPartsWidth(p, whole) : UpperPartsWidth(p, whole);
        const T v = (!(parts.e.hi > DensityConst<T>::shift_from) && parts.r >= small) ? ExpTimes(parts.e, parts.r)
                                                                                        : T(0);
        const Span<T> ns = lower ? Span<T>{a, p.z, p.t} : Span<T>{p.z, b, p.u};
        const T f = (v >= small && c >= small) ? Log(v / c) : LogOfParts(parts, whole, ns, Span<T>{a, b, b - a}) - log_c;
        if (f == T(0)) return t;
        // the cdf rises with t, the sf falls
        if ((f > T(0)) == lower) t_hi = t; else t_lo = t;
        // d/dt log cdf = phi(z)/Z(A, z), d/dt log sf = -phi(z)/Z(z, B):
        // the step f Z/phi(z) = f S e^{(z^2 - v^2)/2}/... from the parts
        const HalfSqDiff<T> e = (lower && parts.lower.v == a) ? HalfSquareDiffFrom(a, t)
                                                               : HalfSquareDiff(p.z, parts.lower.v);
        const T ratio = ExpTimes(e, T(1));  // phi(z)/phi(v)
        const T mass = (parts.lower.m < small) ? TailS(ns) : parts.lower.m * MathConst<T>::sqrt_2pi;
        const T step = lower ? (f * mass) / ratio : -((f * mass) / ratio);
        T next = t - step;
        if (std::fabs(step) <= (eps + eps) * t) return (next > t_lo && next < t_hi) ? next : t;
        if (!(next > t_lo && next < t_hi)) {
            if (lower && f > T(0) && t_lo == T(0)) {
                next = t * Exp(-(step / t));  // Newton's step in log t, which stays above 0
                if (!(next > T(0))) return T(0);
            } else if (std::isfinite(t_hi)) {
                next = T(0.5) * t_lo + T(0.5) * t_hi;
            } else {
                next = t + (T(1) + t);
            }
            if (!(next > t_lo && next < t_hi)) return t;
        }
        t = next;
    }
    return t;
}

}  // namespace

template <typename T> T TruncNormCdfLoc(T x, T lo, T hi, T loc, T scale) {
    if constexpr (kFloatInDouble<T>) return static_cast<float>(TruncNormCdfLoc<double>(x, lo, hi, loc, scale));
    if (loc == T(0) && scale == T(1)) return TruncNormCdf(x, lo, hi);
    if (AnyNaN5(x, lo, hi, loc, scale) || !NormalOk(lo, hi, loc, scale)) return NaN<T>();
    if (x >= hi) return T(1);
    if (x <= lo) return T(0);
    return UnitsProbability(x, lo, hi, loc, scale, true, false);
}

template <typename T> T TruncNormSfLoc(T x, T lo, T hi, T loc, T scale) {
    if constexpr (kFloatInDouble<T>) return static_cast<float>(TruncNormSfLoc<double>(x, lo, hi, loc, scale));
    if (loc == T(0) && scale == T(1)) return TruncNormSf(x, lo, hi);
    if (AnyNaN5(x, lo, hi, loc, scale) || !NormalOk(lo, hi, loc, scale)) return NaN<T>();
    if (x >= hi) return T(0);
    if (x <= lo) return T(1);
    return UnitsProbability(x, lo, hi, loc, scale, false, false);
}

template <typename T> T TruncNormLogCdfLoc(T x, T lo, T hi, T loc, T scale) {
    if constexpr (kFloatInDouble<T>) return static_cast<float>(TruncNormLogCdfLoc<double>(x, lo, hi, loc, scale));
    if (loc == T(0) && scale == T(1)) return TruncNormLogCdf(x, lo, hi);
    if (AnyNaN5(x, lo, hi, loc, scale) || !NormalOk(lo, hi, loc, scale)) return NaN<T>();
    if (x >= hi) return T(0);
    if (x <= lo) return -Inf<T>();
    return UnitsProbability(x, lo, hi, loc, scale, true, true);
}

template <typename T> T TruncNormLogSfLoc(T x, T lo, T hi, T loc, T scale) {
    if constexpr (kFloatInDouble<T>) return static_cast<float>(TruncNormLogSfLoc<double>(x, lo, hi, loc, scale));
    if (loc == T(0) && scale == T(1)) return TruncNormLogSf(x, lo, hi);
    if (AnyNaN5(x, lo, hi, loc, scale) || !NormalOk(lo, hi, loc, scale)) return NaN<T>();
    if (x >= hi) return -Inf<T>();
    if (x <= lo) return T(0);
    return UnitsProbability(x, lo, hi, loc, scale, false, true);
}

template <typename T> T TruncNormPpfLoc(T q, T lo, T hi, T loc, T scale) {
    if constexpr (kFloatInDouble<T>) return static_cast<float>(TruncNormPpfLoc<double>(q, lo, hi, loc, scale));
    if (loc == T(0) && scale == T(1)) return TruncNormPpf(q, lo, hi);
    if (AnyNaN5(q, lo, hi, loc, scale) || !NormalOk(lo, hi, loc, scale) || q < T(0) || q > T(1)) return NaN<T>();
    if (lo == hi || q == T(0)) return lo;
    if (q == T(1)) return hi;
    const UnitsPoint<T> p = PointInUnits(lo, lo, hi, loc, scale);  // the bounds; the point is solved for
    if (p.a == -Inf<T>()) return loc + scale * TruncNormPpf(q, p.a, p.b);  // the whole line
    if (!(p.a < p.b)) return p.mirrored ? hi : lo;  // the mass at the nearer bound
    // the oriented cdf is q (1 - q mirrored); the sf side where it exceeds 1/2
    const bool q_low = q <= T(0.5);
    const bool lower = (q_low != p.mirrored);
    const T c = q_low ? q : T(1) - q;  // exact for q > 1/2
    T w = Standardised(hi, lo, scale);  // (hi - lo)/scale
    if (std::isinf(w)) w = p.b - p.a;
    const T t = PpfExcess(c, lower, p, w);
    const T near = p.mirrored ? hi : lo;
    T y;
    if (std::fabs(loc) <= std::fabs(near)) {
        const T z = p.a + t;
        y = loc + scale * (p.mirrored ? -z : z);
    } else {
        y = p.mirrored ? near - scale * t : near + scale * t;
    }
    if (y < lo) y = lo;
    if (y > hi) y = hi;
    return y;
}

template float TruncNormLogMass<float>(float, float);
template double TruncNormLogMass<double>(double, double);
template float TruncNormMean<float>(float, float);
template double TruncNormMean<double>(double, double);
template float TruncNormVar<float>(float, float);
template double TruncNormVar<double>(double, double);
template void TruncNormLogMassGrad<float>(float, float, float*, float*);
template void TruncNormLogMassGrad<double>(double, double, double*, double*);
template float TruncNormMeanOffset<float>(float, float);
template double TruncNormMeanOffset<double>(double, double);
template void TruncNormMoments<float>(float, float, float, float, float*, float*, float*);
template void TruncNormMoments<double>(double, double, double, double, double*, double*, double*);
template float TruncNormCdf<float>(float, float, float);
template double TruncNormCdf<double>(double, double, double);
template float TruncNormSf<float>(float, float, float);
template double TruncNormSf<double>(double, double, double);
template float TruncNormLogCdf<float>(float, float, float);
template double TruncNormLogCdf<double>(double, double, double);
template float TruncNormLogSf<float>(float, float, float);
template double TruncNormLogSf<double>(double, double, double);
template float TruncNormPpf<float>(float, float, float);
template double TruncNormPpf<double>(double, double, double);
template float TruncNormCdfLoc<float>(float, float, float, float, float);
template double TruncNormCdfLoc<double>(double, double, double, double, double);
template float TruncNormSfLoc<float>(float, float, float, float, float);
template double TruncNormSfLoc<double>(double, double, double, double, double);
template float TruncNormLogCdfLoc<float>(float, float, float, float, float);
template double TruncNormLogCdfLoc<double>(double, double, double, double, double);
template float TruncNormLogSfLoc<float>(float, float, float, float, float);
template double TruncNormLogSfLoc<double>(double, double, double, double, double);
template float TruncNormPpfLoc<float>(float, float, float, float, float);
template double TruncNormPpfLoc<double>(double, double, double, double, double);

}  // namespace qarvel

extern "C" {
double qarvel_TruncNormLogMass(double a, double b) { return qarvel::TruncNormLogMass<double>(a, b); }
double qarvel_TruncNormMean(double a, double b) { return qarvel::TruncNormMean<double>(a, b); }
double qarvel_TruncNormVar(double a, double b) { return qarvel::TruncNormVar<double>(a, b); }
void qarvel_TruncNormLogMassGrad(double a, double b, double* da, double* db) {
    qarvel::TruncNormLogMassGrad<double>(a, b, da, db);
}
double qarvel_TruncNormMeanOffset(double a, double b) { return qarvel::TruncNormMeanOffset<double>(a, b); }
void qarvel_TruncNormMoments(double lo, double hi, double loc, double scale, double* log_mass, double* mean,
                             double* var) {
    qarvel::TruncNormMoments<double>(lo, hi, loc, scale, log_mass, mean, var);
}
double qarvel_TruncNormCdf(double x, double a, double b) { return qarvel::TruncNormCdf<double>(x, a, b); }
double qarvel_TruncNormSf(double x, double a, double b) { return qarvel::TruncNormSf<double>(x, a, b); }
double qarvel_TruncNormLogCdf(double x, double a, double b) { return qarvel::TruncNormLogCdf<double>(x, a, b); }
double qarvel_TruncNormLogSf(double x, double a, double b) { return qarvel::TruncNormLogSf<double>(x, a, b); }
double qarvel_TruncNormPpf(double q, double a, double b) { return qarvel::TruncNormPpf<double>(q, a, b); }
double qarvel_TruncNormCdfLoc(double x, double lo, double hi, double loc, double scale) {
    return qarvel::TruncNormCdfLoc<double>(x, lo, hi, loc, scale);
}
double qarvel_TruncNormSfLoc(double x, double lo, double hi, double loc, double scale) {
    return qarvel::TruncNormSfLoc<double>(x, lo, hi, loc, scale);
}
double qarvel_TruncNormLogCdfLoc(double x, double lo, double hi, double loc, double scale) {
    return qarvel::TruncNormLogCdfLoc<double>(x, lo, hi, loc, scale);
}
double qarvel_TruncNormLogSfLoc(double x, double lo, double hi, double loc, double scale) {
    return qarvel::TruncNormLogSfLoc<double>(x, lo, hi, loc, scale);
}
double qarvel_TruncNormPpfLoc(double q, double lo, double hi, double loc, double scale) {
    return qarvel::TruncNormPpfLoc<double>(q, lo, hi, loc, scale);
}
}
