"""qarvel.relmeans: log(1 + x)/x and ((1 + x)^a - 1)/(a x).

Accuracy against mpmath (and exact rationals where a is an integer), the
IEEE values at the singular and out-of-range points (through the capsule
pointers where the Python layer refuses the input), the capsule table called
for real, the float kernels through the float32 loops of qarvel.ufuncs, and
the Python layer: domain check, error order, shapes, conversions, read-only
input, argument errors, docstrings.
"""

import ctypes
import inspect
import math
import subprocess
import sys
import textwrap
import warnings
from fractions import Fraction

import mpmath as mp
import numpy as np
import pytest
from hypothesis import HealthCheck, assume, given, settings
from hypothesis import strategies as st

from qarvel import relmeans, ufuncs
from qarvel.relmeans import logrel, powrel

from helpers import bits, check_accuracy, figure, rel_err
from qarvel._reference import logrel_ref, powrel_ref

INF = math.inf
NAN = math.nan
TINY = 2.0**-1022  # smallest normal double
DOMAIN = "x must be greater than -1."


# ---------------------------------------------------------------------------
# References and the kernels behind the capsules

# log(1 + x)/x and ((1 + x)^a - 1)/(a x) for exact doubles, as mpfs (at
# DIGITS + 10 digits: |a log1p(x)| < 710 costs the exponential at most three)
ref_logrel, ref_powrel = logrel_ref, powrel_ref


def exact_powrel(x, n):
    """((1 + x)^n - 1)/(n x) in rational arithmetic, n a nonzero integer."""
    x = Fraction(x)
    return ((1 + x) ** n - 1) / (n * x)


def kappa(y):
    """Condition number of expm1 at y = a log1p(x): y/(1 - e^-y).  A relative
    error d in y becomes kappa d in expm1(y); kappa ~ y for large positive y,
    1 at 0, and tends to 0 for large negative y."""
    if y == 0:
        return 1.0
    with mp.workdps(30):
        return float(mp.mpf(y) / -mp.expm1(-mp.mpf(y)))


SIGNATURES = {"_logrel": b"double (double)", "_powrel": b"double (double, double)"}

# Own prototypes (not the shared ctypes.pythonapi attributes): Python errors
# set by the call are raised.
_capsule_pointer = ctypes.PYFUNCTYPE(ctypes.c_void_p, ctypes.py_object, ctypes.c_char_p)(
    ("PyCapsule_GetPointer", ctypes.pythonapi))
_capsule_name = ctypes.PYFUNCTYPE(ctypes.c_char_p, ctypes.py_object)(
    ("PyCapsule_GetName", ctypes.pythonapi))


def capsule_kernel(name):
    """The kernel of the capsule table, taken out under its signature and
    callable from Python (ctypes releases the interpreter lock for the call)."""
    ptr = _capsule_pointer(relmeans.__pyx_capi__[name], SIGNATURES[name])
    nargs = SIGNATURES[name].count(b"double") - 1
    return ctypes.CFUNCTYPE(ctypes.c_double, *[ctypes.c_double] * nargs)(ptr)


K_logrel = capsule_kernel("_logrel")
K_powrel = capsule_kernel("_powrel")


def same(got, want):
    """Bit for bit (so -0.0 != 0.0); any NaN matches any NaN."""
    if math.isnan(want):
        return math.isnan(got)
    return bits(got) == bits(want)


# ---------------------------------------------------------------------------
# Sample points

def _x_grid():
    xs = [-1 + 2.0**-52, -1 + 2.0**-40, -1 + 1e-10, -0.999, -0.9, -0.5, -0.1,
          5e-324, -5e-324, TINY, -TINY, 0.75, 1.0, 2.0, 1.7976931348623157e308]
    for k in range(-323, 301, 7):
        for m in (1.0, 3.7):
            v = m * 10.0**k
            xs.append(v)
            if v < 1:
                xs.append(-v)
    return xs


