"""qarvel.symdiff: the Python layer of the divided differences."""

import inspect

import numpy as np
import pytest

import helpers as h
from qarvel import symdiff
from symdiff_common import DD, dd, DD_CF, dd_cf, INF, INT_MAX, INT_MIN, NAN, same, SELECTOR_POINTS


# --- the Python layer ------------------------------------------------------------

@pytest.mark.parametrize("x, dx", [(5.0, 0.1), (np.float32(5.0), np.float64(0.1)), (np.array(5.0), np.array(0.1)),
                                   (5, 1), (True, 0.5)], ids=repr)
def test_zero_dimensional_gives_python_float(x, dx):
    for f, default in ((dd, 1), (dd_cf, 4)):
        got = f(x, dx)
        assert type(got) is float
        assert got == f(float(x), float(dx), default)


@pytest.mark.parametrize("x, dx, shape", [
    (np.arange(3.0), 0.1, (3,)),
    (np.ones((2, 1)), np.array([0.1, 0.2, 0.3]), (2, 3)),
    ([0.5], 0.1, (1,)),
    (np.empty(0), 0.1, (0,)),
    (np.empty(0), [0.1], (0,)),
    (np.empty((2, 0)), np.empty((1, 0)), (2, 0)),
    (0.5, np.ones((2, 3, 4)), (2, 3, 4)),
])
def test_broadcast_shapes(x, dx, shape):
    for f in (dd, dd_cf):
        got = f(x, dx)
        assert isinstance(got, np.ndarray) and got.dtype == np.float64 and got.shape == shape
        assert got.flags.c_contiguous and got.flags.writeable
        # every element is the kernel at the broadcast pair
        bx, bdx = np.broadcast_arrays(np.asarray(x, dtype=np.float64), np.asarray(dx, dtype=np.float64))
        want = [f(float(u), float(v)) for u, v in zip(bx.ravel(), bdx.ravel())]
        assert h.bits_array(got) == h.bits_array(np.array(want, dtype=np.float64).reshape(shape))


@pytest.mark.parametrize("x, dx", [([1.0, 2.0], [0.1, 0.2, 0.3]), (np.empty(0), np.ones(3)),
                                   (np.ones((2, 3)), np.ones((3, 2)))])
def test_broadcast_errors(x, dx):
    for f in (dd, dd_cf):
        with pytest.raises(ValueError, match="broadcast"):
            f(x, dx)


def _inputs():
    base = np.linspace(0.5, 40.0, 12).reshape(3, 4)
    ro = base.copy()
    ro.flags.writeable = False
    return {
        "readonly": (ro, 0.25),
        "readonly-both": (ro, np.broadcast_to(np.float64(0.25), (3, 4))),
        "broadcast_to": (np.broadcast_to(np.linspace(1, 3, 4), (3, 4)), ro),
        "frombuffer": (np.frombuffer(np.float64([1.0, 5.0, 30.0]).tobytes()), 0.5),
        "transposed": (base.T, 0.3),
        "fortran-strided": (np.asfortranarray(base)[:, ::2], base[:, 1::2]),
        "int": (np.arange(1, 13).reshape(3, 4), 1),
        "bool": (np.array([True, False, True]), np.array([0.5])),
        "float32": (base.astype(np.float32), np.float32(0.25)),
        "big-endian": (base.astype(">f8"), np.array([0.5, 1.0, 2.0, 3.0], dtype=">f8")),
    }


@pytest.mark.parametrize("name", list(_inputs()))
def test_any_input_matches_elementwise(name):
    x, dx = _inputs()[name]
    before = [np.array(v, copy=True) for v in (x, dx)]
    for f in (dd, dd_cf):
        got = f(x, dx)
        x64, dx64 = (np.asarray(v, dtype=np.float64) for v in (x, dx))
        bx, bdx = np.broadcast_arrays(x64, dx64)
        assert got.shape == bx.shape and got.dtype == np.float64
        want = [f(float(u), float(v)) for u, v in zip(bx.ravel(), bdx.ravel())]
        assert h.bits_array(got) == h.bits_array(np.array(want).reshape(bx.shape))
        for v in (x, dx):
            assert not np.shares_memory(got, np.asarray(v))
    for v, b in zip((x, dx), before):
        np.testing.assert_array_equal(v, b)


