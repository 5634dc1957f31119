// The standard normal truncated to an interval [a, b], either bound possibly
// infinite:
//
//   TruncNormLogMass  log(Phi(b) - Phi(a)), the log of its normalising mass;
//   TruncNormMean     E[X | a < X < b];
//   TruncNormVar      Var[X | a < X < b].
//
// Phi is the standard normal distribution function.  For a = b the mass is 0
// (log -inf), the mean a and the variance 0; for a > b each kernel returns
// NaN (without raising a flag: the caller decides), and NaN for a NaN bound.
//
// Templates over the working type T (float or double), instantiated for both
// in truncnorm.cpp, each operation rounded to T on its own in the order
// written (the translation units are compiled with -ffp-contract=off).  They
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

}  // namespace qarvel

extern "C" {
QARVEL_EXPORT double qarvel_TruncNormLogMass(double a, double b);
QARVEL_EXPORT double qarvel_TruncNormMean(double a, double b);
QARVEL_EXPORT double qarvel_TruncNormVar(double a, double b);
}

#endif  // QARVEL_KERNELS_TRUNCNORM_HPP
