"""Shared test helpers: the mpmath references (from qarvel._reference),
error measures in units of 2^-52, and ctypes access to the kernels exported
by the extension modules (float instantiations included)."""

import ctypes
import doctest
import importlib
import inspect
import math
import struct

import mpmath as mp  # noqa: F401  (h.mp for the tests)

from qarvel._reference import (  # noqa: F401  (the references, shared with the tools)
    DIGITS, R, R1, R3, Rrel, inv_mills_delta_ref, inv_mills_ref, log_cdf_ref, rel_err, truncnorm_cdf_ref,
    truncnorm_exact, truncnorm_grad_ref, truncnorm_log_cdf_ref, truncnorm_log_mass_ref, truncnorm_log_sf_ref,
    truncnorm_moments_ref, truncnorm_ppf_ref, truncnorm_ref, truncnorm_tail_ref)
from qarvel._reference import mills as _R  # noqa: F401  (R at the caller's working precision)


def check_accuracy(f, ref, points, tol, *, unit=52, err=None, scale=None, skip=None, vectorized=False):
    """Checks f against its reference over a set of points, as SciPy's
    FuncData does, and returns the largest error found.

    Each point is a tuple of arguments (or one argument).  ref(*point) is the
    true value (an mpf), or a tuple of them for a function of several
    results; f(*point) gives the result (or the tuple of results), or, with
    vectorized, f(*columns) gives them for all points at once from one array
    per argument.  The error of a result is err(got, true) (rel_err, the
    relative error in units of 2^-52, by default) in units of 2^-unit,
    divided by scale(*point) when given; it must not exceed tol, a number,
    a sequence of numbers (one per result) or tol(*point).  A point whose
    true value skip(true) rejects (a result beyond the normal range, say)
    is left out.  A failure names the worst point against its tolerance:
    the arguments, the result, the true value, the error and the bound.
    """
    err = rel_err if err is None else err
    points = [p if isinstance(p, tuple) else (p,) for p in points]
    if vectorized:
        import numpy as np
        columns = [np.array(c) for c in zip(*points)] if points else []
        out = f(*columns) if points else []
        got_all = list(zip(*out)) if isinstance(out, tuple) else list(out)
    largest, worst = 0.0, None
    for i, args in enumerate(points):
        want = ref(*args)
        got = got_all[i] if vectorized else f(*args)
        several = isinstance(want, tuple)
        wants, gots = (want, got) if several else ((want,), (got,))
        bound = tol(*args) if callable(tol) else tol
        bounds = bound if isinstance(bound, (tuple, list)) else [bound] * len(wants)
        for k, (g, w, t) in enumerate(zip(gots, wants, bounds)):
            if skip is not None and skip(w):
                continue
            e = err(float(g), w) * 2.0 ** (unit - 52)
            if scale is not None:
                e /= scale(*args)
            largest = max(largest, e)
            over = e / t if t > 0 else (math.inf if e > 0 else 0.0)
            if not e <= t and (worst is None or not over <= worst[0]):
                worst = (over, args, k if several else None, float(g), w, e, t)
    if worst is not None:
        _, args, k, g, w, e, t = worst
        which = "" if k is None else f" (result {k})"
        raise AssertionError(f"worst point {args!r}{which}: got {g!r}, true {mp.nstr(mp.mpf(w), 17)}, "
                             f"error {e:.4g} units of 2^-{unit} > {t:.4g}")
    return largest


def ulps_apart(a, b):
    """Number of doubles between a and b (same sign assumed)."""
    ia = struct.unpack("<q", struct.pack("<d", a))[0]
    ib = struct.unpack("<q", struct.pack("<d", b))[0]
    return abs(ia - ib)


def bits(v):
    """The bit pattern of a double, so that -0.0 != 0.0 and NaN == NaN."""
    return struct.pack("<d", v)


def bits_array(a):
    """The bytes of a float64 array, for bitwise comparison."""
    import numpy as np
    return np.ascontiguousarray(a, dtype=np.float64).tobytes()


def f32(v):
    """v rounded to float (IEEE single)."""
    return struct.unpack("<f", struct.pack("<f", v))[0]


class Kernels:
    """The kernels exported by one of qarvel's extension modules, called
    through ctypes: the C entry points by name (kernels.qarvel_MillsRatio) and
    the template instantiations by name and type (kernels.tmpl("MillsRatio",
    "f"))."""

    # Parameter lists after the first T, in the Itanium mangling of
    # qarvel::Name<T>(T, ...): S1_ is T again, i is int.
    _EXTRA = {
        "MillsRatio_CF": ("ii", [ctypes.c_int, ctypes.c_int]),
        "MillsRatioDiff": ("S1_i", ["T", ctypes.c_int]),
        "MillsRatioDiff_CF": ("S1_i", ["T", ctypes.c_int]),
    }

    def __init__(self, module):
        self.lib = ctypes.CDLL(importlib.import_module(module).__file__)

    def entry(self, name, nargs_double=1, ints=0):
        fn = getattr(self.lib, name)
        fn.restype = ctypes.c_double
        fn.argtypes = [ctypes.c_double] * nargs_double + [ctypes.c_int] * ints
        return fn

    def tmpl(self, name, t):
        ctype = {"f": ctypes.c_float, "d": ctypes.c_double}[t]
        suffix, extra = self._EXTRA.get(name, ("", []))
        sym = f"_ZN6qarvel{len(name)}{name}I{t}EET_S1_{suffix}"
        fn = getattr(self.lib, sym)
        fn.restype = ctype
        fn.argtypes = [ctype] + [ctype if a == "T" else a for a in extra]
        return fn


def check_numpy_docstring(f):
    """f's docstring has NumPy's sections, and its examples run as written."""
    doc = inspect.cleandoc(f.__doc__)
    for section in ("Parameters", "Returns", "Notes", "Examples"):
        assert f"\n{section}\n" in doc
    parser, runner = doctest.DocTestParser(), doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    test = parser.get_doctest(doc, {}, f.__name__, None, 0)
    assert test.examples
    runner.run(test)
    assert runner.failures == 0


# --- the accuracy figures -----------------------------------------------------------------

def figure(name, dtype="float64", regime=None):
    """The error figure of a function (as tools/accuracy_sweep.py names it)
    in units of 2^-52 (float64) or 2^-23 (float32): that of one regime, or
    the largest over the function's regimes.  Tolerances come from here, so
    that the tests allow what the README and the docstrings state."""
    from accuracy_figures import FIGURES
    if regime is not None:
        return FIGURES[name, dtype, regime]
    return max(v for (n, t, _), v in FIGURES.items() if n == name and t == dtype)


def fmt_figure(v):
    """A figure as the documents write it: 2.3, 57, 0.25."""
    return f"{v:g}"
