"""qarvel.mills: the Mills-ratio kernels (double and float) and the Python layer."""

import inspect
import math
from fractions import Fraction

import numpy as np
import pytest

import helpers as h
from qarvel import mills
from qarvel._reference import continued_fraction
from qarvel._regimes import THRESHOLDS

INF, NAN = math.inf, math.nan
K = h.Kernels("qarvel.mills")
CF = K.entry("qarvel_MillsRatio_CF", 1, ints=2)
FLOAT = {name: K.tmpl(name, "f") for name in
         ("MillsRatio", "MillsRatioDeriv1", "MillsRatioDeriv3", "MillsRatioRel_below1")}
CF_F = K.tmpl("MillsRatio_CF", "f")

up = lambda x: float(np.nextafter(x, INF))
down = lambda x: float(np.nextafter(x, -INF))
fup = lambda x: float(np.nextafter(np.float32(x), np.float32(INF)))
fdown = lambda x: float(np.nextafter(np.float32(x), np.float32(-INF)))

R, R1, R3, RREL = (mills.millsratio, mills.millsratio_d1, mills.millsratio_d3,
                   mills.millsratio_rel_below1)
# the kernels' regime thresholds, double and float
TD = {k: THRESHOLDS[k]["float64"] for k in ("MillsRatio", "MillsRatioDeriv1", "MillsRatioDeriv3")}
TF = {k: THRESHOLDS[k]["float32"] for k in ("MillsRatio", "MillsRatioDeriv1", "MillsRatioDeriv3")}
RD, R1D, R3D = TD["MillsRatio"], TD["MillsRatioDeriv1"], TD["MillsRatioDeriv3"]


# --- special values, bit for bit -------------------------------------------

SPECIAL = [
    # function, x, double result, float result
    (R, 0.0, 1.2533141373155003, 1.2533141374588013),
    (R, -0.0, 1.2533141373155003, 1.2533141374588013),
    (R, INF, 0.0, 0.0),
    (R, -INF, INF, INF),
    (R, NAN, NAN, NAN),
    (R, RD["neg_cutoff"], INF, INF),        # cutoff itself: reflection, which overflows
    (R, -37.66, INF, INF),                  # overflow of the product above the cutoff
    (R, RD["inv_from"], 1 / RD["inv_from"], 1 / RD["inv_from"]),
    (RREL, 0.0, 1.0, 1.0),
    (RREL, -0.0, 1.0, 1.0),
    (RREL, NAN, NAN, NAN),
    (R1, 0.0, 1.0, 1.0),
    (R1, -0.0, 1.0, 1.0),
    (R1, INF, 0.0, 0.0),
    (R1, -INF, INF, INF),
    (R1, NAN, NAN, NAN),
    (R1, R1D["neg_cutoff"], INF, INF),
    (R3, 0.0, 2.0, 2.0),
    (R3, -0.0, 2.0, 2.0),
    (R3, INF, 0.0, 0.0),
    (R3, -INF, INF, INF),
    (R3, NAN, NAN, NAN),
    (R3, R3D["neg_cutoff"], INF, INF),
]
KERNEL_OF = {R: "MillsRatio", R1: "MillsRatioDeriv1", R3: "MillsRatioDeriv3", RREL: "MillsRatioRel_below1"}


@pytest.mark.parametrize("f, x, want, want_f", SPECIAL,
                         ids=[f"{c[0].__name__}({c[1]})" for c in SPECIAL])
def test_special_values(f, x, want, want_f):
    assert h.bits(f(x)) == h.bits(want) or (math.isnan(want) and math.isnan(f(x)))
    got_f = FLOAT[KERNEL_OF[f]](x)
    assert h.bits(got_f) == h.bits(h.f32(want_f)) or (math.isnan(want_f) and math.isnan(got_f))


def test_far_tail_is_exact_reciprocal():
    xs = np.array([RD["inv_from"], up(RD["inv_from"]), 1e10, 3.3e150, 1e300, 1.7976931348623157e308])
    assert np.array_equal(R(xs), 1.0 / xs)


