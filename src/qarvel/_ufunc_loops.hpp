// Inner loops of the ufuncs of qarvel.ufuncs, qarvel.normal and
// qarvel.truncnorm, and of the array calls of the module functions.
//
// NumPy calls an inner loop with one pointer per operand (inputs, then the
// output), the number of elements and one byte stride per operand; strides
// may be zero (a broadcast operand), negative, or anything else a view can
// have, so element i of an operand is at its pointer plus i times its
// stride.  The scalar kernel arrives in the loop's `data` pointer, so one
// loop serves every kernel of its signature.  NumPy calls the loops without
// the interpreter lock: they touch no Python object.
//
// Domain.  A ufunc cannot raise half-way through an array, so an argument
// outside a kernel's domain (_kernels/domains.hpp) gives NaN for that
// element, and the invalid flag unless another argument of the element is
// NaN.
//
// Which loop a function takes follows from its entry in the list of
// functions (_kernels/functions.hpp): LoopOf at the end of this file.
//
// Floating-point flags.  NumPy reads the flags after the loops and warns or
// raises as np.errstate says.  The one flag a loop leaves is invalid, for a
// NaN from arguments none of which is NaN (an argument outside the domain
// included), as NumPy's own functions do.  The kernels raise flags on their
// way to correct results (an ordered comparison with a NaN raises invalid;
// x*x overflows for x beyond 1e154, where -R'(x) is still finite; underflow
// is everywhere in the tails), and none of those is reported.  Overflow is
// not reported either: R(x) is +inf below x = -37.67 by definition of the
// kernel, returned without arithmetic, so no flag could say so consistently.
//
// Order of evaluation.  A loop gives what computing and storing element 0,
// then element 1, and so on gives, each result stored before the next
// argument is loaded, as NumPy's own loops do; NumPy relies on it.  A
// reduction hands the loop an output that is its first input, both with
// stride 0, so that element i reads the result of element i - 1; and with
// out= overlapping an input that runs ahead of it (out=b[:-1] for the
// argument b[1:]), NumPy passes the operands as they are, since a forward
// loop reads each argument before a result overwrites it.
//
// The test for a NaN from non-NaN arguments costs about a tenth of a kernel
// call when made on every result, so the hardware flag is the filter: a NaN
// made by arithmetic raises invalid, and the kernels return no NaN they did
// not make or receive.  Where the output shares no memory with an input, a
// loop runs its kernel over all elements, then, only if invalid was raised,
// looks at each result and its arguments.  Where the output is an input,
// element for element, the arguments are gone once the results are
// written, so such a loop runs in blocks through a local buffer and looks
// at a block before writing it out.  Where the output overlaps an input in
// any other way, an argument is only known to be intact between its load
// and the store of its own result, so the test is made there, on each
// result.
#ifndef QARVEL_UFUNC_LOOPS_HPP
#define QARVEL_UFUNC_LOOPS_HPP

#include <algorithm>
#include <array>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include <numpy/npy_common.h>

#include "_kernels/domains.hpp"
#include "_kernels/functions.hpp"
#include "_kernels/mills_simd.hpp"

namespace qarvel {
namespace ufunc {

// Elements per block of an in-place loop: the buffer (8 KiB of doubles)
// stays in the first-level cache, and the flag test after each block is
// spread over enough kernel calls to vanish.
constexpr npy_intp kBlock = 1024;

// The flags of one call of a loop.  The four flags NumPy reports are read
// on entry; invalid, if set, is cleared so that the loop's test sees only
// the kernels'.  On exit, those of the four the kernels raised are cleared,
// and invalid is raised if it was set on entry or any result called for it.
// Inexact is left alone: NumPy never reads it.
class ResultFlags {
  public:
    static constexpr int kReported = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;

    ResultFlags() : on_entry_(std::fetestexcept(kReported)) {
        if (on_entry_ & FE_INVALID) std::feclearexcept(FE_INVALID);
    }
    ~ResultFlags() {
        int raised_inside = std::fetestexcept(kReported) & ~on_entry_;
        if (raised_inside != 0) std::feclearexcept(raised_inside);
        if (invalid_ || (on_entry_ & FE_INVALID)) std::feraiseexcept(FE_INVALID);
    }
    ResultFlags(const ResultFlags&) = delete;
    ResultFlags& operator=(const ResultFlags&) = delete;

    // Whether the kernels raised invalid since the last call; clears it.
    bool KernelsRaisedInvalid() {
        if (!std::fetestexcept(FE_INVALID)) return false;
        std::feclearexcept(FE_INVALID);
        return true;
    }
    void Invalid() { invalid_ = true; }
    bool invalid() const { return invalid_; }

