// Relative-function kernels.  See relmeans.hpp for the quantities.
//
// Order of operations is part of the contract: every expression is written
// exactly in the order it is evaluated, each operation rounded to the
// working type T on its own.  log1p and expm1 are the C library's, of the
// working type (log1pf and expm1f for float).
#include "relmeans.hpp"

#include "typed_math.hpp"

namespace qarvel {

// log(1 + x)/x loses every digit to cancellation in 1 + x when x is small;
// log1p never forms 1 + x, so log1p(x)/x keeps full relative accuracy down to
// the smallest subnormal.  At x = +-0 the removable singularity has the value
// 1, returned exactly.  Nothing else is special-cased: x = -1 gives +inf,
// x < -1 and NaN give NaN, x = +inf gives inf/inf = NaN.
template <typename T> T LogRel(T x) {
    if (x == T(0)) return T(1);
    return Log1p(x) / x;
}

// ((1 + x)^a - 1)/(a x) = expm1(a log1p(x))/(x a): the power is formed as an
// exponential of L = log1p(x), and expm1 keeps the digits of e^(a L) - 1 when
// a L is small.  For large positive a L the rounding of L is magnified by the
// exponential, and the relative error grows like a L ulp; for large negative
// a L, e^(a L) - 1 is near -1 and insensitive to it.  Singular points:
// x = +-0 gives exactly 1 for every a (NaN included), and a = +-0 gives the
// LogRel formula, written out here rather than called.  No other branch: when
// a L and x a both underflow the result is 0/0 = NaN, and IEEE overflow and
// NaN propagation decide every other extreme.
template <typename T> T PowRel(T x, T a) {
    if (x == T(0)) return T(1);
    if (a == T(0)) return Log1p(x) / x;
    const T L = Log1p(x);
    const T E = Expm1(L * a);
    // the denominator x a is its own product, not L a reused
    return E / (x * a);
}

template float LogRel<float>(float);
template double LogRel<double>(double);
template float PowRel<float>(float, float);
template double PowRel<double>(double, double);

}  // namespace qarvel

extern "C" {
double qarvel_LogRel(double x) { return qarvel::LogRel<double>(x); }
double qarvel_PowRel(double x, double a) { return qarvel::PowRel<double>(x, a); }
}