@pytest.mark.parametrize("theta, as_int", [(True, 1), (False, 0), (1.9, 1), (-0.5, 0), (-1.5, -1), (0, 0), (2, 2),
                                            (-5, -5), (INT_MIN, INT_MIN), (INT_MAX, INT_MAX), (np.int64(-3), -3),
                                            (np.float64(2.7), 2)], ids=repr)
def test_theta_conversion(theta, as_int):
    for x, dx in SELECTOR_POINTS:
        assert same(dd(x, dx, theta), DD(x, dx, as_int))
    assert same(dd_cf(5.0, 0.1, theta), DD_CF(5.0, 0.1, as_int))


class HasInt:
    def __int__(self):
        return -1


class HasIndex:
    # an integer value without being a number: no __int__, only __index__
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


def test_integer_conversion_uses_dunder_int():
    assert dd(0.0, 0.3, HasInt()) == DD(0.0, 0.3, -1)


def test_integer_conversion_takes_dunder_index():
    # scalar fast path and array path alike
    for x, dx in SELECTOR_POINTS:
        assert same(dd(x, dx, HasIndex(-1)), DD(x, dx, -1))
        assert same(dd(x, dx, theta=HasIndex(0)), DD(x, dx, 0))
    xs, dxs = zip(*SELECTOR_POINTS)
    assert h.bits_array(dd(np.array(xs), np.array(dxs), HasIndex(-1))) == \
        h.bits_array(np.array([DD(x, dx, -1) for x, dx in SELECTOR_POINTS]))
    assert same(dd_cf(5.0, 0.1, HasIndex(8)), DD_CF(5.0, 0.1, 8))
    assert h.bits_array(dd_cf([5.0, 30.0], 0.1, n_terms=HasIndex(3))) == \
        h.bits_array(np.array([DD_CF(5.0, 0.1, 3), DD_CF(30.0, 0.1, 3)]))
    # and an __index__ value beyond the int range is refused as an int is
    with pytest.raises(OverflowError, match="value too large to convert to int"):
        dd(1.0, 0.5, HasIndex(2**31))


@pytest.mark.parametrize("bad, exc, message", [
    ("1", TypeError, "an integer is required"),
    (None, TypeError, "an integer is required"),
    (1j, TypeError, "an integer is required"),
    (2**31, OverflowError, "value too large to convert to int"),
    (INT_MIN - 1, OverflowError, "value too large to convert to int"),
    (2**40, OverflowError, "value too large to convert to int"),
    (2**64, OverflowError, None),   # the interpreter's own message
    (NAN, ValueError, None),
    (INF, OverflowError, None),
], ids=repr)
def test_integer_parameter_errors(bad, exc, message):
    for call in (lambda: dd(1.0, 0.5, bad), lambda: dd_cf(1.0, 0.5, bad),
                 lambda: dd(1.0, 0.5, theta=bad), lambda: dd_cf(1.0, 0.5, n_terms=bad),
                 # reported before anything is done with x or dx
                 lambda: dd("not a number", [1, 2, 3], bad), lambda: dd_cf(object(), None, bad)):
        with pytest.raises(exc) as e:
            call()
        if message is not None:
            assert str(e.value) == message


def test_conversion_errors_in_order():
    # x is converted before dx, and both before the shapes are compared
    with pytest.raises(ValueError, match="'abc'"):
        dd("abc", "xyz")
    with pytest.raises(ValueError, match="'xyz'"):
        dd([1.0, 2.0], "xyz")
    with pytest.raises(TypeError):
        dd_cf(1 + 2j, 0.5)


@pytest.mark.parametrize("call, message", [
    (lambda: dd(1.0), "millsratio_dd() takes at least 2 positional arguments (1 given)"),
    (lambda: dd(dx=0.5), "millsratio_dd() takes at least 2 positional arguments (0 given)"),
    (lambda: dd(), "millsratio_dd() takes at least 2 positional arguments (0 given)"),
    (lambda: dd(1.0, theta=1), "millsratio_dd() takes at least 2 positional arguments (1 given)"),
    (lambda: dd(1.0, 0.5, 1, 2), "millsratio_dd() takes at most 3 positional arguments (4 given)"),
    (lambda: dd(1.0, 0.5, 1, theta=1), "millsratio_dd() got multiple values for keyword argument 'theta'"),
    (lambda: dd(1.0, 0.5, x=1.0), "millsratio_dd() got multiple values for keyword argument 'x'"),
    (lambda: dd(1.0, 0.5, n_terms=3), "millsratio_dd() got an unexpected keyword argument 'n_terms'"),
    (lambda: dd_cf(1.0), "millsratio_dd_cf() takes at least 2 positional arguments (1 given)"),
    (lambda: dd_cf(1.0, 0.5, 4, 5, 6), "millsratio_dd_cf() takes at most 3 positional arguments (5 given)"),
    (lambda: dd_cf(1.0, 0.5, n=1), "millsratio_dd_cf() got an unexpected keyword argument 'n'"),
    (lambda: dd_cf(1.0, 0.5, theta=1), "millsratio_dd_cf() got an unexpected keyword argument 'theta'"),
])
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message


