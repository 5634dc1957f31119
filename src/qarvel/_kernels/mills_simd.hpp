// Vector loops of the Mills-ratio kernels R, -R' and -R''' (float and
// double), for the instruction sets of x86-64 processors, chosen at run time.
//
// Paths: kBaseline, the scalar kernels of mills.cpp one element at a time;
// kAVX2, four doubles or eight floats a vector; kAVX512, eight doubles or
// sixteen floats.  Every path gives the scalar kernels' results bit for bit
// (mills_lanes.inc says how).  Available() tells which paths the processor
// and the operating system support; Select(path) makes a path the one
// Selected<T>(kernel) returns, null for the baseline, whose loops are the
// callers' own.
#ifndef QARVEL_KERNELS_MILLS_SIMD_HPP
#define QARVEL_KERNELS_MILLS_SIMD_HPP

#include <cstddef>

namespace qarvel {
namespace simd {

enum Path : int { kBaseline = 0, kAVX2 = 1, kAVX512 = 2 };
enum Kernel : int { kMillsRatio = 0, kMillsRatioDeriv1 = 1, kMillsRatioDeriv3 = 2 };

// out[i] = K(in[i]) for 0 <= i < n, contiguous; out may be in.
template <typename T> using ArrayKernel = void (*)(const T* in, T* out, std::ptrdiff_t n);

// The paths this processor runs, bit (1 << path) for each; the baseline
// always.
int Available();

// The loops of a path, null for the baseline (or a path not built).
ArrayKernel<double> PathKernel_d(int path, int kernel);
ArrayKernel<float> PathKernel_f(int path, int kernel);

// Makes path (one of Available()) the one the loops below return.
void Select(int path);

// The selected path's loop for a kernel, null for the baseline.
template <typename T> ArrayKernel<T> Selected(int kernel);

}  // namespace simd
}  // namespace qarvel

#endif  // QARVEL_KERNELS_MILLS_SIMD_HPP
