"""qarvel.symdiff: the divided-difference kernels, double and float, case by
case and against mpmath."""

import math
import time
from fractions import Fraction

import numpy as np
import pytest

import helpers as h
from qarvel import mills
from symdiff_common import (_cf_regime_points, cf_dd_exact, CF_KERNEL_TOL, dd, DD, DD_CF, dd_cf, DD_CF_F,
                            DD_F, DEPTH_FROM, down, edge, f32, INF, INT_MAX, INT_MIN, K, minus_dR_n, NAN,


                            R_dd, R_n, ref_dd, regime, same, SELECTOR_POINTS, CF_DEPTH, TD, TF)


# --- bit-level cases -------------------------------------------------------------

# MillsRatioDiff_CF: (x, dx, n_terms, result).  n_terms below 2 other than 0
# is depth 1.
CF_CASES = [
    (5.0, 0.1, 0, 0.040016006402561026),     # 1/((x - dx)(x + dx))
    (5.0, 0.1, 1, 0.035513377026087006),
    (5.0, 0.1, -3, 0.035513377026087006),
    (5.0, 0.1, -1, 0.035513377026087006),
    (5.0, 0.1, INT_MIN, 0.035513377026087006),
    (30.0, 1e-3, 8, 0.0011074278263046072),
    (6150.0, 1.0, 39, 2.6439287385059862e-08),
    (NAN, 0.1, 4, NAN),
    (5.0, NAN, 4, NAN),
]


@pytest.mark.parametrize("x, dx, n, want", CF_CASES, ids=[f"{c[0]},{c[1]},{c[2]}" for c in CF_CASES])
def test_cf_cases(x, dx, n, want):
    got = DD_CF(x, dx, n)
    assert same(got, want)
    assert same(dd_cf(x, dx, n), got)


def test_cf_overflow_onsets():
    # the last finite depths before the NaN cases above, and the depth-2 zero
    assert all(math.isfinite(DD_CF(x, 0.1, n)) for x, n in [(1.0, 165), (5.0, 149), (30.0, 102)])
    assert DD_CF(2e51, 1.0, 2) > 0.0


def test_cf_depth_one_and_zero_formulas():
    x, dx = 7.25, 0.375
    a, b = x - dx, x + dx
    assert DD_CF(x, dx, 0) == 1 / (a * b)
    assert DD_CF(x, dx, 1) == (a * b - 1) / ((b * b + 1) * (a * a + 1))


def test_cf_symmetric_in_the_two_points():
    assert DD_CF(30.0, 0.5, 8) == DD_CF(30.0, -0.5, 8)
    rng = np.random.default_rng(3)
    for _ in range(200):
        x, dx, n = rng.uniform(-50, 50), rng.uniform(0, 10), int(rng.integers(0, 20))
        assert same(DD_CF(x, dx, n), DD_CF(x, -dx, n))


def test_cf_depth8_at_30_is_R_itself():
    assert h.rel_err(DD_CF(30.0, 1e-3, 8), ref_dd(30.0, 1e-3)) * 2**-52 < 3e-16


def _limit_dd(a, b):
    """(L(a) - L(b))/(b - a) for the limit L of the approximants as the depth
    grows: R(t) for t > 0 and -R(-t) for t < 0 (every R_n is odd)."""
    lim = lambda t: h.R(t) if t > 0 else -h.R(-t)
    if a == b:
        return h.R1(abs(a))
    with h.mp.workdps(300):
        return (lim(a) - lim(b)) / (h.mp.mpf(b) - h.mp.mpf(a))


# Deepest depths, in units of the type's last place: where the approximants
# have converged, the loop stops once its quotients have settled, within
# 8 units of the limit plus the rounding that the recurrence has gathered
# by then (largest found over these points: 8.1 units in double; in float
# 6.8, and 30.8 at x = 0.1, dx = 0, where the loop runs about 20000
# steps); where they have not settled within 2^22 steps (at 0 the
# approximants alternate between a pole and a finite value), NaN.
@pytest.mark.parametrize("fn, t", [(lambda x, dx, n: dd_cf(x, dx, n), np.float64), (DD_CF_F, np.float32)],
                         ids=["double via millsratio_dd_cf", "float"])
def test_cf_largest_depths_terminate(fn, t):
    unit, tol = (1.0, 10.0) if t is np.float64 else (2.0**29, 32.0)
    for x, dx in [(5.0, 0.1), (30.0, 0.1), (6150.0, 1.0), (1e6, 1.0), (-3.0, 0.5), (0.5, 0.25), (0.1, 0.0),
                  (2.0, 0.01)]:
        a, b = float(t(x) - t(dx)), float(t(x) + t(dx))
        want = _limit_dd(a, b)
        for n in (123457, INT_MAX - 1, INT_MAX):
            assert h.rel_err(fn(x, dx, n), want) / unit <= tol, (x, dx, n)
        assert fn(x, dx, INT_MIN) == fn(x, dx, 1)
    for x, dx in [(0.0, 0.0), (1e-3, 0.0), (NAN, 0.1)]:
        for n in (INT_MAX - 1, INT_MAX):
            start = time.perf_counter()
            assert math.isnan(fn(x, dx, n)), (x, dx, n)
            assert time.perf_counter() - start < 1.0