def test_keywords():
    assert dd(x=1.0, dx=0.5, theta=-1) == dd(1.0, 0.5, -1) == dd(1.0, dx=0.5, theta=-1)
    assert dd_cf(dx=0.5, x=30.0, n_terms=8) == dd_cf(30.0, 0.5, 8)
    assert dd(1.0, 0.5) == dd(1.0, 0.5, 1) and dd_cf(30.0, 0.5) == dd_cf(30.0, 0.5, 4)


MODULE_DOC_HEAD = "\n".join([
    "Symmetric divided differences of the Mills ratio R(x) = N(-x)/n(x).",
    "",
    "For a midpoint x and half-step dx (so the two evaluation points are x - dx and x + dx):",
    "",
    "    millsratio_dd(x, dx, theta=+1) = (R(x-dx) - R(x+dx)) / (2 dx)  (difference branch)",
    "    millsratio_dd(x, dx, theta=-1) = (R(dx-x) + R(x+dx)) / (2 dx)  (sum branch; first",
    " " * 37 + "argument reflected so both R-evaluations land on",
    " " * 37 + "positive arguments)",
    "    millsratio_dd_cf(x, dx, n)     = deep-asymptotic cancellation-free divided difference",
    " " * 37 + "via the coupled (V, T, Pa, Pb) recurrence on the",
    " " * 37 + "depth-n CF convergent of R; table-free.",
    "",
    "Note: theta=-1 is NOT the literal arithmetic divided difference -- the first argument is",
    "reflected (R(dx - x) instead of R(x - dx)) so that both R-evaluations land on positive",
    "arguments, avoiding cancellation when x < 0.",
    "",
]) + "\n"

DOCS = {
    "millsratio_dd": "\n".join([
        "Mills-ratio symmetric divided difference:",
        " " * 8 + "theta = +1: returns (R(x-dx) - R(x+dx)) / (2 dx)  (difference branch)",
        " " * 8 + "theta = -1: returns (R(dx-x) + R(x+dx)) / (2 dx)  (sum branch; first argument",
        " " * 20 + "reflected so both R-evaluations land on positive arguments)",
        " " * 4 + "Scalars or broadcastable ndarrays for x, dx; theta scalar (+/-1).  For theta=+1 a",
        " " * 4 + "three-regime split (CF asymp / 5-term R'''-seeded Taylor / direct R difference)",
        " " * 4 + "bounds the relative error at the worst-case boundary; theta=-1 is a pure sum of two",
        " " * 4 + "Mills ratios (no cancellation).",
        " " * 4,
    ]),
    "millsratio_dd_cf": "\n".join([
        "Deep-asymptotic cancellation-free divided difference via the (V, T, P^a, P^b) CF",
        " " * 4 + "recurrence (table-free, algorithmic loop).  n_terms >= 0 supported.  Scalars or",
        " " * 4 + "broadcastable ndarrays for x, dx; n_terms scalar.",
        " " * 4,
    ]),
}


def test_module_surface():
    doc = symdiff.__doc__
    assert doc.startswith(MODULE_DOC_HEAD) and doc.endswith("\n")
    paragraphs = doc[len(MODULE_DOC_HEAD):].rstrip("\n").split("\n\n")
    assert len(paragraphs) == 2
    assert "src/qarvel/_kernels/symdiff" in paragraphs[0]
    assert "_R_DD" in paragraphs[1] and "_R_DD_CF" in paragraphs[1]
    assert symdiff.np is np
    for (name, doc), (sig, default) in zip(DOCS.items(), [("(x, dx, theta=1)", 1), ("(x, dx, n_terms=4)", 4)]):
        f = getattr(symdiff, name)
        assert (f.__name__, f.__qualname__, f.__module__, f.__doc__) == (name, name, "qarvel.symdiff", doc)
        assert str(inspect.signature(f)) == sig
        assert f.__defaults__ == (default,) and type(f.__defaults__[0]) is int