def test_d1_depth2_up_to_the_guard():
    # 1/(x^2 + 3) from 12800 until u = x^2 + 3 exceeds sqrt(DBL_MAX), at x = 2^256
    xs = np.array([R1D["depth2_from"], 1e6, 1e40, down(R1D["guard_from"])])
    assert np.array_equal(R1(xs), 1.0 / (xs * xs + 3.0))


# The far tail.  R is 1/x from 6.7e7; -R' and -R''' leave their continued
# fractions once u = x^2 + 3 exceeds the square root of the largest value of
# the type (x >= 2^256 in double, 2^32 in float), where the quotients'
# numerators and denominators would overflow.  Each row: where that regime
# begins, the last x at which the true value (about 1/x, 1/x^2, 6/x^4) is
# still a normal number of the type, and the last at which it is at least half
# the smallest subnormal (None: never below it).  The bounds follow from the
# leading terms: 1/x^2 = 2^-1022 at x = 2^511 = 6.7039e153, 6/x^4 = 2^-126 at
# x = (6 2^126)^(1/4) = 4.75316e9, and so on.
FAR_TAIL = [
    ("MillsRatio", "d", RD["inv_from"], 2.0**1022, None),
    ("MillsRatioDeriv1", "d", R1D["guard_from"], 6.7039e153, 6.3624e161),
    ("MillsRatioDeriv3", "d", R3D["guard_from"], 1.28145e77, 1.24838e81),
    ("MillsRatio", "f", TF["MillsRatio"]["inv_from"], 2.0**126, None),
    ("MillsRatioDeriv1", "f", TF["MillsRatioDeriv1"]["guard_from"], 9.2233e18, 3.7778e22),
    ("MillsRatioDeriv3", "f", TF["MillsRatioDeriv3"]["guard_from"], 4.75316e9, 3.04202e11),
]
REF_OF = {"MillsRatio": h.R, "MillsRatioDeriv1": h.R1, "MillsRatioDeriv3": h.R3}
# accuracy figures of the kernels for x >= -1, units of 2^-52 (double) and 2^-23 (float)
NAME = {"MillsRatio": "millsratio", "MillsRatioDeriv1": "millsratio_d1", "MillsRatioDeriv3": "millsratio_d3",
        "MillsRatioRel_below1": "millsratio_rel_below1"}
BOUND = {(k, t): h.figure(NAME[k], {"d": "float64", "f": "float32"}[t])
         for k in ("MillsRatio", "MillsRatioDeriv1", "MillsRatioDeriv3") for t in "df"}


@pytest.mark.parametrize("kernel, t, start, normal_to, nonzero_to", FAR_TAIL,
                         ids=[f"{c[0]}-{c[1]}" for c in FAR_TAIL])
def test_far_tail(kernel, t, start, normal_to, nonzero_to):
    f, ref = (PY_OF[kernel] if t == "d" else FLOAT[kernel]), REF_OF[kernel]
    to_t, step = (float, up) if t == "d" else (h.f32, fup)
    info = np.finfo(np.float64 if t == "d" else np.float32)
    unit, largest, smallest = 2.0**(int(info.nmant) - 52), float(info.max), float(info.smallest_subnormal)
    # within the kernel's bound on both sides of the switch and wherever the
    # true value is normal
    xs = [down(start) if t == "d" else fdown(start), start, step(start)]
    xs += [to_t(v) for v in np.geomspace(start, normal_to, 60)]
    for x in xs:
        assert h.rel_err(f(x), ref(x)) * unit <= BOUND[kernel, t], x
    # subnormal results: within one unit of the smallest subnormal, never 0
    for x in np.geomspace(1.001 * normal_to, 0.999 * (nonzero_to or largest), 30):
        x = to_t(x)
        got = f(x)
        assert got > 0 and abs(h.mp.mpf(got) - ref(x)) <= smallest, x
    # beyond, +0 up to and including +inf
    if nonzero_to is not None:
        for x in (to_t(1.001 * nonzero_to), largest, INF):
            assert h.bits(f(x)) == h.bits(0.0), x