# Depths and points at which the plain recurrence overflowed (its members
# into NaN, the product of denominators into 0): the scaled recurrence gives
# the exact divided difference of R_n there.
CF_SCALED = [(6150.0, 1.0, 40), (1.0, 0.1, 166), (5.0, 0.1, 150), (30.0, 0.1, 103), (3e51, 1.0, 2),
             (1e6, 1e-3, 26), (2.0, 0.01, 160), (2.0, 0.01, 161), (1e60, 1e-3, 2), (1e100, 1e-3, 8),
             (1e120, 3e119, 5), (-1e100, 1e-3, 1), (1e152, 1.0, 3), (0.3, 0.2, 400), (-7.0, 2.0, 300)]


@pytest.mark.parametrize("x, dx, n", CF_SCALED, ids=[f"{c[0]},{c[1]},{c[2]}" for c in CF_SCALED])
def test_cf_scaled_recurrence_is_exact(x, dx, n):
    assert h.rel_err(DD_CF(x, dx, n), cf_dd_exact(x, dx, n)) <= CF_KERNEL_TOL


# Where both points lie in [1, m_n] the kernels run the plain recurrence
# with no test at all; m_n is the largest point (to about 2^-16) at which
# its members stay within a quarter of the type's range, about as follows.
# On both sides of each bound, at coincident and at split points (the
# divided difference's continued-fraction regime reaches depths 2 to 8),
# the result is the exact divided difference of R_n: a bound set too high
# would let members overflow there, into NaN, infinity or 0.
PLAIN_BOUNDS = {np.float64: [(2, 1.8856e51), (3, 2.8614e38), (4, 5.8246e30), (6, 9.4447e21),
                             (8, 1.2354e17), (16, 1.1184e9), (32, 45856.5)],
                np.float32: [(2, 2.0971e6), (3, 55108.5), (4, 6208.3), (6, 511.99), (8, 127.97),
                             (16, 12.448), (24, 3.884)]}


@pytest.mark.parametrize("t", [np.float64, np.float32], ids=["double", "float"])
def test_cf_around_the_bounds_of_the_plain_recurrence(t):
    kernel, diff, unit, tol = ((DD_CF, DD, 1.0, CF_KERNEL_TOL) if t is np.float64
                               else (DD_CF_F, DD_F, 2.0**29, 9.0))
    for n, m in PLAIN_BOUNDS[t]:
        for x in (m * 0.999, m, m * 1.0001, m * 1.01, m * 2):
            for dx in (0.0, x * 1e-3, x * 0.3, x * (1 - 2.0**-20)):
                x, dx = float(t(x)), float(t(dx))
                a, b = Fraction(float(t(x) - t(dx))), Fraction(float(t(x) + t(dx)))
                exact = (R_n(a, n) - R_n(b, n)) / (b - a) if a != b else minus_dR_n(a, n)
                # beyond depth 8 the rounding grows with the depth: the
                # figure stated for depth 40 bounds depths 16 to 32
                bound = tol if n <= 8 else max(tol, 26.0)
                assert h.rel_err(kernel(x, dx, n), exact) / unit <= bound, (n, x, dx)
                # the divided difference tests its points on its own, in its
                # continued-fraction regime (depth from a = x - dx)
                depth = next((d for d, lo, _ in DEPTH_FROM if a >= lo), None)
                if dx < float(t(edge(x))) and depth is not None:
                    assert same(diff(x, dx, 1), kernel(x, dx, depth)), (x, dx)


