// XLA FFI handlers of the functions of the list (_kernels/functions.hpp),
// the custom calls of qarvel.jax on CPU: one per entry, made by expanding
// the list here, so that a new entry is a new handler.
//
// Written against XLA's FFI C API alone (_vendor/xla/ffi/api/c_api.h, a
// versioned C ABI in which every struct carries its size), not against the
// C++ templates over it, so that the handlers build without jaxlib and keep
// working with every jaxlib that supports this major version of the API:
// XLA asks a handler which API version it was built with (the metadata
// query, answered below) and keeps old minor versions working.
//
// A call: inputs of the entry's arity, float32 or float64 (an integer
// parameter int32 or int64), outputs of one shape and of the inputs' type.
// Each input has the outputs' rank, each of its dimensions either the
// output's or 1 (broadcast), or is a single element of any rank; qarvel.jax
// arranges its arguments that way, and jax.vmap's "expand_dims" keeps it
// (it gives an unbatched argument a leading dimension of 1).  Every output
// element is what the ufunc gives for the same arguments, since the handler
// runs the ufunc's own inner loop (_ufunc_table.hpp: the list's domain test,
// NaN outside it, the vector path of qarvel._dispatch's choice where the
// function has one) over runs of the elements, in C order, computed with
// gradual underflow (XLA flushes subnormals; see
// GradualUnderflow) and shared with XLA's CPU thread pool on large arrays.
// The API's functions a handler calls beyond creating an error (the thread
// pool's) are used only where the caller's XLA_FFI_Api is large enough to
// hold them.
#ifndef QARVEL_XLA_HANDLERS_HPP
#define QARVEL_XLA_HANDLERS_HPP

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include <numpy/ndarraytypes.h>

#include "_kernels/functions.hpp"
#include "_ufunc_table.hpp"
#include "_kernels/truncnorm_rvs.hpp"
#include "xla/ffi/api/c_api.h"