# Depth switch points: (kernel, threshold, depth at and above it, depth just below,
# d of the continued fraction).  The comparisons are inclusive at each lower end.
DEPTHS = [("cf_from", 12, None), ("depth10_from", 10, 12), ("depth8_from", 8, 10), ("depth6_from", 6, 8),
          ("depth4_from", 4, 6), ("depth2_from", 2, 4)]
SWITCHES = [(k, TD[k][name], n, m, d) for k, d in (("MillsRatio", 0), ("MillsRatioDeriv1", 1), ("MillsRatioDeriv3", 3))
            for name, n, m in DEPTHS if name in TD[k]]
FLOAT_OF = {(k, TD[k][name]): TF[k][name] for k in TD for name in TD[k]}
PY_OF = {"MillsRatio": R, "MillsRatioDeriv1": R1, "MillsRatioDeriv3": R3}


@pytest.mark.parametrize("kernel, t, depth, below, d", SWITCHES,
                         ids=[f"{c[0]}@{c[1]}" for c in SWITCHES])
def test_depth_switch_points(kernel, t, depth, below, d):
    arg = (lambda x: x) if d == 0 else (lambda x: x * x + 3.0)
    f = PY_OF[kernel]
    assert f(t) == CF(arg(t), depth, d)
    assert f(up(t)) == CF(arg(up(t)), depth, d)
    if below is not None:
        assert f(down(t)) == CF(arg(down(t)), below, d)
    # float: the threshold is the float nearest to the decimal
    tf = FLOAT_OF[kernel, t]
    argf = (lambda x: x) if d == 0 else (lambda x: h.f32(h.f32(x * x) + 3.0))
    assert FLOAT[kernel](tf) == CF_F(argf(tf), depth, d)
    if below is not None:
        assert FLOAT[kernel](fdown(tf)) == CF_F(argf(fdown(tf)), below, d)


def test_float_thresholds_are_nearest_floats():
    # 59.3 in float is 59.29999923706055, below the double 59.3: the float
    # kernel switches depth there, and is accurate on both sides
    assert FLOAT["MillsRatio"](59.29999923706055) == CF_F(59.29999923706055, 4, 0)
    assert FLOAT["MillsRatio"](fdown(59.3)) == CF_F(fdown(59.3), 6, 0)
    h.check_accuracy(FLOAT["MillsRatio"], h.R, [59.29999923706055, fdown(59.3)], h.figure("millsratio", "float32"),
                     unit=23)


# Neighbouring doubles on the two sides of every switch point stay close.
SWITCH_POINTS = [(f, ref, t) for f, ref, k in ((R, h.R, "MillsRatio"), (R1, h.R1, "MillsRatioDeriv1"),
                                                (R3, h.R3, "MillsRatioDeriv3"))
                 for name, t in TD[k].items() if name not in ("neg_cutoff", "u_guard", "guard_from")]


@pytest.mark.parametrize("f, ref, t", SWITCH_POINTS, ids=[f"{c[0].__name__}@{c[2]}" for c in SWITCH_POINTS])
def test_switch_point_continuity(f, ref, t):
    # x = 1 itself belongs to the lower regime, every other switch point to the upper
    sides = (t, up(t)) if t == RD["rrel_to"] else (down(t), t)
    lo, hi = f(sides[0]), f(sides[1])
    if f is R:
        assert h.ulps_apart(lo, hi) <= 2
    else:
        # both sides within 4e-16 of the true value (1.66 2^-52 = 3.7e-16
        # measured at 165 and 17300)
        for x, y in zip(sides, (lo, hi)):
            assert h.rel_err(y, ref(x)) * 2.0**-52 < 4e-16


def test_R_across_one():
    # the two regimes meeting at x = 1: each side within the bound of its
    # regime of the true value (both round to 0.6556795424187984), and so
    # at most a few units apart
    lo, hi = R(1.0), R(up(1.0))
    assert h.rel_err(lo, h.R(1.0)) <= 2.5 and h.rel_err(hi, h.R(up(1.0))) <= 2.5
    assert h.ulps_apart(lo, hi) <= 5