def test_cf_far_points():
    # a b or a^2 + b^2 near overflow: 1/(a b), formed without the product,
    # normal down to about 1.34e154 and subnormal beyond, at every depth
    for x in (1e153, 1.3e154, 1e155, 1e160, 4e161, 1e200, INF):
        for n in (0, 1, 2, 8, INT_MAX):
            got = DD_CF(x, 1e-3, n)
            with h.mp.workdps(60):
                want = 1 / (h.mp.mpf(x - 1e-3) * h.mp.mpf(x + 1e-3)) if x < INF else 0
            if want >= 2.2250738585072014e-308:
                assert h.rel_err(got, want) <= 2.0, (x, n)
            else:   # subnormal: within a unit of the smallest spacing
                assert abs(got - float(want)) <= 5e-324, (x, n)
    # the two points far apart in sign and size; depth 0 is 1/(a b) as well
    assert same(DD_CF(0.0, INF, 4), -0.0) and same(DD_CF(-INF, 1.0, 4), 0.0)
    assert same(DD_CF(0.0, 1e200, 0), -0.0)
    assert abs(DD_CF(1e160, 5e159, 0) - float(1 / (Fraction(1e160 - 5e159) * Fraction(1e160 + 5e159)))) <= 5e-324
    # one point far, the other then 0 exactly (x = +-dx): R_n(0) is 0 at odd
    # depths, the result -R_n(t)/t; a pole at even depths, an infinity of the
    # sign of x, as for (1, 1) and (-1, 1)
    for x, dx in ((1e153, 1e153), (6e153, -6e153), (-1e200, 1e200), (-1e154, -1e154)):
        t = x + dx if x - dx == 0 else x - dx
        for n in (1, 3, 7, -1, INT_MAX):
            want = -1 / Fraction(t) ** 2 if n == INT_MAX else -R_n(Fraction(t), max(n, 1)) / Fraction(t)
            got = DD_CF(x, dx, n)
            if abs(want) >= 2.2250738585072014e-308:
                assert h.rel_err(got, want) <= 2.0, (x, dx, n)
            else:
                assert abs(got - float(want)) <= 5e-324 and got <= 0, (x, dx, n)
        for n in (2, 4, 100):
            assert DD_CF(x, dx, n) == math.copysign(INF, x) == DD_CF(math.copysign(1.0, x), 1.0, n), (x, dx, n)
    # float: from about 1.3e19 (1/x^2 normal to 1.8e19, subnormal to 3.7e22)
    for x in (3e6, 1e17, 1.8e19, 1e21, 3e22):
        got, xf = DD_CF_F(x, 1e-3, 2), float(f32(x))
        want = 1 / (xf * xf)
        if want >= 1.1754943508222875e-38:
            assert h.rel_err(got, want) / 2**29 <= 3.0, x
        else:
            assert abs(got - want) <= 1.401298464324817e-45, x


# MillsRatioDiff: (x, dx, theta, result).
DD_CASES = [
    # x = 5: the bound (1.25 + 5) 0.0392 is the double 0.245; the test is strict
    (5.0, 0.245, 1, 0.03602827673198656),                 # direct
    (5.0, down(0.245), 1, 0.03602827673198619),           # series
    # dx = 0: the series gives (1 + r_d3)/u, at x = 5 equal to -R'(5)
    (5.0, 0.0, 1, 0.03595947642342118),
    # ... and the continued fraction its coincident-point value (depth 8 here)
    (30.0, 0.0, 1, 0.0011074278250835987),
    (1.0, 0.0, -1, INF),                                  # sum over 0
    (0.0, 0.3, -1, 3.339458003307186),                    # R(0.3)/0.3
    (NAN, 0.5, 1, NAN), (0.5, NAN, 1, NAN), (NAN, 0.5, -1, NAN), (0.5, NAN, -1, NAN),
    (NAN, 0.0, 1, NAN), (40.0, NAN, 1, NAN),
]


@pytest.mark.parametrize("x, dx, theta, want", DD_CASES, ids=[f"{c[0]},{c[1]},{c[2]}" for c in DD_CASES])
def test_dd_cases(x, dx, theta, want):
    got = DD(x, dx, theta)
    assert same(got, want)
    assert same(dd(x, dx, theta), got)


def test_both_sides_of_the_edge_at_5_are_accurate():
    for dx in (0.245, down(0.245)):
        assert h.rel_err(DD(5.0, dx, 1), ref_dd(5.0, dx)) * 2**-52 < 1e-14


def test_dd_at_30_with_zero_step_is_one_unit_from_d1():
    # the coincident-point continued fraction and -R'(30) are neighbouring doubles
    assert mills.millsratio_d1(30.0) == 0.0011074278250835985
    assert h.ulps_apart(DD(30.0, 0.0, 1), mills.millsratio_d1(30.0)) == 1


def test_zero_step_in_series_regime_is_r_d1():
    # (1 + -R'''(x))/(x x + 3) bit for bit, for -1.25 < x < 21.2
    for x in (-1.2, -0.5, 0.0, 0.5, 5.0, 11.0, TD["d3_cf_from"], 20.0, down(TD["cf_from"])):
        r3 = mills.millsratio_d3(x)
        assert DD(x, 0.0, 1) == (1 + r3) / (x * x + 3), x


# Regime and depth selection: (x, dx, depth of MillsRatioDiff_CF or None for
# the direct regime).  a = x - dx decides the depth; thresholds are inclusive.
DEPTH_CASES = [
    (30.0, 1e-3, 8), (100.0, 1e-3, 6), (1e6, 1.0, 2), (100.0, 3.9, 6), (100.0, 4.0, None),
    (30.0, 0.0, 8), (100.0, 0.0, 6), (TD["depth2_from"], 0.0, 2),
] + [(TD[name] + 0.25, 0.25, n) for n, name in CF_DEPTH] \
  + [(down(TD[name]) + 0.25, 0.25, n + 2) for n, name in CF_DEPTH[:-1]]


@pytest.mark.parametrize("x, dx, depth", DEPTH_CASES, ids=[f"{c[0]},{c[1]}" for c in DEPTH_CASES])
def test_depth_selection(x, dx, depth):
    got = DD(x, dx, 1)
    if depth is None:
        R = mills.millsratio
        assert got == (R(x - dx) - R(x + dx)) / (dx + dx)
    else:
        assert got == DD_CF(x, dx, depth)


