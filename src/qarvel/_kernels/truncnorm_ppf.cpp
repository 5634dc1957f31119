// The quantile function of the standard normal truncated to [a, b],
// standardised and in a normal's own units.  See truncnorm_ppf.hpp for the
// quantity, truncnorm_masses.hpp for the masses of the cdf it inverts.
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
//
// In a normal's own units (see truncnorm_masses.hpp) the quantile solves for
// the excess t over the bound A the mass lies toward: Newton's method on
// log cdf(A + t) = log q (on log sf = log(1 - q) where the cdf exceeds 1/2),
// from the standardised kernel's quantile, or from the first-order law near
// A where that rounds to A, guarded by the bracket the iterates prove; the
// result is the nearer bound plus scale times t, or loc + scale z where
// |loc| is the smaller, as for the mean (TruncNormMoments).
#include "truncnorm_ppf.hpp"
#include "truncnorm_masses.hpp"
#include "truncnorm_moments.hpp"

#include <cmath>
#include <limits>

namespace qarvel {
using namespace truncnorm_common;
namespace {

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

// q <= 1/2, a < b: the x with cdf(x) = q (see the top of this file).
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

// The excess t in [0, w] of the point A + t of [A, B] (oriented as in PointInUnits,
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

template <typename T> T TruncNormPpf(T q, T a, T b) {
    if constexpr (kFloatInDouble<T>) return static_cast<float>(TruncNormPpf<double>(q, a, b));
    if (AnyNaN(q, a, b) || a > b || q < T(0) || q > T(1)) return NaN<T>();
    if (a == b || q == T(0)) return a;
    if (q == T(1)) return b;
    if (q > T(0.5)) return -PpfLower(T(1) - q, -b, -a);
    return PpfLower(q, a, b);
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

template float TruncNormPpf<float>(float, float, float);
template double TruncNormPpf<double>(double, double, double);
template float TruncNormPpfLoc<float>(float, float, float, float, float);
template double TruncNormPpfLoc<double>(double, double, double, double, double);

}  // namespace qarvel

extern "C" {
double qarvel_TruncNormPpf(double q, double a, double b) { return qarvel::TruncNormPpf<double>(q, a, b); }
double qarvel_TruncNormPpfLoc(double q, double lo, double hi, double loc, double scale) {
    return qarvel::TruncNormPpfLoc<double>(q, lo, hi, loc, scale);
}
}
