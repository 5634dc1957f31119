// The distribution functions of the standard normal truncated to [a, b],
// standardised and in a normal's own units (truncnorm_dist.cpp).  See
// truncnorm.hpp for what the kernels of the truncated normal share.
#ifndef QARVEL_KERNELS_TRUNCNORM_DIST_HPP
#define QARVEL_KERNELS_TRUNCNORM_DIST_HPP

#include "mills.hpp"
#include "symdiff.hpp"

namespace qarvel {

// P(X <= x | a < X < b) and P(X > x | a < X < b): 0 and 1 (or 1 and 0)
// outside [a, b] (for a = b: the step at a, cdf 1 and sf 0 from x = a on),
// NaN for a NaN argument or a > b.
template <typename T> QARVEL_EXPORT T TruncNormCdf(T x, T a, T b);
template <typename T> QARVEL_EXPORT T TruncNormSf(T x, T a, T b);
template <typename T> QARVEL_EXPORT T TruncNormLogCdf(T x, T a, T b);
template <typename T> QARVEL_EXPORT T TruncNormLogSf(T x, T a, T b);

// The same for N(loc, scale^2) truncated to [lo, hi], in its own units: x,
// lo, hi, q's quantile and the results as the kernels above give them for
// the standardised values, the distance from the bound the mass lies toward
// taken from (x - lo)/scale or (hi - x)/scale itself (see truncnorm_masses.hpp).
// loc = 0 and scale = 1 give the kernels above bit for bit; NaN unless
// 0 < scale < inf, loc is finite and lo <= hi (and 0 <= q <= 1).
template <typename T> QARVEL_EXPORT T TruncNormCdfLoc(T x, T lo, T hi, T loc, T scale);
template <typename T> QARVEL_EXPORT T TruncNormSfLoc(T x, T lo, T hi, T loc, T scale);
template <typename T> QARVEL_EXPORT T TruncNormLogCdfLoc(T x, T lo, T hi, T loc, T scale);
template <typename T> QARVEL_EXPORT T TruncNormLogSfLoc(T x, T lo, T hi, T loc, T scale);

}  // namespace qarvel

extern "C" {
QARVEL_EXPORT double qarvel_TruncNormCdf(double x, double a, double b);
QARVEL_EXPORT double qarvel_TruncNormSf(double x, double a, double b);
QARVEL_EXPORT double qarvel_TruncNormLogCdf(double x, double a, double b);
QARVEL_EXPORT double qarvel_TruncNormLogSf(double x, double a, double b);
QARVEL_EXPORT double qarvel_TruncNormCdfLoc(double x, double lo, double hi, double loc, double scale);
QARVEL_EXPORT double qarvel_TruncNormSfLoc(double x, double lo, double hi, double loc, double scale);
QARVEL_EXPORT double qarvel_TruncNormLogCdfLoc(double x, double lo, double hi, double loc, double scale);
QARVEL_EXPORT double qarvel_TruncNormLogSfLoc(double x, double lo, double hi, double loc, double scale);
}

#endif  // QARVEL_KERNELS_TRUNCNORM_DIST_HPP
