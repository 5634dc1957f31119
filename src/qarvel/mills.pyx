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

from ._loops cimport (UfuncEntry, all_in_unit_interval, any_real_d, in_unit_interval, path_in_force, row,
                      run, share_vector_path)
from ._scalar cimport number

cnp.import_array()

# The vector loops of R, -R' and -R''' take the package's one choice of path
# (qarvel._dispatch), as in qarvel.ufuncs.
from . import _dispatch as _paths

share_vector_path(_paths._path)


def __getattr__(name):
    # _dispatch: the name of the path this module's loops take
    if name == "_dispatch":
        return _paths.PATHS[path_in_force()]
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


# Each function runs, on an array, the float64 loop of the ufunc of its name
# with the same kernel (its row of the list of functions; millsratio_rel_below1,
# which has checked the domain, the loop without one); on a float or an int,
# that kernel on the one double.  The loop would add nothing there but its
# floating-point flag bookkeeping, which costs as much as the rest of such a
# call, and whose flags no module function reports.

ctypedef double (*kernel_t)(double) noexcept nogil

cdef UfuncEntry* _ROW_R = row(b"ufuncs", b"millsratio")
cdef UfuncEntry* _ROW_R1 = row(b"ufuncs", b"millsratio_d1")
cdef UfuncEntry* _ROW_R3 = row(b"ufuncs", b"millsratio_d3")
cdef UfuncEntry* _ROW_RREL = row(b"ufuncs", b"millsratio_rel_below1")
cdef kernel_t R_d = <kernel_t>_ROW_R.data[1]
cdef kernel_t R1_d = <kernel_t>_ROW_R1.data[1]
cdef kernel_t R3_d = <kernel_t>_ROW_R3.data[1]
cdef kernel_t Rrel_d = <kernel_t>_ROW_RREL.data[1]


cdef object _apply(UfuncEntry* e, x):
    # x as float64, flattened in row-major order, one output, one loop
    # call, without the interpreter lock for an array
    x_arr = np.asarray(x, dtype=np.float64)
    return run(np, e.loops[1], e.data[1], x_arr, None, x_arr.shape, False, 0, True, NULL, None)


def millsratio(x):
    "Mills ratio R(x) = N(-x)/n(x); scalar or ndarray, any x."
    cdef double v
    if number(x, &v):
        return R_d(v)
    return _apply(_ROW_R, x)


def millsratio_d1(x):
    "-R'(x) = 1 - x R(x); scalar or ndarray, any x."
    cdef double v
    if number(x, &v):
        return R1_d(v)
    return _apply(_ROW_R1, x)


def millsratio_d3(x):
    "-R'''(x); scalar or ndarray, any x."
    cdef double v
    if number(x, &v):
        return R3_d(v)
    return _apply(_ROW_R3, x)


def millsratio_rel_below1(x):
    "(sqrt(pi/2) - R(x))/x; scalar or ndarray, 0 <= x <= 1."
    cdef double v
    if number(x, &v):
        # the domain's test of the array path, on the one value: NaN passes
        if not in_unit_interval(v):
            raise ValueError("millsratio_rel_below1 requires 0 <= x <= 1.")
        return Rrel_d(v)
    x_arr = np.asarray(x, dtype=np.float64)
    # the domain's test of every element (NaN passes), then the loop
    # without one
    return run(np, any_real_d, _ROW_RREL.data[1], x_arr, None, x_arr.shape, False, 0, True,
               all_in_unit_interval, "millsratio_rel_below1 requires 0 <= x <= 1.")
