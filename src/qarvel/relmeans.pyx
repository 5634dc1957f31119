# cython: language_level=3, boundscheck=False, wraparound=False, initializedcheck=False, cdivision=True
"""
Numerically stable relative functions.

All functions handle the x=0 limit analytically and use compensated
primitives (expm1, log1p) to avoid catastrophic cancellation.
"""

from libc.math cimport log1p, expm1

import numpy as np
cimport numpy as cnp

from ._loops cimport READONLY, WRITABLE, PyBuffer_Release, acquire_doubles, run_unary
from ._scalar cimport number

cnp.import_array()

# cdivision (first line): every quotient below is a plain IEEE division, so a
# zero denominator gives an infinity or NaN instead of Cython's
# ZeroDivisionError check, which a noexcept kernel could only print and drop.


# log(1 + x)/x loses every digit to cancellation in 1 + x when x is small;
# log1p never forms 1 + x, so log1p(x)/x keeps full relative accuracy down to
# the smallest subnormal.  At x = +-0 the removable singularity has the value
# 1, returned exactly.  Nothing else is special-cased: x = -1 gives +inf,
# x < -1 and NaN give NaN, x = +inf gives inf/inf = NaN.
cdef double _logrel(double x) noexcept nogil:
    if x == 0:
        return 1.0
    return log1p(x) / x


# ((1 + x)^a - 1)/(a x) = expm1(a log1p(x))/(x a): the power is formed as an
# exponential of L = log1p(x), and expm1 keeps the digits of e^(a L) - 1 when
# a L is small.  For large positive a L the rounding of L is magnified by the
# exponential, and the relative error grows like a L ulp; for large negative
# a L, e^(a L) - 1 is near -1 and insensitive to it.  Singular points:
# x = +-0 gives exactly 1 for every a (NaN included), and a = +-0 gives the
# logrel formula, written out here rather than called.  No other branch: when
# a L and x a both underflow the result is 0/0 = NaN, and IEEE overflow and
# NaN propagation decide every other extreme.
cdef double _powrel(double x, double a) noexcept nogil:
    cdef double L, E
    if x == 0:
        return 1.0
    if a == 0:
        return log1p(x) / x
    L = log1p(x)
    E = expm1(L * a)
    # the denominator x a is its own product, not L a reused
    return E / (x * a)


# The element loops below call the kernels directly; they are static
# functions of this translation unit, and the C++ compiler inlines them into
# the loops (never through the capsule table).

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
        return _logrel(v)
    x_arr = np.asarray(x, dtype=np.float64)
    # -1 itself is refused (log1p(-1) = -inf); NaN compares false and passes
    if np.any(x_arr <= -1.0):
        raise ValueError("x must be greater than -1.")
    cdef bint scalar = x_arr.ndim == 0
    flat = np.ascontiguousarray(x_arr.ravel())
    out = np.empty_like(flat)
    # _logrel is inlined into the loop by the C++ compiler
    run_unary(_logrel, flat, out)
    if scalar:
        return float(out[0])
    return out.reshape(x_arr.shape)


cdef object _flatten(b):
    # The elements of b, an argument broadcast to the common shape, in
    # row-major order as a C-contiguous array: the argument's own memory
    # when it already is C-contiguous float64 of that shape, a copy
    # otherwise.  Its buffer is only read, so a read-only argument, or the
    # repeated elements of a broadcast view, are used as they are.
    return np.ascontiguousarray(b.ravel())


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
        return _powrel(vx, va)
    x_arr = np.asarray(x, dtype=np.float64)
    a_arr = np.asarray(a, dtype=np.float64)
    # only x has a domain, checked before broadcasting; a may be anything
    if np.any(x_arr <= -1.0):
        raise ValueError("x must be greater than -1.")
    bx, ba = np.broadcast_arrays(x_arr, a_arr)
    cdef bint scalar = bx.ndim == 0
    cdef Py_buffer xv, av, ov
    cdef const double* fx
    cdef const double* fa
    cdef double* o
    cdef Py_ssize_t i
    flat_x = _flatten(bx)
    acquire_doubles(flat_x, &xv, READONLY)
    try:
        flat_a = _flatten(ba)
        acquire_doubles(flat_a, &av, READONLY)
        try:
            out = np.empty_like(flat_x)
            acquire_doubles(out, &ov, WRITABLE)
            try:
                fx = <const double*>xv.buf
                fa = <const double*>av.buf
                o = <double*>ov.buf
                for i in range(xv.shape[0]):
                    o[i] = _powrel(fx[i], fa[i])
            finally:
                PyBuffer_Release(&ov)
        finally:
            PyBuffer_Release(&av)
    finally:
        PyBuffer_Release(&xv)
    if scalar:
        return float(out[0])
    return out.reshape(bx.shape)
