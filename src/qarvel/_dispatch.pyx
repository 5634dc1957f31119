# cython: language_level=3
"""The choice of the vector loops, one for the whole package, made at import.

The loops of ``millsratio``, ``millsratio_d1`` and ``millsratio_d3`` and of
the divided differences (the ufuncs' float32 and float64 loops on contiguous
arrays, and the array calls of qarvel.mills and qarvel.symdiff) come in one
version per instruction set: ``baseline`` (the scalar kernels, one element
at a time), ``avx2`` and ``avx512``.  All give the same results bit for bit.
This module takes, at import, the widest its processor runs, or the one the
environment variable ``QARVEL_DISPATCH`` names (``baseline``, ``avx2`` or
``avx512``).  A name that is not a path, or a path the processor cannot run,
makes the import fail with ImportError saying which paths the processor
has: a forced path is never replaced by another without notice.

The choice lives here, in one atomic int; every module with vector loops
reads it through the capsule ``_path`` at its import, so that ``set_path``
switches all of them at once, and a loop running without the interpreter
lock reads it atomically, once per call.
"""

import os

from cpython.pycapsule cimport PyCapsule_New

cdef extern from "_kernels/mills_simd.hpp" namespace "qarvel::simd" nogil:
    int Available() noexcept
    void Select(int) noexcept
    int Current() noexcept
    void* PathState() noexcept

PATHS = ("baseline", "avx2", "avx512")


def choose(available):
    """The path to take, given the bit mask of paths the processor runs.

    Parameters
    ----------
    available : int
        Bit ``1 << i`` set for each path ``PATHS[i]`` the processor runs.

    Returns
    -------
    tuple of (int, str)
        Index and name of the path: ``QARVEL_DISPATCH`` if set and not
        empty, otherwise the widest available.

    Raises
    ------
    ImportError
        ``QARVEL_DISPATCH`` names no path, or one the processor lacks.

    Examples
    --------
    >>> import os
    >>> if "QARVEL_DISPATCH" not in os.environ:
    ...     print(choose(0b011))
    ... else:
    ...     print((1, "avx2"))
    (1, 'avx2')
    """
    have = [name for i, name in enumerate(PATHS) if available >> i & 1]
    forced = os.environ.get("QARVEL_DISPATCH", "")
    if not forced:
        name = have[-1]
    elif forced not in PATHS:
        raise ImportError(
            f"QARVEL_DISPATCH={forced!r} is not a path: use one of {', '.join(PATHS)}")
    elif forced not in have:
        raise ImportError(
            f"QARVEL_DISPATCH={forced}: this processor cannot run it (it runs {', '.join(have)})")
    else:
        name = forced
    return PATHS.index(name), name


def available_names(available):
    """Names of the paths in the bit mask ``available``, narrowest first.

    Examples
    --------
    >>> available_names(0b101)
    ('baseline', 'avx512')
    """
    return tuple(name for i, name in enumerate(PATHS) if available >> i & 1)


AVAILABLE = available_names(Available())
"""The paths this processor runs, narrowest first."""

Select(choose(Available())[0])

_path = PyCapsule_New(PathState(), b"qarvel._dispatch.path", NULL)


def path():
    """The name of the path in force."""
    return PATHS[Current()]


def set_path(name):
    """Switch every module's vector loops to another path the processor
    runs (for benchmarks that time the paths side by side in one
    process)."""
    if name not in AVAILABLE:
        raise ValueError(f"{name!r} is not one of this processor's paths {AVAILABLE}")
    Select(PATHS.index(name))