X_GRID = _x_grid()                                   # -1 + 2^-52 ... 1.8e308
A_GRID = [s * v for s in (1.0, -1.0)
          for v in (5e-324, 1e-300, 1e-100, 1e-20, 1e-8, 1e-3, 0.3, 0.5, 1.0, 2.0,
                    3.7, 10.0, 123.4, 1e4, 1e8, 1e20, 1e100, 1e300)]


def _random_pairs(n, seed=20261211):
    """x log-uniform in magnitude over the doubles (near -1 for negative x
    of magnitude >= 1), a log-uniform over [1e-300, 1e300] or [1e-3, 1e3]."""
    rng = np.random.default_rng(seed)
    mag = 10.0 ** rng.uniform(-320, 300, n)
    neg = rng.random(n) < 0.5
    x = np.where(neg & (mag >= 1), -(1 - 10.0 ** rng.uniform(-16, 0, n)),
                 np.where(neg, -mag, mag))
    wide = 10.0 ** rng.uniform(-300, 300, n)
    narrow = 10.0 ** rng.uniform(-3, 3, n)
    a = np.where(rng.random(n) < 0.6, narrow, wide) * rng.choice([-1.0, 1.0], n)
    return x, a


def regular(x, a):
    """(x, a) where the formula runs in the normal range: x a and a log1p(x)
    normal, e^(a log1p(x)) finite.  Outside, IEEE underflow and overflow
    decide the result (see the special-value tables)."""
    with np.errstate(all="ignore"):
        xa = x * a
        y = a * math.log1p(x)
    return TINY <= abs(xa) < INF and TINY <= abs(y) <= 709.0


# ---------------------------------------------------------------------------
# Accuracy

# (function, arguments, value to within 2 units in the last place)
POINTS = [
    (logrel, (1e-10,), lambda: ref_logrel(1e-10)),         # 0.99999999995
    (logrel, (1.0,), lambda: mp.log(2)),
    (powrel, (1.0, 2.0), lambda: Fraction(3, 2)),
    (powrel, (1.0, -1.0), lambda: Fraction(1, 2)),
    (powrel, (3.0, 0.5), lambda: Fraction(2, 3)),
    (powrel, (-0.5, 2.0), lambda: Fraction(3, 4)),
    (powrel, (1e-10, 3.0), lambda: exact_powrel(1e-10, 3)),  # 1.0000000001
    (powrel, (0.5, -3.0), lambda: Fraction(38, 81)),
]


@pytest.mark.parametrize("f, args, ref", POINTS)
def test_printed_values_within_2_ulp(f, args, ref):
    want = ref()
    if isinstance(want, Fraction):
        want = mp.mpf(want.numerator) / want.denominator
    kernel = K_logrel if f is logrel else K_powrel
    assert rel_err(f(*args), want) <= 2
    assert rel_err(kernel(*args), want) <= 2


# x (or a log1p(x)) tiny: the textbook formulas cancel every digit here.
@pytest.mark.parametrize("x, a", [
    (1e-10, None), (-1e-10, None), (1e-15, None), (2.0**-30, None),
    (1e-300, None), (5e-324, None), (-5e-324, None),
    (1e-10, 3.0), (1e-10, -2.0), (-1e-12, 0.5), (1e-8, 1e-8),
    (1.0, 1e-12), (1e-300, 1e-5), (1e10, -1e-14), (-0.5, 1e-15),
])
def test_cancellation_keeps_every_digit(x, a):
    if a is None:
        assert rel_err(logrel(x), ref_logrel(x)) <= 1
    else:
        assert rel_err(powrel(x, a), ref_powrel(x, a)) <= 2


def test_logrel_sweep():
    xs = X_GRID + [float(v) for v in _random_pairs(4000)[0]]
    # glibc's log1p and one division: the figure of tests/accuracy_figures.py
    check_accuracy(logrel, ref_logrel, xs, figure("logrel"), vectorized=True)