def test_reflection_identities():
    # R(x) + R(-x) = sqrt(2 pi) exp(x^2/2), and its first and third derivatives,
    # to within the rounding of the reflection (exponent error about x^2 2^-53),
    # magnified by any cancellation in forming the left-hand side
    for x in np.linspace(0.05, 20.0, 41):
        e = h.mp.sqrt(2 * h.mp.pi) * h.mp.exp(h.mp.mpf(x) ** 2 / 2)
        for lhs, a, b, rhs in [(R(-x) + R(x), R(-x), R(x), e),
                               (R1(-x) - R1(x), R1(-x), R1(x), x * e),
                               (R3(-x) - R3(x), R3(-x), R3(x), x * (x * x + 3) * e)]:
            assert h.rel_err(lhs, rhs) <= (4 + x * x / 2) * (a + b) / abs(lhs), x


# --- continued fractions -----------------------------------------------------

def test_cf_selectors():
    # depth 2 is special-cased; every unlisted depth uses depth 12; any d other
    # than 1 or 3 returns the d = 0 form without squaring its argument
    u = 50.0
    assert CF(u, 2, 3) == 0.0 and CF(u, 2, 1) == 1 / u and CF(u, 2, 7) == 0.0
    for n in (0, 1, 3, 13, -2, 2147483647, -2147483648):
        assert CF(u, n, 1) == CF(u, 12, 1) and CF(u, n, 3) == CF(u, 12, 3)
    assert CF(7.0, 6, 5) == CF(7.0, 6, -1) != CF(7.0, 6, 0)


def test_cf_infinite_u():
    # An infinite u overflows every written polynomial to inf - inf or
    # inf/inf, NaN, except at depth 4, where gamma = 6: -R'''_4 = 6/D = 6/inf
    # is +0 for u = +inf and for u = -inf (D = (-inf)(4 - inf) - 6 = +inf).
    for u in (INF, -INF):
        assert h.bits(CF(u, 4, 3)) == h.bits(0.0) and h.bits(CF_F(u, 4, 3)) == h.bits(0.0)
        for n, d in [(4, 1), (6, 3), (8, 3), (10, 3), (12, 3), (13, 3), (6, 1), (12, 1), (4, 5)]:
            assert math.isnan(CF(u, n, d)) and math.isnan(CF_F(u, n, d)), (u, n, d)
    # d = 0 squares x: x = +-inf gives u = +inf
    for x in (INF, -INF):
        for n in (4, 6, 8, 10, 12):
            assert math.isnan(CF(x, n, 0)) and math.isnan(CF_F(x, n, 0)), (x, n)


def _cf_exact(x, n):
    """R_n(x) = 1/(x + 1/(x + 2/(x + ... + n/x))) in exact rational arithmetic."""
    return continued_fraction(Fraction(x), n)


@pytest.mark.parametrize("n", [2, 4, 6, 8, 10, 12])
def test_cf_against_exact_fraction(n):
    xs = [0.05, 0.3, 1.0, 2.5, 9.5, 30.0, 1e3, 1e8, 1e20]
    for x in xs:
        # below x = 1 the deeper approximants reach 6 2^-52 (no kernel uses them there)
        tol = 6.5 if x < 1 and n >= 8 else 3.5
        assert h.rel_err(CF(x, n, 0), _cf_exact(x, n)) < tol, x
    # d = 1 and d = 3: delta/D and gamma/D against the exact relations applied
    # to R_n, at x whose u = x^2 + 3 is exact
    for x in (2.0, 12.0, 100.0, 4096.0):
        u = x * x + 3.0
        rn = _cf_exact(x, n)
        assert h.rel_err(CF(u, n, 1), 1 - Fraction(x) * rn) < 3.5
        if n > 2:
            d3 = (Fraction(x) ** 2 + 2) - Fraction(x) * (Fraction(x) ** 2 + 3) * rn
            assert h.rel_err(CF(u, n, 3), d3) < 3.5


