// The quantile function of the standard normal truncated to [a, b],
// standardised and in a normal's own units (truncnorm_ppf.cpp).  See
// truncnorm.hpp for what the kernels of the truncated normal share, and
// truncnorm_dist.hpp for the forms in a normal's own units.
#ifndef QARVEL_KERNELS_TRUNCNORM_PPF_HPP
#define QARVEL_KERNELS_TRUNCNORM_PPF_HPP

#include "mills.hpp"
#include "symdiff.hpp"

namespace qarvel {

// The x in [a, b] with P(X <= x | a < X < b) = q, for 0 <= q <= 1: a for
// q = 0 and for a = b, b for q = 1; NaN for q outside [0, 1], a NaN
// argument or a > b.
template <typename T> QARVEL_EXPORT T TruncNormPpf(T q, T a, T b);

// The same for N(loc, scale^2) truncated to [lo, hi], in its own units (see
// TruncNormCdfLoc).
template <typename T> QARVEL_EXPORT T TruncNormPpfLoc(T q, T lo, T hi, T loc, T scale);

}  // namespace qarvel

extern "C" {
QARVEL_EXPORT double qarvel_TruncNormPpf(double q, double a, double b);
QARVEL_EXPORT double qarvel_TruncNormPpfLoc(double q, double lo, double hi, double loc, double scale);
}

#endif  // QARVEL_KERNELS_TRUNCNORM_PPF_HPP
