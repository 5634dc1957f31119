"""Shared test helpers: mpmath references for the Mills ratio and its
derivatives, error measures in units of 2^-52, and ctypes access to the
kernels exported by the extension modules (float instantiations included)."""

import ctypes
import doctest
import importlib
import inspect
import math
import struct

import mpmath as mp

DIGITS = 50  # significant digits of every reference value


def _workdps(x, cancel):
    """Working precision for a reference at x: DIGITS, plus the digits that
    exp(x^2/2) needs for its integer part, plus those lost to cancellation
    when the result is x^cancel times smaller than the terms that form it."""
    a = abs(float(x))
    lg = math.log10(a) if a > 1 else 0.0
    return DIGITS + 10 + int((2 + cancel) * lg)


def _R(x):
    # R at the caller's working precision; x an mpf
    if x >= 1e10:
        # asymptotic series sum (-1)^k (2k-1)!! / x^(2k+1); the first omitted
        # term is below 1e-200 relative here (erfc overflows its float
        # estimates for such arguments)
        term, total = 1 / x, mp.mpf(0)
        for k in range(20):
            total += term
            term *= -(2 * k + 1) / (x * x)
        return total
    return mp.sqrt(mp.pi / 2) * mp.erfc(x / mp.sqrt(2)) * mp.exp(x * x / 2)


def R(x):
    """Mills ratio R(x) = sqrt(pi/2) erfc(x/sqrt 2) exp(x^2/2), as an mpf."""
    with mp.workdps(_workdps(x, 0)):
        return +_R(mp.mpf(x))


def R1(x):
    """-R'(x) = 1 - x R(x)."""
    with mp.workdps(_workdps(x, 2)):
        x = mp.mpf(x)
        return +(1 - x * _R(x))


def R3(x):
    """-R'''(x) = (x^2 + 2) - x (x^2 + 3) R(x)."""
    with mp.workdps(_workdps(x, 6)):
        x = mp.mpf(x)
        return +((x * x + 2) - x * (x * x + 3) * _R(x))


def Rrel(x):
    """(sqrt(pi/2) - R(x))/x, with its limit 1 at x = 0."""
    if x == 0:
        return mp.mpf(1)
    # sqrt(pi/2) - R(x) is about x: as many more digits as x is small
    small = max(0, int(-math.log10(abs(float(x)))))
    with mp.workdps(_workdps(x, 0) + small):
        x = mp.mpf(x)
        return +((mp.sqrt(mp.pi / 2) - _R(x)) / x)


def rel_err(got, ref):
    """|got - ref| / |ref| in units of 2^-52.  Worked out at the precision of
    the references, whatever mpmath's current precision: at its default of
    53 bits, ref itself would be rounded to a double first."""
    with mp.workdps(DIGITS + 10):
        ref = mp.mpf(ref)
        if ref == 0:
            return 0.0 if got == 0 else math.inf
        return float(abs(mp.mpf(got) - ref) / abs(ref)) * 2.0**52


def worst(f, ref, xs):
    """Largest relative error of f against ref over xs, in units of 2^-52,
    with the point where it occurs."""
    return max(((rel_err(f(x), ref(x)), x) for x in xs), key=lambda t: t[0])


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


# --- the standard normal truncated to [a, b] --------------------------------------------

def _truncnorm_exact(a, b):
    """(log Z, mean, var, -phi(a)/Z, phi(b)/Z) of the standard normal
    truncated to [a, b], a < b (doubles or mpfs, either possibly infinite),
    as mpfs, from the closed forms Z = Phi(b) - Phi(a),
    mean = (phi(a) - phi(b))/Z and var = 1 + (a phi(a) - b phi(b))/Z - mean^2
    at a precision that absorbs their cancellation: the variance is down to
    (w/|a|)^2 times the terms it is formed from on an interval of width w,
    and the mass down to w |a| times the tails it is the difference of."""
    finite = [abs(float(v)) for v in (a, b) if mp.isfinite(v)]
    lg = math.log10(max([1.0] + finite))
    with mp.workdps(DIGITS + 20):
        w = mp.mpf(b) - mp.mpf(a)
        nw = max(0.0, -float(mp.log10(w))) if mp.isfinite(w) and w > 0 else 0.0
    with mp.workdps(DIGITS + 20 + int(4 * lg + 3 * nw)):
        a, b = mp.mpf(a), mp.mpf(b)
        sign = 1
        if a + b < 0:  # reflect, so that the tails are upper tails
            a, b, sign = -b, -a, -1
        s2 = mp.sqrt(2)

        def Q(t):
            return mp.erfc(t / s2) / 2 if t != mp.inf else mp.mpf(0)

        def phi(t):
            return mp.exp(-t * t / 2) / mp.sqrt(2 * mp.pi) if abs(t) != mp.inf else mp.mpf(0)

        def tphi(t):
            return t * phi(t) if abs(t) != mp.inf else mp.mpf(0)

        if a < 0:
            p = Q(-a) + Q(b)  # the mass outside: log1p keeps it when tiny
            z, log_z = 1 - p, mp.log1p(-p)
        else:
            z = Q(a) - Q(b)
            log_z = mp.log(z)
        mean = (phi(a) - phi(b)) / z
        var = 1 + (tphi(a) - tphi(b)) / z - mean * mean
        da, db = -phi(a) / z, phi(b) / z
        if sign < 0:
            da, db = -db, -da
        return +log_z, +(sign * mean), +var, +da, +db


def truncnorm_ref(a, b):
    """(log mass, mean, variance) of the standard normal truncated to [a, b],
    a < b (doubles or mpfs, either possibly infinite), as mpfs."""
    return _truncnorm_exact(a, b)[:3]


def truncnorm_grad_ref(a, b):
    """(d/da, d/db) of log(Phi(b) - Phi(a)) = (-phi(a)/Z, phi(b)/Z), as mpfs."""
    return _truncnorm_exact(a, b)[3:]


# --- the standard normal ------------------------------------------------------------------

def _normal_dps(x):
    a = abs(float(x))
    return DIGITS + 20 + (int(4 * math.log10(a)) if a > 1 else 0)


def log_cdf_ref(x):
    """log Phi(x), as an mpf: from erfc, or from the Mills ratio's asymptotic
    series where erfc's own estimates overflow (|x| >= 1e10)."""
    with mp.workdps(_normal_dps(x)):
        x = mp.mpf(x)
        if x > 0:
            return +mp.log1p(-mp.exp(-x * x / 2) / mp.sqrt(2 * mp.pi) * _R(x))
        return +(-x * x / 2 - mp.log(mp.sqrt(2 * mp.pi)) + mp.log(_R(-x)))


def inv_mills_ref(x):
    """phi(x)/Phi(x), as an mpf."""
    with mp.workdps(_normal_dps(x)):
        x = mp.mpf(x)
        if x > 0:
            p = mp.exp(-x * x / 2) / mp.sqrt(2 * mp.pi)
            return +(p / (1 - p * _R(x)))
        return +(1 / _R(-x))


def inv_mills_delta_ref(x):
    """lambda(x) (lambda(x) + x), as an mpf, at twice the precision that
    absorbs the cancellation of lambda + x for x far below 0."""
    with mp.workdps(2 * _normal_dps(x)):
        lam = inv_mills_ref(x)
        return +(lam * (lam + mp.mpf(x)))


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
