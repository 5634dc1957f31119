// The standard normal truncated to [a, b]: log mass, mean and variance, the
// gradient of the log mass and the moments in a normal's own units.  See
// truncnorm_moments.hpp for the quantities; the helpers shared with the
// distribution functions are in truncnorm_common.hpp.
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
#include "truncnorm_moments.hpp"
#include "truncnorm_common.hpp"

#include <cmath>
#include <limits>

namespace qarvel {
using namespace truncnorm_common;
namespace {

// R''(v) = R - v F1 = (2 F1 - F3)/v, from R(v) and F1(v) = -R'(v).
template <typename T> inline T MillsRatioDeriv2(T v, T r, T f1) {
    if (v <= T(1)) return r - v * f1;
    return ((f1 + f1) - MillsRatioDeriv3(v)) / v;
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
}
