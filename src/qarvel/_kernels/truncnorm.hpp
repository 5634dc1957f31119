// The standard normal truncated to an interval [a, b], either bound possibly
// infinite:
//
//   TruncNormLogMass  log(Phi(b) - Phi(a)), the log of its normalising mass;
//   TruncNormMean     E[X | a < X < b];
//   TruncNormVar      Var[X | a < X < b];
//   TruncNormLogMassGrad   the gradient of the log mass in (a, b);
//   TruncNormMeanOffset    E[X] from the bound the mass lies toward;
//   TruncNormMoments       the three for N(loc, scale^2) on [lo, hi];
//   TruncNormCdf, TruncNormSf, TruncNormLogCdf, TruncNormLogSf
//                          P(X <= x | a < X < b), P(X > x | a < X < b)
//                          and their logs;
//   TruncNormPpf           the quantile function, the inverse of the cdf;
//   TruncNorm...Loc        the last five for N(loc, scale^2) on [lo, hi].
//
// Phi is the standard normal distribution function.  For a = b the mass is 0
// (log -inf), the mean a and the variance 0; for a > b each kernel returns
// NaN (without raising a flag: the caller decides), and NaN for a NaN bound.
//
// Templates over the working type T (float or double), instantiated for both
// in truncnorm.cpp, each operation rounded to T on its own in the order
// written (the translation units are compiled with -ffp-contract=off); the
// float forms of the distribution functions and the quantile evaluate the
// double ones and round once, so that they are monotone (truncnorm.cpp).  They
// call the kernels of mills.hpp and symdiff.hpp, compiled into the same
// shared library.  The double instantiations are reachable from C through
// the qarvel_* entry points declared at the end of this header.
#ifndef QARVEL_KERNELS_TRUNCNORM_HPP
#define QARVEL_KERNELS_TRUNCNORM_HPP

#include "mills.hpp"
#include "symdiff.hpp"

namespace qarvel {

// log(Phi(b) - Phi(a)).
template <typename T> QARVEL_EXPORT T TruncNormLogMass(T a, T b);

// E[X | a < X < b] for standard normal X.
template <typename T> QARVEL_EXPORT T TruncNormMean(T a, T b);

// Var[X | a < X < b] for standard normal X.
template <typename T> QARVEL_EXPORT T TruncNormVar(T a, T b);

// The gradient of log(Phi(b) - Phi(a)): *da = -phi(a)/Z, *db = phi(b)/Z;
// -inf and +inf for a = b.
template <typename T> QARVEL_EXPORT void TruncNormLogMassGrad(T a, T b, T* da, T* db);

// E[X | a < X < b] measured from the bound the mass lies toward: E[X] - a
// where a + b >= 0, E[X] - b otherwise; 0 for a = b.
template <typename T> QARVEL_EXPORT T TruncNormMeanOffset(T a, T b);

// Log mass, mean and variance of N(loc, scale^2) truncated to [lo, hi], in
// its own units; NaN unless 0 < scale < inf, loc is finite and lo <= hi.
template <typename T>
QARVEL_EXPORT void TruncNormMoments(T lo, T hi, T loc, T scale, T* log_mass, T* mean, T* var);

// P(X <= x | a < X < b) and P(X > x | a < X < b): 0 and 1 (or 1 and 0)
// outside [a, b] (for a = b: the step at a, cdf 1 and sf 0 from x = a on),
// NaN for a NaN argument or a > b.
template <typename T> QARVEL_EXPORT T TruncNormCdf(T x, T a, T b);
template <typename T> QARVEL_EXPORT T TruncNormSf(T x, T a, T b);
template <typename T> QARVEL_EXPORT T TruncNormLogCdf(T x, T a, T b);
template <typename T> QARVEL_EXPORT T TruncNormLogSf(T x, T a, T b);

// The x in [a, b] with P(X <= x | a < X < b) = q, for 0 <= q <= 1: a for
// q = 0 and for a = b, b for q = 1; NaN for q outside [0, 1], a NaN
// argument or a > b.
template <typename T> QARVEL_EXPORT T TruncNormPpf(T q, T a, T b);

// The same for N(loc, scale^2) truncated to [lo, hi], in its own units: x,
// lo, hi, q's quantile and the results as the kernels above give them for
// the standardised values, the distance from the bound the mass lies toward
// taken from (x - lo)/scale or (hi - x)/scale itself (see truncnorm.cpp).
// loc = 0 and scale = 1 give the kernels above bit for bit; NaN unless
// 0 < scale < inf, loc is finite and lo <= hi (and 0 <= q <= 1).
template <typename T> QARVEL_EXPORT T TruncNormCdfLoc(T x, T lo, T hi, T loc, T scale);
template <typename T> QARVEL_EXPORT T TruncNormSfLoc(T x, T lo, T hi, T loc, T scale);
template <typename T> QARVEL_EXPORT T TruncNormLogCdfLoc(T x, T lo, T hi, T loc, T scale);
template <typename T> QARVEL_EXPORT T TruncNormLogSfLoc(T x, T lo, T hi, T loc, T scale);
template <typename T> QARVEL_EXPORT T TruncNormPpfLoc(T q, T lo, T hi, T loc, T scale);

}  // namespace qarvel

extern "C" {
QARVEL_EXPORT double qarvel_TruncNormLogMass(double a, double b);
QARVEL_EXPORT double qarvel_TruncNormMean(double a, double b);
QARVEL_EXPORT double qarvel_TruncNormVar(double a, double b);
QARVEL_EXPORT void qarvel_TruncNormLogMassGrad(double a, double b, double* da, double* db);
QARVEL_EXPORT double qarvel_TruncNormMeanOffset(double a, double b);
QARVEL_EXPORT void qarvel_TruncNormMoments(double lo, double hi, double loc, double scale, double* log_mass,
                                           double* mean, double* var);
QARVEL_EXPORT double qarvel_TruncNormCdf(double x, double a, double b);
QARVEL_EXPORT double qarvel_TruncNormSf(double x, double a, double b);
QARVEL_EXPORT double qarvel_TruncNormLogCdf(double x, double a, double b);
QARVEL_EXPORT double qarvel_TruncNormLogSf(double x, double a, double b);
QARVEL_EXPORT double qarvel_TruncNormPpf(double q, double a, double b);
QARVEL_EXPORT double qarvel_TruncNormCdfLoc(double x, double lo, double hi, double loc, double scale);
QARVEL_EXPORT double qarvel_TruncNormSfLoc(double x, double lo, double hi, double loc, double scale);
QARVEL_EXPORT double qarvel_TruncNormLogCdfLoc(double x, double lo, double hi, double loc, double scale);
QARVEL_EXPORT double qarvel_TruncNormLogSfLoc(double x, double lo, double hi, double loc, double scale);
QARVEL_EXPORT double qarvel_TruncNormPpfLoc(double q, double lo, double hi, double loc, double scale);
}

#endif  // QARVEL_KERNELS_TRUNCNORM_HPP