@pytest.mark.slow
def test_powrel_sweep():
    """Error model: rounding of log1p(x) and of a log1p(x) enters e^(a L)
    magnified by kappa(a L), so the error grows like a log1p(x) ulp when that
    is large and positive, and stays within 2 ulp where kappa <= 1.5."""
    pairs = [(x, a) for x in X_GRID for a in A_GRID]
    rx, ra = _random_pairs(6000)
    pairs += list(zip(rx.tolist(), ra.tolist()))
    pairs = [(float(x), float(a)) for x, a in pairs if regular(x, a)]

    def bound(x, a):
        # measured: 0.93 (1 + kappa) and 1.80 ulp over 70000 random points
        k = kappa(a * math.log1p(x))
        return min(1 + k, 2.0) if k <= 1.5 else 1 + k
    check_accuracy(powrel, ref_powrel, pairs, bound, skip=lambda want: not TINY <= abs(want) < mp.mpf(2) ** 1024,
                   vectorized=True)


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.filter_too_much])
@given(x=st.floats(min_value=-1.0, max_value=1e300, exclude_min=True),
       a=st.floats(min_value=-1e6, max_value=1e6))
def test_powrel_error_bound(x, a):
    assume(x != 0 and a != 0 and regular(x, a))
    want = ref_powrel(x, a)
    assume(TINY <= abs(want) < mp.mpf(2) ** 1024)
    assert rel_err(powrel(x, a), want) <= 1 + kappa(a * math.log1p(x))


@pytest.mark.parametrize("n", [1, 2, 3, 5, -1, -2, -7])
def test_powrel_integer_a_against_rationals(n):
    # exact identity: for integer a the quotient is a rational function of x
    xs = [-0.75, -0.1, -1e-9, 1e-12, 3e-7, 0.5, 1.0, 7.0, 1e3, 1e20]
    for x in xs:
        want = exact_powrel(x, n)
        want = mp.mpf(want.numerator) / want.denominator
        assert rel_err(powrel(x, float(n)), want) <= 1 + kappa(n * math.log1p(x))


# ---------------------------------------------------------------------------
# Special values, bit for bit (kernels through the capsule table)

LOGREL_SPECIAL = [
    (0.0, 1.0), (-0.0, 1.0),
    (-1.0, INF),                    # -inf / -1
    (-2.0, NAN), (-INF, NAN),       # log1p is NaN below -1
    (NAN, NAN),
    (INF, NAN),                     # inf/inf, not the limit 0
]

POWREL_SPECIAL = (
    # x = +-0: exactly 1, whatever a is
    [(x, a, 1.0) for x in (0.0, -0.0)
     for a in (0.0, -0.0, 2.5, -3.0, 1e308, NAN, INF, -INF)]
    + [
        (-1.0, 0.0, INF), (-1.0, -0.0, INF),
        (-1.0, 2.0, 0.5),           # 1/a
        (-1.0, -2.0, INF),
        (-1.0, NAN, NAN),
        (-2.0, 2.0, NAN), (-2.0, 0.0, NAN), (-INF, 1.0, NAN), (-INF, 0.0, NAN),
        (NAN, 1.0, NAN), (NAN, 0.0, NAN), (NAN, NAN, NAN),
        (INF, 1.0, NAN), (INF, 0.0, NAN),   # inf/inf
        (INF, -1.0, 0.0),                   # -1/-inf = +0
        (0.5, NAN, NAN), (1e-300, NAN, NAN),
        (0.5, INF, NAN),                    # inf/inf
        (-0.5, INF, 0.0),                   # -1/-inf = +0
        (0.5, -INF, 0.0),                   # -1/-inf = +0
        (-0.5, -INF, NAN),                  # inf/inf
        (1e-200, 1e-200, NAN),              # a L and x a both underflow: 0/0
        (1e-200, 1e-100, 1.0),              # a L = x a = 1e-300: exactly 1
        (1e300, 2.0, INF),                  # e^(a L) overflows
    ]
)


@pytest.mark.parametrize("x, want", LOGREL_SPECIAL)
def test_logrel_special_values(x, want):
    assert same(K_logrel(x), want)
    if not x <= -1:                         # the Python layer refuses x <= -1
        assert same(logrel(x), want)


