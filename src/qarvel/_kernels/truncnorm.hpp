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
// Templates over the working type T (float or double), instantiated for both,
// each operation rounded to T on its own in the order written (the
// translation units are compiled with -ffp-contract=off); the float forms of
// the distribution functions and the quantile evaluate the double ones and
// round once, so that they are monotone (truncnorm_masses.hpp).  They call
// the kernels of mills.hpp and symdiff.hpp, compiled into the same shared
// library.  The double instantiations are reachable from C through the
// qarvel_* entry points.
//
// By concern, each a header and a source:
//   truncnorm_moments   the log mass, the moments and the gradient;
//   truncnorm_dist      the distribution functions;
//   truncnorm_ppf       the quantile function;
// with the internal headers truncnorm_common.hpp (the exact exponents, the
// reflection, the central and tail masses) and truncnorm_masses.hpp (the
// masses whose ratios the distribution functions and the quantile take).
#ifndef QARVEL_KERNELS_TRUNCNORM_HPP
#define QARVEL_KERNELS_TRUNCNORM_HPP

#include "truncnorm_dist.hpp"
#include "truncnorm_moments.hpp"
#include "truncnorm_ppf.hpp"

#endif  // QARVEL_KERNELS_TRUNCNORM_HPP
