// XLA FFI handlers of the kernels in _foreign_list.hpp, the custom calls of
// qarvel.jax on CPU.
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
// element is what the ufunc's inner loop gives for the same arguments: the
// same checked entry point (_foreign.hpp) on the same values, in C order,
// computed with gradual underflow (XLA flushes subnormals; see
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
#include <functional>
#include <memory>
#include <thread>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "_foreign.hpp"
#include "_kernels/truncnorm_rvs.hpp"
#include "xla/ffi/api/c_api.h"

namespace qarvel {
namespace xla {

constexpr int kMaxRank = 16;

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
// lives on the heap, owned by every task that may still start after the
// call has returned.
constexpr std::int64_t kBlockElements = 16384;

struct Blocks {
    std::function<void(std::int64_t, std::int64_t)> work;
    std::int64_t n = 0;
    std::atomic<std::int64_t> next{0};
    std::atomic<std::int64_t> done{0};

    // Takes and runs blocks until none is left.
    void Drain() {
        for (;;) {
            const std::int64_t begin = next.fetch_add(kBlockElements);
            if (begin >= n) return;
            const std::int64_t end = begin + kBlockElements < n ? begin + kBlockElements : n;
            work(begin, end);
            done.fetch_add(end - begin, std::memory_order_release);
        }
    }
};

inline void RunTask(void* data) {
    auto* shared = static_cast<std::shared_ptr<Blocks>*>(data);
    (*shared)->Drain();
    delete shared;
}

template <typename Work>
void Parallel(XLA_FFI_CallFrame* frame, std::int64_t n, Work work) {
    if (n <= kBlockElements) {
        work(0, n);
        return;
    }
    auto blocks = std::make_shared<Blocks>();
    blocks->work = work;
    blocks->n = n;
    // an XLA older than the thread pool's functions has a smaller Api struct
    constexpr std::size_t needed = offsetof(XLA_FFI_Api, XLA_FFI_ThreadPool_NumThreads) + sizeof(void*);
    if (frame->api->struct_size < needed) {
        work(0, n);
        return;
    }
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
        auto* shared = new std::shared_ptr<Blocks>(blocks);
        schedule.data = shared;
        if (XLA_FFI_Error* error = frame->api->XLA_FFI_ThreadPool_Schedule(&schedule)) {
            Discard(frame, error);
            delete shared;
            break;
        }
    }
    blocks->Drain();
    while (blocks->done.load(std::memory_order_acquire) < n) std::this_thread::yield();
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

// Runs the float or double entry E over the call's buffers.
template <typename E, typename T>
XLA_FFI_Error* Run(XLA_FFI_CallFrame* frame, const char* name) {
    constexpr int nin = E::inputs, nout = E::outputs;
    const XLA_FFI_Buffer* in[nin];
    XLA_FFI_Buffer* out[nout];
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
    const XLA_FFI_DataType want = sizeof(T) == 4 ? XLA_FFI_DataType_F32 : XLA_FFI_DataType_F64;
    for (int j = 0; j < nin; ++j) {
        const bool ok = (j == E::int_input)
                            ? (in[j]->dtype == XLA_FFI_DataType_S32 || in[j]->dtype == XLA_FFI_DataType_S64)
                            : in[j]->dtype == want;
        if (!ok) return Fail(frame, name, "an input of the wrong type");
    }
    std::int64_t stride[nin][kMaxRank];
    if (const char* error = Strides(nin, in, rank, dims, stride)) return Fail(frame, name, error);

    const T* x[nin];
    for (int j = 0; j < nin; ++j) x[j] = static_cast<const T*>(in[j]->data);
    T* o[nout];
    for (int j = 0; j < nout; ++j) o[j] = static_cast<T*>(out[j]->data);
    const int ki = E::int_input;
    const void* kdata = ki >= 0 ? in[ki]->data : nullptr;
    const bool k64 = ki >= 0 && in[ki]->dtype == XLA_FFI_DataType_S64;
    const auto element = [=](std::int64_t i, const std::int64_t* offset) {
        T v[nin];
        T r[nout];
        std::int64_t k = 0;
        for (int j = 0; j < nin; ++j) {
            if (j != ki) v[j] = x[j][offset[j]];
        }
        if (ki >= 0) {
            k = k64 ? static_cast<const std::int64_t*>(kdata)[offset[ki]]
                    : static_cast<const std::int32_t*>(kdata)[offset[ki]];
        }
        E::Eval(v, k, r);
        for (int j = 0; j < nout; ++j) o[j][i] = r[j];
    };
    Parallel(frame, Elements(out[0]), [=](std::int64_t begin, std::int64_t end) {
        GradualUnderflow gradual;
        ForEach<nin>(rank, dims, stride, begin, end, element);
    });
    return nullptr;
}

// The handler of one list entry: float32 or float64 by its first output.
template <typename EF, typename ED>
XLA_FFI_Error* Handle(XLA_FFI_CallFrame* frame, const char* name) {
    if (frame->struct_size < XLA_FFI_CallFrame_STRUCT_SIZE) return Fail(frame, name, "call frame too old");
    if (frame->extension_start != nullptr && frame->extension_start->type == XLA_FFI_Extension_Metadata)
        return Metadata(frame, name);
    if (frame->stage != XLA_FFI_ExecutionStage_EXECUTE) return nullptr;
    if (frame->args.size != EF::inputs || frame->rets.size != EF::outputs)
        return Fail(frame, name, "wrong number of operands");
    for (int64_t j = 0; j < frame->args.size; ++j)
        if (frame->args.types[j] != XLA_FFI_ArgType_BUFFER) return Fail(frame, name, "an input not a buffer");
    for (int64_t j = 0; j < frame->rets.size; ++j)
        if (frame->rets.types[j] != XLA_FFI_RetType_BUFFER) return Fail(frame, name, "an output not a buffer");
    const auto dtype = static_cast<const XLA_FFI_Buffer*>(frame->rets.rets[0])->dtype;
    for (int64_t j = 1; j < frame->rets.size; ++j)
        if (static_cast<const XLA_FFI_Buffer*>(frame->rets.rets[j])->dtype != dtype)
            return Fail(frame, name, "outputs of different types");
    if (dtype == XLA_FFI_DataType_F32) return Run<EF, float>(frame, name);
    if (dtype == XLA_FFI_DataType_F64) return Run<ED, double>(frame, name);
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

template <typename T>
XLA_FFI_Error* Sample(XLA_FFI_CallFrame* frame, const char* name) {
    const auto* bits = static_cast<const XLA_FFI_Buffer*>(frame->args.args[0]);
    const XLA_FFI_Buffer* bounds[2] = {static_cast<const XLA_FFI_Buffer*>(frame->args.args[1]),
                                       static_cast<const XLA_FFI_Buffer*>(frame->args.args[2])};
    auto* out = static_cast<XLA_FFI_Buffer*>(frame->rets.rets[0]);
    const XLA_FFI_DataType want = sizeof(T) == 4 ? XLA_FFI_DataType_F32 : XLA_FFI_DataType_F64;
    if (bits->dtype != XLA_FFI_DataType_U32 || bounds[0]->dtype != want || bounds[1]->dtype != want)
        return Fail(frame, name, "operands of the wrong type");
    if (out->rank > kMaxRank) return Fail(frame, name, "rank above 16");
    // the seeds' shape (less its last dimension, 2) is a prefix of the draws'
    if (bits->rank < 1 || bits->dims[bits->rank - 1] != 2 || bits->rank - 1 > out->rank)
        return Fail(frame, name, "seeds of the wrong shape");
    for (int64_t d = 0; d + 1 < bits->rank; ++d)
        if (bits->dims[d] != out->dims[d]) return Fail(frame, name, "seeds of the wrong shape");
    const std::int64_t n = Elements(out);
    const std::int64_t seeds = Elements(bits) / 2;
    const std::int64_t per_seed = seeds > 0 ? n / seeds : 0;
    std::int64_t stride[2][kMaxRank];
    if (const char* error = Strides(2, bounds, out->rank, out->dims, stride)) return Fail(frame, name, error);
    const std::uint32_t* w = static_cast<const std::uint32_t*>(bits->data);
    const T* a = static_cast<const T*>(bounds[0]->data);
    const T* b = static_cast<const T*>(bounds[1]->data);
    T* o = static_cast<T*>(out->data);
    const int64_t rank = out->rank;
    const int64_t* dims = out->dims;
    const auto element = [=](std::int64_t i, const std::int64_t* offset) {
        const std::int64_t s = i / per_seed;
        const std::uint64_t seed = (static_cast<std::uint64_t>(w[2 * s]) << 32) | w[2 * s + 1];
        SplitMix64 g{Mix(seed + static_cast<std::uint64_t>(i - s * per_seed + 1) * kGolden)};
        UniformSource src{&g, &SplitMix64::Next};
        o[i] = static_cast<T>(
            TruncNormDraw(static_cast<double>(a[offset[0]]), static_cast<double>(b[offset[1]]), src));
    };
    Parallel(frame, n, [=](std::int64_t begin, std::int64_t end) {
        GradualUnderflow gradual;
        ForEach<2>(rank, dims, stride, begin, end, element);
    });
    return nullptr;
}

inline XLA_FFI_Error* HandleSample(XLA_FFI_CallFrame* frame) {
    const char* name = "truncnorm.sample";
    if (frame->struct_size < XLA_FFI_CallFrame_STRUCT_SIZE) return Fail(frame, name, "call frame too old");
    if (frame->extension_start != nullptr && frame->extension_start->type == XLA_FFI_Extension_Metadata)
        return Metadata(frame, name);
    if (frame->stage != XLA_FFI_ExecutionStage_EXECUTE) return nullptr;
    if (frame->args.size != 3 || frame->rets.size != 1) return Fail(frame, name, "wrong number of operands");
    for (int64_t j = 0; j < 3; ++j)
        if (frame->args.types[j] != XLA_FFI_ArgType_BUFFER) return Fail(frame, name, "an input not a buffer");
    if (frame->rets.types[0] != XLA_FFI_RetType_BUFFER) return Fail(frame, name, "an output not a buffer");
    const auto dtype = static_cast<const XLA_FFI_Buffer*>(frame->rets.rets[0])->dtype;
    if (dtype == XLA_FFI_DataType_F32) return Sample<float>(frame, name);
    if (dtype == XLA_FFI_DataType_F64) return Sample<double>(frame, name);
    return Fail(frame, name, "output neither float32 nor float64");
}

}  // namespace xla

namespace foreign {

// A row of the table that qarvel._foreign shows to Python.
struct Row {
    const char* module;
    const char* name;
    int inputs, outputs, int_input;  // int_input: the integer parameter's position, or -1
    void* float_entry;               // the checked entry points (Scalar)
    void* double_entry;
    XLA_FFI_Handler* handler;
};

#define QARVEL_FOREIGN_ROW(module, name, Shape, Kernel, Domain)                                         \
    {#module, #name, QARVEL_FOREIGN_SHAPE(float, Shape, Kernel, Domain)::inputs,                        \
     QARVEL_FOREIGN_SHAPE(float, Shape, Kernel, Domain)::outputs,                                       \
     QARVEL_FOREIGN_SHAPE(float, Shape, Kernel, Domain)::int_input,                                     \
     reinterpret_cast<void*>(&QARVEL_FOREIGN_SHAPE(float, Shape, Kernel, Domain)::Scalar),              \
     reinterpret_cast<void*>(&QARVEL_FOREIGN_SHAPE(double, Shape, Kernel, Domain)::Scalar),             \
     +[](XLA_FFI_CallFrame* frame) -> XLA_FFI_Error* {                                                  \
         return ::qarvel::xla::Handle<QARVEL_FOREIGN_SHAPE(float, Shape, Kernel, Domain),               \
                                      QARVEL_FOREIGN_SHAPE(double, Shape, Kernel, Domain)>(             \
             frame, #module "." #name);                                                                 \
     }},

inline const Row kRows[] = {QARVEL_FOREIGN_ENTRIES(QARVEL_FOREIGN_ROW)};
constexpr int kNumRows = sizeof(kRows) / sizeof(kRows[0]);

#undef QARVEL_FOREIGN_ROW

}  // namespace foreign
}  // namespace qarvel

#endif  // QARVEL_XLA_HANDLERS_HPP
