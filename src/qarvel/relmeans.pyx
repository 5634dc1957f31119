# cython: language_level=3, boundscheck=False, wraparound=False, initializedcheck=False
"""
Numerically stable relative functions.

All functions handle the x=0 limit analytically and use compensated
primitives (expm1, log1p) to avoid catastrophic cancellation.
"""

import numpy as np
cimport numpy as cnp

from ._loops cimport (UfuncEntry, above_minus_one, all_above_minus_one, any_real_d, any_real_pair_d, row,
                      run)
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


# Each function checks the domain (the domain's own test), then runs the
# float64 loop of the ufuncs without one over the flattened arrays, with the
# kernel of the ufunc of its name (its row of the list of functions), or
# calls that kernel on the one double (or pair) of a float or int argument:
# the loop would add nothing there but its floating-point flag bookkeeping,
# which no module function reports.  The interpreter lock is held
# throughout.

ctypedef double (*logrel_t)(double) noexcept nogil
ctypedef double (*powrel_t)(double, double) noexcept nogil

cdef UfuncEntry* _LOGREL = row(b"ufuncs", b"logrel")
cdef UfuncEntry* _POWREL = row(b"ufuncs", b"powrel")
cdef logrel_t logrel_d = <logrel_t>_LOGREL.data[1]
cdef powrel_t powrel_d = <powrel_t>_POWREL.data[1]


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
        if not above_minus_one(v):
            raise ValueError("x must be greater than -1.")
        return logrel_d(v)
    x_arr = np.asarray(x, dtype=np.float64)
    # -1 itself is refused (log1p(-1) = -inf); NaN passes
    return run(np, any_real_d, <void*>logrel_d, x_arr, None, x_arr.shape, False, 0, False,
               all_above_minus_one, "x must be greater than -1.")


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
        if not above_minus_one(vx):
            raise ValueError("x must be greater than -1.")
        return powrel_d(vx, va)
    x_arr = np.asarray(x, dtype=np.float64)
    a_arr = np.asarray(a, dtype=np.float64)
    # only x has a domain, tested before broadcasting; a may be anything
    cdef cnp.ndarray flat_x = np.ascontiguousarray(x_arr.ravel())
    if not all_above_minus_one(<const double*>cnp.PyArray_DATA(flat_x), cnp.PyArray_SIZE(flat_x)):
        raise ValueError("x must be greater than -1.")
    bx, ba = np.broadcast_arrays(x_arr, a_arr)
    return run(np, any_real_pair_d, <void*>powrel_d, bx, ba, bx.shape, False, 0, False, NULL, None)
