"""The module functions on exactly a Python float or int: the kernel is called
on the double directly, and the result, the domain check and every error are
those of the array path, bit for bit.  The array path is reached with the
same value as a zero-dimensional float64 array, made by the conversion that
path itself applies (np.asarray(x, dtype=float64))."""

import math
import sys

import numpy as np
import pytest

import helpers as h
from qarvel import mills, relmeans, symdiff
from qarvel._regimes import THRESHOLDS

INF, NAN = math.inf, math.nan
up = lambda x: float(np.nextafter(x, INF))
down = lambda x: float(np.nextafter(x, -INF))

# name, module, number of float arguments, extra integer argument (or None)
FUNCS = [
    ("millsratio", mills, 1, None),
    ("millsratio_d1", mills, 1, None),
    ("millsratio_d3", mills, 1, None),
    ("millsratio_rel_below1", mills, 1, None),
    ("millsratio_dd", symdiff, 2, 1),
    ("millsratio_dd", symdiff, 2, -1),
    ("millsratio_dd_cf", symdiff, 2, 4),
    ("millsratio_dd_cf", symdiff, 2, 0),
    ("logrel", relmeans, 1, None),
    ("powrel", relmeans, 2, None),
]
IDS = [f"{name}" if k is None else f"{name}-{k}" for name, _, _, k in FUNCS]

# Signed zeros, infinities, NaN, subnormals, the ends of the domains and the
# points where the kernels switch method, with their neighbours.
RD = THRESHOLDS["MillsRatio"]["float64"]
FLOATS = [0.0, -0.0, INF, -INF, NAN, -NAN, 5e-324, -5e-324, 2.2250738585072014e-308,
          sys.float_info.max, -sys.float_info.max, 1.0, up(1.0), down(1.0), 0.5, 1 / 12,
          -1.0, up(-1.0), down(-1.0), -0.5, 1e-10, -1e-300,
          RD["cf_from"], up(RD["cf_from"]), RD["depth10_from"], RD["depth8_from"], RD["depth6_from"],
          RD["depth4_from"], down(RD["depth4_from"]), RD["depth2_from"], RD["inv_from"], up(RD["inv_from"]),
          1e150, 1e300, -5.0, -37.0, RD["neg_cutoff"], -37.66, -40.0, -1e300]
# Ints through the fast path (in the 64-bit range, rounded to nearest even
# where the double cannot hold them) and past it, where NumPy converts, or
# refuses ints too large for a double, on the array path.
INTS = [0, 1, -1, 2, 3, 40, -40, 2**53 + 1, 2**53 + 3, -(2**53 + 1), 2**62 + 2**9, 2**63 - 1,
        -2**63, -2**63 + 1, 2**63, -2**63 - 1, 2**64 + 1, 10**300, int(sys.float_info.max),
        2**1024 - 2**970 - 1, 2**1024 - 2**970, 10**400, -10**400]
# Not float or int exactly: the array path as it was.
OTHERS = [True, False, np.float64(0.5), np.int64(3), np.float32(0.25)]
VALUES = FLOATS + INTS + OTHERS


def outcome(call):
    """What a call gives: ("value", bits, type) or ("error", type, message)."""
    try:
        v = call()
    except Exception as e:  # noqa: BLE001 -- every error is compared
        return ("error", type(e), str(e))
    return ("value", h.bits(v), type(v))


def array_form(x):
    """x as the zero-dimensional float64 array that the array path makes of it,
    or x itself when NumPy refuses it (the array path then raises that)."""
    try:
        return np.asarray(x, dtype=np.float64)
    except OverflowError:
        return x


def call(name, module, k, *args):
    f = getattr(module, name)
    return (lambda: f(*args)) if k is None else (lambda: f(*args, k))


@pytest.mark.parametrize("name, module, nargs, k", FUNCS, ids=IDS)
def test_special_values_as_the_array_path(name, module, nargs, k):
    # every value, and every pair of them for the two-argument functions
    firsts = VALUES
    seconds = VALUES if nargs == 2 else [None]
    for x in firsts:
        for y in seconds:
            args = (x,) if y is None else (x, y)
            fast = outcome(call(name, module, k, *args))
            slow = outcome(call(name, module, k, *map(array_form, args)))
            assert fast == slow, (args, fast, slow)
            assert fast[0] == "error" or fast[2] is float


