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

// Row of a table: t truncated toward zero, held within [0, last].  The
// comparisons come before the conversion, so a value beyond the int range
// never reaches it.  For every argument inside a lookup's range this is
// plain truncation followed by the upper clamp.
template <typename T> inline int RowIndex(T t, int last) {
    if (!(t < static_cast<T>(last))) return last;
    if (!(t > T(-1))) return 0;
    return static_cast<int>(t);
}

// Horner's scheme over one row, highest coefficient first.
template <typename T> inline T HornerRow(const T* c, int degree, T s) {
    T p = c[degree];
    for (int k = degree - 1; k >= 0; --k) p = p * s + c[k];
    return p;
}

// C_Rrel: row i covers [i/12, (i+1)/12], s = 12x - i.  0 <= x <= 1.
template <typename T> inline T LookupRrel(T x) {
    T t = T(12) * x;
    int i = RowIndex(t, 11);
    T s = t - static_cast<T>(i);
    return HornerRow(Tables<T>::Rrel() + 8 * i, 7, s);
}

// C_R1: rows in t = 32(x - 1)/(x + 2.5), which maps [1, inf) onto [0, 32).
// s is formed from x directly rather than as t - i.  x > 1.
template <typename T> inline T LookupR1(T x) {
    T d = x + T(2.5);
    int i = RowIndex(((x - T(1)) * T(32)) / d, 25);
    T s = (static_cast<T>(32 - i) * x - (T(2.5) * static_cast<T>(i) + T(32))) / d;
    return HornerRow(Tables<T>::R1() + 8 * i, 7, s);
}

// C_R3: rows in t = 50x/(x + 3.5), which maps [0, inf) onto [0, 50).
// 0 <= x < 17.1 reaches rows 0 to 41.
template <typename T> inline T LookupR3(T x) {
    T d = x + T(3.5);
    int i = RowIndex((x / d) * T(50), 44);
    int o = 9 * i;
    T s = (static_cast<T>(50 - i) * x - static_cast<T>(3.5 * static_cast<double>(i))) / d;
    return HornerRow(Tables<T>::R3() + o, 8, s);
}

// The continued-fraction approximants of MillsRatio_CF (see there) for an
// even depth n from 2 to 12 and a finite argument, as the kernels call them.
// The depth picks a row of the padded tables instead of a branch, so that
// arguments of mixed depths cost no mispredictions.
template <typename T> inline T ContinuedFraction(T x_or_u, int n, int d) {
    T u = (d == 0) ? (x_or_u * x_or_u + T(3)) : x_or_u;
    const T* cd = kCFDelta<T>[n / 2 - 1];
    const T* cg = kCFGamma<T>[n / 2 - 1];
    T delta = cd[0];
    T gamma = cg[0];
    for (int k = 1; k < kCFLength; ++k) {
        delta = delta * u + cd[k];
        gamma = gamma * u + cg[k];
    }
    T D = u * delta - gamma;
    if (d == 1) return delta / D;
    if (d == 3) return gamma / D;
    return (D - delta) / (x_or_u * D);
}

}  // namespace

