// The masses of the distribution functions and the quantile of the
// truncated normal (truncnorm_dist.cpp, truncnorm_ppf.cpp), standardised and
// in a normal's own units.  Internal, as truncnorm_common.hpp.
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
// The quantile in the user's units is the nearer bound plus scale times the
// excess, or loc + scale z where |loc| is the smaller, as for the mean
// (TruncNormMoments); the draws likewise (truncnorm_rvs.cpp).  The rounding
// of z still enters through phi(z) where the point is far from both bounds,
// as that of a and b does everywhere: the accuracy is that of the
// standardised kernels on top of the rounding of a, b and z.  loc = 0 and
// scale = 1 run the standardised kernels, bit for bit.
#ifndef QARVEL_KERNELS_TRUNCNORM_MASSES_HPP
#define QARVEL_KERNELS_TRUNCNORM_MASSES_HPP

#include <cmath>
#include <limits>
#include <type_traits>

#include "truncnorm_common.hpp"

namespace qarvel {
namespace truncnorm_common {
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

// The domain of the kernels in units: lo <= hi, finite loc, 0 < scale < inf.
template <typename T> inline bool NormalOk(T lo, T hi, T loc, T scale) {
    return lo <= hi && std::isfinite(loc) && scale > T(0) && scale < Inf<T>();
}
template <typename T> inline bool AnyNaN5(T x, T lo, T hi, T loc, T scale) {
    return AnyNaN(x, lo, hi) || std::isnan(loc) || std::isnan(scale);
}

}  // namespace
}  // namespace truncnorm_common
}  // namespace qarvel

#endif  // QARVEL_KERNELS_TRUNCNORM_MASSES_HPP