def test_accurate_on_both_sides_of_each_depth_threshold():
    # the same points against mpmath, each within its regime's figure
    for name, (tol, _) in ACCURACY.items():
        pts = [(x, dx) for x, dx, _ in DEPTH_CASES if regime(x, dx) == name]
        h.check_accuracy(lambda x, dx: DD(x, dx, 1), ref_dd, pts, tol * 2**52)


def test_series_regime_starts_below_21_2():
    # a = the largest double below 21.2 is the series, with a step near the
    # edge, where its truncation error (about 9e-15 here) sets it apart from
    # the continued fraction
    x = down(TD["cf_from"]) + 0.875
    assert x - 0.875 == down(TD["cf_from"]) and regime(x, 0.875) == "series"
    assert DD(x, 0.875, 1) != DD_CF(x, 0.875, 8)
    assert h.rel_err(DD(x, 0.875, 1), ref_dd(x, 0.875)) * 2**-52 < 1.47e-14


def test_theta_by_sign():
    for x, dx in SELECTOR_POINTS:
        diff, summ = DD(x, dx, 1), DD(x, dx, -1)
        assert all(same(DD(x, dx, t), diff) for t in (0, 2, 7, INT_MAX))
        assert all(same(DD(x, dx, t), summ) for t in (-2, -5, INT_MIN))


def test_sum_branch_at_zero_midpoint():
    # both arguments are dx; doubling numerator and denominator is exact
    for dx in (0.3, 1.7, 12.0, 300.0):
        assert DD(0.0, dx, -1) == mills.millsratio(dx) / dx


# A negative half-step gives the result of |dx| in the difference branch, bit
# for bit: the quantity is even in dx.  Taken literally, any dx < 0 would pass
# the small-dx test, and a large one would reach the series (x = 5, dx = -3:
# 6.7e-4 relative error) or the continued fraction at a negative point
# (x = -1, dx = -100: a finite negative number for +inf).
@pytest.mark.parametrize("x, dx", [(5.0, 3.0), (0.0, 2.0), (-1.0, 100.0), (10.0, 5.0), (-5.0, 0.2),
                                   (30.0, 10.0), (5.0, 0.1), (30.0, 1e-3), (1e4, 5.0), (-3.0, 0.5)])
def test_negative_step_is_folded(x, dx):
    assert same(DD(x, -dx, 1), DD(x, dx, 1))
    assert same(DD_F(x, -dx, 0), DD_F(x, dx, 0))
    want = ref_dd(x, dx)
    got = DD(x, -dx, 1)
    if want > np.finfo(np.float64).max:
        assert got == INF
    else:
        assert h.rel_err(got, want) * 2**-52 < 1.5e-14


def test_float_constants_are_nearest_floats():
    # 0.0392, 21.2 and 17.1 as floats: 0.03920000046491623, 21.200000762939453,
    # 17.100000381469727.  At x = 5 the float bound (1.25f + 5) 0.0392f is
    # 0.24500000476837158, so that float is already the direct regime.
    # (that each is the float nearest to its decimal: test_regimes)
    bound = float(f32(f32(TF["small_dx_offset"]) + f32(5)) * f32(TF["small_dx_slope"]))
    R = K.tmpl("MillsRatio", "f")
    direct = float((f32(R(5.0 - bound)) - f32(R(5.0 + bound))) / (f32(bound) + f32(bound)))
    assert DD_F(5.0, bound, 1) == direct
    assert DD_F(5.0, float(np.nextafter(f32(bound), f32(0))), 1) != direct
    # with dx = 0, x = 21.2f is the continued fraction, the float below it the
    # series, whose value there is (1 + r_d3)/(x x + 3) in float
    a = TF["cf_from"]
    assert DD_F(a, 0.0, 1) == DD_CF_F(a, 0.0, 8)
    below = np.nextafter(f32(TF["cf_from"]), f32(0))
    r3 = f32(K.tmpl("MillsRatioDeriv3", "f")(float(below)))
    assert DD_F(float(below), 0.0, 1) == float((f32(1) + r3) / (below * below + f32(3)))
    # and on each side, within its regime's figure of the exact divided
    # difference at the float points
    for x, dx in [(5.0, bound), (5.0, float(np.nextafter(f32(bound), f32(0)))), (a, 0.0), (float(below), 0.0)]:
        h.check_accuracy(lambda x, dx: DD_F(x, dx, 1), lambda x, dx: R_dd(float(f32(x) - f32(dx)),
                                                                          float(f32(x) + f32(dx))),
                         [(x, dx)], FLOAT_TOL[_float_regime(f32(x), f32(dx))], unit=23)


# --- edges: infinities, overflow, the negative side -----------------------------

