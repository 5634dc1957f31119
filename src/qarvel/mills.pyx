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

from ._loops cimport run_unary, unary_kernel
from ._scalar cimport number

cnp.import_array()

# The vector loops of the Mills ratio and its derivatives (qarvel._dispatch),
# as in qarvel.ufuncs: the widest path the processor runs, or the one
# QARVEL_DISPATCH forces.
ctypedef void (*array_kernel)(const double*, double*, Py_ssize_t) noexcept nogil

cdef extern from "_kernels/mills_simd.hpp" nogil:
    int _simd_available "qarvel::simd::Available"() noexcept
    void _simd_select "qarvel::simd::Select"(int) noexcept
    array_kernel _simd_selected "qarvel::simd::Selected<double>"(int) noexcept
    int kMillsRatio "qarvel::simd::kMillsRatio"
    int kMillsRatioDeriv1 "qarvel::simd::kMillsRatioDeriv1"
    int kMillsRatioDeriv3 "qarvel::simd::kMillsRatioDeriv3"

from ._dispatch import choose as _choose

_dispatch_index, _dispatch = _choose(_simd_available())
_simd_select(_dispatch_index)


cdef object _apply(unary_kernel K, x_arr, int lanes=-1):
    # x_arr is float64; flatten in row-major order, one output, plain loop,
    # or the selected vector loop of kernel `lanes` (-1: none).
    cdef bint scalar = x_arr.ndim == 0
    cdef array_kernel V = _simd_selected(lanes) if lanes >= 0 else NULL
    cdef cnp.ndarray flat = np.ascontiguousarray(x_arr.ravel())
    cdef cnp.ndarray out = np.empty_like(flat)
    if V != NULL and not scalar:
        with nogil:
            V(<const double*>cnp.PyArray_DATA(flat), <double*>cnp.PyArray_DATA(out), cnp.PyArray_SIZE(flat))
    else:
        run_unary(K, flat, out)
    if scalar:
        return float(out[0])
    return out.reshape(x_arr.shape)


def millsratio(x):
    "Mills ratio R(x) = N(-x)/n(x); scalar or ndarray, any x."
    cdef double v
    if number(x, &v):
        return _R(v)
    return _apply(_R, np.asarray(x, dtype=np.float64), kMillsRatio)


def millsratio_d1(x):
    "-R'(x) = 1 - x R(x); scalar or ndarray, any x."
    cdef double v
    if number(x, &v):
        return _R1(v)
    return _apply(_R1, np.asarray(x, dtype=np.float64), kMillsRatioDeriv1)


def millsratio_d3(x):
    "-R'''(x); scalar or ndarray, any x."
    cdef double v
    if number(x, &v):
        return _R3(v)
    return _apply(_R3, np.asarray(x, dtype=np.float64), kMillsRatioDeriv3)


def millsratio_rel_below1(x):
    "(sqrt(pi/2) - R(x))/x; scalar or ndarray, 0 <= x <= 1."
    cdef double v
    if number(x, &v):
        # the range check of the array path, on the one value: NaN passes
        if v < 0.0 or v > 1.0:
            raise ValueError("millsratio_rel_below1 requires 0 <= x <= 1.")
        return _Rrel_below1(v)
    x_arr = np.asarray(x, dtype=np.float64)
    # NaN compares false both ways and passes to the kernel.
    if np.any((x_arr < 0.0) | (x_arr > 1.0)):
        raise ValueError("millsratio_rel_below1 requires 0 <= x <= 1.")
    return _apply(_Rrel_below1, x_arr)
