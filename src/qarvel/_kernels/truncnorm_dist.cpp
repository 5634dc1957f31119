// The distribution function of the standard normal truncated to [a, b], its
// complement and their logs, standardised and in a normal's own units.  See
// truncnorm_dist.hpp for the quantities.
//
// cdf(x) = Z(a, x)/Z(a, b), each mass taken as exp(-v^2/2) m and the ratio
// as exp(-(v1^2 - v2^2)/2) m1/m2, the exponent exact (truncnorm_masses.hpp);
// sf(x) = Z(x, b)/Z(a, b) is cdf(-x; -b, -a), exact near b as the cdf is
// near a.  In a normal's own units the point is carried as its excesses
// over the bounds (truncnorm_masses.hpp, PointInUnits).
//
// log cdf: log1p(-sf) where cdf > 1/2; log of the ratio where it is a
// normal number; otherwise -(v1^2 - v2^2)/2 + log(m1/m2), the exponent's
// large part exact.
#include "truncnorm_dist.hpp"
#include "truncnorm_masses.hpp"

#include <cmath>
#include <limits>

namespace qarvel {
using namespace truncnorm_common;
namespace {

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

// P(Y <= x) (lower) or P(Y > x), and logs, for lo < x < hi.
template <typename T> T UnitsProbability(T x, T lo, T hi, T loc, T scale, bool lower, bool log) {
    const UnitsPoint<T> p = PointInUnits(x, lo, hi, loc, scale);
    const bool oriented_lower = (lower != p.mirrored);
    return log ? OrientedLogProbability(p, oriented_lower) : OrientedProbability(p, oriented_lower);
}

}  // namespace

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

template float TruncNormCdf<float>(float, float, float);
template double TruncNormCdf<double>(double, double, double);
template float TruncNormSf<float>(float, float, float);
template double TruncNormSf<double>(double, double, double);
template float TruncNormLogCdf<float>(float, float, float);
template double TruncNormLogCdf<double>(double, double, double);
template float TruncNormLogSf<float>(float, float, float);
template double TruncNormLogSf<double>(double, double, double);
template float TruncNormCdfLoc<float>(float, float, float, float, float);
template double TruncNormCdfLoc<double>(double, double, double, double, double);
template float TruncNormSfLoc<float>(float, float, float, float, float);
template double TruncNormSfLoc<double>(double, double, double, double, double);
template float TruncNormLogCdfLoc<float>(float, float, float, float, float);
template double TruncNormLogCdfLoc<double>(double, double, double, double, double);
template float TruncNormLogSfLoc<float>(float, float, float, float, float);
template double TruncNormLogSfLoc<double>(double, double, double, double, double);

}  // namespace qarvel

extern "C" {
double qarvel_TruncNormCdf(double x, double a, double b) { return qarvel::TruncNormCdf<double>(x, a, b); }
double qarvel_TruncNormSf(double x, double a, double b) { return qarvel::TruncNormSf<double>(x, a, b); }
double qarvel_TruncNormLogCdf(double x, double a, double b) { return qarvel::TruncNormLogCdf<double>(x, a, b); }
double qarvel_TruncNormLogSf(double x, double a, double b) { return qarvel::TruncNormLogSf<double>(x, a, b); }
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
}
