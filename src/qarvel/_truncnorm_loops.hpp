// Inner loop of the ufuncs in qarvel.truncnorm: out = K(a, b) for the
// standard normal truncated to [a, b].  It runs on the machinery of
// _ufunc_loops.hpp (strides, in-place blocks, the invalid flag only for a
// NaN from arguments none of which is NaN), without the interpreter lock.
//
// Domain: a <= b.  For a > b the element is NaN and the invalid flag is
// raised; a NaN bound gives NaN quietly (the kernels pass it through).
#ifndef QARVEL_TRUNCNORM_LOOPS_HPP
#define QARVEL_TRUNCNORM_LOOPS_HPP

#include "_ufunc_loops.hpp"

namespace qarvel {
namespace ufunc {

template <typename T>
void Bounds(char** args, const npy_intp* dimensions, const npy_intp* steps, void* data) {
    auto K = reinterpret_cast<T (*)(T, T)>(data);
    const char* in0 = args[0];
    const char* in1 = args[1];
    const npy_intp s0 = steps[0], s1 = steps[1];
    ResultFlags flags;
    Run<T>(
        dimensions[0], args[2], steps[2], args[2] == args[0] || args[2] == args[1], flags,
        [K, in0, in1, s0, s1, &flags](npy_intp i) {
            const T a = Load<T>(in0, s0, i);
            const T b = Load<T>(in1, s1, i);
            if (!(a > b)) return K(a, b);
            flags.Invalid();
            return QuietNaN<T>();
        },
        [in0, in1, s0, s1](npy_intp i) { return std::isnan(Load<T>(in0, s0, i)) || std::isnan(Load<T>(in1, s1, i)); });
}

}  // namespace ufunc
}  // namespace qarvel

#endif  // QARVEL_TRUNCNORM_LOOPS_HPP