namespace qarvel {
namespace xla {

constexpr int kMaxRank = 16;
using ufunc::kMaxOperands;

inline XLA_FFI_Error* Fail(const XLA_FFI_CallFrame* frame, const char* name, const char* what) {
    char message[256];
    std::snprintf(message, sizeof message, "qarvel.jax %s: %s", name, what);
    XLA_FFI_Error_Create_Args args;
    args.struct_size = XLA_FFI_Error_Create_Args_STRUCT_SIZE;
    args.extension_start = nullptr;
    args.message = message;
    args.errc = XLA_FFI_Error_Code_INVALID_ARGUMENT;
    return frame->api->XLA_FFI_Error_Create(&args);
}

inline void Discard(const XLA_FFI_CallFrame* frame, XLA_FFI_Error* error) {
    XLA_FFI_Error_Destroy_Args args;
    args.struct_size = XLA_FFI_Error_Destroy_Args_STRUCT_SIZE;
    args.extension_start = nullptr;
    args.error = error;
    frame->api->XLA_FFI_Error_Destroy(&args);
}

// The answer to XLA's query of the API version a handler was built with.
inline XLA_FFI_Error* Metadata(XLA_FFI_CallFrame* frame, const char* name) {
    auto* extension = reinterpret_cast<XLA_FFI_Metadata_Extension*>(frame->extension_start);
    if (extension->extension_base.struct_size < XLA_FFI_Metadata_Extension_STRUCT_SIZE ||
        extension->metadata->struct_size < XLA_FFI_Metadata_STRUCT_SIZE)
        return Fail(frame, name, "metadata structs older than this handler's API");
    extension->metadata->api_version.struct_size = XLA_FFI_Api_Version_STRUCT_SIZE;
    extension->metadata->api_version.extension_start = nullptr;
    extension->metadata->api_version.major_version = XLA_FFI_API_MAJOR;
    extension->metadata->api_version.minor_version = XLA_FFI_API_MINOR;
    extension->metadata->traits = 0;
    return nullptr;
}

inline std::int64_t Elements(const XLA_FFI_Buffer* b) {
    std::int64_t n = 1;
    for (int64_t d = 0; d < b->rank; ++d) n *= b->dims[d];
    return n;
}

// How each of nin inputs reaches the elements of an output of rank dims:
// its element stride along each output dimension, 0 where it is broadcast
// (a dimension of 1, or a single element of any rank).  Returns an error
// message, or nullptr.
inline const char* Strides(int nin, const XLA_FFI_Buffer* const* in, int64_t rank, const int64_t* dims,
                           std::int64_t (*stride)[kMaxRank]) {
    for (int j = 0; j < nin; ++j) {
        if (Elements(in[j]) == 1) {
            for (int64_t d = 0; d < rank; ++d) stride[j][d] = 0;
            continue;
        }
        if (in[j]->rank != rank) return "an input of another rank";
        std::int64_t s = 1;
        for (int64_t d = rank - 1; d >= 0; --d) {
            if (in[j]->dims[d] == dims[d]) {
                stride[j][d] = s;
                s *= dims[d];
            } else if (in[j]->dims[d] == 1) {
                stride[j][d] = 0;
            } else {
                return "an input that does not broadcast to the output";
            }
        }
    }
    return nullptr;
}

// Calls element(i, offset) for the output elements i in [begin, end), in C
// order, offset[j] the element of input j that element i reads (from the
// strides of Strides): an odometer over the output's dimensions.
template <int NIn, typename Element>
void ForEach(int64_t rank, const int64_t* dims, const std::int64_t (*stride)[kMaxRank], std::int64_t begin,
             std::int64_t end, Element element) {
    std::int64_t index[kMaxRank] = {0};
    std::int64_t offset[NIn > 0 ? NIn : 1] = {0};
    std::int64_t rest = begin;
    for (int64_t d = rank - 1; d >= 0; --d) {
        index[d] = rest % dims[d];
        rest /= dims[d];
        for (int j = 0; j < NIn; ++j) offset[j] += index[d] * stride[j][d];
    }
    for (std::int64_t i = begin; i < end; ++i) {
        element(i, static_cast<const std::int64_t*>(offset));
        for (int64_t d = rank - 1; d >= 0; --d) {
            for (int j = 0; j < NIn; ++j) offset[j] += stride[j][d];
            if (++index[d] < dims[d]) break;
            for (int j = 0; j < NIn; ++j) offset[j] -= index[d] * stride[j][d];
            index[d] = 0;
        }
    }
}

// Runs work(begin, end) over [0, n) in blocks, on XLA's CPU thread pool as
// well as on the calling thread where XLA offers one: the calling thread
// takes blocks too, so that the call completes whatever the pool does (a
// pool of one thread, or tasks run in the caller), and waits only for blocks
// another thread has started.  Each element is computed on its own, so the
// results are the same however the blocks are shared.  The shared state
// lives on the heap, counted by every task that may still start after the
// call has returned: counted by hand, and allocated with malloc, so that the
// module needs of the C++ runtime no more than the others do (std::shared_ptr
// would tie it to a newer C library than the wheels' baseline, through
// __libc_single_threaded; operator new to newer symbol versions of
// libstdc++).
constexpr std::int64_t kBlockElements = 16384;

struct Blocks {
    void (*run)(const void* work, std::int64_t begin, std::int64_t end);
    void (*destroy)(const void* work);
    const void* work;  // a copy of the caller's work, owned here
    std::int64_t n = 0;
    std::atomic<std::int64_t> next{0};
    std::atomic<std::int64_t> done{0};
    std::atomic<int> owners{1};  // the caller, and each task scheduled

