// Vector loops of the Mills-ratio kernels and of the divided differences, one
// namespace per instruction set, each compiled for its set with GCC's target
// pragma from the one source of the lane arithmetic: mills_lanes.inc (with
// pair_lanes.inc, two vectors as one lane type), and
// symdiff_lanes.inc with symdiff_regimes.inc, which the scalar
// divided-difference kernels share.  The project's flags apply here too:
// -ffp-contract=off keeps every product and sum rounded on its own (no fused
// multiply-add, though AVX-512 machines have it), and nothing here uses an
// approximate reciprocal.
#include "mills_simd.hpp"

// The vector loops exist on x86-64 only; elsewhere every path but the
// baseline is reported missing.
#if defined(__x86_64__)
#define QARVEL_SIMD_X86 1
#include <immintrin.h>
#else
#define QARVEL_SIMD_X86 0
#endif

#include <atomic>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <utility>

#include "mills_common.hpp"
#include "typed_math.hpp"

namespace qarvel {

#if QARVEL_SIMD_X86

// The coefficient tables of mills_common.hpp column by column: coefficient k
// of row i of a table at [k kPad + i], the rows beyond a table's last 0.
// Made when the library is loaded (the double tables are only declared
// here, so the copies cannot be made by the compiler).
template <typename T> struct ColumnTables {
    static constexpr int kPad = 64;
    alignas(64) T rrel[8 * kPad] = {};
    alignas(64) T r1[8 * kPad] = {};
    alignas(64) T r3[9 * kPad] = {};
    alignas(64) T rrel_r1[8 * kPad] = {};   // C_Rrel's rows, then C_R1's
    alignas(64) T cf_delta[mills_common::kCFLength * kPad] = {};
    alignas(64) T cf_gamma[mills_common::kCFLength * kPad] = {};

    ColumnTables() {
        using mills_common::Tables;
        Columns(Tables<T>::Rrel(), 12, 8, rrel);
        Columns(Tables<T>::R1(), 26, 8, r1);
        Columns(Tables<T>::R3(), 45, 9, r3);
        for (int k = 0; k < 8; ++k)
            for (int i = 0; i < 38; ++i) rrel_r1[k * kPad + i] = i < 12 ? rrel[k * kPad + i] : r1[k * kPad + i - 12];
        Columns(mills_common::kCFDelta<T>[0], 6, mills_common::kCFLength, cf_delta);
        Columns(mills_common::kCFGamma<T>[0], 6, mills_common::kCFLength, cf_gamma);
    }
    // the copy of a table, by its tag (mills_common.hpp)
    template <class Tab> const T* Column() const {
        using namespace mills_common;
        if constexpr (std::is_same_v<Tab, TabRrel>) return rrel;
        else if constexpr (std::is_same_v<Tab, TabR1>) return r1;
        else if constexpr (std::is_same_v<Tab, TabR3>) return r3;
        else if constexpr (std::is_same_v<Tab, TabRrelR1>) return rrel_r1;
        else if constexpr (std::is_same_v<Tab, TabCFDelta>) return cf_delta;
        else return cf_gamma;
    }
    static void Columns(const T* rows, int n_rows, int n_coef, T* columns) {
        for (int i = 0; i < n_rows; ++i)
            for (int k = 0; k < n_coef; ++k) columns[k * kPad + i] = rows[i * n_coef + k];
    }
    static const ColumnTables tables;
};
template <typename T> const ColumnTables<T> ColumnTables<T>::tables;
template struct ColumnTables<double>;
template struct ColumnTables<float>;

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
    // Up to 16 rows, vpermps over the register of rows 4m to 4m + 3 (as
    // pairs of 32-bit halves) and a blend for each m; beyond, a gather.
    template <int Rows> static v4d Coef(const double* column, I i) {
        if constexpr (Rows > 16) {
            return (v4d)_mm256_i32gather_pd(column, (__m128i)i, 8);
        } else {
            const __m256i row = _mm256_cvtepi32_epi64((__m128i)i);
            const __m256i in4 = _mm256_and_si256(row, _mm256_set1_epi64x(3));
            const __m256i halves = _mm256_add_epi32(_mm256_slli_epi32(_mm256_or_si256(in4, _mm256_slli_epi64(in4, 32)), 1),
                                                    _mm256_set_epi32(1, 0, 1, 0, 1, 0, 1, 0));
            __m256d r = _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(_mm256_load_pd(column)), halves));
            for (int m = 1; 4 * m < Rows; ++m) {
                const __m256d p = _mm256_castps_pd(
                    _mm256_permutevar8x32_ps(_mm256_castpd_ps(_mm256_load_pd(column + 4 * m)), halves));
                const __m256i at = _mm256_cmpgt_epi64(row, _mm256_set1_epi64x(4 * m - 1));
                r = _mm256_blendv_pd(r, p, _mm256_castsi256_pd(at));
            }
            return (v4d)r;
        }
    }
};
template <> struct Lanes<v8f> {
    using T = float;
    using I = v8i;
    using M = decltype(v8f{} < v8f{});
    static constexpr int W = 8;
    static bool Any(M m) { return !_mm256_testz_si256((__m256i)m, (__m256i)m); }
    // vpermps over the register of rows 8m to 8m + 7 and a blend for each m
    // (up to six registers for the 45 rows of C_R3: still faster than a
    // gather here, unlike in double, where a register holds four rows).
    template <int Rows> static v8f Coef(const float* column, I i) {
        if constexpr (Rows > 64) {
            return (v8f)_mm256_i32gather_ps(column, (__m256i)i, 4);
        } else {
            const __m256i row = (__m256i)i;
            __m256 r = _mm256_permutevar8x32_ps(_mm256_load_ps(column), row);
            for (int m = 1; 8 * m < Rows; ++m) {
                const __m256 p = _mm256_permutevar8x32_ps(_mm256_load_ps(column + 8 * m), row);
                const __m256i at = _mm256_cmpgt_epi32(row, _mm256_set1_epi32(8 * m - 1));
                r = _mm256_blendv_ps(r, p, _mm256_castsi256_ps(at));
            }
            return (v8f)r;
        }
    }
};