@pytest.mark.parametrize("name, module, nargs, k", FUNCS, ids=IDS)
def test_random_sweep_as_the_array_path(name, module, nargs, k):
    rng = np.random.default_rng(20261212)
    n = 4000
    # random bit patterns (every exponent, NaN payloads included), and
    # uniform samples over the ranges the kernels switch in
    pools = [rng.integers(0, 2**64, n, dtype=np.uint64).view(np.float64),
             rng.uniform(-40.0, 600.0, n), rng.uniform(0.0, 1.0, n), rng.uniform(-1.0, 30.0, n)]
    xs = np.concatenate(pools)
    ys = np.concatenate([pools[0][::-1], rng.uniform(1e-9, 2.0, n), rng.uniform(-3.0, 3.0, n),
                         10.0 ** rng.uniform(-12, 1, n)])
    if name == "millsratio_rel_below1":
        with np.errstate(invalid="ignore"):
            xs = np.abs(xs) % 1.0        # the domain; a NaN stays NaN, inf becomes NaN
    elif name in ("logrel", "powrel"):
        xs = np.where(xs > -1.0, xs, -xs)  # the domain; a NaN stays NaN
    f = getattr(module, name)
    extra = () if k is None else (k,)
    if nargs == 1:
        want = f(xs)
        got = [f(float(x)) for x in xs]
    else:
        want = f(xs, ys, *extra)
        got = [f(float(x), float(y), *extra) for x, y in zip(xs, ys)]
    assert h.bits_array(np.array(got)) == h.bits_array(want)


@pytest.mark.parametrize("call, error, message", [
    (lambda: mills.millsratio_rel_below1(-5e-324), ValueError, "millsratio_rel_below1 requires 0 <= x <= 1."),
    (lambda: mills.millsratio_rel_below1(up(1.0)), ValueError, "millsratio_rel_below1 requires 0 <= x <= 1."),
    (lambda: mills.millsratio_rel_below1(2), ValueError, "millsratio_rel_below1 requires 0 <= x <= 1."),
    (lambda: mills.millsratio_rel_below1(-INF), ValueError, "millsratio_rel_below1 requires 0 <= x <= 1."),
    (lambda: relmeans.logrel(-1), ValueError, "x must be greater than -1."),
    (lambda: relmeans.logrel(-INF), ValueError, "x must be greater than -1."),
    (lambda: relmeans.powrel(-1.0, NAN), ValueError, "x must be greater than -1."),
    (lambda: relmeans.powrel(-2, 0), ValueError, "x must be greater than -1."),
    # the integer parameter is converted before x and dx are looked at
    (lambda: symdiff.millsratio_dd(1.0, 0.5, "1"), TypeError, "an integer is required"),
    (lambda: symdiff.millsratio_dd(10**400, 0.5, None), TypeError, "an integer is required"),
    (lambda: symdiff.millsratio_dd_cf(1.0, 0.5, 2**31), OverflowError, "value too large to convert to int"),
    # argument errors are the signature's, before either path
    (lambda: mills.millsratio(1.0, 2.0), TypeError, "millsratio() takes exactly 1 positional argument (2 given)"),
    (lambda: relmeans.powrel(1.0), TypeError, "powrel() takes exactly 2 positional arguments (1 given)"),
    (lambda: symdiff.millsratio_dd(1.0), TypeError, "millsratio_dd() takes at least 2 positional arguments (1 given)"),
])
def test_errors(call, error, message):
    with pytest.raises(error) as e:
        call()
    assert str(e.value) == message


def test_no_array_machinery(monkeypatch):
    # On a float or an int the functions never reach NumPy: with the module's
    # np gone they still work, and anything else then fails.
    cases = [(mills, "millsratio", (1.5,)), (mills, "millsratio_d1", (-3,)),
             (mills, "millsratio_d3", (20.0,)), (mills, "millsratio_rel_below1", (1,)),
             (symdiff, "millsratio_dd", (30.0, 1e-6)), (symdiff, "millsratio_dd_cf", (30, 1)),
             (relmeans, "logrel", (1e-10,)), (relmeans, "powrel", (0.5, 2))]
    want = [getattr(m, name)(*args) for m, name, args in cases]
    for m in (mills, symdiff, relmeans):
        monkeypatch.setattr(m, "np", None)
    assert [getattr(m, name)(*args) for m, name, args in cases] == want
    for m, name, args in cases:
        with pytest.raises(AttributeError):
            getattr(m, name)(*(np.float64(a) for a in args))
