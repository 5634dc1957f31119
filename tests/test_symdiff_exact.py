"""qarvel.symdiff: the continued-fraction divided difference against exact
rational arithmetic."""

from fractions import Fraction

import numpy as np
import pytest

import helpers as h
from symdiff_common import (_cf_regime_points, cf_dd_exact, CF_KERNEL_TOL, CF_KERNEL_WORST, DD_CF, DD_CF_F,


                            DEPTH_FROM, f32, TD, minus_dR_n, R_n, recurrence_exact)


# --- the coupled recurrence is the divided difference of R_n, exactly --------

# (x, dx) as doubles; the recurrence and the nested fraction see the same
# rounded points.  Small, large, unequal-magnitude, negative and zero steps.
EXACT_POINTS = [(5.0, 0.1), (0.7, 0.3), (30.0, 1e-3), (2.5, 2.0), (1e3, 17.0),
                (-3.0, 0.5), (0.0, 1.5), (12.0, -0.75), (6150.0, 1.0)]


@pytest.mark.parametrize("n", [0, 1, 2, 3, 4, 5, 8, 13])
def test_recurrence_equals_divided_difference_of_nested_fraction(n):
    """Calls no qarvel code: a guard of the mathematics.  The coupled
    recurrence that the kernel of millsratio_dd_cf evaluates, run here in
    exact rational arithmetic, equals the divided difference of the nested
    fraction R_n (cf_dd_exact), the reference against which the tests below
    measure the kernel itself."""
    for x, dx in EXACT_POINTS:
        assert recurrence_exact(x, dx, n) == cf_dd_exact(x, dx, n), (x, dx)


@pytest.mark.parametrize("n", [0, 1, 2, 4, 7])
def test_recurrence_at_coincident_points_is_minus_derivative(n):
    """Calls no qarvel code, as above: at dx = 0 the exact recurrence gives
    -R_n'(x), the limit that cf_dd_exact takes for coinciding points."""
    for x in (0.5, 3.0, 30.0):
        assert recurrence_exact(x, 0.0, n) == minus_dR_n(Fraction(x), n)


def test_cf_kernel_against_exact_divided_difference():
    rng = np.random.default_rng(1)
    cases = list(CF_KERNEL_WORST)
    for n, lo, hi in DEPTH_FROM:
        cases += [(x, dx, n) for x, dx in _cf_regime_points(rng, lo, hi, 1000)]
    h.check_accuracy(DD_CF, cf_dd_exact, cases, CF_KERNEL_TOL)


def test_cf_kernel_float_against_exact_divided_difference():
    # Float: the same steps in float, against the exact divided difference at
    # the float-rounded points, in the same regime (depth 4 here only to
    # a = 6000, where the unscaled float denominators used to overflow:
    # test_float_edges covers the rest).  Largest error found in 80000
    # points: 8.35 2^-23.
    rng = np.random.default_rng(2)
    cases = [(26.2571964263916, 0.800711452960968, 8)]
    for n, lo, hi in [(8, TD["cf_from"], TD["depth6_from"]), (6, TD["depth6_from"], TD["depth4_from"]),
                      (4, TD["depth4_from"], 6000.0), (2, TD["depth2_from"], 2e6)]:
        cases += [(float(f32(x)), float(f32(dx)), n) for x, dx in _cf_regime_points(rng, lo, hi, 150)]
    def exact(x, dx, n):
        a, b = Fraction(float(f32(x) - f32(dx))), Fraction(float(f32(x) + f32(dx)))
        return (R_n(a, n) - R_n(b, n)) / (b - a) if a != b else minus_dR_n(a, n)
    h.check_accuracy(DD_CF_F, exact, cases, 9.0, unit=23)
