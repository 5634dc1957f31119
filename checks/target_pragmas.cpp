// The vector paths (src/qarvel/_kernels/mills_simd.cpp) are compiled for
// their instruction sets by GCC's target pragma, inside a baseline build.
// A compiler that ignores the pragma cannot compile these functions (their
// intrinsics need the instruction set), and the build stops here rather than
// build vector paths that are not what the source says.
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")
__m256 permute_avx2(__m256 a, __m256i i) { return _mm256_permutevar8x32_ps(a, i); }
typedef double v4d __attribute__((vector_size(32)));
v4d select_avx2(v4d a, v4d b) { return a < b ? a * b : a + b; }
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512bw,avx512vl")
__m512d permute_avx512(__m512d a, __m512i q, __m512d b) { return _mm512_permutex2var_pd(a, q, b); }
__mmask8 compare_avx512(__m512i q) { return _mm512_cmpge_epi64_mask(q, _mm512_set1_epi64(16)); }
#pragma GCC pop_options

// The processor's features, read at run time.
int vector_paths() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") + __builtin_cpu_supports("avx512vl");
}
