// The C library's mathematical functions by the working type: the double
// function for double, the float one (expf, logf, ...) for float, so that a
// kernel template calls the same routine its type calls for by name.  Also
// the two special values the kernels return.
#ifndef QARVEL_KERNELS_TYPED_MATH_HPP
#define QARVEL_KERNELS_TYPED_MATH_HPP

#include <cmath>
#include <limits>

namespace qarvel {

inline double Exp(double v) { return std::exp(v); }
inline float Exp(float v) { return expf(v); }
inline double Expm1(double v) { return std::expm1(v); }
inline float Expm1(float v) { return expm1f(v); }
inline double Log(double v) { return std::log(v); }
inline float Log(float v) { return logf(v); }
inline double Log1p(double v) { return std::log1p(v); }
inline float Log1p(float v) { return log1pf(v); }
inline double Sinh(double v) { return std::sinh(v); }
inline float Sinh(float v) { return sinhf(v); }

template <typename T> inline T Inf() { return std::numeric_limits<T>::infinity(); }
template <typename T> inline T NaN() { return std::numeric_limits<T>::quiet_NaN(); }

}  // namespace qarvel

#endif  // QARVEL_KERNELS_TYPED_MATH_HPP
