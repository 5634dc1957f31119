// The kernels of _foreign_list.hpp as other frameworks call them: for each
// entry and type (float, double),
//
//   * a checked scalar entry point with a plain C signature, T f(T...) for
//     one output and void f(T..., T*...) for several, which gives what one
//     element of the ufunc's inner loop gives: the kernel's result for
//     arguments in the domain, NaN otherwise (qarvel.numba calls these);
//   * an XLA FFI handler (_xla_handlers.hpp) that runs the same entry point
//     over the broadcast elements of its buffers (qarvel.jax's custom calls);
//
// and one table row, {module, name, inputs, outputs, integer input, float
// entry, double entry, handler}, which the private module qarvel._foreign
// shows to Python.
//
// The domains are the predicates of the ufuncs' loops themselves
// (_ufunc_loops.hpp), so an argument outside one gives NaN here exactly
// where it does in NumPy; the floating-point flags, which NumPy reads and
// no other framework does, are not kept.
#ifndef QARVEL_FOREIGN_HPP
#define QARVEL_FOREIGN_HPP

#include <climits>
#include <cstdint>
#include <limits>

#include "_foreign_list.hpp"
#include "_kernels/mills.hpp"
#include "_kernels/normal.hpp"
#include "_kernels/relmeans.hpp"
#include "_kernels/symdiff.hpp"
#include "_kernels/truncnorm.hpp"
#include "_ufunc_loops.hpp"

namespace qarvel {
namespace foreign {

template <typename T> inline T NaN() { return std::numeric_limits<T>::quiet_NaN(); }

// One shape per signature: Scalar is the checked entry point; Eval the same
// on an element whose inputs are in x[0..inputs) (an integer input in k),
// its outputs written to r[0..outputs).

template <typename T, T (*K)(T), bool (*D)(T)> struct Unary {
    static constexpr int inputs = 1, outputs = 1, int_input = -1;
    static T Scalar(T x) { return D(x) ? K(x) : NaN<T>(); }
    static void Eval(const T* x, std::int64_t, T* r) { r[0] = Scalar(x[0]); }
};

template <typename T, T (*K)(T, T), bool (*D)(T, T)> struct Binary {
    static constexpr int inputs = 2, outputs = 1, int_input = -1;
    static T Scalar(T x, T y) { return D(x, y) ? K(x, y) : NaN<T>(); }
    static void Eval(const T* x, std::int64_t, T* r) { r[0] = Scalar(x[0], x[1]); }
};

template <typename T, T (*K)(T, T, T), bool (*D)(T, T, T)> struct Ternary {
    static constexpr int inputs = 3, outputs = 1, int_input = -1;
    static T Scalar(T x, T y, T z) { return D(x, y, z) ? K(x, y, z) : NaN<T>(); }
    static void Eval(const T* x, std::int64_t, T* r) { r[0] = Scalar(x[0], x[1], x[2]); }
};

// K(x, dx, k) with an integer parameter k, taken as an int64 as the ufunc
// takes it: beyond the range of the kernel's int, NaN.
template <typename T, T (*K)(T, T, int), bool (*D)(T, T)> struct BinaryInt {
    static constexpr int inputs = 3, outputs = 1, int_input = 2;
    static T Scalar(T x, T dx, std::int64_t k) {
        return (k >= INT_MIN && k <= INT_MAX && D(x, dx)) ? K(x, dx, static_cast<int>(k)) : NaN<T>();
    }
    static void Eval(const T* x, std::int64_t k, T* r) { r[0] = Scalar(x[0], x[1], k); }
};

template <typename T, void (*K)(T, T, T*, T*), bool (*D)(T, T)> struct BinaryTwoOut {
    static constexpr int inputs = 2, outputs = 2, int_input = -1;
    static void Scalar(T x, T y, T* r0, T* r1) {
        if (D(x, y)) {
            K(x, y, r0, r1);
        } else {
            *r0 = *r1 = NaN<T>();
        }
    }
    static void Eval(const T* x, std::int64_t, T* r) { Scalar(x[0], x[1], r, r + 1); }
};

template <typename T, void (*K)(T, T, T, T, T*, T*, T*), bool (*D)(T, T, T, T)> struct QuaternaryThreeOut {
    static constexpr int inputs = 4, outputs = 3, int_input = -1;
    static void Scalar(T v0, T v1, T v2, T v3, T* r0, T* r1, T* r2) {
        if (D(v0, v1, v2, v3)) {
            K(v0, v1, v2, v3, r0, r1, r2);
        } else {
            *r0 = *r1 = *r2 = NaN<T>();
        }
    }
    static void Eval(const T* x, std::int64_t, T* r) { Scalar(x[0], x[1], x[2], x[3], r, r + 1, r + 2); }
};

// The entry of list item (module, name) in type T.
#define QARVEL_FOREIGN_SHAPE(T, Shape, Kernel, Domain) \
    ::qarvel::foreign::Shape<T, &::qarvel::Kernel<T>, &::qarvel::ufunc::Domain<T>>

}  // namespace foreign
}  // namespace qarvel

#endif  // QARVEL_FOREIGN_HPP
