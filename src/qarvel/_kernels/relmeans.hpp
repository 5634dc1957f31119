// Relative functions, the mean values of a power of t over [1, 1 + x]:
//
//   LogRel(x)     log(1 + x)/x,             the mean of 1/t;
//   PowRel(x, a)  ((1 + x)^a - 1)/(a x),    the mean of t^(a - 1).
//
// Templates over the working type T (float or double), instantiated for both
// in relmeans.cpp, each operation rounded to T on its own in the order
// written (the translation units are compiled with -ffp-contract=off).
//
// These kernels are not linker symbols of the modules that compile them in:
// qarvel.relmeans publishes the double ones in its capsule table
// (__pyx_capi__, declared in relmeans.pxd), the one way other extension
// modules reach them.  The qarvel_* functions below are the double kernels
// under C names for that table.
#ifndef QARVEL_KERNELS_RELMEANS_HPP
#define QARVEL_KERNELS_RELMEANS_HPP

namespace qarvel {

// log(1 + x)/x, with the value 1 at x = +-0; any x (x <= -1 gives inf or NaN).
template <typename T> T LogRel(T x);

// ((1 + x)^a - 1)/(a x), with the value 1 at x = +-0 for every a, and
// log(1 + x)/x at a = +-0; any x and a.
template <typename T> T PowRel(T x, T a);

}  // namespace qarvel

extern "C" {
double qarvel_LogRel(double x);
double qarvel_PowRel(double x, double a);
}

#endif  // QARVEL_KERNELS_RELMEANS_HPP
