// Tables of the Mills-ratio kernels, shared by the scalar kernels (mills.cpp)
// and their vector loops (mills_lanes.inc), so that both evaluate with the
// same values; with them the constants (constants.hpp) and the regime
// thresholds (regimes.hpp) both read.
#ifndef QARVEL_KERNELS_MILLS_COMMON_HPP
#define QARVEL_KERNELS_MILLS_COMMON_HPP

#include <cstddef>

#include "constants.hpp"
#include "mills.hpp"
#include "regimes.hpp"

namespace qarvel {
namespace mills_common {

// The coefficient tables in the working type.  For float, copies of the
// double tables with each coefficient rounded to float (to nearest, as the
// conversion in a call would round it): the values the coefficients take in
// float arithmetic, without a conversion per coefficient in every call.
// They are made by the compiler (constexpr), so they are in place before
// any code runs: a caller's static initialiser that calls a float kernel
// sees the same tables as every later call.
template <std::size_t N> struct FloatCopy {
    float v[N];
    constexpr explicit FloatCopy(const double (&c)[N]) : v{} {
        for (std::size_t k = 0; k < N; ++k) v[k] = static_cast<float>(c[k]);
    }
};
// Defined in mills.cpp, where the double tables are.
extern const FloatCopy<96> kRrelFloat;
extern const FloatCopy<208> kR1Float;
extern const FloatCopy<405> kR3Float;

template <typename T> struct Tables;
template <> struct Tables<double> {
    static const double* Rrel() { return C_Rrel; }
    static const double* R1() { return C_R1; }
    static const double* R3() { return C_R3; }
};
template <> struct Tables<float> {
    static const float* Rrel() { return kRrelFloat.v; }
    static const float* R1() { return kR1Float.v; }
    static const float* R3() { return kR3Float.v; }
};

// The numerator and denominator polynomials delta and gamma of
// MillsRatio_CF (mills.cpp), for depths 2, 4, ..., 12, highest power of u first,
// padded with leading zeros to one length.  Horner's scheme over a padded
// row performs the written operations of its depth after a few exact ones
// (0 u + 0 = 0, 0 u + 1 = 1, 1 u = u), so for finite u it gives the same
// doubles; depth 2 is delta = 1, gamma = 0, for which the general quotients
// reduce to the special-cased ones (D = u).  The entries are integers,
// exact in float, stored in the working type.
inline constexpr int kCFLength = 6;
template <typename T> inline constexpr T kCFDelta[6][kCFLength] = {
    {0, 0, 0, 0, 0, 1},                    // depth 2
    {0, 0, 0, 0, 1, 4},                    // depth 4: 4 + u
    {0, 0, 0, 1, 12, 12},                  // depth 6
    {0, 0, 1, 24, 114, -24},               // depth 8
    {0, 1, 40, 426, 936, -1248},           // depth 10
    {1, 60, 1116, 6816, 4932, -22320},     // depth 12
};
template <typename T> inline constexpr T kCFGamma[6][kCFLength] = {
    {0, 0, 0, 0, 0, 0},                    // depth 2
    {0, 0, 0, 0, 0, 6},                    // depth 4
    {0, 0, 0, 0, 6, 48},                   // depth 6
    {0, 0, 0, 6, 120, 324},                // depth 8
    {0, 0, 6, 216, 1812, 1728},            // depth 10
    {0, 6, 336, 5472, 24768, -1080},       // depth 12
};

// The tables a lookup reads, as tags: rows and coefficients a row, and
// At<T>(i, k), coefficient k (of s^k) of row i in the working type, from
// the row-major tables above.  The vector loops read the same values from
// column-major copies (ColumnTables, in mills_simd.cpp), the scalar kernels
// through At.
struct TabRrel {
    static constexpr int kRows = 12, kCoefs = 8;
    template <typename T> static T At(int i, int k) { return (Tables<T>::Rrel() + 8 * i)[k]; }
};
struct TabR1 {
    static constexpr int kRows = 26, kCoefs = 8;
    template <typename T> static T At(int i, int k) { return (Tables<T>::R1() + 8 * i)[k]; }
};
struct TabR3 {
    static constexpr int kRows = 45, kCoefs = 9;
    template <typename T> static T At(int i, int k) { return (Tables<T>::R3() + 9 * i)[k]; }
};
// C_Rrel's 12 rows, then C_R1's 26
struct TabRrelR1 {
    static constexpr int kRows = 38, kCoefs = 8;
    template <typename T> static T At(int i, int k) { return i < 12 ? TabRrel::At<T>(i, k) : TabR1::At<T>(i - 12, k); }
};
struct TabCFDelta {
    static constexpr int kRows = 6, kCoefs = kCFLength;
    template <typename T> static T At(int i, int k) { return kCFDelta<T>[i][k]; }
};
struct TabCFGamma {
    static constexpr int kRows = 6, kCoefs = kCFLength;
    template <typename T> static T At(int i, int k) { return kCFGamma<T>[i][k]; }
};

}  // namespace mills_common

// Column-major copies of the tables for the vector loops (mills_simd.cpp).
template <typename T> struct ColumnTables;

}  // namespace qarvel

#endif  // QARVEL_KERNELS_MILLS_COMMON_HPP
