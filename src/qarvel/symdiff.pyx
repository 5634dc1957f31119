# cython: language_level=3, boundscheck=False, wraparound=False, initializedcheck=False
"""Symmetric divided differences of the Mills ratio R(x) = N(-x)/n(x).

For a midpoint x and half-step dx (so the two evaluation points are x - dx and x + dx):

    millsratio_dd(x, dx, theta=+1) = (R(x-dx) - R(x+dx)) / (2 dx)  (difference branch)
    millsratio_dd(x, dx, theta=-1) = (R(dx-x) + R(x+dx)) / (2 dx)  (sum branch; first
                                     argument reflected so both R-evaluations land on
                                     positive arguments)
    millsratio_dd_cf(x, dx, n)     = deep-asymptotic cancellation-free divided difference
                                     via the coupled (V, T, Pa, Pb) recurrence on the
                                     depth-n CF convergent of R; table-free.

Note: theta=-1 is NOT the literal arithmetic divided difference -- the first argument is
reflected (R(dx - x) instead of R(x - dx)) so that both R-evaluations land on positive
arguments, avoiding cancellation when x < 0.

This module is a thin numpy-vectorisation layer over the kernels in
src/qarvel/_kernels/symdiff: each function converts x and dx to float64,
broadcasts them against each other, applies one scalar kernel to every
element pair and returns a float when both are zero-dimensional, otherwise a
float64 array of the broadcast shape.

Other extension modules reach the kernels at C level through the scalar entry
points _R_DD and _R_DD_CF, declared in the module's declaration file
symdiff.pxd (``from qarvel.symdiff cimport _R_DD``).
"""

import operator

import numpy as np
cimport numpy as cnp

from ._loops cimport READONLY, WRITABLE, PyBuffer_Release, acquire_doubles
from ._scalar cimport number

cnp.import_array()

ctypedef double (*kernel2_t)(double, double, int) noexcept nogil

# The vector loops of the divided differences (qarvel._dispatch), as in
# qarvel.ufuncs: the widest path the processor runs, or the one
# QARVEL_DISPATCH forces.
ctypedef void (*diff_array_t)(const double*, Py_ssize_t, const double*, Py_ssize_t, double*, Py_ssize_t,
                              int, kernel2_t) noexcept nogil

cdef extern from "_kernels/mills_simd.hpp" nogil:
    int _simd_available "qarvel::simd::Available"() noexcept
    void _simd_select "qarvel::simd::Select"(int) noexcept
    diff_array_t _simd_selected_diff "qarvel::simd::SelectedDiff<double>"(int) noexcept
    int kMillsRatioDiff "qarvel::simd::kMillsRatioDiff"
    int kMillsRatioDiff_CF "qarvel::simd::kMillsRatioDiff_CF"

from ._dispatch import choose as _choose

_dispatch_index, _dispatch = _choose(_simd_available())
_simd_select(_dispatch_index)


cdef int _int_param(object v) except? -1:
    # The integer parameter as a C int.  An int (or int subclass) is taken by
    # value and any other object through __int__, so a float is truncated
    # toward zero; both are the argument conversion Cython generates.  That
    # conversion does not look at __index__, the protocol of objects that
    # have an integer value without being a number, such as the integer
    # types of some array libraries, and refuses them: these are taken by
    # their __index__ value instead.
    if type(v) is not int and not hasattr(type(v), "__int__") and hasattr(type(v), "__index__"):
        v = operator.index(v)
    return v


cdef object _apply2(kernel2_t K, x, dx, int k, int lanes):
    # Convert x then dx, broadcast, flatten both in row-major order, one
    # output, plain loop or the selected vector loop of kernel `lanes`.  The inputs are only read, so read-only arrays (and
    # the read-only views of broadcast_to) are accepted as they are.
    x_arr = np.asarray(x, dtype=np.float64)
    dx_arr = np.asarray(dx, dtype=np.float64)
    bshape = np.broadcast_shapes(x_arr.shape, dx_arr.shape)
    cdef bint scalar = len(bshape) == 0
    flat_x = np.ascontiguousarray(np.broadcast_to(x_arr, bshape).ravel())
    flat_dx = np.ascontiguousarray(np.broadcast_to(dx_arr, bshape).ravel())
    out = np.empty_like(flat_x)
    cdef Py_buffer xv, dxv, ov
    cdef const double* fx
    cdef const double* fdx
    cdef double* o
    cdef Py_ssize_t n, i
    cdef diff_array_t V = _simd_selected_diff(lanes)
    acquire_doubles(flat_x, &xv, READONLY)
    try:
        acquire_doubles(flat_dx, &dxv, READONLY)
        try:
            acquire_doubles(out, &ov, WRITABLE)
            try:
                fx = <const double*>xv.buf
                fdx = <const double*>dxv.buf
                o = <double*>ov.buf
                n = xv.shape[0]
                if V != NULL:
                    with nogil:
                        V(fx, 1, fdx, 1, o, n, k, K)
                else:
                    for i in range(n):
                        o[i] = K(fx[i], fdx[i], k)
            finally:
                PyBuffer_Release(&ov)
        finally:
            PyBuffer_Release(&dxv)
    finally:
        PyBuffer_Release(&xv)
    if scalar:
        return float(out[0])
    return out.reshape(bshape)


def millsratio_dd(x, dx, theta=1):
    """Mills-ratio symmetric divided difference:
        theta = +1: returns (R(x-dx) - R(x+dx)) / (2 dx)  (difference branch)
        theta = -1: returns (R(dx-x) + R(x+dx)) / (2 dx)  (sum branch; first argument
                    reflected so both R-evaluations land on positive arguments)
    Scalars or broadcastable ndarrays for x, dx; theta scalar (+/-1).  For theta=+1 a
    three-regime split (CF asymp / 5-term R'''-seeded Taylor / direct R difference)
    bounds the relative error at the worst-case boundary; theta=-1 is a pure sum of two
    Mills ratios (no cancellation).
    """
    # The docstring above is the function's fixed text.  Its "three-regime
    # split" counts the regimes of the difference branch for x >= 0 (continued
    # fraction, series, direct difference); for x < 0 and a small step the
    # kernel has a fourth, the reflection R(t) = sqrt(2 pi) exp(t^2/2) - R(-t),
    # which turns the difference into two positive terms (see
    # _kernels/symdiff.cpp).
    #
    # theta is converted to a C int first, before x or dx is looked at;
    # every negative value selects the sum branch.
    cdef int th = _int_param(theta)
    cdef double vx, vdx
    if number(x, &vx) and number(dx, &vdx):
        return _R_DD(vx, vdx, th)
    return _apply2(_R_DD, x, dx, th, kMillsRatioDiff)


def millsratio_dd_cf(x, dx, n_terms=4):
    """Deep-asymptotic cancellation-free divided difference via the (V, T, P^a, P^b) CF
    recurrence (table-free, algorithmic loop).  n_terms >= 0 supported.  Scalars or
    broadcastable ndarrays for x, dx; n_terms scalar.
    """
    cdef int nt = _int_param(n_terms)
    cdef double vx, vdx
    if number(x, &vx) and number(dx, &vdx):
        return _R_DD_CF(vx, vdx, nt)
    return _apply2(_R_DD_CF, x, dx, nt, kMillsRatioDiff_CF)