    // Takes and runs blocks until none is left.
    void Drain() {
        for (;;) {
            const std::int64_t begin = next.fetch_add(kBlockElements);
            if (begin >= n) return;
            const std::int64_t end = begin + kBlockElements < n ? begin + kBlockElements : n;
            run(work, begin, end);
            done.fetch_add(end - begin, std::memory_order_release);
        }
    }
    void Release() {
        if (owners.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            destroy(work);
            this->~Blocks();
            std::free(this);
        }
    }
};

inline void RunTask(void* data) {
    auto* blocks = static_cast<Blocks*>(data);
    blocks->Drain();
    blocks->Release();
}

template <typename Work>
void Parallel(XLA_FFI_CallFrame* frame, std::int64_t n, Work work) {
    if (n <= kBlockElements) {
        work(0, n);
        return;
    }
    // an XLA older than the thread pool's functions has a smaller Api struct
    constexpr std::size_t needed = offsetof(XLA_FFI_Api, XLA_FFI_ThreadPool_NumThreads) + sizeof(void*);
    if (frame->api->struct_size < needed) {
        work(0, n);
        return;
    }
    void* place = std::malloc(sizeof(Blocks));
    void* copy = std::malloc(sizeof(Work));
    if (place == nullptr || copy == nullptr) {  // no memory to share: alone
        std::free(place);
        std::free(copy);
        work(0, n);
        return;
    }
    auto* blocks = new (place) Blocks;
    blocks->run = [](const void* w, std::int64_t begin, std::int64_t end) {
        (*static_cast<const Work*>(w))(begin, end);
    };
    blocks->destroy = [](const void* w) {
        static_cast<const Work*>(w)->~Work();
        std::free(const_cast<void*>(w));
    };
    blocks->work = new (copy) Work(work);
    blocks->n = n;
    std::int64_t threads = 1;
    XLA_FFI_ThreadPool_NumThreads_Args count;
    count.struct_size = XLA_FFI_ThreadPool_NumThreads_Args_STRUCT_SIZE;
    count.extension_start = nullptr;
    count.ctx = frame->ctx;
    count.num_threads = &threads;
    if (XLA_FFI_Error* error = frame->api->XLA_FFI_ThreadPool_NumThreads(&count)) {
        Discard(frame, error);
        threads = 1;
    }
    const std::int64_t tasks = std::min<std::int64_t>(threads, (n + kBlockElements - 1) / kBlockElements) - 1;
    for (std::int64_t t = 0; t < tasks; ++t) {
        XLA_FFI_ThreadPool_Schedule_Args schedule;
        schedule.struct_size = XLA_FFI_ThreadPool_Schedule_Args_STRUCT_SIZE;
        schedule.extension_start = nullptr;
        schedule.ctx = frame->ctx;
        schedule.task = &RunTask;
        schedule.data = blocks;
        blocks->owners.fetch_add(1, std::memory_order_relaxed);
        if (XLA_FFI_Error* error = frame->api->XLA_FFI_ThreadPool_Schedule(&schedule)) {
            Discard(frame, error);
            blocks->Release();
            break;
        }
    }
    blocks->Drain();
    while (blocks->done.load(std::memory_order_acquire) < n) std::this_thread::yield();
    blocks->Release();
}

// XLA runs its CPU code with subnormal numbers flushed to zero (the FTZ and
// DAZ bits of MXCSR set on its threads).  The kernels' results are defined
// with gradual underflow, as NumPy runs them, and differ where a result or
// an intermediate is subnormal (log Phi(13) in float32, for one), so a
// handler runs them with both bits clear and restores the caller's state.
class GradualUnderflow {
  public:
#if defined(__x86_64__) || defined(__i386__)
    static constexpr unsigned kFlush = 0x8040;  // FTZ (bit 15) | DAZ (bit 6)
    GradualUnderflow() : saved_(_mm_getcsr()) {
        if (saved_ & kFlush) _mm_setcsr(saved_ & ~kFlush);
    }
    ~GradualUnderflow() {
        if (saved_ & kFlush) _mm_setcsr(saved_);
    }

