// The standard normal distribution: log Phi, the inverse Mills ratio lambda
// and delta = -lambda'.  See normal.hpp for the quantities.
//
// Order of operations is part of the contract: every expression is written
// (and parenthesised) exactly in the order it is evaluated, each operation
// rounded to the working type T on its own.
//
// Notation: R is the Mills ratio, Q(t) = 1 - Phi(t) = phi(t) R(t) the upper
// tail, F1 = -R' = 1 - t R.  Each kernel splits at 0:
//
//   x <= 0  Phi(x) = phi(x) R(-x) is a lower tail: log Phi and lambda come
//           from R(-x) without forming Phi, which underflows from x = -38.5
//           (x = -13.2 in float) while lambda grows like -x;
//   x > 0   Phi(x) = 1 - Q(x) with Q(x) <= 1/2: nothing cancels, and where
//           Q and lambda are tiny their relative accuracy is that of phi(x),
//           taken from the exact split of x^2 (density.hpp).
#include "normal.hpp"

#include <limits>

#include "constants.hpp"
#include "density.hpp"
#include "regimes.hpp"
#include "typed_math.hpp"

namespace qarvel {
namespace {

// The thresholds (NormalRegimes in regimes.hpp):
// - asymptotic_from, 2^27 (float 2^13): from t = 2^27 on, 1/t^2 is below
//   2^-54, half an ulp of 1 and less than half an ulp of t relative:
//   lambda(-t) = t (1 + 1/t^2 - ...) rounds to t, and delta(-t) = 1 - 1/t^2
//   + ... to 1 (in float 1/t^2 = 2^-26, below half an ulp of 1);
// - delta_tail_from, 30 (float 10): from there on delta(x) = x phi(x) to
//   within 1e-190 (lambda = phi(x) (1 + Q(x) + ...), lambda + x = x (1 +
//   phi(x)/x)); in float Q(10) = 7.6e-24, below 2^-76;
// - delta_zero_x2, 1700 (float 240): beyond this x^2, x phi(x) is 0.

// x phi(x) for x >= delta_tail, where phi(x) leaves the normal range
// (x > 37.62 in double, 13.2 in float) before x phi(x) does.  As in
// HalfSquareExp, x^2 = hi + lo exactly, and exp(-hi/2) is scaled by e^shift
// (see DensityConst); only the last multiplication can round into the
// subnormals.
template <typename T> T TailDelta(T x) {
    using R = NormalRegimes<T>;
    using D = DensityConst<T>;
    const T hi = x * x;
    if (!(hi < R::delta_zero_x2)) return T(0);
    const T lo = SquareError(x, hi);
    const T e = Exp(D::shift - T(0.5) * hi);
    const T p = e - (T(0.5) * lo) * e;
    return ((x * p) * MathConst<T>::inv_sqrt_2pi) * D::exp_minus_shift;
}

}  // namespace

// log Phi(x).
//   x <= 0:  log phi(x) + log R(-x) = (-(x/2) x - log sqrt(2 pi)) + log R(-x).
//            Below x = -1 all three terms are negative; on [-1, 0] log R(-x)
//            lies in (0, 0.23] against a sum below -0.69, so at most a third
//            of a bit cancels.  -inf once x^2/2 overflows (x < -1.9e154),
//            and at x = -inf.
//   x > 0:   log1p(-Q(x)): Q <= 1/2, so log1p loses at most a factor 1.5 of
//            the relative error of Q; for large x the result is -Q(x), with
//            the accuracy of phi(x), until it underflows (x > 38.5).
template <typename T> T NormLogCdf(T x) {
    using C = MathConst<T>;
    if (x > T(0)) return Log1p(-(Density(x) * MillsRatio(x)));
    return (-(T(0.5) * x) * x - C::log_sqrt_2pi) + Log(MillsRatio(-x));
}

// lambda(x) = phi(x)/Phi(x).
//   x <= 0:  1/R(-x), and t = -x itself from t = 2^27 on (2^13 in float),
//            where 1/R(t) = t (1 + 1/t^2 - ...) rounds to t, and where R(t)
//            eventually becomes subnormal (t > 4.5e307); +inf at x = -inf.
//   x > 0:   phi(x)/(1 - phi(x) R(x)), a quotient of positive terms with a
//            denominator in [1/2, 1].  Tiny for large x (phi(x) (1 + Q)),
//            subnormal from x = 37.62 and 0 from 38.6, as phi(x) is.
template <typename T> T InvMills(T x) {
    if (x > T(0)) {
        const T p = Density(x);
        return p / (T(1) - p * MillsRatio(x));
    }
    const T t = -x;
    if (t >= NormalRegimes<T>::asymptotic_from) return t;
    return T(1) / MillsRatio(t);
}

// delta(x) = lambda(x) (lambda(x) + x) = -lambda'(x).
//   x <= 0:  with t = -x, lambda = 1/R(t) and lambda + x = (1 - t R(t))/R(t)
//            = F1(t)/R(t), so delta = F1(t)/(R(t) R(t)): one quotient of
//            accurate factors, where lambda + x itself would cancel (delta =
//            1 - 1/t^2 + ..., lambda + x = 1/t - ...).  From t = 2^27 on
//            (2^13 in float) delta rounds to 1, and F1 and R^2 would leave
//            the normal range further out.
//   (0, 30): lambda (lambda + x), both factors positive.
//   x >= 30: x phi(x) (10 in float), formed so that it stays accurate
//            where phi(x) is already subnormal (TailDelta).
template <typename T> T InvMillsDelta(T x) {
    using R = NormalRegimes<T>;
    if (x > T(0)) {
        if (x >= R::delta_tail_from) return TailDelta(x);
        const T lambda = InvMills(x);
        return lambda * (lambda + x);
    }
    const T t = -x;
    if (t >= R::asymptotic_from) return T(1);
    const T r = MillsRatio(t);
    return MillsRatioDeriv1(t) / (r * r);
}

template float NormLogCdf<float>(float);
template double NormLogCdf<double>(double);
template float InvMills<float>(float);
template double InvMills<double>(double);
template float InvMillsDelta<float>(float);
template double InvMillsDelta<double>(double);

}  // namespace qarvel

extern "C" {
double qarvel_NormLogCdf(double x) { return qarvel::NormLogCdf<double>(x); }
double qarvel_InvMills(double x) { return qarvel::InvMills<double>(x); }
double qarvel_InvMillsDelta(double x) { return qarvel::InvMillsDelta<double>(x); }
}