@pytest.mark.parametrize("x, a, want", POWREL_SPECIAL)
def test_powrel_special_values(x, a, want):
    assert same(K_powrel(x, a), want)
    if not x <= -1:
        assert same(powrel(x, a), want)


@pytest.mark.parametrize("a", [0.0, -0.0])
def test_powrel_at_a_zero_is_logrel_bit_for_bit(a):
    xs = [v for v in X_GRID + [-1.0, -2.0, INF, -INF, NAN]]
    for x in xs:
        assert same(K_powrel(x, a), K_logrel(x))
    xs = np.array([v for v in xs if not v <= -1])
    assert [bits(v) for v in powrel(xs, a)] == [bits(v) for v in logrel(xs)]


# ---------------------------------------------------------------------------
# The float kernels, through the float32 loops of qarvel.ufuncs

TINY32 = 2.0**-126  # smallest normal float
F32_X = sorted({float(np.float32(x)) for x in X_GRID if -1 < x < 3e38 and float(np.float32(x)) > -1})
F32_A = sorted({float(np.float32(a)) for a in A_GRID if abs(a) < 3e38})


def _float32_pairs(n, seed=20261213):
    """float32 (x, a) pairs: the grids crossed, and random ones with x
    log-uniform of either sign (near -1 for negative x) and a log1p(x) up to
    the float exponential's overflow at 88."""
    rng = np.random.default_rng(seed)
    pairs = [(x, a) for x in F32_X[::2] for a in F32_A]
    x = np.where(rng.random(n) < 0.5, np.exp(rng.uniform(-80, 80, n)), -np.exp(rng.uniform(-40, 0, n)))
    y = np.exp(rng.uniform(-40, np.log(88.0), n)) * rng.choice([-1.0, 1.0], n)
    a = y / np.log1p(x)
    pairs += list(zip(np.float32(x).tolist(), np.float32(a).tolist()))
    return pairs


def test_float32_logrel_accuracy():
    rng = np.random.default_rng(20261213)
    xs = np.float32(F32_X + list(np.exp(rng.uniform(-100, 88, 3000)))
                    + list(-np.exp(rng.uniform(-100, 0, 3000))))
    xs = [float(x) for x in xs if x > -1 and x != 0]     # 0 is exactly 1: the special values
    assert ufuncs.logrel(np.float32(xs)).dtype == np.float32
    check_accuracy(lambda x: ufuncs.logrel(x.astype(np.float32)), ref_logrel, xs, figure("logrel", "float32"),
                   unit=23, vectorized=True)


def test_float32_powrel_accuracy():
    """The error model of the double kernel, in units of 2^-23: within
    1 + kappa(a log1p(x)), and within the figure where |a log1p(x)| < 1."""
    def regular32(x, a):
        with np.errstate(all="ignore"):
            xa, y = np.float32(x) * np.float32(a), a * math.log1p(x)
        return TINY32 <= abs(xa) < INF and TINY32 <= abs(y) <= 88.0

    def bound(x, a):
        # measured: 0.92 (1 + kappa) over 20000 random points
        y = a * math.log1p(x)
        return figure("powrel", "float32") if abs(y) < 1 else 1 + kappa(y)
    pairs = [p for p in _float32_pairs(4000) if regular32(*p)]
    assert ufuncs.powrel(np.float32(0.5), np.float32(2.0)).dtype == np.float32
    check_accuracy(lambda x, a: ufuncs.powrel(x.astype(np.float32), a.astype(np.float32)), ref_powrel, pairs,
                   bound, unit=23, skip=lambda want: not TINY32 <= abs(want) < 3.4e38, vectorized=True)


LOGREL_SPECIAL_32 = [(0.0, 1.0), (-0.0, 1.0), (NAN, NAN), (INF, NAN),
                     (1e-45, 1.0)]               # log1pf of the smallest subnormal is itself