#include "mills_lanes.inc"
#include "symdiff_regimes.inc"
#include "symdiff_lanes.inc"

// The kernels are inlined whole into their array loops (flatten): out of
// line, a vector kernel and its helpers pass every vector through memory.
// Here the loops take one vector at a time: a pair of vectors
// (pair_lanes.inc), as on AVX-512, needs more than the 16 registers and
// is slower.  The loop of MillsRatioDiff is left as it is: inlined whole,
// its series regime is slower.
[[gnu::flatten]] void R_d(const double* in, double* out, std::ptrdiff_t n) {
    ArrayLoop<v4d, MillsRatioV<v4d>>(in, out, n);
}
[[gnu::flatten]] void R1_d(const double* in, double* out, std::ptrdiff_t n) {
    ArrayLoop<v4d, MillsRatioDeriv1V<v4d>>(in, out, n);
}
[[gnu::flatten]] void R3_d(const double* in, double* out, std::ptrdiff_t n) {
    ArrayLoop<v4d, MillsRatioDeriv3V<v4d>>(in, out, n);
}
[[gnu::flatten]] void R_f(const float* in, float* out, std::ptrdiff_t n) {
    ArrayLoop<v8f, MillsRatioV<v8f>>(in, out, n);
}
[[gnu::flatten]] void R1_f(const float* in, float* out, std::ptrdiff_t n) {
    ArrayLoop<v8f, MillsRatioDeriv1V<v8f>>(in, out, n);
}
[[gnu::flatten]] void R3_f(const float* in, float* out, std::ptrdiff_t n) {
    ArrayLoop<v8f, MillsRatioDeriv3V<v8f>>(in, out, n);
}
void DD_d(const double* x, std::ptrdiff_t sx, const double* dx, std::ptrdiff_t sdx, double* out, std::ptrdiff_t n,
          int k, double (*scalar)(double, double, int)) {
    DiffArray<v4d>(x, sx, dx, sdx, out, n, k, scalar);
}
[[gnu::flatten]] void DDCF_d(const double* x, std::ptrdiff_t sx, const double* dx, std::ptrdiff_t sdx, double* out,
                             std::ptrdiff_t n, int k, double (*scalar)(double, double, int)) {
    DiffCFArray<v4d>(x, sx, dx, sdx, out, n, k, scalar);
}
void DD_f(const float* x, std::ptrdiff_t sx, const float* dx, std::ptrdiff_t sdx, float* out, std::ptrdiff_t n,
          int k, float (*scalar)(float, float, int)) {
    DiffArray<v8f>(x, sx, dx, sdx, out, n, k, scalar);
}
[[gnu::flatten]] void DDCF_f(const float* x, std::ptrdiff_t sx, const float* dx, std::ptrdiff_t sdx, float* out,
                             std::ptrdiff_t n, int k, float (*scalar)(float, float, int)) {
    DiffCFArray<v8f>(x, sx, dx, sdx, out, n, k, scalar);
}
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
    // vpermt2pd picks from 16 entries: one for up to 16 rows, a blend of
    // two or three beyond
    template <int Rows> static v8d Coef(const double* column, I i) {
        const __m512i q = _mm512_cvtepi32_epi64((__m256i)i);
        if constexpr (Rows <= 8) return (v8d)_mm512_permutexvar_pd(q, _mm512_load_pd(column));
        __m512d r = _mm512_permutex2var_pd(_mm512_load_pd(column), q, _mm512_load_pd(column + 8));
        if constexpr (Rows > 16) {
            const __m512d hi = _mm512_permutex2var_pd(_mm512_load_pd(column + 16), q, _mm512_load_pd(column + 24));
            r = _mm512_mask_blend_pd(_mm512_cmpge_epi64_mask(q, _mm512_set1_epi64(16)), r, hi);
        }
        if constexpr (Rows > 32) {
            const __m512d hi = _mm512_permutex2var_pd(_mm512_load_pd(column + 32), q, _mm512_load_pd(column + 40));
            r = _mm512_mask_blend_pd(_mm512_cmpge_epi64_mask(q, _mm512_set1_epi64(32)), r, hi);
        }
        return (v8d)r;
    }
};
template <> struct Lanes<v16f> {
    using T = float;
    using I = v16i;
    using M = decltype(v16f{} < v16f{});
    static constexpr int W = 16;
    static bool Any(M m) { return _mm512_test_epi32_mask((__m512i)m, (__m512i)m) != 0; }
    // vpermt2ps picks from 32 entries
    template <int Rows> static v16f Coef(const float* column, I i) {
        const __m512i q = (__m512i)i;
        if constexpr (Rows <= 16) return (v16f)_mm512_permutexvar_ps(q, _mm512_load_ps(column));
        __m512 r = _mm512_permutex2var_ps(_mm512_load_ps(column), q, _mm512_load_ps(column + 16));
        if constexpr (Rows > 32) {
            const __m512 hi = _mm512_permutex2var_ps(_mm512_load_ps(column + 32), q, _mm512_load_ps(column + 48));
            r = _mm512_mask_blend_ps(_mm512_cmpge_epi32_mask(q, _mm512_set1_epi32(32)), r, hi);
        }
        return (v16f)r;
    }
};

