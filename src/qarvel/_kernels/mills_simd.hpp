// Vector loops of the Mills-ratio kernels R, -R' and -R''' and of the
// divided differences (float and double), for the instruction sets of
// x86-64 processors, chosen at run time.
//
// Paths: kBaseline, the scalar kernels of mills.cpp one element at a time;
// kAVX2, four doubles or eight floats a vector; kAVX512, eight doubles or
// sixteen floats.  Every path gives the scalar kernels' results bit for bit
// (mills_lanes.inc says how).  Available() tells which paths the processor
// and the operating system support; Select(path) makes a path the one
// Selected<T>(kernel) returns, null for the baseline, whose loops are the
// callers' own.
//
// The path in force is one choice for the whole package.  Each shared
// library that links these loops has its own copy of this file's
// variables, so the choice lives in one place, an atomic int that
// PathState() gives (that of qarvel._dispatch, which makes the choice), and
// every other library reads and writes it after Share(that pointer): one
// Select switches every module, and a loop running without the interpreter
// lock reads the choice atomically, once per call.
#ifndef QARVEL_KERNELS_MILLS_SIMD_HPP
#define QARVEL_KERNELS_MILLS_SIMD_HPP

#include <cstddef>

namespace qarvel {
namespace simd {

enum Path : int { kBaseline = 0, kAVX2 = 1, kAVX512 = 2 };
enum Kernel : int { kMillsRatio = 0, kMillsRatioDeriv1 = 1, kMillsRatioDeriv3 = 2 };

// A kernel without vector loops, in the list of functions (functions.hpp).
constexpr int kNoLanes = -1;

// out[i] = K(in[i]) for 0 <= i < n, contiguous; out may be in.
template <typename T> using ArrayKernel = void (*)(const T* in, T* out, std::ptrdiff_t n);

enum DiffKernel : int { kMillsRatioDiff = 0, kMillsRatioDiff_CF = 1 };

// out[i] = K(x[i sx], dx[i sdx], k) for 0 <= i < n, for the divided
// differences K(x, dx, k) (k: theta or the depth), with sx and sdx 1
// (contiguous) or 0 (one value for all); out may be x or dx where that
// stride is 1.  The lanes run the regimes that are arithmetic alone and
// call `scalar`, the scalar kernel K, for the elements of every other
// regime (and for every element where k leaves no regime to the lanes).
template <typename T>
using DiffArrayKernel = void (*)(const T* x, std::ptrdiff_t sx, const T* dx, std::ptrdiff_t sdx, T* out,
                                 std::ptrdiff_t n, int k, T (*scalar)(T, T, int));

// The paths this processor runs, bit (1 << path) for each; the baseline
// always.
int Available();

// The loops of a path, null for the baseline (or a path not built).
ArrayKernel<double> PathKernel_d(int path, int kernel);
ArrayKernel<float> PathKernel_f(int path, int kernel);

DiffArrayKernel<double> DiffPathKernel_d(int path, int kernel);
DiffArrayKernel<float> DiffPathKernel_f(int path, int kernel);

// Makes path (one of Available()) the one the loops below return.
void Select(int path);

// The path in force.
int Current();

// The choice this library reads (an opaque pointer to it), and makes it
// read another library's instead.
void* PathState();
void Share(void* state);

// The selected path's loop for a kernel, null for the baseline.
template <typename T> ArrayKernel<T> Selected(int kernel);
template <typename T> DiffArrayKernel<T> SelectedDiff(int kernel);

}  // namespace simd
}  // namespace qarvel

#endif  // QARVEL_KERNELS_MILLS_SIMD_HPP