POWREL_SPECIAL_32 = (
    [(x, a, 1.0) for x in (0.0, -0.0) for a in (0.0, -0.0, 2.5, -3.0, 3e38, NAN, INF, -INF)]
    + [
        (NAN, 1.0, NAN), (NAN, 0.0, NAN), (NAN, NAN, NAN),
        (INF, 1.0, NAN), (INF, 0.0, NAN), (INF, -1.0, 0.0),
        (0.5, NAN, NAN), (0.5, INF, NAN), (-0.5, INF, 0.0), (0.5, -INF, 0.0), (-0.5, -INF, NAN),
        (1e-30, 1e-30, NAN),             # a L and x a both underflow: 0/0
        (1e-19, 1e-18, 1.0),             # a L = x a, normal: exactly 1
        (1e30, 3.0, INF),                # e^(a L) overflows
    ]
)


def same32(got, want):
    if math.isnan(want):
        return math.isnan(got)
    return np.float32(got).tobytes() == np.float32(want).tobytes()


@pytest.mark.parametrize("x, want", LOGREL_SPECIAL_32)
def test_float32_logrel_special_values(x, want):
    with np.errstate(invalid="ignore"):     # inf/inf: the ufunc's invalid flag
        got = ufuncs.logrel(np.float32(x))
    assert type(got) is np.float32 and same32(got, want)


@pytest.mark.parametrize("x, a, want", POWREL_SPECIAL_32)
def test_float32_powrel_special_values(x, a, want):
    with np.errstate(invalid="ignore"):
        got = ufuncs.powrel(np.float32(x), np.float32(a))
    assert type(got) is np.float32 and same32(got, want)


def test_float32_powrel_at_a_zero_is_logrel_bit_for_bit():
    xs = np.float32(F32_X + [INF, NAN])
    with np.errstate(invalid="ignore"):
        want = ufuncs.logrel(xs).tobytes()
        assert ufuncs.powrel(xs, np.float32(0.0)).tobytes() == want
        assert ufuncs.powrel(xs, np.float32(-0.0)).tobytes() == want


# ---------------------------------------------------------------------------
# The capsule table

def test_capsule_table():
    capi = relmeans.__pyx_capi__
    assert type(capi) is dict
    assert sorted(capi) == ["_logrel", "_powrel"]
    for name, sig in SIGNATURES.items():
        assert type(capi[name]).__name__ == "PyCapsule"
        assert _capsule_name(capi[name]) == sig


@pytest.mark.parametrize("name, wrong", [
    ("_logrel", b"double (double, double)"),
    ("_logrel", b"double(double)"),
    ("_logrel", b"float (float)"),
    ("_powrel", b"double (double)"),
    ("_powrel", b"double (double,double)"),
])
def test_capsule_refuses_other_signatures(name, wrong):
    with pytest.raises(ValueError):
        _capsule_pointer(relmeans.__pyx_capi__[name], wrong)


def test_capsule_kernels_against_mpmath():
    # the functions the capsules point at, called through the pointers, over
    # the whole domain
    xs = [x for x in X_GRID if x > -1]
    check_accuracy(K_logrel, ref_logrel, xs, figure("logrel"))
    pairs = [(x, a) for x in xs[::4] for a in A_GRID if regular(x, a)]
    check_accuracy(K_powrel, ref_powrel, pairs, lambda x, a: 1 + kappa(a * math.log1p(x)),
                   skip=lambda want: not TINY <= abs(want) < mp.mpf(2) ** 1024)


# ---------------------------------------------------------------------------
# Module load (the steps common to every module: test_lifecycle.py)

def test_capsule_table_built_before_numpy_is_imported():
    code = textwrap.dedent("""
        import sys
        seen = []
        class Watch:
            def find_spec(self, name, path=None, target=None):
                m = sys.modules.get("qarvel.relmeans")
                if name == "numpy" and m is not None and not seen:
                    ns = vars(m)
                    seen.append((sorted(ns.get("__pyx_capi__", ())), "np" in ns, "logrel" in ns))
                return None
        sys.meta_path.insert(0, Watch())
        import qarvel.relmeans
        print(seen)
    """)
    out = subprocess.run([sys.executable, "-c", code], check=True,
                         capture_output=True, text=True).stdout
    assert out.strip() == "[(['_logrel', '_powrel'], False, False)]"