# (x, dx, theta, result) where the result is an infinity, a zero or NaN.
# theta >= 0: R(+inf) = 0, so +inf midpoints give 0; R overflowing at the
# lower point gives +inf (R being convex, the divided difference is at least
# -R'(x + dx), beyond range wherever R(x + dx) is), also where dx + dx
# overflows; inf - inf is undefined.  theta < 0: the sum over 2 dx, each
# term formed on its own where the plain form overflows.
INF_CASES = [
    (INF, 1e-3, 1, 0.0), (INF, 5.0, 1, 0.0), (INF, 0.0, 1, 0.0), (1e300, 1e-3, 1, 0.0),
    (-INF, 1.0, 1, INF), (-INF, 0.0, 1, INF), (1.0, INF, 1, INF), (1.0, -INF, 1, INF),
    (INF, INF, 1, NAN), (-INF, INF, 1, NAN),
    (-38.0, 1e-6, 1, INF), (-40.0, 1.0, 1, INF), (-38.0, 0.0, 1, INF), (-1e300, 1e-300, 1, INF),
    (0.0, 1e308, 1, INF), (5.0, 1e308, 1, INF), (-5.0, 1.7e308, 1, INF), (40.0, 77.8, 1, INF),
    (1.0, INF, -1, 0.0), (1.0, -INF, -1, -INF), (INF, 1.0, -1, INF), (-INF, 1.0, -1, INF),
    (1e308, 1e308 * 1.5, -1, 0.0), (INF, INF, -1, NAN),
    # the sum at an infinite midpoint is +inf (R(-inf) + R(inf)), over 2 dx = +-0
    (INF, 0.0, -1, INF), (-INF, 0.0, -1, INF), (INF, -0.0, -1, -INF), (-INF, -0.0, -7, -INF),
    (5.0, 0.0, -1, INF), (5.0, -0.0, -1, -INF),
]


@pytest.mark.parametrize("x, dx, theta, want", INF_CASES, ids=[f"{c[0]},{c[1]},{c[2]}" for c in INF_CASES])
def test_infinite_and_overflowing_arguments(x, dx, theta, want):
    assert same(DD(x, dx, theta), want)
    assert same(dd(x, dx, theta), want)
    if math.isinf(x) and dx == 0:   # the float kernel, the same for every negative theta
        assert same(float(DD_F(x, dx, theta)), want)


def _sum_ref(x, dx):
    with h.mp.workdps(80):
        return (h.R(dx - x) + h.R(x + dx)) / (2 * h.mp.mpf(dx))


# Finite results where R(x - dx), R(dx - x) or R(x + dx) overflows, dx + dx
# overflows, or 1/x^2 is still a double: (x, dx, theta, reference,
# tolerance in units of 2^-52, or None for a subnormal result, checked to
# within the smallest subnormal).  The tolerances are the reflection's,
# about t^2/4 units at the overflowing point t, or the continued
# fraction's.
R0 = 1.2533141373155002512
EDGE_VALUES = [
    (1e60, 1e-3, 1, lambda: ref_dd(1e60, 1e-3), 1.0),             # continued fraction, depth 2
    (1e100, 1e-3, 1, lambda: ref_dd(1e100, 1e-3), 1.0),
    (1e150, 0.5, 1, lambda: ref_dd(1e150, 0.5), 1.0),
    (1.3e154, 1e-3, 1, lambda: 1 / h.mp.mpf(1.3e154) ** 2, None),   # subnormal from 1.34e154
    (4e161, 1e-3, 1, lambda: 1 / h.mp.mpf(4e161) ** 2, None),       # the last ones above 0
    (962.2, 1000.0, 1, lambda: R_dd(962.2 - 1000.0, 962.2 + 1000.0), 360.0),   # R(-37.8) overflows
    (-1037.8, 1000.0, -1, lambda: _sum_ref(-1037.8, 1000.0), 360.0),
    (1e308, 1e308, 1, lambda: R0 / (2 * h.mp.mpf(1e308)), None),   # dx + dx overflows
    (-1e308, 1e308, -1, lambda: R0 / (2 * h.mp.mpf(1e308)), None),
    (1e308, 1e308, -1, lambda: R0 / (2 * h.mp.mpf(1e308)), None),
]


@pytest.mark.parametrize("x, dx, theta, ref, tol", EDGE_VALUES, ids=[f"{c[0]},{c[1]},{c[2]}" for c in EDGE_VALUES])
def test_edge_values(x, dx, theta, ref, tol):
    got, want = DD(x, dx, theta), ref()
    if tol is None:
        assert want < 2.2250738585072014e-308 and abs(got - float(want)) <= 5e-324
    else:
        assert h.rel_err(got, want) <= tol