// Depth-n approximant R_n(x) = 1/(x + 1/(x + 2/(x + ... + n/x))) and the
// matching approximants of -R' = 1 - x R and -R''' = (x^2+2) - x(x^2+3) R.
// With u = x^2 + 3, x R_n = 1 - delta/D where D = u delta - gamma for two
// polynomials delta, gamma in u; then -R'_n = delta/D and -R'''_n = gamma/D
// are single quotients, free of the cancellation of the direct forms.
// Depth 2 is delta = 1, gamma = 0, with its quotients special-cased; every
// depth not listed uses depth 12.  The others are ContinuedFraction's
// padded rows, whose leading steps 0 u + 0, 0 u + 1 and 1 u are exact for
// finite u.  An infinite u makes those steps NaN, and so every result NaN,
// as the written polynomials give too, with one exception: at depth 4
// gamma = 6 does not involve u, and -R'''_4 = 6/D is 0.
template <typename T> T MillsRatio_CF(T x_or_u, int n, int d) {
    T u = (d == 0) ? (x_or_u * x_or_u + T(3)) : x_or_u;
    if (n == 2) {
        if (d == 0) return (u - T(1)) / (x_or_u * u);
        if (d == 1) return T(1) / x_or_u;
        return T(0);
    }
    if (n != 4 && n != 6 && n != 8 && n != 10) n = 12;
    if (n == 4 && d == 3 && std::isinf(u)) return T(0);
    return ContinuedFraction(x_or_u, n, d);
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
    using C = MathConst<T>;
    using R = MillsRatioRegimes<T>;
    if (x < T(0)) {
        if (x < R::neg_cutoff) return Inf<T>();
        T e = Exp((T(0.5) * x) * x);
        return e * C::sqrt_2pi - MillsRatio(-x);
    }
    if (x <= R::rrel_to) {
        T rrel = LookupRrel(x);
        return C::sqrt_pi_2 - x * rrel;
    }
    if (x >= R::cf_from) {
        if (x >= R::inv_from) return T(1) / x;
        // depth 12, less 2 for each threshold x has reached
        int passed = int(x >= R::depth10_from) + int(x >= R::depth8_from) + int(x >= R::depth6_from)
                   + int(x >= R::depth4_from) + int(x >= R::depth2_from);
        return ContinuedFraction(x, 12 - 2 * passed, 0);
    }
    if (std::isnan(x)) return x;  // NaN fails every test above
    T p = LookupR1(x);
    return (T(1) - p) / x;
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
    using C = MathConst<T>;
    using R = MillsRatioDeriv1Regimes<T>;
    if (x < T(0)) {
        if (x < R::neg_cutoff) return Inf<T>();
        T e = Exp((T(0.5) * x) * x);
        return MillsRatioDeriv1(-x) + (C::sqrt_2pi * (-x)) * e;
    }
    if (x <= R::rrel_to) {
        T rrel = LookupRrel(x);
        return T(1) - x * (C::sqrt_pi_2 - rrel * x);
    }
    if (x >= R::cf_from) {
        T u = x * x + T(3);
        if (u > R::u_guard) {
            // -R' = x^-2 (1 - 3 x^-2 + 15 x^-4 - ...), whose correction is
            // below 2^-510 here (2^-62 in float).  No step overflows, and
            // wherever the result is not 0 only the last division reaches
            // the subnormals: the result fades through them to +0 (x = +inf
            // included).
            return (T(1) / x) / x;
        }
        int passed = int(x >= R::depth10_from) + int(x >= R::depth8_from) + int(x >= R::depth6_from)
                   + int(x >= R::depth4_from) + int(x >= R::depth2_from);
        return ContinuedFraction(u, 12 - 2 * passed, 1);
    }
    if (std::isnan(x)) return x;
    return LookupR1(x);
}

// -R'''(x) = (x^2 + 2) - x (x^2 + 3) R(x), which cancels as x grows.
//   x < 0:       -R'''(x) = -R'''(-x) + (x^2 + 3)(-x) sqrt(2 pi) exp(x^2/2).
//   [0, 17.1):   C_R3, degree-8 rows in t = 50x/(x + 3.5).
//   [17.1, ...): continued fraction gamma/D in u = x^2 + 3 (depth 2 would
//                give 0, so the shallowest is 4), while u stays within sqrt
//                of the largest T; beyond, D would overflow.
//   beyond:      the leading term 6/x^4, formed as (((6/x)/x)/x)/x.
template <typename T> T MillsRatioDeriv3(T x) {
    using C = MathConst<T>;
    using R = MillsRatioDeriv3Regimes<T>;
    if (x < T(0)) {
        if (x < R::neg_cutoff) return Inf<T>();
        T e = Exp((T(0.5) * x) * x);
        return MillsRatioDeriv3(-x) + ((x * x + T(3)) * (C::sqrt_2pi * (-x))) * e;
    }
    if (x >= R::cf_from) {
        T u = x * x + T(3);
        if (u > R::u_guard) {
            // -R''' = 6 x^-4 (1 - 10 x^-2 + 105 x^-4 - ...), correction below
            // 2^-508 here (2^-60 in float).  Four divisions by x, never a
            // power of x: wherever the result is not 0 only the last one
            // reaches the subnormals.
            return (((T(6) / x) / x) / x) / x;
        }
        int passed = int(x >= R::depth10_from) + int(x >= R::depth8_from) + int(x >= R::depth6_from)
                   + int(x >= R::depth4_from);
        return ContinuedFraction(u, 12 - 2 * passed, 3);
    }
    if (std::isnan(x)) return x;
    return LookupR3(x);
}

// f_rel(x) = (sqrt(pi/2) - R(x))/x on [0, 1], straight from C_Rrel, so the
// difference sqrt(pi/2) - R is never formed.  f_rel(0) = 1 exactly.
template <typename T> T MillsRatioRel_below1(T x) {
    if (std::isnan(x)) return x;
    return LookupRrel(x);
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
