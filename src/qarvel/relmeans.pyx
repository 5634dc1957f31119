# cython: language_level=3, boundscheck=False, wraparound=False, initializedcheck=False
"""
Numerically stable relative functions.

All functions handle the x=0 limit analytically and use compensated
primitives (expm1, log1p) to avoid catastrophic cancellation.
"""

import numpy as np
cimport numpy as cnp

from ._loops cimport any_real_d, any_real_pair_d, logrel_d, powrel_d, run1, run2
from ._scalar cimport number

cdef extern from "_kernels/relmeans.hpp" nogil:
    double qarvel_LogRel(double) noexcept
    double qarvel_PowRel(double, double) noexcept

cnp.import_array()


# The capsule table __pyx_capi__ (relmeans.pxd) holds these two functions
# under the signatures other extension modules cimport them by.  Each calls
# the C entry point of its double kernel (_kernels/relmeans.cpp) in tail
# position, so that the compiled function is a jump to the kernel.
cdef double _logrel(double x) noexcept nogil:
    return qarvel_LogRel(x)


cdef double _powrel(double x, double a) noexcept nogil:
    return qarvel_PowRel(x, a)


# Each function checks the domain, then runs the float64 loop of the ufuncs
# (_loops.pxd) with the kernel of the ufunc of its name over the flattened
# arrays, or calls that kernel on the one double (or pair) of a float or int
# argument: the loop would add nothing there but its floating-point flag
# bookkeeping, which no module function reports.

def logrel(x):
    """
    Numerically stable computation of ``log(1 + x) / x``.

    Average of ``1/t`` over the interval ``[1, 1+x]``:

        (1/x) ∫_1^{1+x}  (1/t) dt  =  log(1 + x) / x

    Uses ``log1p`` to avoid cancellation for small ``x``.
    Limit at ``x = 0`` is ``1``.  Requires ``x > -1``.

    Args:
        x: scalar or ndarray, any numeric dtype; must satisfy ``x > -1``

    Returns:
        ``log(1 + x) / x``, dtype float64, same shape as ``x``
    """
    cdef double v
    if number(x, &v):
        if v <= -1.0:
            raise ValueError("x must be greater than -1.")
        return logrel_d(v)
    x_arr = np.asarray(x, dtype=np.float64)
    # -1 itself is refused (log1p(-1) = -inf); NaN compares false and passes
    if np.any(x_arr <= -1.0):
        raise ValueError("x must be greater than -1.")
    cdef bint scalar = x_arr.ndim == 0
    cdef cnp.ndarray flat = np.ascontiguousarray(x_arr.ravel())
    cdef cnp.ndarray out = np.empty_like(flat)
    cdef double* o = <double*>cnp.PyArray_DATA(out)
    run1(any_real_d, <void*>logrel_d, <const double*>cnp.PyArray_DATA(flat), o,
         cnp.PyArray_SIZE(flat))
    if scalar:
        return o[0]
    return out.reshape(x_arr.shape)


def powrel(x, a):
    """
    Numerically stable computation of ``((1+x)^a - 1) / (a * x)``.

    Average of ``t^(a-1)`` over the interval ``[1, 1+x]``:

        (1/x) ∫_1^{1+x}  t^(a-1) dt  =  ((1+x)^a - 1) / (a x)

    The case ``a = 0`` reduces to ``logrel``.
    Uses ``expm1`` and ``log1p`` to avoid cancellation.
    Limit at ``x = 0`` is ``1`` for all ``a``.  Requires ``x > -1``.

    Args:
        x: scalar or ndarray, any numeric dtype; must satisfy ``x > -1``
        a: power exponent, scalar or ndarray broadcastable with ``x``

    Returns:
        ``((1+x)^a - 1) / (a * x)``, dtype float64,
        shape is the broadcast shape of ``x`` and ``a``
    """
    cdef double vx, va
    if number(x, &vx) and number(a, &va):
        if vx <= -1.0:
            raise ValueError("x must be greater than -1.")
        return powrel_d(vx, va)
    x_arr = np.asarray(x, dtype=np.float64)
    a_arr = np.asarray(a, dtype=np.float64)
    # only x has a domain, checked before broadcasting; a may be anything
    if np.any(x_arr <= -1.0):
        raise ValueError("x must be greater than -1.")
    bx, ba = np.broadcast_arrays(x_arr, a_arr)
    cdef bint scalar = bx.ndim == 0
    # the elements in row-major order, the argument's own memory when it
    # already is C-contiguous float64 of the broadcast shape (only read, so
    # a read-only argument is used as it is), a copy otherwise
    cdef cnp.ndarray flat_x = np.ascontiguousarray(bx.ravel())
    cdef cnp.ndarray flat_a = np.ascontiguousarray(ba.ravel())
    cdef cnp.ndarray out = np.empty_like(flat_x)
    cdef double* o = <double*>cnp.PyArray_DATA(out)
    run2(any_real_pair_d, <void*>powrel_d, <const double*>cnp.PyArray_DATA(flat_x),
         <const double*>cnp.PyArray_DATA(flat_a), o, cnp.PyArray_SIZE(flat_x))
    if scalar:
        return o[0]
    return out.reshape(bx.shape)