# ---------------------------------------------------------------------------
# Python layer: module, functions, docstrings

MODULE_DOC = "\n".join([
    "",
    "Numerically stable relative functions.",
    "",
    "All functions handle the x=0 limit analytically and use compensated",
    "primitives (expm1, log1p) to avoid catastrophic cancellation.",
    "",
])

LOGREL_DOC = "\n".join([
    "",
    "    Numerically stable computation of ``log(1 + x) / x``.",
    "",
    "    Average of ``1/t`` over the interval ``[1, 1+x]``:",
    "",
    "        (1/x) \u222b_1^{1+x}  (1/t) dt  =  log(1 + x) / x",
    "",
    "    Uses ``log1p`` to avoid cancellation for small ``x``.",
    "    Limit at ``x = 0`` is ``1``.  Requires ``x > -1``.",
    "",
    "    Args:",
    "        x: scalar or ndarray, any numeric dtype; must satisfy ``x > -1``",
    "",
    "    Returns:",
    "        ``log(1 + x) / x``, dtype float64, same shape as ``x``",
    "    ",
])

POWREL_DOC = "\n".join([
    "",
    "    Numerically stable computation of ``((1+x)^a - 1) / (a * x)``.",
    "",
    "    Average of ``t^(a-1)`` over the interval ``[1, 1+x]``:",
    "",
    "        (1/x) \u222b_1^{1+x}  t^(a-1) dt  =  ((1+x)^a - 1) / (a x)",
    "",
    "    The case ``a = 0`` reduces to ``logrel``.",
    "    Uses ``expm1`` and ``log1p`` to avoid cancellation.",
    "    Limit at ``x = 0`` is ``1`` for all ``a``.  Requires ``x > -1``.",
    "",
    "    Args:",
    "        x: scalar or ndarray, any numeric dtype; must satisfy ``x > -1``",
    "        a: power exponent, scalar or ndarray broadcastable with ``x``",
    "",
    "    Returns:",
    "        ``((1+x)^a - 1) / (a * x)``, dtype float64,",
    "        shape is the broadcast shape of ``x`` and ``a``",
    "    ",
])


def test_module_attributes():
    assert relmeans.__name__ == "qarvel.relmeans"
    assert relmeans.__doc__ == MODULE_DOC
    assert relmeans.np is np


@pytest.mark.parametrize("f, name, sig, doc", [
    (logrel, "logrel", "(x)", LOGREL_DOC),
    (powrel, "powrel", "(x, a)", POWREL_DOC),
])
def test_function_attributes(f, name, sig, doc):
    assert f.__name__ == f.__qualname__ == name
    assert f.__module__ == "qarvel.relmeans"
    assert str(inspect.signature(f)) == sig
    assert f.__doc__ == doc


class NumpySpy:
    """Stands in for the module attribute np and records what is used."""

    def __init__(self):
        self.used = set()

    def __getattr__(self, name):
        self.used.add(name)
        return getattr(np, name)


@pytest.mark.parametrize("call, used", [
    (lambda: logrel([0.5]), {"asarray", "float64", "ascontiguousarray", "empty_like"}),
    (lambda: powrel([0.5], 2.0), {"asarray", "float64", "broadcast_arrays", "ascontiguousarray", "empty_like"}),
])
def test_numpy_reached_through_module_attribute(monkeypatch, call, used):
    spy = NumpySpy()
    monkeypatch.setattr(relmeans, "np", spy)
    call()
    assert used <= spy.used


# ---------------------------------------------------------------------------
# Python layer: domain, errors and their order

