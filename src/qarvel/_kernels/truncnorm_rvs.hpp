// Draws from the standard normal truncated to [a, b], each element from its
// own interval, exactly (rejection methods whose accepted values follow the
// truncated law exactly, up to the rounding of the result to a double).
//
// The uniform numbers come from a source given as a function and its state,
// next_double(state) uniform on [0, 1) (NumPy's bitgen_t gives both), so the
// kernel depends on no particular generator.  What each draw consumes is
// fixed (see truncnorm_rvs.cpp), so that the same source state gives the
// same draws on every machine with the same C mathematics library and class
// of processor (mills.hpp).  Elsewhere a draw's last bit can differ where it
// is formed with log, log1p or expm1 (the polar method, the tails'
// inversion), and, rarely, an acceptance test U <= exp(-s) that turns on
// exp's last bit decides otherwise: that draw takes another proposal, and
// every later draw of the call then comes from other uniforms.
#ifndef QARVEL_KERNELS_TRUNCNORM_RVS_HPP
#define QARVEL_KERNELS_TRUNCNORM_RVS_HPP

#include <cstddef>
#include <cstdint>

#include "mills.hpp"

namespace qarvel {

struct UniformSource {
    void* state;
    double (*next_double)(void* state);
};

// One draw from the standard normal truncated to [a, b]: a for a = b; NaN,
// consuming nothing, for a > b or a NaN bound.
QARVEL_EXPORT double TruncNormDraw(double a, double b, UniformSource& src);

// n draws, element i on [a[i*sa], b[i*sb]] (strides in elements, 0 for a
// bound shared by all), into out[0..n).  Returns whether some element had
// a > b with neither bound NaN.
QARVEL_EXPORT bool TruncNormDrawMany(std::ptrdiff_t n, const double* a, std::ptrdiff_t sa, const double* b,
                                     std::ptrdiff_t sb, double* out, UniformSource& src);

// One draw from N(loc, scale^2) truncated to [lo, hi], in its own units:
// the draw of the standardised interval (the same uniforms), returned as
// the nearer bound plus scale times its excess over it (see
// truncnorm_rvs.cpp); TruncNormDraw itself for loc = 0 and scale = 1; lo
// for lo = hi; NaN, consuming nothing, for lo > hi, a NaN argument, an
// infinite loc or scale <= 0 or infinite.
QARVEL_EXPORT double TruncNormDrawLoc(double lo, double hi, double loc, double scale, UniformSource& src);

// n draws as TruncNormDrawMany, element i from N(loc[i*sloc], scale[i*sscale]^2)
// on [lo[i*slo], hi[i*shi]].  Returns whether some element had lo > hi, an
// infinite loc or a scale <= 0 or infinite, with no argument NaN.
QARVEL_EXPORT bool TruncNormDrawManyLoc(std::ptrdiff_t n, const double* lo, std::ptrdiff_t slo, const double* hi,
                                        std::ptrdiff_t shi, const double* loc, std::ptrdiff_t sloc,
                                        const double* scale, std::ptrdiff_t sscale, double* out,
                                        UniformSource& src);

}  // namespace qarvel

extern "C" {
QARVEL_EXPORT int qarvel_TruncNormRvs(std::ptrdiff_t n, const double* a, std::ptrdiff_t sa, const double* b,
                                      std::ptrdiff_t sb, double* out, void* state,
                                      double (*next_double)(void* state));
QARVEL_EXPORT int qarvel_TruncNormRvsLoc(std::ptrdiff_t n, const double* lo, std::ptrdiff_t slo, const double* hi,
                                         std::ptrdiff_t shi, const double* loc, std::ptrdiff_t sloc,
                                         const double* scale, std::ptrdiff_t sscale, double* out, void* state,
                                         double (*next_double)(void* state));
}

#endif  // QARVEL_KERNELS_TRUNCNORM_RVS_HPP