# --- accuracy against mpmath ---------------------------------------------------

RNG = np.random.default_rng(20261211)


def _sample(lo, hi, n=300):
    if lo > 0 and hi / lo > 100:
        return np.exp(RNG.uniform(np.log(lo), np.log(hi), n))
    return RNG.uniform(lo, hi, n)


# function, reference, interval, tolerance in units of 2^-52 relative (the
# function's figure, tests/accuracy_figures.py).  Worst points found by dense
# sweeps are added to each sample.
TOL_R, TOL_R1, TOL_R3, TOL_RREL = (h.figure(n) for n in ("millsratio", "millsratio_d1", "millsratio_d3",
                                                           "millsratio_rel_below1"))
ACCURACY = [
    (R, h.R, (-1, 0), TOL_R, [-0.10668475575440284]),
    (R, h.R, (0, 1), TOL_R, [0.9985588906517041]),
    (R, h.R, (RD["rrel_to"], RD["cf_from"]), TOL_R, []),
    (R, h.R, (RD["cf_from"], RD["depth4_from"]), TOL_R, [15.777331317886905]),
    (R, h.R, (RD["depth4_from"], RD["inv_from"]), TOL_R, [59.52580332307428]),
    (R, h.R, (RD["inv_from"], 1e300), TOL_R, []),
    (R1, h.R1, (-1, 0), TOL_R1, []),
    (R1, h.R1, (0, 1), TOL_R1, [0.99989, 0.9552989251667353]),
    (R1, h.R1, (R1D["rrel_to"], R1D["cf_from"]), TOL_R1, [11.444483477732014]),
    (R1, h.R1, (R1D["cf_from"], R1D["depth4_from"]), TOL_R1, [41.07499321376488]),
    (R1, h.R1, (R1D["depth4_from"], 1e70), TOL_R1, []),
    (R3, h.R3, (-1, 0), TOL_R3, []),
    (R3, h.R3, (0, R3D["cf_from"]), TOL_R3, [11.99923615212283]),
    (R3, h.R3, (R3D["cf_from"], R3D["depth6_from"]), TOL_R3, [17.530232955732572]),
    (R3, h.R3, (R3D["depth6_from"], 1e70), TOL_R3, [14646.589320751107]),
    (RREL, h.Rrel, (0, 1), TOL_RREL, []),
]


@pytest.mark.parametrize("f, ref, interval, tol, extra", ACCURACY,
                         ids=[f"{c[0].__name__}{c[2]}" for c in ACCURACY])
def test_accuracy(f, ref, interval, tol, extra):
    xs = np.concatenate([_sample(*interval), extra])
    h.check_accuracy(lambda v: f(float(v)), ref, xs, tol)


@pytest.mark.parametrize("f, ref", [(R, h.R), (R1, h.R1), (R3, h.R3)], ids=["R", "R1", "R3"])
def test_accuracy_negative_tail(f, ref):
    # The rounding of the exponent (x/2) x dominates: about (x^2/2) 2^-53.
    h.check_accuracy(f, ref, _sample(-37.3, -1, 200), lambda x: x * x / 4 + 3)


# Float instantiations: tolerance in units of 2^-23 relative, for x >= -1.
FLOAT_ACCURACY = [(k, ref, h.figure(NAME[k], "float32")) for k, ref in
                  [("MillsRatio", h.R), ("MillsRatioDeriv1", h.R1), ("MillsRatioDeriv3", h.R3),
                   ("MillsRatioRel_below1", h.Rrel)]]


@pytest.mark.parametrize("kernel, ref, tol", FLOAT_ACCURACY, ids=[c[0] for c in FLOAT_ACCURACY])
def test_float_accuracy(kernel, ref, tol):
    f = FLOAT[kernel]
    pieces = [(0, 1)] if kernel == "MillsRatioRel_below1" else [(-1, 0), (0, 1), (1, 30), (30, 1e6), (1e6, 4e9)]
    xs = sorted({h.f32(v) for lo, hi in pieces for v in _sample(lo, hi, 150)})
    h.check_accuracy(f, ref, xs, tol, unit=23)


