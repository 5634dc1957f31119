// The domains of the public functions: for each, a test of its floating-point
// arguments, true inside the domain.  NaN is inside every domain (each test
// is written so that a comparison with NaN, false, lets it through): the
// kernel passes a NaN argument on to its result.  Integer parameters (the
// selector and depth of the divided differences) have no domain: every int
// is meaningful.
//
// The kernels themselves check nothing.  What a caller does with an
// argument outside the domain is its own: the ufunc loops give NaN and
// raise the invalid flag (_ufunc_loops.hpp), the module functions of
// qarvel.mills and qarvel.relmeans raise ValueError; both ask these tests.
// The list of functions (functions.hpp) names each function's domain.
//
// Each domain is a struct with one static test In(args...), a template
// over the working type; AllIn(x, n) tests n arguments of a one-argument
// domain.
#ifndef QARVEL_KERNELS_DOMAINS_HPP
#define QARVEL_KERNELS_DOMAINS_HPP

#include <cmath>
#include <cstddef>

namespace qarvel {
namespace domain {

// Every real argument (and NaN), whatever their number.
struct AnyReal {
    template <typename... T> static bool In(T...) { return true; }
};

// 0 <= x <= 1.
struct UnitInterval {
    template <typename T> static bool In(T x) { return !(x < T(0) || x > T(1)); }
};

// x > -1: log(1 + x) is real and finite.
struct AboveMinusOne {
    template <typename T> static bool In(T x) { return !(x <= T(-1)); }
};

// (x, a) with x > -1, any a.
struct FirstAboveMinusOne {
    template <typename T> static bool In(T x, T) { return AboveMinusOne::In(x); }
};

// Ordered bounds a <= b.
struct Ordered {
    template <typename T> static bool In(T a, T b) { return !(a > b); }
};

// (x, a, b): any point x, ordered bounds a <= b.
struct OrderedLast {
    template <typename T> static bool In(T, T a, T b) { return Ordered::In(a, b); }
};

// (q, a, b): a probability 0 <= q <= 1, ordered bounds a <= b.
struct ProbabilityOrdered {
    template <typename T> static bool In(T q, T a, T b) { return !(q < T(0) || q > T(1) || a > b); }
};

// (lo, hi, loc, scale) of N(loc, scale^2) on [lo, hi]: lo <= hi, a finite
// loc and 0 < scale < inf.
struct NormalOnInterval {
    template <typename T> static bool In(T lo, T hi, T loc, T scale) {
        return !(lo > hi || std::isinf(loc) || scale <= T(0) || std::isinf(scale));
    }
};

// (x, lo, hi, loc, scale): any point x on N(loc, scale^2) on [lo, hi].
struct PointOnNormalInterval {
    template <typename T> static bool In(T, T lo, T hi, T loc, T scale) {
        return NormalOnInterval::In(lo, hi, loc, scale);
    }
};

// (q, lo, hi, loc, scale): a probability 0 <= q <= 1 on N(loc, scale^2) on
// [lo, hi].
struct ProbabilityOnNormalInterval {
    template <typename T> static bool In(T q, T lo, T hi, T loc, T scale) {
        return !(q < T(0) || q > T(1)) && NormalOnInterval::In(lo, hi, loc, scale);
    }
};

// Whether every one of x[0..n) lies in a one-argument domain.
template <typename Domain, typename T> bool AllIn(const T* x, std::ptrdiff_t n) {
    for (std::ptrdiff_t i = 0; i < n; ++i)
        if (!Domain::In(x[i])) return false;
    return true;
}

}  // namespace domain
}  // namespace qarvel

#endif  // QARVEL_KERNELS_DOMAINS_HPP
