// The standard normal truncated to [a, b]: its log mass, mean and variance,
// the gradient of the log mass, the mean measured from the nearer bound, and
// the moments in a normal's own units (truncnorm_moments.cpp).  See
// truncnorm.hpp for what the kernels of the truncated normal share.
#ifndef QARVEL_KERNELS_TRUNCNORM_MOMENTS_HPP
#define QARVEL_KERNELS_TRUNCNORM_MOMENTS_HPP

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

}  // namespace qarvel

extern "C" {
QARVEL_EXPORT double qarvel_TruncNormLogMass(double a, double b);
QARVEL_EXPORT double qarvel_TruncNormMean(double a, double b);
QARVEL_EXPORT double qarvel_TruncNormVar(double a, double b);
QARVEL_EXPORT void qarvel_TruncNormLogMassGrad(double a, double b, double* da, double* db);
QARVEL_EXPORT double qarvel_TruncNormMeanOffset(double a, double b);
QARVEL_EXPORT void qarvel_TruncNormMoments(double lo, double hi, double loc, double scale, double* log_mass,
                                           double* mean, double* var);
}

#endif  // QARVEL_KERNELS_TRUNCNORM_MOMENTS_HPP