# Negative midpoints with small steps take the reflection form,
# sqrt(2 pi) exp((x^2 + dx^2)/2) (-x) sinh(y)/y + the divided difference at
# -x, y = (-x) dx; the direct difference cancelled there (at x = -5,
# dx = 1e-12 it was off by 9e-5, at dx = 0 it was 0/0).  Like R itself, the
# result inherits the rounding of the exponent, about x^2/4 units of 2^-52:
# the largest error found in 20000 points is 1.71 (x^2/4 + 1) units.  Just
# past the regime's edge, the direct difference: 3.96 (x^2/4 + 1), a bit on
# top of the rounding of R(x - dx).  Between -1.25 and 0, where the
# small-step bound 0.0392 (x + 1.25) shrinks to 0, the reflection form runs
# up to dx = 0.049 (the direct difference lost up to 2400 units at
# x = -1.249, dx = 5e-5); there the largest error found is 13.9 units, in
# the direct regime just above 0.049.
NEG_POINTS = [(-5.0, 1e-12), (-2.0, 0.0), (-1.25, 0.0), (-3.0, 0.0), (-37.45, 1e-6), (-37.5, 1e-8),
              (-37.55, 1e-9), (-35.95098083161944, 2.4939134225320508e-05),
              (-11.366638541345145, 2.6338787974294878e-05), (-1.249, 5e-5), (-1.24, 0.0005),
              (-1.2, 0.0025)]


def test_accuracy_negative_midpoints():
    rng = np.random.default_rng(13)
    pts = list(NEG_POINTS)
    for i in range(500):
        x = -float(np.exp(rng.uniform(np.log(1.25), np.log(37.5))))
        pts.append((x, 0.0 if i % 50 == 0 else float(np.exp(rng.uniform(np.log(1e-14), np.log(0.5)))) / -x))
    for x, dx in pts:
        # the exponent (x^2 + dx^2)/2 is rounded twice, each time by up to x^2/4
        # units: measured within 1.30 (x^2/2 + 1) over 3e5 random points
        tol = 1.5 * (x * x / 2 + 1) if x <= -1.25 else 2.0
        assert h.rel_err(DD(x, dx, 1), ref_dd(x, dx)) <= tol, (x, dx)
    # just past the edges: the direct difference
    for _ in range(300):
        x = -float(np.exp(rng.uniform(np.log(1.25), np.log(37.0))))
        dx = 0.5 * float(np.exp(rng.uniform(0.0, np.log(3.0)))) / -x
        if x - dx >= -37.6:
            # measured within 4.9 (x^2/4 + 1) over 45000 random points
            assert h.rel_err(DD(x, dx, 1), ref_dd(x, dx)) <= 6.0 * (x * x / 4 + 1), (x, dx)
    for _ in range(300):
        x = float(rng.uniform(-1.25, 0.0))
        dx = float(np.exp(rng.uniform(np.log(1e-9), np.log(0.3))))
        # the direct difference just past dx = 0.049: measured within 26 units
        # over 45000 random points
        assert h.rel_err(DD(x, dx, 1), ref_dd(x, dx)) <= 30.0, (x, dx)


def test_negative_regime_edges():
    # x <= -1.25: (-x) dx < 0.5 is the reflection, the test strict; at
    # x = -5, dx = 0.1 is the direct difference, the double below it not
    R = mills.millsratio
    assert DD(-5.0, 0.1, 1) == (R(-5.1) - R(-4.9)) / 0.2
    assert DD(-5.0, down(0.1), 1) != (R(-5.0 - down(0.1)) - R(-5.0 + down(0.1))) / (2 * down(0.1))
    # -1.25 < x < 0: from the small-step bound up to 0.049
    x, dx = -1.0, TD["neg_small_dx"]
    assert DD(x, dx, 1) == (R(x - dx) - R(x + dx)) / (dx + dx)
    assert DD(x, down(dx), 1) != (R(x - down(dx)) - R(x + down(dx))) / (2 * down(dx))
    # dx = 0: -R'(x)
    for x in (-1.25, -2.0, -10.0, -37.5):
        assert h.rel_err(DD(x, 0.0, 1), h.R1(x)) <= 1.72 * (x * x / 4 + 1), x
    # finite where the third derivative overflows (x < -37.36) and the first
    # does not (x >= -37.556)
    assert math.isfinite(DD(-37.5, 1e-8, 1)) and DD(-37.56, 1e-8, 1) == INF


# Float: the continued fraction, whose denominators overflowed in float from
# a = 7132 (depth 4) and 2.64e6 (depth 2), and the terms whose R overflows
# (float cut-off about -13.25).  Units of 2^-23; None: a subnormal result.
# Where R(t) overflows, R(t)/(2 dx) comes from exp(t^2/2 - log(2 dx)), both
# the exponent and the difference rounded in float: 73 units at t = -13.4.
FLOAT_EDGES = [
    (1e4, 1e-3, 1, 3.0), (8000.0, 1e-3, 1, 3.0), (12000.0, 0.5, 1, 3.0), (7150.0, 0.0, 1, 3.0),
    (3e6, 1.0, 1, 3.0), (1e12, 1.0, 1, 3.0), (1e19, 1.0, 1, 3.0), (1.8e19, 1.0, 1, 3.0),
    (20.0, 6.6, -1, 80.0), (-20.0, 6.6, -1, 80.0), (6.6, 20.0, 1, 80.0),
    (3e38, 3e38, 1, None), (-3e38, 3e38, -1, None), (1e21, 1.0, 1, None),
]


