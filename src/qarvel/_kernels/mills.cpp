// Mills-ratio kernels.  See mills.hpp for the quantities; each kernel below
// says which formula loses precision where, and what is done instead.
//
// Order of operations is part of the contract: every expression is written
// (and parenthesised) exactly in the order it is evaluated, each operation
// rounded to the working type T on its own.
#include "mills.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>

#include "_mills_coef.hpp"
#include "mills_common.hpp"
#include "typed_math.hpp"

namespace qarvel {

namespace mills_common {
constexpr FloatCopy<96> kRrelFloat(C_Rrel);
constexpr FloatCopy<208> kR1Float(C_R1);
constexpr FloatCopy<405> kR3Float(C_R3);
}  // namespace mills_common

namespace {

using namespace mills_common;

// The arithmetic of the kernels' regimes (the lookups, the continued
// fractions, the formulas that turn them into results) is written once,
// over a lane type, in mills_lanes.inc, which the vector loops
// (mills_simd.cpp) instantiate for vectors of T; here it is instantiated
// for one lane, the working type itself, and the kernels below choose the
// regime by branches.
template <class V> struct Lanes {
    using T = V;
    using I = int;
    using M = bool;
    static constexpr int W = 1;
    static bool Any(bool m) { return m; }
};

#include "mills_lanes.inc"

}  // namespace

// Depth-n approximant R_n(x) = 1/(x + 1/(x + 2/(x + ... + n/x))) and the
// matching approximants of -R' = 1 - x R and -R''' = (x^2+2) - x(x^2+3) R.
// With u = x^2 + 3, x R_n = 1 - delta/D where D = u delta - gamma for two
// polynomials delta, gamma in u; then -R'_n = delta/D and -R'''_n = gamma/D
// are single quotients, free of the cancellation of the direct forms.
// Depth 2 is delta = 1, gamma = 0, with its quotients special-cased; every
// depth not listed uses depth 12.  The others are ContinuedFractionV's
// padded rows (row n/2 - 1), whose leading steps 0 u + 0, 0 u + 1 and 1 u
// are exact for finite u.  An infinite u makes those steps NaN, and so
// every result NaN, as the written polynomials give too, with one
// exception: at depth 4 gamma = 6 does not involve u, and -R'''_4 = 6/D is 0.
template <typename T> T MillsRatio_CF(T x_or_u, int n, int d) {
    T u = (d == 0) ? (x_or_u * x_or_u + T(3)) : x_or_u;
    if (n == 2) {
        if (d == 0) return (u - T(1)) / (x_or_u * u);
        if (d == 1) return T(1) / x_or_u;
        return T(0);
    }
    if (n != 4 && n != 6 && n != 8 && n != 10) n = 12;
    if (n == 4 && d == 3 && std::isinf(u)) return T(0);
    return ContinuedFractionV(x_or_u, n / 2 - 1, d);
}

// Mills ratio R(x) = N(-x)/n(x).
//   x < 0:        R(x) = sqrt(2 pi) exp(x^2/2) - R(-x); both terms positive,
//                 so no cancellation; +inf once exp(x^2/2) overflows.
//   [0, 1]:       sqrt(pi/2) - x f_rel(x), f_rel from C_Rrel.
//   (1, 9.5):     -R' = 1 - x R from C_R1, then R = (1 - p)/x.
//   [9.5, 6.7e7): continued fraction, depth falling with x; each threshold
//                 is where the shallower depth's truncation error has
//                 dropped to 2.23e-16 relative.
//   [6.7e7, inf]: 1/x, exact to double precision there.
template <typename T> T MillsRatio(T x) {
    using R = MillsRatioRegimes<T>;
    if (x < T(0)) {
        if (x < R::neg_cutoff) return Inf<T>();
        T e = Exp(HalfSquare(x));
        return ReflectR(e, MillsRatio(-x));
    }
    if (x <= R::rrel_to) return RFromRrel(x, LookupRrelV(x));
    if (x >= R::cf_from) {
        if (x >= R::inv_from) return RFar(x);
        // depth 12, less 2 for each threshold x has reached
        int passed = int(x >= R::depth10_from) + int(x >= R::depth8_from) + int(x >= R::depth6_from)
                   + int(x >= R::depth4_from) + int(x >= R::depth2_from);
        return ContinuedFractionV(x, 5 - passed, 0);
    }
    if (std::isnan(x)) return x;  // NaN fails every test above
    return RFromR1(x, LookupR1V(x));
}

// -R'(x) = 1 - x R(x); the difference cancels completely as x grows.
//   x < 0:       -R'(x) = -R'(-x) + (-x) sqrt(2 pi) exp(x^2/2), both positive.
//   [0, 1]:      1 - x R with R from C_Rrel (x R is at most 0.66 here).
//   (1, 11.5):   C_R1, whose rows approximate -R' itself.
//   [11.5, ...): continued fraction delta/D in u = x^2 + 3, while u stays
//                within sqrt of the largest T (x < 2^256 in double, 2^32 in
//                float); beyond, D would overflow.
//   beyond:      the leading term 1/x^2, formed as (1/x)/x.
template <typename T> T MillsRatioDeriv1(T x) {
    using R = MillsRatioDeriv1Regimes<T>;
    if (x < T(0)) {
        if (x < R::neg_cutoff) return Inf<T>();
        T e = Exp(HalfSquare(x));
        return ReflectR1(x, e, MillsRatioDeriv1(-x));
    }
    if (x <= R::rrel_to) return R1FromRrel(x, LookupRrelV(x));
    if (x >= R::cf_from) {
        T u = x * x + T(3);
        if (u > R::u_guard) {
            // -R' = x^-2 (1 - 3 x^-2 + 15 x^-4 - ...), whose correction is
            // below 2^-510 here (2^-62 in float).  No step overflows, and
            // wherever the result is not 0 only the last division reaches
            // the subnormals: the result fades through them to +0 (x = +inf
            // included).
            return R1Far(x);
        }
        int passed = int(x >= R::depth10_from) + int(x >= R::depth8_from) + int(x >= R::depth6_from)
                   + int(x >= R::depth4_from) + int(x >= R::depth2_from);
        return ContinuedFractionV(u, 5 - passed, 1);
    }
    if (std::isnan(x)) return x;
    return LookupR1V(x);
}

// -R'''(x) = (x^2 + 2) - x (x^2 + 3) R(x), which cancels as x grows.
//   x < 0:       -R'''(x) = -R'''(-x) + (x^2 + 3)(-x) sqrt(2 pi) exp(x^2/2).
//   [0, 17.1):   C_R3, degree-8 rows in t = 50x/(x + 3.5).
//   [17.1, ...): continued fraction gamma/D in u = x^2 + 3 (depth 2 would
//                give 0, so the shallowest is 4), while u stays within sqrt
//                of the largest T; beyond, D would overflow.
//   beyond:      the leading term 6/x^4, formed as (((6/x)/x)/x)/x.
template <typename T> T MillsRatioDeriv3(T x) {
    using R = MillsRatioDeriv3Regimes<T>;
    if (x < T(0)) {
        if (x < R::neg_cutoff) return Inf<T>();
        T e = Exp(HalfSquare(x));
        return ReflectR3(x, e, MillsRatioDeriv3(-x));
    }
    if (x >= R::cf_from) {
        T u = x * x + T(3);
        if (u > R::u_guard) {
            // -R''' = 6 x^-4 (1 - 10 x^-2 + 105 x^-4 - ...), correction below
            // 2^-508 here (2^-60 in float).  Four divisions by x, never a
            // power of x: wherever the result is not 0 only the last one
            // reaches the subnormals.
            return R3Far(x);
        }
        int passed = int(x >= R::depth10_from) + int(x >= R::depth8_from) + int(x >= R::depth6_from)
                   + int(x >= R::depth4_from);
        return ContinuedFractionV(u, 5 - passed, 3);
    }
    if (std::isnan(x)) return x;
    return LookupR3V(x);
}

// f_rel(x) = (sqrt(pi/2) - R(x))/x on [0, 1], straight from C_Rrel, so the
// difference sqrt(pi/2) - R is never formed.  f_rel(0) = 1 exactly.
template <typename T> T MillsRatioRel_below1(T x) {
    if (std::isnan(x)) return x;
    return LookupRrelV(x);
}

template float MillsRatio<float>(float);
template double MillsRatio<double>(double);
template float MillsRatioDeriv1<float>(float);
template double MillsRatioDeriv1<double>(double);
template float MillsRatioDeriv3<float>(float);
template double MillsRatioDeriv3<double>(double);
template float MillsRatioRel_below1<float>(float);
template double MillsRatioRel_below1<double>(double);
template float MillsRatio_CF<float>(float, int, int);
template double MillsRatio_CF<double>(double, int, int);

}  // namespace qarvel

extern "C" {
double qarvel_MillsRatio(double x) { return qarvel::MillsRatio<double>(x); }
double qarvel_MillsRatioDeriv1(double x) { return qarvel::MillsRatioDeriv1<double>(x); }
double qarvel_MillsRatioDeriv3(double x) { return qarvel::MillsRatioDeriv3<double>(x); }
double qarvel_MillsRatioRel_below1(double x) { return qarvel::MillsRatioRel_below1<double>(x); }
double qarvel_MillsRatio_CF(double xu, int n, int d) { return qarvel::MillsRatio_CF<double>(xu, n, d); }
}