@pytest.mark.parametrize("x", [
    -1, -1.0, -INF, -2.0, -1e300, [0.5, -2.0], np.array([[0.1, 0.2], [0.3, -1.0]]),
    np.array([-1], dtype=np.int8), [NAN, -1.5],
])
def test_domain_error(x):
    with pytest.raises(ValueError) as e1:
        logrel(x)
    with pytest.raises(ValueError) as e2:
        powrel(x, NAN)                       # a plays no part in the check
    assert str(e1.value) == str(e2.value) == DOMAIN


def test_domain_boundary_and_nan():
    assert logrel(-0.9999999999999999) == pytest.approx(36.7368005696771, rel=1e-14)
    assert math.isnan(logrel(NAN))
    got = logrel([NAN, 0.5])
    assert math.isnan(got[0]) and got[1] == logrel(0.5)
    assert math.isnan(powrel(NAN, 2.0))
    assert powrel(0.5, -1e300) == K_powrel(0.5, -1e300)   # a is never checked


def _numpy_error(f, *args):
    with pytest.raises(Exception) as e:
        f(*args)
    return type(e.value), str(e.value)


@pytest.mark.parametrize("x, a, want", [
    # conversion of x, then of a, then the domain, then broadcasting
    ("x?", "a?", lambda: _numpy_error(np.asarray, "x?", np.float64)),
    (-2.0, "a?", lambda: _numpy_error(np.asarray, "a?", np.float64)),
    ([-2.0, 1.0, 3.0], [1.0, 2.0], lambda: (ValueError, DOMAIN)),
    ([1.0, 2.0, 3.0], [1.0, 2.0], lambda: _numpy_error(
        np.broadcast_arrays, np.array([1.0, 2.0, 3.0]), np.array([1.0, 2.0]))),
    ([1.0, 2.0], [[1.0, 2.0]] * 2 + [[1.0]], lambda: _numpy_error(
        np.asarray, [[1.0, 2.0]] * 2 + [[1.0]], np.float64)),
])
def test_powrel_error_order(x, a, want):
    assert _numpy_error(powrel, x, a) == want()


@pytest.mark.parametrize("call, msg", [
    (lambda: logrel(), "logrel() takes exactly 1 positional argument (0 given)"),
    (lambda: logrel(1.0, 2.0), "logrel() takes exactly 1 positional argument (2 given)"),
    (lambda: logrel(y=1.0), "logrel() got an unexpected keyword argument 'y'"),
    (lambda: logrel(1.0, x=1.0), "logrel() got multiple values for keyword argument 'x'"),
    (lambda: powrel(1.0), "powrel() takes exactly 2 positional arguments (1 given)"),
    (lambda: powrel(x=1.0), "powrel() takes exactly 2 positional arguments (1 given)"),
    (lambda: powrel(1.0, 2.0, 3.0), "powrel() takes exactly 2 positional arguments (3 given)"),
    (lambda: powrel(1.0, 2.0, b=3.0), "powrel() got an unexpected keyword argument 'b'"),
    (lambda: powrel(1.0, 2.0, a=3.0), "powrel() got multiple values for keyword argument 'a'"),
])
def test_argument_errors(call, msg):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == msg


def test_keywords():
    assert logrel(x=1.0) == logrel(1.0)
    assert powrel(a=2.0, x=1.0) == powrel(1.0, 2.0) == 1.5


# ---------------------------------------------------------------------------
# Python layer: conversions, results and shapes

@pytest.mark.parametrize("call, want", [
    (lambda: logrel(0), 1.0), (lambda: logrel(0.0), 1.0), (lambda: logrel(-0.0), 1.0),
    (lambda: logrel(True), math.log(2)),
    (lambda: logrel(np.float64(0.5)), math.log1p(0.5) / 0.5),
    (lambda: logrel(np.float32(0.5)), math.log1p(0.5) / 0.5),
    (lambda: logrel(np.array(0.5)), math.log1p(0.5) / 0.5),
    (lambda: logrel(np.int64(3)), math.log(4) / 3),
    (lambda: powrel(0.0, NAN), 1.0), (lambda: powrel(-0.0, INF), 1.0),
    (lambda: powrel(1, 2), 1.5), (lambda: powrel(-0.5, 2.0), 0.75),
    (lambda: powrel(np.array(0.5), np.array(2.0)), 1.25),
])
def test_zero_dimensional_gives_float(call, want):
    got = call()
    assert type(got) is float
    assert got == pytest.approx(want, rel=2**-51)