@pytest.mark.parametrize("x, dx, theta, tol", FLOAT_EDGES, ids=[f"{c[0]},{c[1]},{c[2]}" for c in FLOAT_EDGES])
def test_float_edges(x, dx, theta, tol):
    xf, dxf = f32(x), f32(dx)
    got = DD_F(x, dx, theta)
    b = float(xf) + float(dxf)
    if abs(b) > 3.4e38:   # R(b) = 0 and R(0) over 2 dx
        want = R0 / (2 * h.mp.mpf(float(dxf)))
    elif theta >= 0:
        want = R_dd(float(xf - dxf), b)
    else:
        want = _sum_ref(float(xf), float(dxf))
    if tol is None:
        assert want < 1.1754943508222875e-38 and abs(got - float(want)) <= 1.401298464324817e-45
    else:
        assert h.rel_err(got, want) / 2**29 <= tol
    # and where the true value is beyond the largest float
    assert DD_F(0.0, 3e38, 1) == INF and DD_F(-13.5, 1e-3, 1) == INF and DD_F(-20.0, 6.7, 1) == INF


# Float, negative midpoints (float cut-off of R about -13.25), in units of
# 2^-23 over (x^2/4 + 1), the scale of the rounding of the exponent.  The
# largest found: 1.15 for the reflection form, 2.06 for the sum branch and
# 11.6 for the direct difference, at -1.25 < x <= -1 with dx just above
# 0.049, where it cancels about three bits of the float values of R (as
# just past the edge for x >= 0, up to 31 units of 2^-23 there).
# in units of (x^2/4 + 1) 2^-23; the largest measured over 230 seeds of the
# sweep below: 2.34, 39.4 (the direct difference just past dx = 0.049 near
# x = -1.25) and 2.59
FLOAT_NEG_TOL = {"reflection": 2.6, "direct": 45.0, "sum": 3.0}


def test_float_accuracy_negative_midpoints():
    rng = np.random.default_rng(14)
    points = {kind: [] for kind in FLOAT_NEG_TOL}
    for i in range(1200):
        x = f32(-np.exp(rng.uniform(np.log(1.0), np.log(13.32))))
        kind = ("reflection", "direct", "sum")[i % 3]
        if kind == "reflection":
            dx = f32(0.0) if i % 60 == 0 else f32(np.exp(rng.uniform(np.log(1e-12), np.log(0.5))) / -x)
            if not (x <= f32(-1.25) and f32(-x) * dx < f32(0.5)):
                continue
        else:
            dx = f32(max(TD["neg_small_y"] / -float(x), TD["neg_small_dx"]) * np.exp(rng.uniform(0.0, np.log(30.0))))
        a, b = float(x - dx), float(x + dx)
        # skip results beyond the largest float: R(t) ~ 2.5 exp(t^2/2) over
        # 2 dx, or -R'(x) ~ 2.5 (-x) exp(x^2/2) for the small steps
        t = b if kind == "sum" else a
        size = 0.5 * t * t - math.log(2 * float(dx)) if kind != "reflection" else 0.5 * a * a + math.log(-a)
        if t < 0 and size + 1.0 + math.log(2.5) >= math.log(3.4e38):
            continue
        points[kind].append((float(x), float(dx)))
    for kind, pts in points.items():
        assert pts, kind
        theta, ref = (-1, _sum_ref) if kind == "sum" else \
            (1, lambda x, dx: R_dd(float(f32(x) - f32(dx)), float(f32(x) + f32(dx))))
        h.check_accuracy(lambda x, dx: DD_F(x, dx, theta), ref, pts, FLOAT_NEG_TOL[kind], unit=23,
                         scale=lambda x, dx: x**2 / 4 + 1)


# --- accuracy against mpmath -----------------------------------------------------

# Relative tolerances of the difference branch, for x >= 0, against the exact
# divided difference of R at the two rounded points.  Largest errors found by
# dense sweeps (the listed points are the worst found):
#   series  1.4613e-14, near x = 10.5 at the regime's edge (truncation);
#   direct  8.0e-15 just beyond the edge, where the difference cancels about
#           3.7 bits and R's own error, plus b - a != 2 dx, is magnified;
#   cf      1.77e-15, depth 8 just above a = 21.2.
# The tolerances are the figures of tests/accuracy_figures.py, per regime.
DD_REGIME = {"series": "small dx, x - dx < 21.2: series",
             "direct": "direct: dx >= 0.0392 (x + 1.25), x - dx >= -1",
             "cf": "small dx, x - dx >= 21.2: continued fraction"}