  private:
    unsigned saved_;
#endif
};

// The call's operands as the ufunc's inner loop takes them, over a run of
// consecutive output elements: one pointer and one byte stride per operand
// (inputs, then outputs).  The output's dimensions are first merged where
// every input steps through them as through one (all of a full input's, or
// none of a broadcast one's), so that a call on whole arrays, or on whole
// arrays and scalars, is one run of the loop per block.
struct Layout {
    int64_t rank;
    std::int64_t dims[kMaxRank];
    std::int64_t stride[kMaxOperands][kMaxRank];  // per input, in elements
};

inline void Merge(int nin, Layout& L) {
    int64_t r = 0;
    for (int64_t d = 0; d < L.rank; ++d) {
        if (L.dims[d] == 1) continue;  // no step at all
        bool joins = r > 0;
        for (int j = 0; j < nin && joins; ++j)
            joins = L.stride[j][r - 1] == L.stride[j][d] * L.dims[d];
        if (joins) {
            L.dims[r - 1] *= L.dims[d];
            for (int j = 0; j < nin; ++j) L.stride[j][r - 1] = L.stride[j][d];
        } else {
            L.dims[r] = L.dims[d];
            for (int j = 0; j < nin; ++j) L.stride[j][r] = L.stride[j][d];
            ++r;
        }
    }
    if (r == 0) {  // one element
        L.dims[0] = 1;
        for (int j = 0; j < nin; ++j) L.stride[j][0] = 0;
        r = 1;
    }
    L.rank = r;
}

// Runs the ufunc's float or double loop of row e over the call's buffers.
template <typename T>
XLA_FFI_Error* Run(XLA_FFI_CallFrame* frame, const char* name, const ufunc::UfuncEntry* e) {
    const int nin = e->nin, nout = e->nout;
    const XLA_FFI_Buffer* in[kMaxOperands];
    XLA_FFI_Buffer* out[kMaxOperands];
    for (int j = 0; j < nin; ++j) in[j] = static_cast<const XLA_FFI_Buffer*>(frame->args.args[j]);
    for (int j = 0; j < nout; ++j) out[j] = static_cast<XLA_FFI_Buffer*>(frame->rets.rets[j]);

    const int64_t rank = out[0]->rank;
    if (rank > kMaxRank) return Fail(frame, name, "rank above 16");
    const int64_t* dims = out[0]->dims;
    for (int j = 1; j < nout; ++j) {
        if (out[j]->rank != rank) return Fail(frame, name, "outputs of different shapes");
        for (int64_t d = 0; d < rank; ++d)
            if (out[j]->dims[d] != dims[d]) return Fail(frame, name, "outputs of different shapes");
    }
    // the loop's operand types: the working type, an integer parameter int64
    // (JAX gives int32 without jax_enable_x64: widened below)
    const int which = sizeof(T) == 4 ? 0 : 1;
    const char* types = e->types + which * (nin + nout);
    const XLA_FFI_DataType want = sizeof(T) == 4 ? XLA_FFI_DataType_F32 : XLA_FFI_DataType_F64;
    bool widen[kMaxOperands] = {false};
    int widened_inputs = 0;
    for (int j = 0; j < nin; ++j) {
        const bool is_int = types[j] == NPY_INT64;
        widen[j] = is_int && in[j]->dtype == XLA_FFI_DataType_S32;
        widened_inputs += widen[j];
        const bool ok = is_int ? (in[j]->dtype == XLA_FFI_DataType_S64 || widen[j]) : in[j]->dtype == want;
        if (!ok) return Fail(frame, name, "an input of the wrong type");
    }
    if (widened_inputs > 2) return Fail(frame, name, "more than two int32 parameters");
    Layout L;
    L.rank = rank;
    for (int64_t d = 0; d < rank; ++d) L.dims[d] = dims[d];
    if (const char* error = Strides(nin, in, rank, dims, L.stride)) return Fail(frame, name, error);
    Merge(nin, L);

    if (Elements(out[0]) == 0) return nullptr;
    const ufunc::LoopFunction loop = e->loops[which];
    void* const kernel = e->data[which];
    Parallel(frame, Elements(out[0]), [=](std::int64_t begin, std::int64_t end) {
        GradualUnderflow gradual;
        const int64_t last = L.rank - 1;
        const std::int64_t row = L.dims[last];
        // the position of element begin, and its element in each input
        std::int64_t index[kMaxRank] = {0};
        std::int64_t offset[kMaxOperands] = {0};
        std::int64_t rest = begin;
        for (int64_t d = last; d >= 0; --d) {
            index[d] = rest % L.dims[d];
            rest /= L.dims[d];
            for (int j = 0; j < nin; ++j) offset[j] += index[d] * L.stride[j][d];
        }
        // an int32 parameter widened a chunk at a time, two at most
        constexpr std::int64_t kWiden = 1024;
        std::int64_t widened[2][kWiden];
        bool widens = false;
        for (int j = 0; j < nin; ++j) widens = widens || widen[j];
        for (std::int64_t i = begin; i < end;) {
            std::int64_t n = std::min(end - i, row - index[last]);
            if (widens) n = std::min(n, kWiden);
            char* args[kMaxOperands];
            npy_intp steps[kMaxOperands];
            int w = 0;
            for (int j = 0; j < nin; ++j) {
                const std::size_t size = widen[j] ? 4 : (types[j] == NPY_INT64 ? 8 : sizeof(T));
                args[j] = static_cast<char*>(in[j]->data) + offset[j] * size;
                steps[j] = static_cast<npy_intp>(L.stride[j][last] * std::int64_t(size));
                if (widen[j]) {  // int32 to the loop's int64
                    const auto* k = reinterpret_cast<const std::int32_t*>(args[j]);
                    const std::int64_t s = L.stride[j][last];
                    for (std::int64_t m = 0; m < (s == 0 ? 1 : n); ++m) widened[w][m] = k[m * s];
                    args[j] = reinterpret_cast<char*>(widened[w++]);
                    steps[j] = s == 0 ? 0 : 8;
                }
            }
            for (int j = 0; j < nout; ++j) {
                args[nin + j] = static_cast<char*>(out[j]->data) + i * std::int64_t(sizeof(T));
                steps[nin + j] = sizeof(T);
            }
            const npy_intp count = static_cast<npy_intp>(n);
            loop(args, &count, steps, kernel);
            // on to the next run: the last dimension's end, or the block's
            i += n;
            index[last] += n;
            for (int j = 0; j < nin; ++j) offset[j] += n * L.stride[j][last];
            for (int64_t d = last; d > 0 && index[d] == L.dims[d]; --d) {
                for (int j = 0; j < nin; ++j) offset[j] += L.stride[j][d - 1] - L.dims[d] * L.stride[j][d];
                index[d] = 0;
                ++index[d - 1];
            }
        }
    });
    return nullptr;
}

// The handler of a row of the list: float32 or float64 by its first output.
inline XLA_FFI_Error* Handle(XLA_FFI_CallFrame* frame, const char* name, const ufunc::UfuncEntry* e) {
    if (frame->struct_size < XLA_FFI_CallFrame_STRUCT_SIZE) return Fail(frame, name, "call frame too old");
    if (frame->extension_start != nullptr && frame->extension_start->type == XLA_FFI_Extension_Metadata)
        return Metadata(frame, name);
    if (frame->stage != XLA_FFI_ExecutionStage_EXECUTE) return nullptr;
    if (e == nullptr) return Fail(frame, name, "not in the list of functions");
    if (frame->args.size != e->nin || frame->rets.size != e->nout)
        return Fail(frame, name, "wrong number of operands");
    for (int64_t j = 0; j < frame->args.size; ++j)
        if (frame->args.types[j] != XLA_FFI_ArgType_BUFFER) return Fail(frame, name, "an input not a buffer");
    for (int64_t j = 0; j < frame->rets.size; ++j)
        if (frame->rets.types[j] != XLA_FFI_RetType_BUFFER) return Fail(frame, name, "an output not a buffer");
    const auto dtype = static_cast<const XLA_FFI_Buffer*>(frame->rets.rets[0])->dtype;
    for (int64_t j = 1; j < frame->rets.size; ++j)
        if (static_cast<const XLA_FFI_Buffer*>(frame->rets.rets[j])->dtype != dtype)
            return Fail(frame, name, "outputs of different types");
    if (dtype == XLA_FFI_DataType_F32) return Run<float>(frame, name, e);
    if (dtype == XLA_FFI_DataType_F64) return Run<double>(frame, name, e);
    return Fail(frame, name, "outputs neither float32 nor float64");
}

// Draws from the standard normal truncated to [a, b] (qarvel.jax.truncnorm
// .sample): the library's exact sampler (_kernels/truncnorm_rvs.hpp), each
// element with a uniform source of its own, so that a draw depends on its
// call's seed, its index and its bounds alone, however the elements are
// shared among threads.  The seed is two 32-bit words of JAX's random bits,
// one pair per call (per batch element under vmap, which prefixes the
// draws' shape with the batch's); element i's source is SplitMix64 started
// from the i-th output of SplitMix64 from the seed (the usual way to seed
// many generators from one), each double its top 53 bits times 2**-53, as
// NumPy forms next_double.
inline std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

struct SplitMix64 {
    std::uint64_t state;
    static double Next(void* self) {
        auto* g = static_cast<SplitMix64*>(self);
        g->state += kGolden;
        return static_cast<double>(Mix(g->state) >> 11) * 0x1.0p-53;
    }
};

// The draw of element i from its arguments v (a, b; or lo, hi, loc, scale).
inline double Draw(const double (&v)[2], UniformSource& src) { return TruncNormDraw(v[0], v[1], src); }
inline double Draw(const double (&v)[4], UniformSource& src) {
    return TruncNormDrawLoc(v[0], v[1], v[2], v[3], src);
}

template <typename T, int NArgs>
XLA_FFI_Error* Sample(XLA_FFI_CallFrame* frame, const char* name) {
    const auto* bits = static_cast<const XLA_FFI_Buffer*>(frame->args.args[0]);
    const XLA_FFI_Buffer* params[NArgs];
    for (int j = 0; j < NArgs; ++j) params[j] = static_cast<const XLA_FFI_Buffer*>(frame->args.args[1 + j]);
    auto* out = static_cast<XLA_FFI_Buffer*>(frame->rets.rets[0]);
    const XLA_FFI_DataType want = sizeof(T) == 4 ? XLA_FFI_DataType_F32 : XLA_FFI_DataType_F64;
    if (bits->dtype != XLA_FFI_DataType_U32) return Fail(frame, name, "operands of the wrong type");
    for (int j = 0; j < NArgs; ++j)
        if (params[j]->dtype != want) return Fail(frame, name, "operands of the wrong type");
    if (out->rank > kMaxRank) return Fail(frame, name, "rank above 16");
    // the seeds' shape (less its last dimension, 2) is a prefix of the draws'
    if (bits->rank < 1 || bits->dims[bits->rank - 1] != 2 || bits->rank - 1 > out->rank)
        return Fail(frame, name, "seeds of the wrong shape");
    for (int64_t d = 0; d + 1 < bits->rank; ++d)
        if (bits->dims[d] != out->dims[d]) return Fail(frame, name, "seeds of the wrong shape");
    const std::int64_t n = Elements(out);
    if (n == 0) return nullptr;
    const std::int64_t seeds = Elements(bits) / 2;
    const std::int64_t per_seed = seeds > 0 ? n / seeds : 0;
    std::int64_t stride[NArgs][kMaxRank];
    if (const char* error = Strides(NArgs, params, out->rank, out->dims, stride)) return Fail(frame, name, error);
    const std::uint32_t* w = static_cast<const std::uint32_t*>(bits->data);
    const T* p[NArgs];
    for (int j = 0; j < NArgs; ++j) p[j] = static_cast<const T*>(params[j]->data);
    T* o = static_cast<T*>(out->data);
    const int64_t rank = out->rank;
    const int64_t* dims = out->dims;
    const auto element = [=](std::int64_t i, const std::int64_t* offset) {
        const std::int64_t s = i / per_seed;
        const std::uint64_t seed = (static_cast<std::uint64_t>(w[2 * s]) << 32) | w[2 * s + 1];
        SplitMix64 g{Mix(seed + static_cast<std::uint64_t>(i - s * per_seed + 1) * kGolden)};
        UniformSource src{&g, &SplitMix64::Next};
        double v[NArgs];
        for (int j = 0; j < NArgs; ++j) v[j] = static_cast<double>(p[j][offset[j]]);
        o[i] = static_cast<T>(Draw(v, src));
    };
    Parallel(frame, n, [=](std::int64_t begin, std::int64_t end) {
        GradualUnderflow gradual;
        ForEach<NArgs>(rank, dims, stride, begin, end, element);
    });
    return nullptr;
}

template <int NArgs>
XLA_FFI_Error* HandleSampleOf(XLA_FFI_CallFrame* frame, const char* name) {
    if (frame->struct_size < XLA_FFI_CallFrame_STRUCT_SIZE) return Fail(frame, name, "call frame too old");
    if (frame->extension_start != nullptr && frame->extension_start->type == XLA_FFI_Extension_Metadata)
        return Metadata(frame, name);
    if (frame->stage != XLA_FFI_ExecutionStage_EXECUTE) return nullptr;
    if (frame->args.size != 1 + NArgs || frame->rets.size != 1) return Fail(frame, name, "wrong number of operands");
    for (int64_t j = 0; j < 1 + NArgs; ++j)
        if (frame->args.types[j] != XLA_FFI_ArgType_BUFFER) return Fail(frame, name, "an input not a buffer");
    if (frame->rets.types[0] != XLA_FFI_RetType_BUFFER) return Fail(frame, name, "an output not a buffer");
    const auto dtype = static_cast<const XLA_FFI_Buffer*>(frame->rets.rets[0])->dtype;
    if (dtype == XLA_FFI_DataType_F32) return Sample<float, NArgs>(frame, name);
    if (dtype == XLA_FFI_DataType_F64) return Sample<double, NArgs>(frame, name);
    return Fail(frame, name, "output neither float32 nor float64");
}

// Draws of N(0, 1) truncated to [a, b]; of N(loc, scale**2) truncated to
// [lo, hi], in its own units (TruncNormDrawLoc: TruncNormDraw's draws for
// loc = 0 and scale = 1).
inline XLA_FFI_Error* HandleSample(XLA_FFI_CallFrame* frame) {
    return HandleSampleOf<2>(frame, "truncnorm.sample");
}
inline XLA_FFI_Error* HandleSampleLoc(XLA_FFI_CallFrame* frame) {
    return HandleSampleOf<4>(frame, "truncnorm.sample");
}

}  // namespace xla

namespace foreign {

// One handler per entry of the list of functions (_kernels/functions.hpp),
// in its order: the entry's ufunc loops, found once by module and name.
struct Handler {
    const char* module;
    const char* name;
    XLA_FFI_Handler* handler;
};

#define QARVEL_XLA_HANDLER(module, name, Kernel, n_in, n_out, ints, Domain, lanes, inputs, outputs, function) \
    {#module, #name, +[](XLA_FFI_CallFrame* frame) -> XLA_FFI_Error* {                                       \
         static const ufunc::UfuncEntry* const e = ufunc::FindUfunc(#module, #name);                          \
         return xla::Handle(frame, #module "." #name, e);                                                     \
     }},

inline const Handler kHandlers[] = {QARVEL_FUNCTIONS(QARVEL_XLA_HANDLER)};
constexpr int kNumHandlers = sizeof(kHandlers) / sizeof(kHandlers[0]);

#undef QARVEL_XLA_HANDLER

}  // namespace foreign
}  // namespace qarvel

#endif  // QARVEL_XLA_HANDLERS_HPP
