# cython: language_level=3, boundscheck=False, wraparound=False, initializedcheck=False
"""Mills ratio R(x) = N(-x)/n(x), -R'(x), -R'''(x), plus (sqrt(pi/2) - R(x))/x on [0, 1].

This module is a thin numpy-vectorisation layer over the kernels in
src/qarvel/_kernels/mills: each function converts its argument to float64,
applies one scalar kernel to every element and returns a float for a
zero-dimensional argument, otherwise a float64 array of the argument's shape.

Other extension modules reach the kernels at C level through the scalar entry
points _R, _R1, _R3, _R013_CF and _Rrel_below1, declared in the module's
declaration file mills.pxd (``from qarvel.mills cimport _R``).
"""

import numpy as np
cimport numpy as cnp

from ._loops cimport R1_d, R1_loop_d, R3_d, R3_loop_d, R_d, R_loop_d, Rrel_d, any_real_d, loop_t, run1
from ._scalar cimport number

cnp.import_array()

# The vector loops of the Mills ratio and its derivatives (qarvel._dispatch),
# as in qarvel.ufuncs: the widest path the processor runs, or the one
# QARVEL_DISPATCH forces.  The loops of R, -R' and -R''' take it on arrays.
cdef extern from "_kernels/mills_simd.hpp" nogil:
    int _simd_available "qarvel::simd::Available"() noexcept
    void _simd_select "qarvel::simd::Select"(int) noexcept

from ._dispatch import choose as _choose

_dispatch_index, _dispatch = _choose(_simd_available())
_simd_select(_dispatch_index)


# Each function runs, on an array, the float64 loop of the ufunc of its name
# with the same kernel (_loops.pxd; millsratio_rel_below1, which has checked
# the domain, the loop without one); on a float or an int, that kernel on
# the one double.  The loop would add nothing there but its floating-point
# flag bookkeeping, which costs as much as the rest of such a call, and
# whose flags no module function reports.

cdef object _apply(loop_t loop, void* kernel, x_arr):
    # x_arr is float64; flatten in row-major order, one output, one loop
    # call, without the interpreter lock for an array.
    cdef bint scalar = x_arr.ndim == 0
    cdef cnp.ndarray flat = np.ascontiguousarray(x_arr.ravel())
    cdef cnp.ndarray out = np.empty_like(flat)
    cdef const double* f = <const double*>cnp.PyArray_DATA(flat)
    cdef double* o = <double*>cnp.PyArray_DATA(out)
    cdef cnp.npy_intp n = cnp.PyArray_SIZE(flat)
    if scalar:
        run1(loop, kernel, f, o, n)
        return o[0]
    with nogil:
        run1(loop, kernel, f, o, n)
    return out.reshape(x_arr.shape)


def millsratio(x):
    "Mills ratio R(x) = N(-x)/n(x); scalar or ndarray, any x."
    cdef double v
    if number(x, &v):
        return R_d(v)
    return _apply(R_loop_d, <void*>R_d, np.asarray(x, dtype=np.float64))


def millsratio_d1(x):
    "-R'(x) = 1 - x R(x); scalar or ndarray, any x."
    cdef double v
    if number(x, &v):
        return R1_d(v)
    return _apply(R1_loop_d, <void*>R1_d, np.asarray(x, dtype=np.float64))


def millsratio_d3(x):
    "-R'''(x); scalar or ndarray, any x."
    cdef double v
    if number(x, &v):
        return R3_d(v)
    return _apply(R3_loop_d, <void*>R3_d, np.asarray(x, dtype=np.float64))


def millsratio_rel_below1(x):
    "(sqrt(pi/2) - R(x))/x; scalar or ndarray, 0 <= x <= 1."
    cdef double v
    if number(x, &v):
        # the range check of the array path, on the one value: NaN passes
        if v < 0.0 or v > 1.0:
            raise ValueError("millsratio_rel_below1 requires 0 <= x <= 1.")
        return Rrel_d(v)
    x_arr = np.asarray(x, dtype=np.float64)
    # NaN compares false both ways and passes to the kernel.
    if np.any((x_arr < 0.0) | (x_arr > 1.0)):
        raise ValueError("millsratio_rel_below1 requires 0 <= x <= 1.")
    return _apply(any_real_d, <void*>Rrel_d, x_arr)
