// The standard normal distribution in the forms statistical models use:
//
//   NormLogCdf     log Phi(x), the log-likelihood of a probit or Tobit
//                  observation;
//   InvMills       lambda(x) = phi(x)/Phi(x), the inverse Mills ratio
//                  (Heckman's lambda); the hazard phi(x)/(1 - Phi(x)) is
//                  lambda(-x);
//   InvMillsDelta  delta(x) = lambda(x) (lambda(x) + x) = -lambda'(x), in
//                  (0, 1): 1 - Var[X | X < x] for standard normal X.
//
// phi is the standard normal density and Phi its distribution function.
// All three come from the Mills ratio R of mills.hpp, Phi(x) = phi(x) R(-x),
// with care on each side of 0 (see normal.cpp).
//
// Templates over the working type T (float or double), instantiated for
// both in normal.cpp, each operation rounded to T on its own in the order
// written (the translation units are compiled with -ffp-contract=off).  They
// call the kernels of mills.hpp, compiled into the same shared library.  The
// double instantiations are reachable from C through the qarvel_* entry
// points declared at the end of this header.
#ifndef QARVEL_KERNELS_NORMAL_HPP
#define QARVEL_KERNELS_NORMAL_HPP

#include "mills.hpp"

namespace qarvel {

// log Phi(x) for every real x.
template <typename T> QARVEL_EXPORT T NormLogCdf(T x);

// phi(x)/Phi(x) for every real x.
template <typename T> QARVEL_EXPORT T InvMills(T x);

// lambda(x) (lambda(x) + x) for every real x.
template <typename T> QARVEL_EXPORT T InvMillsDelta(T x);

}  // namespace qarvel

extern "C" {
QARVEL_EXPORT double qarvel_NormLogCdf(double x);
QARVEL_EXPORT double qarvel_InvMills(double x);
QARVEL_EXPORT double qarvel_InvMillsDelta(double x);
}

#endif  // QARVEL_KERNELS_NORMAL_HPP