# Float, x < -1.  The true values pass the largest float at these x (mpmath),
# a little above the cutoff -13.320874 below which exp(x^2/2) itself overflows.
FLOAT_OVERFLOW = {"MillsRatio": -13.2517094, "MillsRatioDeriv1": -13.0563872,
                  "MillsRatioDeriv3": -12.6624981}


def _float_neg_bound(x):
    # The rounding of (x/2) x to float becomes the relative error of the
    # result through exp: about (x^2/2) 2^-24, x^2/4 units of 2^-23, as in
    # double.  Measured on 10^5 floats of [-13.25, -1]: at most x^2/4 + 1.7,
    # peaks of 32.6 (R), 32.8 (-R') and 33.4 (-R''') units near x = -12.5.
    return x * x / 4 + 2


@pytest.mark.parametrize("kernel", list(FLOAT_OVERFLOW))
def test_float_accuracy_negative_side(kernel):
    f, ref = FLOAT[kernel], REF_OF[kernel]
    lo = FLOAT_OVERFLOW[kernel]
    xs = np.concatenate([RNG.uniform(lo, -1, 300), -np.exp(RNG.uniform(0, np.log(-lo), 100)),
                         [-12.417539596557617, -13.012506484985352, -12.471031188964844,
                          -12.299942970275879]])
    h.check_accuracy(f, ref, sorted({h.f32(v) for v in xs if v >= lo}), _float_neg_bound, unit=23)


@pytest.mark.parametrize("kernel", list(FLOAT_OVERFLOW))
def test_float_overflow_edge(kernel):
    # +inf exactly where the true value exceeds the largest float, accurate
    # results on the other side; +inf around the cutoff, the cutoff included
    f, ref = FLOAT[kernel], REF_OF[kernel]
    largest = float(np.finfo(np.float32).max)
    near = np.float32(FLOAT_OVERFLOW[kernel]) + np.arange(-40, 41) * np.spacing(np.float32(13))
    infinite = 0
    for x in map(float, near):
        if ref(x) > largest:
            infinite += 1
            assert f(x) == INF, x
        else:
            assert h.rel_err(f(x), ref(x)) * 2.0**-29 <= _float_neg_bound(x), x
    assert 0 < infinite < near.size
    cutoff = np.float32(TF[kernel]["neg_cutoff"])
    for x in cutoff + np.arange(-3, 4) * np.spacing(np.float32(13)):
        assert f(float(x)) == INF


# --- the Python layer ----------------------------------------------------------

FUNCS = [R, R1, R3, RREL]


@pytest.mark.parametrize("x", [0.5, np.float32(0.5), np.float64(0.5), np.array(0.5), np.int8(0), True],
                         ids=repr)
def test_zero_dimensional_gives_python_float(x):
    got = R(x)
    assert type(got) is float and got == R(float(x))


@pytest.mark.parametrize("x, shape", [([0.5], (1,)), ([], (0,)), (np.empty((2, 0)), (2, 0)),
                                      (np.arange(6).reshape(2, 3), (2, 3)),
                                      (np.array([[True], [False]]), (2, 1))])
def test_array_shapes(x, shape):
    for f in (R, R1, R3):
        got = f(x)
        assert isinstance(got, np.ndarray) and got.dtype == np.float64 and got.shape == shape
        assert got.flags.c_contiguous and got.flags.writeable


def _layouts():
    base = np.linspace(0.0, 1.0, 24).reshape(4, 6)
    return {
        "strided": base.ravel()[::2],
        "transposed": base.T,
        "fortran": np.asfortranarray(base),
        "float32": base.astype(np.float32),
        "big-endian": base.astype(">f8"),
        "readonly-float32": np.require(base.astype(np.float32), requirements="C").copy(),
        "readonly-strided": base.ravel()[::3],
        "view": base[1:3, 2:5],
    }


