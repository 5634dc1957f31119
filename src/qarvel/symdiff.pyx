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

from ._loops cimport UfuncEntry, path_in_force, row, run, share_vector_path
from ._scalar cimport number

cnp.import_array()

# The vector loops of the divided differences take the package's one choice
# of path (qarvel._dispatch), as in qarvel.ufuncs.
from . import _dispatch as _paths

share_vector_path(_paths._path)


def __getattr__(name):
    # _dispatch: the name of the path this module's loops take
    if name == "_dispatch":
        return _paths.PATHS[path_in_force()]
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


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


# Each function runs, on arrays, the float64 loop of the ufunc of its name
# with the same kernel (its row of the list of functions), its integer
# parameter one value for every element; on two floats or ints, that kernel
# on the one pair of doubles (the loop would add nothing there but its
# floating-point flag bookkeeping, which no module function reports).

ctypedef double (*kernel_t)(double, double, int) noexcept nogil

cdef UfuncEntry* _DD = row(b"ufuncs", b"millsratio_dd")
cdef UfuncEntry* _DDCF = row(b"ufuncs", b"millsratio_dd_cf")
cdef kernel_t DD_d = <kernel_t>_DD.data[1]
cdef kernel_t DDCF_d = <kernel_t>_DDCF.data[1]


cdef object _apply2(UfuncEntry* e, x, dx, int k):
    # Convert x then dx, broadcast, flatten both in row-major order, one
    # output, one loop call, without the interpreter lock for an array.  The
    # inputs are only read, so read-only arrays (and the read-only views of
    # broadcast_to) are used as they are.
    x_arr = np.asarray(x, dtype=np.float64)
    dx_arr = np.asarray(dx, dtype=np.float64)
    bshape = np.broadcast_shapes(x_arr.shape, dx_arr.shape)
    return run(np, e.loops[1], e.data[1], np.broadcast_to(x_arr, bshape), np.broadcast_to(dx_arr, bshape),
               bshape, True, k, True, NULL, None)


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
        return DD_d(vx, vdx, th)
    return _apply2(_DD, x, dx, th)


def millsratio_dd_cf(x, dx, n_terms=4):
    """Deep-asymptotic cancellation-free divided difference via the (V, T, P^a, P^b) CF
    recurrence (table-free, algorithmic loop).  n_terms >= 0 supported.  Scalars or
    broadcastable ndarrays for x, dx; n_terms scalar.
    """
    cdef int nt = _int_param(n_terms)
    cdef double vx, vdx
    if number(x, &vx) and number(dx, &vdx):
        return DDCF_d(vx, vdx, nt)
    return _apply2(_DDCF, x, dx, nt)
