// Vector loops of the Mills-ratio kernels, one namespace per instruction set,
// each compiled for its set with GCC's target pragma from the one source of
// the lane arithmetic, mills_lanes.inc.  The project's flags apply here too:
// -ffp-contract=off keeps every product and sum rounded on its own (no fused
// multiply-add, though AVX-512 machines have it), and nothing here uses an
// approximate reciprocal.
#include "mills_simd.hpp"

#include <immintrin.h>

#include <cstddef>

#include "mills_common.hpp"
#include "typed_math.hpp"

namespace qarvel {

#pragma GCC push_options
#pragma GCC target("avx2")
namespace lanes_avx2 {
using namespace mills_common;

typedef double v4d __attribute__((vector_size(32)));
typedef int v4i __attribute__((vector_size(16)));
typedef float v8f __attribute__((vector_size(32)));
typedef int v8i __attribute__((vector_size(32)));

template <class V> struct Lanes;
template <> struct Lanes<v4d> {
    using T = double;
    using I = v4i;
    using M = decltype(v4d{} < v4d{});
    static constexpr int W = 4;
    static bool Any(M m) { return !_mm256_testz_si256((__m256i)m, (__m256i)m); }
    static v4d Gather(const double* base, I i) { return (v4d)_mm256_i32gather_pd(base, (__m128i)i, 8); }
};
template <> struct Lanes<v8f> {
    using T = float;
    using I = v8i;
    using M = decltype(v8f{} < v8f{});
    static constexpr int W = 8;
    static bool Any(M m) { return !_mm256_testz_si256((__m256i)m, (__m256i)m); }
    static v8f Gather(const float* base, I i) { return (v8f)_mm256_i32gather_ps(base, (__m256i)i, 4); }
};

#include "mills_lanes.inc"

void R_d(const double* in, double* out, std::ptrdiff_t n) { ArrayLoop<v4d, MillsRatioV<v4d>>(in, out, n); }
void R1_d(const double* in, double* out, std::ptrdiff_t n) { ArrayLoop<v4d, MillsRatioDeriv1V<v4d>>(in, out, n); }
void R3_d(const double* in, double* out, std::ptrdiff_t n) { ArrayLoop<v4d, MillsRatioDeriv3V<v4d>>(in, out, n); }
void R_f(const float* in, float* out, std::ptrdiff_t n) { ArrayLoop<v8f, MillsRatioV<v8f>>(in, out, n); }
void R1_f(const float* in, float* out, std::ptrdiff_t n) { ArrayLoop<v8f, MillsRatioDeriv1V<v8f>>(in, out, n); }
void R3_f(const float* in, float* out, std::ptrdiff_t n) { ArrayLoop<v8f, MillsRatioDeriv3V<v8f>>(in, out, n); }
}  // namespace lanes_avx2
#pragma GCC pop_options

// Skylake-X's set: the foundation, with the double/quadword, byte/word and
// vector-length extensions, for mask handling and 256-bit integer halves.
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512bw,avx512vl")
namespace lanes_avx512 {
using namespace mills_common;

typedef double v8d __attribute__((vector_size(64)));
typedef int v8i __attribute__((vector_size(32)));
typedef float v16f __attribute__((vector_size(64)));
typedef int v16i __attribute__((vector_size(64)));

template <class V> struct Lanes;
template <> struct Lanes<v8d> {
    using T = double;
    using I = v8i;
    using M = decltype(v8d{} < v8d{});
    static constexpr int W = 8;
    static bool Any(M m) { return _mm512_test_epi64_mask((__m512i)m, (__m512i)m) != 0; }
    static v8d Gather(const double* base, I i) {
        return (v8d)_mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, (__m256i)i, base, 8);
    }
};
template <> struct Lanes<v16f> {
    using T = float;
    using I = v16i;
    using M = decltype(v16f{} < v16f{});
    static constexpr int W = 16;
    static bool Any(M m) { return _mm512_test_epi32_mask((__m512i)m, (__m512i)m) != 0; }
    static v16f Gather(const float* base, I i) {
        return (v16f)_mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xFFFF, (__m512i)i, base, 4);
    }
};

#include "mills_lanes.inc"

void R_d(const double* in, double* out, std::ptrdiff_t n) { ArrayLoop<v8d, MillsRatioV<v8d>>(in, out, n); }
void R1_d(const double* in, double* out, std::ptrdiff_t n) { ArrayLoop<v8d, MillsRatioDeriv1V<v8d>>(in, out, n); }
void R3_d(const double* in, double* out, std::ptrdiff_t n) { ArrayLoop<v8d, MillsRatioDeriv3V<v8d>>(in, out, n); }
void R_f(const float* in, float* out, std::ptrdiff_t n) { ArrayLoop<v16f, MillsRatioV<v16f>>(in, out, n); }
void R1_f(const float* in, float* out, std::ptrdiff_t n) { ArrayLoop<v16f, MillsRatioDeriv1V<v16f>>(in, out, n); }
void R3_f(const float* in, float* out, std::ptrdiff_t n) { ArrayLoop<v16f, MillsRatioDeriv3V<v16f>>(in, out, n); }
}  // namespace lanes_avx512
#pragma GCC pop_options

namespace simd {
namespace {

const ArrayKernel<double> kDouble[3][3] = {
    {nullptr, nullptr, nullptr},
    {lanes_avx2::R_d, lanes_avx2::R1_d, lanes_avx2::R3_d},
    {lanes_avx512::R_d, lanes_avx512::R1_d, lanes_avx512::R3_d},
};
const ArrayKernel<float> kFloat[3][3] = {
    {nullptr, nullptr, nullptr},
    {lanes_avx2::R_f, lanes_avx2::R1_f, lanes_avx2::R3_f},
    {lanes_avx512::R_f, lanes_avx512::R1_f, lanes_avx512::R3_f},
};

int selected = kBaseline;

bool Valid(int path, int kernel) { return path >= 0 && path < 3 && kernel >= 0 && kernel < 3; }

}  // namespace

int Available() {
    __builtin_cpu_init();
    int paths = 1 << kBaseline;
    // libgcc reports a set only when the operating system saves its
    // registers (XGETBV), so a reported set is usable.
    if (__builtin_cpu_supports("avx2")) paths |= 1 << kAVX2;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
        paths |= 1 << kAVX512;
    return paths;
}

ArrayKernel<double> PathKernel_d(int path, int kernel) { return Valid(path, kernel) ? kDouble[path][kernel] : nullptr; }
ArrayKernel<float> PathKernel_f(int path, int kernel) { return Valid(path, kernel) ? kFloat[path][kernel] : nullptr; }

void Select(int path) {
    if (path >= 0 && path < 3 && (Available() & (1 << path))) selected = path;
}

template <> ArrayKernel<double> Selected<double>(int kernel) { return PathKernel_d(selected, kernel); }
template <> ArrayKernel<float> Selected<float>(int kernel) { return PathKernel_f(selected, kernel); }

}  // namespace simd
}  // namespace qarvel