@pytest.mark.parametrize("name", list(_layouts()))
def test_any_layout_matches_elementwise(name):
    x = _layouts()[name]
    if name.startswith("readonly"):
        x.flags.writeable = False
    before = x.copy()
    for f in FUNCS:
        got = f(x)
        assert got.shape == x.shape and got.flags.c_contiguous
        want = [f(float(v)) for v in np.asarray(x, dtype=np.float64).ravel()]
        assert h.bits_array(got) == h.bits_array(np.array(want).reshape(x.shape))
        assert not np.shares_memory(got, x)
    np.testing.assert_array_equal(x, before)


def test_argument_never_written_and_result_fresh():
    x = np.linspace(-2.0, 2.0, 9)
    keep = x.copy()
    out = R(x)
    assert np.array_equal(x, keep) and not np.shares_memory(out, x)


def test_readonly_contiguous_float64_accepted():
    # used as it is, without a copy and without a write: a cleared
    # writeable flag, and an array over an immutable bytes object
    ro = np.linspace(0.0, 1.0, 5)
    ro.flags.writeable = False
    raw = np.frombuffer(np.array([0.25, 0.75]).tobytes())
    for x in (ro, raw):
        for f in FUNCS:
            got = f(x)
            want = [f(float(v)) for v in x]
            assert h.bits_array(got) == h.bits_array(np.array(want))
            assert got.flags.writeable and not np.shares_memory(got, x)


@pytest.mark.parametrize("x", [0.0, -0.0, 1.0, 1, True, NAN, [0.25, NAN, 1.0]], ids=repr)
def test_rel_below1_accepts(x):
    got = RREL(x)
    assert np.all(np.isnan(got) | (got <= 1.0))


@pytest.mark.parametrize("x", [up(1.0), -5e-324, INF, -INF, [0.5, 0.25, 1.5], [[0.0], [-0.5]]], ids=repr)
def test_rel_below1_rejects(x):
    with pytest.raises(ValueError) as e:
        RREL(x)
    assert str(e.value) == "millsratio_rel_below1 requires 0 <= x <= 1."


def test_conversion_errors_propagate():
    with pytest.raises((TypeError, ValueError)):
        R("abc")
    with pytest.raises(TypeError):
        R(1 + 2j)


@pytest.mark.parametrize("call, message", [
    (lambda: R(), "millsratio() takes exactly 1 positional argument (0 given)"),
    (lambda: R(1.0, 2.0), "millsratio() takes exactly 1 positional argument (2 given)"),
    (lambda: R1(y=1.0), "millsratio_d1() got an unexpected keyword argument 'y'"),
    (lambda: R3(1.0, x=1.0), "millsratio_d3() got multiple values for keyword argument 'x'"),
    (lambda: RREL(), "millsratio_rel_below1() takes exactly 1 positional argument (0 given)"),
])
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message


def test_keyword_argument():
    assert R(x=0.5) == R(0.5)


DOCS = {
    "millsratio": "Mills ratio R(x) = N(-x)/n(x); scalar or ndarray, any x.",
    "millsratio_d1": "-R'(x) = 1 - x R(x); scalar or ndarray, any x.",
    "millsratio_d3": "-R'''(x); scalar or ndarray, any x.",
    "millsratio_rel_below1": "(sqrt(pi/2) - R(x))/x; scalar or ndarray, 0 <= x <= 1.",
}


def test_module_surface():
    assert mills.__doc__.startswith(
        "Mills ratio R(x) = N(-x)/n(x), -R'(x), -R'''(x), plus (sqrt(pi/2) - R(x))/x on [0, 1].\n\n")
    for name in ("_R", "_R1", "_R3", "_R013_CF", "_Rrel_below1", "src/qarvel/_kernels/mills"):
        assert name in mills.__doc__
    assert mills.np is np
    for name, doc in DOCS.items():
        f = getattr(mills, name)
        assert (f.__name__, f.__qualname__, f.__module__, f.__doc__) == (name, name, "qarvel.mills", doc)
        assert str(inspect.signature(f)) == "(x)"