ACCURACY = {
    "series": (h.figure("millsratio_dd", regime=DD_REGIME["series"]) * 2.0**-52,
               [(10.523034865436573, 0.4615029667251136), (10.238582770346056, 0.4502266804411453)]),
    "direct": (h.figure("millsratio_dd", regime=DD_REGIME["direct"]) * 2.0**-52,
               [(57.2315935556003, 2.310588879453792), (23.178144643131738, 0.9580680671423509)]),
    "cf": (h.figure("millsratio_dd", regime=DD_REGIME["cf"]) * 2.0**-52,
           [(25.32954939208465, 0.05855823216074593), (25.224375988682656, 0.7412061701799707)]),
}


def _regime_sample(name, rng, count=400):
    pts = []
    if name == "cf":
        for lo, hi in [(TD["cf_from"], TD["depth6_from"]), (TD["depth6_from"], TD["depth4_from"]),
                       (TD["depth4_from"], TD["depth2_from"]), (TD["depth2_from"], 1e8)]:
            pts += _cf_regime_points(rng, lo, hi, count // 4)
        return pts
    while len(pts) < count:
        if name == "series":
            x = rng.uniform(0.0, 22.2)
            # mostly near the edge, where the truncation error is largest
            f = 1 - abs(rng.normal(0, 0.05)) if rng.uniform() < 0.7 else rng.uniform(0, 1)
        else:
            x = float(np.exp(rng.uniform(np.log(0.01), np.log(1e5)))) if rng.uniform() < 0.5 else rng.uniform(0, 60)
            f = 1 + abs(rng.normal(0, 0.02)) if rng.uniform() < 0.7 else rng.uniform(1, 20)
        x = float(x)
        dx = float(f * edge(x))
        if dx > 0 and regime(x, dx) == name:
            pts.append((x, dx))
    return pts


@pytest.mark.parametrize("name", list(ACCURACY))
def test_accuracy(name):
    tol, extra = ACCURACY[name]
    pts = _regime_sample(name, np.random.default_rng(10)) + extra
    # tiny steps, where the points coincide or nearly do
    if name != "direct":
        x0 = 5.0 if name == "series" else 300.0
        pts += [(x0, 1e-300), (x0, 1e-20), (x0, 1e-12), (x0, 1e-8)]
    assert all(regime(x, dx) == name for x, dx in pts)
    h.check_accuracy(lambda x, dx: DD(x, dx, 1), ref_dd, pts, tol * 2**52)


def test_accuracy_sum_branch():
    # (R(dx - x) + R(x + dx))/(2 dx) at the rounded arguments: the error of R
    # itself, 1.72 2^-52 at most found where both arguments are >= -1; below
    # that the reflection's exponent rounding, about m^2/4 2^-52 for the
    # smaller argument m.
    rng = np.random.default_rng(11)
    pts = []
    for _ in range(400):
        x = float(rng.uniform(-30, 30))
        dx = float(np.exp(rng.uniform(np.log(1e-6), np.log(40))))
        if min(dx - x, x + dx) >= -37:
            pts.append((x, dx))

    def tol(x, dx):
        m = min(dx - x, x + dx, 0.0)
        return 2.0 if m >= -1 else m * m / 4 + 3
    h.check_accuracy(lambda x, dx: DD(x, dx, -1), _sum_ref, pts, tol)


# Float instantiation, units of 2^-23 relative, against the exact divided
# difference at the float-rounded points, for x >= 0.  Largest errors found
# (the extra points): series 1.64, direct 31.1 (small x, just past the edge),
# continued fraction 7.93.  The sample stays below a = 6000 and above
# 12800 at depth 4 and 2, where the unscaled float denominators overflowed
# (from a = 7132 and 2.64e6); test_float_edges covers those windows.
FLOAT_TOL = {k: h.figure("millsratio_dd", "float32", DD_REGIME[k]) for k in DD_REGIME}
FLOAT_WORST = [(1.9460468292236328, 0.10559263825416565), (0.008015993051230907, 0.04962705820798874),
               (34.24860382080078, 0.10995770990848541)]


def _float_regime(x, dx):
    if not dx < (f32(TF["small_dx_offset"]) + x) * f32(TF["small_dx_slope"]):
        return "direct"
    return "cf" if x - dx >= f32(TF["cf_from"]) else "series"


def test_float_accuracy():
    rng = np.random.default_rng(12)
    pts = [(f32(x), f32(dx)) for x, dx in FLOAT_WORST]
    for _ in range(900):
        x = f32(np.exp(rng.uniform(np.log(0.01), np.log(6000)))) if rng.uniform() < 0.8 \
            else f32(rng.uniform(12900, 2e6))
        pts.append((x, f32(edge(float(x)) * rng.uniform(0.2, 1.8))))
    by_regime = {name: [] for name in FLOAT_TOL}
    for x, dx in pts:
        if dx == 0 or (x - dx >= 6000 and x - dx < TD["depth2_from"]):
            continue
        by_regime[_float_regime(x, dx)].append((x, dx))
    for name, pts in by_regime.items():
        assert pts, name
        h.check_accuracy(lambda x, dx: DD_F(float(x), float(dx), 1),
                         lambda x, dx: R_dd(float(x - dx), float(x + dx)), pts, FLOAT_TOL[name], unit=23)