#include "pair_lanes.inc"
#include "mills_lanes.inc"
#include "symdiff_regimes.inc"
#include "symdiff_lanes.inc"

// The kernels are inlined whole into their array loops (flatten), and the
// loops of the Mills ratios and of MillsRatioDiff_CF take two vectors at a
// time (pair_lanes.inc): with 32 registers, the two chains fit side by
// side.  Arrays too short for a few pairs go to a loop of single vectors,
// which enters faster.  MillsRatioDiff keeps its loop as it is: its series
// regime is slower both inlined whole and in pairs.
template <class V, V (*K)(V)>
[[gnu::flatten, gnu::noinline]] void SingleLoop(const typename Lanes<V>::T* in, typename Lanes<V>::T* out,
                                                std::ptrdiff_t n) {
    ArrayLoop<V, K>(in, out, n);
}
template <class V, V (*K)(V), Pair<V> (*K2)(Pair<V>)>
[[gnu::flatten, gnu::noinline]] void PairLoop(const typename Lanes<V>::T* in, typename Lanes<V>::T* out,
                                              std::ptrdiff_t n) {
    ArrayLoop<V, K, Pair<V>, K2>(in, out, n);
}
template <class V, V (*K)(V), Pair<V> (*K2)(Pair<V>)>
void Loop(const typename Lanes<V>::T* in, typename Lanes<V>::T* out, std::ptrdiff_t n) {
    if (n < 4 * Lanes<V>::W) SingleLoop<V, K>(in, out, n);
    else PairLoop<V, K, K2>(in, out, n);
}
void R_d(const double* in, double* out, std::ptrdiff_t n) {
    Loop<v8d, MillsRatioV<v8d>, MillsRatioV<Pair<v8d>>>(in, out, n);
}
void R1_d(const double* in, double* out, std::ptrdiff_t n) {
    Loop<v8d, MillsRatioDeriv1V<v8d>, MillsRatioDeriv1V<Pair<v8d>>>(in, out, n);
}
void R3_d(const double* in, double* out, std::ptrdiff_t n) {
    Loop<v8d, MillsRatioDeriv3V<v8d>, MillsRatioDeriv3V<Pair<v8d>>>(in, out, n);
}
void R_f(const float* in, float* out, std::ptrdiff_t n) {
    Loop<v16f, MillsRatioV<v16f>, MillsRatioV<Pair<v16f>>>(in, out, n);
}
void R1_f(const float* in, float* out, std::ptrdiff_t n) {
    Loop<v16f, MillsRatioDeriv1V<v16f>, MillsRatioDeriv1V<Pair<v16f>>>(in, out, n);
}
void R3_f(const float* in, float* out, std::ptrdiff_t n) {
    Loop<v16f, MillsRatioDeriv3V<v16f>, MillsRatioDeriv3V<Pair<v16f>>>(in, out, n);
}
void DD_d(const double* x, std::ptrdiff_t sx, const double* dx, std::ptrdiff_t sdx, double* out, std::ptrdiff_t n,
          int k, double (*scalar)(double, double, int)) {
    DiffArray<v8d>(x, sx, dx, sdx, out, n, k, scalar);
}
[[gnu::flatten]] void DDCF_d(const double* x, std::ptrdiff_t sx, const double* dx, std::ptrdiff_t sdx, double* out,
                             std::ptrdiff_t n, int k, double (*scalar)(double, double, int)) {
    DiffCFArray<v8d, Pair<v8d>>(x, sx, dx, sdx, out, n, k, scalar);
}
void DD_f(const float* x, std::ptrdiff_t sx, const float* dx, std::ptrdiff_t sdx, float* out, std::ptrdiff_t n,
          int k, float (*scalar)(float, float, int)) {
    DiffArray<v16f>(x, sx, dx, sdx, out, n, k, scalar);
}
[[gnu::flatten]] void DDCF_f(const float* x, std::ptrdiff_t sx, const float* dx, std::ptrdiff_t sdx, float* out,
                             std::ptrdiff_t n, int k, float (*scalar)(float, float, int)) {
    DiffCFArray<v16f, Pair<v16f>>(x, sx, dx, sdx, out, n, k, scalar);
}
}  // namespace lanes_avx512
#pragma GCC pop_options