@pytest.mark.parametrize("call, shape", [
    (lambda: logrel([0.5]), (1,)),
    (lambda: logrel([]), (0,)),
    (lambda: logrel(np.zeros((2, 0))), (2, 0)),
    (lambda: logrel(np.array([1, 3])), (2,)),
    (lambda: logrel(np.arange(6, dtype=np.int32).reshape(2, 3)), (2, 3)),
    (lambda: powrel(2.0, [1.0, 2.0]), (2,)),
    (lambda: powrel([0.5, 1.0], [[1.0], [2.0]]), (2, 2)),
    (lambda: powrel([0.5], 2.0), (1,)),
    (lambda: powrel([], 2.0), (0,)),
    (lambda: powrel(np.zeros((2, 0)), np.ones((3, 1, 1))), (3, 2, 0)),
    (lambda: powrel(np.ones(3), np.ones((1, 3))), (1, 3)),
])
def test_array_results(call, shape):
    with warnings.catch_warnings():
        warnings.simplefilter("error")       # no warning from NumPy either
        got = call()
    assert type(got) is np.ndarray and got.dtype == np.float64
    assert got.shape == shape and got.flags.c_contiguous


def test_layouts_match_row_major_copy():
    base = np.linspace(-0.9, 5.0, 24).reshape(4, 6)
    for x in (np.asfortranarray(base), base.T, base[::2, ::3], base.astype(">f8"),
              base.astype(np.float32)):
        before = x.copy()
        got = logrel(x)
        want = logrel(np.ascontiguousarray(x, dtype=np.float64))
        assert got.shape == x.shape
        assert np.array_equal(got, want)
        assert np.array_equal(x, before)     # the caller's data is not written


def test_broadcast_elements_match_scalar_kernel():
    x = np.asfortranarray(np.linspace(-0.5, 3.0, 12).reshape(3, 4))
    a = np.array([-2.5, 0.0, 1e-9, 7.0]).reshape(4, 1, 1)
    got = powrel(x, a)
    assert got.shape == (4, 3, 4)
    for k, i, j in np.ndindex(got.shape):
        assert bits(got[k, i, j]) == bits(K_powrel(x[i, j], a[k, 0, 0]))


def _readonly(a):
    a = np.array(a, dtype=np.float64)
    a.flags.writeable = False
    return a


@pytest.mark.parametrize("f, args", [
    (logrel, (_readonly([0.5, 1.0]),)),
    (logrel, (_readonly(0.5),)),
    (powrel, (_readonly([0.5, 1.0]), 2.0)),
    (powrel, (0.5, _readonly([1.0, 2.0]))),
    (powrel, (_readonly([0.5, 1.0]), _readonly([1.0, 2.0]))),
    # copied on the way: a dtype conversion, a strided view, a broadcast
    (logrel, (_readonly([0.5, 1.0]).astype(np.float32),)),
    (logrel, (_readonly([0.5, 1.0, 2.0])[::2],)),
    (powrel, (_readonly([0.5, 1.0]), [[1.0], [2.0]])),
    (powrel, (_readonly([0.5, 1.0]), [[1.0, 2.0]])),
    (powrel, (_readonly([0.5]), 2.0 * np.ones((1, 1)))),
])
def test_read_only_input(f, args):
    # the inputs are only read: a read-only array is used as it is, and
    # gives the kernel's value at each element
    got = f(*args)
    arrays = np.broadcast_arrays(*[np.asarray(v, dtype=np.float64) for v in args])
    K = K_logrel if f is logrel else K_powrel
    want = [K(*v) for v in zip(*[a.ravel() for a in arrays])]
    assert np.shape(got) == arrays[0].shape
    assert np.asarray(got).tobytes() == np.array(want).tobytes()