  private:
    int on_entry_;
    bool invalid_ = false;
};

template <typename T> inline T QuietNaN() { return std::numeric_limits<T>::quiet_NaN(); }

template <typename T> inline T Load(const char* operand, npy_intp step, npy_intp i) {
    return *reinterpret_cast<const T*>(operand + i * step);
}

// How the output of a loop shares memory with its inputs; the most
// entangled input decides.
enum : int {
    kSeparate = 0,  // not at all
    kInPlace = 1,   // the output is an input, element for element
    kOverlap = 2,   // any other way: the accumulator of a reduction (stride
                    // 0), out= behind an input that runs ahead of it
};

// How n elements of type T at out, with byte stride os, share memory with
// n at in, with stride is: whether the byte ranges they span intersect, and
// if so whether they are the same elements.
template <typename T>
inline int Sharing(npy_intp n, const char* out, npy_intp os, const char* in, npy_intp is) {
    if (n <= 0) return kSeparate;
    auto span = [n](const char* p, npy_intp step, std::uintptr_t& lo, std::uintptr_t& hi) {
        const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(p + (n - 1) * step);
        lo = first < last ? first : last;
        hi = (first < last ? last : first) + sizeof(T);
    };
    std::uintptr_t out_lo, out_hi, in_lo, in_hi;
    span(out, os, out_lo, out_hi);
    span(in, is, in_lo, in_hi);
    if (!(out_lo < in_hi && in_lo < out_hi)) return kSeparate;
    return (out == in && os == is && os != 0) ? kInPlace : kOverlap;
}

// The loop of every ufunc: n results of compute(i), written to out with
// stride os.  compute(i) returns the result for element i and calls
// flags.Invalid() for an argument it refuses (outside the domain, when no
// argument is NaN); nan_argument(i) says whether any argument of element i
// is NaN.  sharing is what Sharing gives for out and the inputs (the
// largest over them).  A plain true, the output being one of the inputs,
// is taken as kInPlace, or as kOverlap when the output's stride is 0, as
// in a reduction.
template <typename T, typename Compute, typename NaNArgument>
void Run(npy_intp n, char* out, npy_intp os, int sharing, ResultFlags& flags, Compute compute,
         NaNArgument nan_argument) {
    if (sharing == kInPlace && os == 0) sharing = kOverlap;
    if (sharing == kSeparate) {
        for (npy_intp i = 0; i < n; ++i) *reinterpret_cast<T*>(out + i * os) = compute(i);
        if (!flags.invalid() && flags.KernelsRaisedInvalid()) {
            for (npy_intp i = 0; i < n; ++i) {
                if (std::isnan(*reinterpret_cast<const T*>(out + i * os)) && !nan_argument(i)) {
                    flags.Invalid();
                    break;
                }
            }
        }
        return;
    }
    if (sharing == kInPlace) {
        T block[kBlock];
        for (npy_intp start = 0; start < n; start += kBlock) {
            const npy_intp m = (n - start < kBlock) ? n - start : kBlock;
            for (npy_intp j = 0; j < m; ++j) block[j] = compute(start + j);
            if (!flags.invalid() && flags.KernelsRaisedInvalid()) {
                for (npy_intp j = 0; j < m; ++j) {
                    if (std::isnan(block[j]) && !nan_argument(start + j)) {
                        flags.Invalid();
                        break;
                    }
                }
            }
            for (npy_intp j = 0; j < m; ++j) *reinterpret_cast<T*>(out + (start + j) * os) = block[j];
        }
        return;
    }
    // each result stored before the next argument is loaded
    for (npy_intp i = 0; i < n; ++i) {
        const T r = compute(i);
        if (std::isnan(r) && !flags.invalid() && !nan_argument(i)) flags.Invalid();
        *reinterpret_cast<T*>(out + i * os) = r;
    }
}

// The loop of a ufunc with N outputs: compute(i, r) writes the N results of
// element i to r[0..N) and calls flags.Invalid() for an argument it refuses;
// out[j] and os[j] are output j and its stride.  Where no output shares
// memory with an input, every element is computed and stored, and the
// results are looked at afterwards only if the kernels raised invalid, as in
// Run; otherwise each element's results are looked at and stored before the
// next element's arguments are loaded (a reduction cannot have several
// outputs, so this is the only other case).
template <typename T, int N, typename Compute, typename NaNArgument>
void RunMulti(npy_intp n, char* const* out, const npy_intp* os, bool separate, ResultFlags& flags,
              Compute compute, NaNArgument nan_argument) {
    T r[N];
    if (separate) {
        for (npy_intp i = 0; i < n; ++i) {
            compute(i, r);
            for (int j = 0; j < N; ++j) *reinterpret_cast<T*>(out[j] + i * os[j]) = r[j];
        }
        if (!flags.invalid() && flags.KernelsRaisedInvalid()) {
            for (npy_intp i = 0; i < n && !flags.invalid(); ++i) {
                for (int j = 0; j < N; ++j) {
                    if (std::isnan(*reinterpret_cast<const T*>(out[j] + i * os[j])) && !nan_argument(i)) {
                        flags.Invalid();
                        break;
                    }
                }
            }
        }
        return;
    }
    for (npy_intp i = 0; i < n; ++i) {
        compute(i, r);
        if (!flags.invalid() && !nan_argument(i)) {
            for (int j = 0; j < N; ++j) {
                if (std::isnan(r[j])) {
                    flags.Invalid();
                    break;
                }
            }
        }
        for (int j = 0; j < N; ++j) *reinterpret_cast<T*>(out[j] + i * os[j]) = r[j];
    }
}

// The kernel of a loop with NIn floating inputs and NOut outputs, called on
// the arguments x[0..NIn): its one result, or its results written to
// r[0..NOut).
template <typename T, int NIn, std::size_t... I>
inline T CallKernel(KernelType<T, NIn, 1, 0> K, const T* x, std::index_sequence<I...>) {
    return K(x[I]...);
}
template <typename T, int NIn, int NOut, std::size_t... I, std::size_t... J>
inline void CallKernel(KernelType<T, NIn, NOut, 0> K, const T* x, T* r, std::index_sequence<I...>,
                       std::index_sequence<J...>) {
    K(x[I]..., (r + J)...);
}

// Whether NOut outputs (after the NIn inputs in args) share no memory with
// any input.
template <typename T>
inline bool OutputsSeparate(int nin, int nout, npy_intp n, char* const* args, const npy_intp* steps) {
    for (int j = nin; j < nin + nout; ++j)
        for (int k = 0; k < nin; ++k)
            if (Sharing<T>(n, args[j], steps[j], args[k], steps[k]) != kSeparate) return false;
    return true;
}

// The loop of every function whose inputs are all of the working type: out
// = K(x...) for arguments in the Domain (domains.hpp), NaN (for every
// output) outside it, with the invalid flag when no argument is NaN (a NaN
// argument makes the result NaN whatever the domain says).  One output runs
// through Run, several through RunMulti.
template <typename T, int NIn, int NOut, typename Domain>
void Elementwise(char** args, const npy_intp* dimensions, const npy_intp* steps, void* data) {
    const auto K = reinterpret_cast<KernelType<T, NIn, NOut, 0>>(data);
    const npy_intp n = dimensions[0];
    std::array<const char*, NIn> in;
    std::array<npy_intp, NIn> st;
    for (int j = 0; j < NIn; ++j) in[j] = args[j], st[j] = steps[j];
    const auto inputs = std::make_index_sequence<NIn>();
    auto load = [in, st](npy_intp i, T* x) {
        for (int j = 0; j < NIn; ++j) x[j] = Load<T>(in[j], st[j], i);
    };
    auto any_nan = [](const T* x) {
        for (int j = 0; j < NIn; ++j)
            if (std::isnan(x[j])) return true;
        return false;
    };
    auto nan_argument = [load, any_nan](npy_intp i) {
        T x[NIn];
        load(i, x);
        return any_nan(x);
    };
    ResultFlags flags;
    if constexpr (NOut == 1) {
        int sharing = kSeparate;
        for (int j = 0; j < NIn; ++j) sharing = std::max(sharing, Sharing<T>(n, args[NIn], steps[NIn], in[j], st[j]));
        Run<T>(
            n, args[NIn], steps[NIn], sharing, flags,
            [K, load, any_nan, inputs, &flags](npy_intp i) {
                T x[NIn];
                load(i, x);
                if (InDomainArray<Domain>(x, inputs)) return CallKernel<T, NIn>(K, x, inputs);
                if (!any_nan(x)) flags.Invalid();
                return QuietNaN<T>();
            },
            nan_argument);
    } else {
        RunMulti<T, NOut>(
            n, args + NIn, steps + NIn, OutputsSeparate<T>(NIn, NOut, n, args, steps), flags,
            [K, load, any_nan, inputs, &flags](npy_intp i, T* r) {
                T x[NIn];
                load(i, x);
                if (InDomainArray<Domain>(x, inputs)) {
                    CallKernel<T, NIn, NOut>(K, x, r, inputs, std::make_index_sequence<NOut>());
                    return;
                }
                if (!any_nan(x)) flags.Invalid();
                for (int j = 0; j < NOut; ++j) r[j] = QuietNaN<T>();
            },
            nan_argument);
    }
}

// out = K(x) over any real x for a kernel that has vector loops
// (mills_simd.hpp): the selected path's loop when input and output are
// contiguous and either separate or the same elements, otherwise (and on
// the baseline path) Elementwise's loop.  The results are the same either
// way; so are the flags, as a NaN from a non-NaN argument is looked for as
// Run does it, after the whole array or, in place, after each block.
template <typename T, int Kernel>
void UnaryLanes(char** args, const npy_intp* dimensions, const npy_intp* steps, void* data) {
    const simd::ArrayKernel<T> lanes = simd::Selected<T>(Kernel);
    const npy_intp n = dimensions[0];
    const int sharing = Sharing<T>(n, args[1], steps[1], args[0], steps[0]);
    if (lanes == nullptr || steps[0] != npy_intp(sizeof(T)) || steps[1] != npy_intp(sizeof(T)) ||
        sharing == kOverlap) {
        Elementwise<T, 1, 1, domain::AnyReal>(args, dimensions, steps, data);
        return;
    }
    const T* in = reinterpret_cast<const T*>(args[0]);
    T* out = reinterpret_cast<T*>(args[1]);
    ResultFlags flags;
    auto look = [&flags, in](const T* results, npy_intp start, npy_intp m) {
        if (flags.invalid() || !flags.KernelsRaisedInvalid()) return;
        for (npy_intp j = 0; j < m; ++j) {
            if (std::isnan(results[j]) && !std::isnan(in[start + j])) {
                flags.Invalid();
                return;
            }
        }
    };
    if (sharing == kSeparate) {
        lanes(in, out, n);
        look(out, 0, n);
        return;
    }
    T block[kBlock];
    for (npy_intp start = 0; start < n; start += kBlock) {
        const npy_intp m = (n - start < kBlock) ? n - start : kBlock;
        lanes(in + start, block, m);
        look(block, start, m);
        std::copy(block, block + m, out + start);
    }
}

// out = K(x, dx, k) for the divided differences, whose integer parameter
// (the branch selector theta or the depth n_terms) is an int64 operand, so
// that Python ints and every signed integer array reach the loop without a
// casting error.  The kernels take an int: an element beyond the int range
// gives NaN and the invalid flag rather than a wrapped value.  One k for
// the whole call (a scalar, stride 0) is checked once.
template <typename T>
void DividedDifference(char** args, const npy_intp* dimensions, const npy_intp* steps, void* data) {
    auto K = reinterpret_cast<T (*)(T, T, int)>(data);
    const char* in0 = args[0];
    const char* in1 = args[1];
    const char* in2 = args[2];
    const npy_intp s0 = steps[0], s1 = steps[1], s2 = steps[2];
    auto in_int_range = [](std::int64_t k) { return k >= INT_MIN && k <= INT_MAX; };
    auto nan_argument = [in0, in1, s0, s1](npy_intp i) {
        return std::isnan(Load<T>(in0, s0, i)) || std::isnan(Load<T>(in1, s1, i));
    };
    // k is only read for the result of its own element, before the result
    // is stored, so an output over its memory needs no care
    const int sharing = std::max(Sharing<T>(dimensions[0], args[3], steps[3], in0, s0),
                                 Sharing<T>(dimensions[0], args[3], steps[3], in1, s1));
    ResultFlags flags;
    if (s2 == 0 && dimensions[0] > 0 && in_int_range(Load<std::int64_t>(in2, 0, 0))) {
        const int k = static_cast<int>(Load<std::int64_t>(in2, 0, 0));
        Run<T>(
            dimensions[0], args[3], steps[3], sharing, flags,
            [K, in0, in1, s0, s1, k](npy_intp i) { return K(Load<T>(in0, s0, i), Load<T>(in1, s1, i), k); },
            nan_argument);
        return;
    }
    Run<T>(
        dimensions[0], args[3], steps[3], sharing, flags,
        [K, in0, in1, in2, s0, s1, s2, in_int_range, nan_argument, &flags](npy_intp i) {
            const std::int64_t k = Load<std::int64_t>(in2, s2, i);
            if (in_int_range(k)) return K(Load<T>(in0, s0, i), Load<T>(in1, s1, i), static_cast<int>(k));
            if (!nan_argument(i)) flags.Invalid();  // a NaN x or dx makes it NaN anyway
            return QuietNaN<T>();
        },
        nan_argument);
}

// DividedDifference for a kernel that has vector loops (mills_simd.hpp):
// the selected path's loop when k is one value for the whole call within
// the int range, x and dx are contiguous or one value each (stride 0), the
// output is contiguous and either separate from them or one of them element
// for element; otherwise (and on the baseline path) DividedDifference's
// loop.  The results and the flags are the same either way, as in
// UnaryLanes.
template <typename T, int Kernel>
void DividedDifferenceLanes(char** args, const npy_intp* dimensions, const npy_intp* steps, void* data) {
    const simd::DiffArrayKernel<T> lanes = simd::SelectedDiff<T>(Kernel);
    const npy_intp n = dimensions[0];
    const npy_intp w = sizeof(T);
    const npy_intp s0 = steps[0], s1 = steps[1];
    const bool shape = lanes != nullptr && n > 0 && steps[2] == 0 && steps[3] == w && (s0 == w || s0 == 0) &&
                       (s1 == w || s1 == 0);
    const std::int64_t k64 = shape ? Load<std::int64_t>(args[2], 0, 0) : 0;
    const int sharing = shape ? std::max(Sharing<T>(n, args[3], w, args[0], s0), Sharing<T>(n, args[3], w, args[1], s1))
                              : kOverlap;
    if (!shape || k64 < INT_MIN || k64 > INT_MAX || sharing == kOverlap) {
        DividedDifference<T>(args, dimensions, steps, data);
        return;
    }
    auto K = reinterpret_cast<T (*)(T, T, int)>(data);
    const int k = static_cast<int>(k64);
    const T* x = reinterpret_cast<const T*>(args[0]);
    const T* dx = reinterpret_cast<const T*>(args[1]);
    const npy_intp sx = s0 / w, sdx = s1 / w;
    T* out = reinterpret_cast<T*>(args[3]);
    ResultFlags flags;
    auto look = [&flags, x, dx, sx, sdx](const T* results, npy_intp start, npy_intp m) {
        if (flags.invalid() || !flags.KernelsRaisedInvalid()) return;
        for (npy_intp j = 0; j < m; ++j) {
            if (std::isnan(results[j]) && !std::isnan(x[sx * (start + j)]) && !std::isnan(dx[sdx * (start + j)])) {
                flags.Invalid();
                return;
            }
        }
    };
    if (sharing == kSeparate) {
        lanes(x, sx, dx, sdx, out, n, k, K);
        look(out, 0, n);
        return;
    }
    T block[kBlock];
    for (npy_intp start = 0; start < n; start += kBlock) {
        const npy_intp m = (n - start < kBlock) ? n - start : kBlock;
        lanes(x + sx * start, sx, dx + sdx * start, sdx, block, m, k, K);
        look(block, start, m);
        std::copy(block, block + m, out + start);
    }
}

// The loop of a function of the list (functions.hpp) by its shape: an int
// parameter is the divided differences', with their vector loops where the
// entry names them; a one-argument kernel with vector loops runs
// UnaryLanes; every other function Elementwise.
using LoopFunction = void (*)(char**, const npy_intp*, const npy_intp*, void*);

template <typename T, int NIn, int NOut, unsigned Ints, typename Domain, int Lanes>
constexpr LoopFunction LoopOf() {
    if constexpr (Ints != 0) {
        static_assert(NIn == 3 && NOut == 1 && Ints == 0b100u && std::is_same_v<Domain, domain::AnyReal>,
                      "the one loop with an int parameter takes (x, dx, k) over every real x and dx");
        if constexpr (Lanes != simd::kNoLanes) return &DividedDifferenceLanes<T, Lanes>;
        else return &DividedDifference<T>;
    } else if constexpr (Lanes != simd::kNoLanes) {
        static_assert(NIn == 1 && NOut == 1 && std::is_same_v<Domain, domain::AnyReal>,
                      "vector loops of one argument, over every real x");
        return &UnaryLanes<T, Lanes>;
    } else {
        return &Elementwise<T, NIn, NOut, Domain>;
    }
}

}  // namespace ufunc
}  // namespace qarvel

#endif  // QARVEL_UFUNC_LOOPS_HPP