#endif  // QARVEL_SIMD_X86

namespace simd {
namespace {

#if QARVEL_SIMD_X86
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
const DiffArrayKernel<double> kDiffDouble[3][2] = {
    {nullptr, nullptr},
    {lanes_avx2::DD_d, lanes_avx2::DDCF_d},
    {lanes_avx512::DD_d, lanes_avx512::DDCF_d},
};
const DiffArrayKernel<float> kDiffFloat[3][2] = {
    {nullptr, nullptr},
    {lanes_avx2::DD_f, lanes_avx2::DDCF_f},
    {lanes_avx512::DD_f, lanes_avx512::DDCF_f},
};
#else
const ArrayKernel<double> kDouble[3][3] = {};
const ArrayKernel<float> kFloat[3][3] = {};
const DiffArrayKernel<double> kDiffDouble[3][2] = {};
const DiffArrayKernel<float> kDiffFloat[3][2] = {};
#endif

// This library's own choice, and the one it reads: its own until Share.
std::atomic<int> own_path{kBaseline};
std::atomic<std::atomic<int>*> path_state{&own_path};

int InForce() { return path_state.load(std::memory_order_relaxed)->load(std::memory_order_relaxed); }

bool Valid(int path, int kernel) { return path >= 0 && path < 3 && kernel >= 0 && kernel < 3; }
bool ValidDiff(int path, int kernel) { return path >= 0 && path < 3 && kernel >= 0 && kernel < 2; }

}  // namespace

int Available() {
    int paths = 1 << kBaseline;
#if QARVEL_SIMD_X86
    __builtin_cpu_init();
    // libgcc reports a set only when the operating system saves its
    // registers (XGETBV), so a reported set is usable.
    if (__builtin_cpu_supports("avx2")) paths |= 1 << kAVX2;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
        paths |= 1 << kAVX512;
#endif
    return paths;
}

ArrayKernel<double> PathKernel_d(int path, int kernel) { return Valid(path, kernel) ? kDouble[path][kernel] : nullptr; }
ArrayKernel<float> PathKernel_f(int path, int kernel) { return Valid(path, kernel) ? kFloat[path][kernel] : nullptr; }

void Select(int path) {
    if (path >= 0 && path < 3 && (Available() & (1 << path))) path_state.load()->store(path);
}

int Current() { return InForce(); }

void* PathState() { return path_state.load(); }

void Share(void* state) { path_state.store(static_cast<std::atomic<int>*>(state)); }

template <> ArrayKernel<double> Selected<double>(int kernel) { return PathKernel_d(InForce(), kernel); }
template <> ArrayKernel<float> Selected<float>(int kernel) { return PathKernel_f(InForce(), kernel); }

DiffArrayKernel<double> DiffPathKernel_d(int path, int kernel) {
    return ValidDiff(path, kernel) ? kDiffDouble[path][kernel] : nullptr;
}
DiffArrayKernel<float> DiffPathKernel_f(int path, int kernel) {
    return ValidDiff(path, kernel) ? kDiffFloat[path][kernel] : nullptr;
}

template <> DiffArrayKernel<double> SelectedDiff<double>(int kernel) { return DiffPathKernel_d(InForce(), kernel); }
template <> DiffArrayKernel<float> SelectedDiff<float>(int kernel) { return DiffPathKernel_f(InForce(), kernel); }

}  // namespace simd
}  // namespace qarvel
