"""qarvel._regimes: the kernels' regime thresholds, as the kernels compare
against them, checked against exact arithmetic and mpmath."""

import doctest
from fractions import Fraction

import mpmath as mp
import numpy as np
import pytest

import qarvel._regimes
from qarvel._regimes import THRESHOLDS

TYPES = {"float64": np.float64, "float32": np.float32}
# Thresholds whose value is set by the type (overflow points, or a point
# chosen for the type's precision) rather than one decimal for both types.
BY_TYPE = {("MillsRatio", "neg_cutoff"), ("MillsRatioDeriv1", "neg_cutoff"), ("MillsRatioDeriv3", "neg_cutoff"),
           ("MillsRatioDeriv1", "u_guard"), ("MillsRatioDeriv3", "u_guard"),
           ("MillsRatioDeriv1", "guard_from"), ("MillsRatioDeriv3", "guard_from"),
           ("TruncNorm", "far_from"), ("TruncNorm", "expm1_below"), ("TruncNormDraw", "root_huge"),
           ("Normal", "asymptotic_from"), ("Normal", "delta_tail_from"), ("Normal", "delta_zero_x2")}
ROWS = [(k, name) for k in THRESHOLDS for name in THRESHOLDS[k]["float64"]]


def nearest(value, dtype):
    """The value of dtype nearest to the exact value (a Fraction or an mpf)."""
    if isinstance(value, mp.mpf):
        man, exp = abs(value).man_exp
        value = (-1 if value < 0 else 1) * Fraction(man) * Fraction(2) ** exp
    guess = dtype(float(value))
    candidates = [guess, np.nextafter(guess, dtype(np.inf)), np.nextafter(guess, dtype(-np.inf))]
    return float(min(candidates, key=lambda c: abs(Fraction(float(c)) - value)))


def test_every_list_has_both_types_with_the_same_names():
    assert set(THRESHOLDS) == {"MillsRatio", "MillsRatioDeriv1", "MillsRatioDeriv3", "MillsRatioDiff",
                               "MillsRatioDiff_CF", "TruncNorm", "TruncNormDraw", "Normal"}
    for kernel, by_type in THRESHOLDS.items():
        assert set(by_type) == set(TYPES), kernel
        assert list(by_type["float64"]) == list(by_type["float32"]), kernel
        assert all(type(v) is float for t in TYPES for v in by_type[t].values())


@pytest.mark.parametrize("kernel, name", [r for r in ROWS if r not in BY_TYPE], ids="{0[0]}.{0[1]}".format)
def test_decimal_thresholds_are_the_nearest_value_of_each_type(kernel, name):
    # a decimal threshold is, in float, the float nearest to the decimal
    # itself, which the double rounded again to float need not be
    decimal = Fraction(repr(THRESHOLDS[kernel]["float64"][name]))
    for t, dtype in TYPES.items():
        assert THRESHOLDS[kernel][t][name] == nearest(decimal, dtype), t


@pytest.mark.parametrize("t", list(TYPES))
def test_overflow_thresholds_against_mpmath(t):
    dtype = TYPES[t]
    largest = mp.mpf(Fraction(float(np.finfo(dtype).max)))
    with mp.workdps(60):
        # below -sqrt(2 ln max), exp(x^2/2) overflows
        cutoff = nearest(-mp.sqrt(2 * mp.log(largest)), dtype)
        guard = nearest(mp.sqrt(largest), dtype)
        ln2 = nearest(mp.log(2), dtype)
    for k in ("MillsRatio", "MillsRatioDeriv1", "MillsRatioDeriv3"):
        assert THRESHOLDS[k][t]["neg_cutoff"] == cutoff, k
    for k in ("MillsRatioDeriv1", "MillsRatioDeriv3"):
        assert THRESHOLDS[k][t]["u_guard"] == guard, k
        # guard_from is the first x whose u = x^2 + 3, in the type, passes the guard
        x = dtype(THRESHOLDS[k][t]["guard_from"])
        below = np.nextafter(x, dtype(0))
        g = dtype(guard)
        assert x * x + dtype(3) > g and not below * below + dtype(3) > g, k
    assert THRESHOLDS["TruncNorm"][t]["expm1_below"] == ln2


def test_shared_thresholds_are_the_same_values():
    # the divided difference changes depth where -R' does, and takes -R'''
    # from the continued fraction where -R''' does
    for t in TYPES:
        dd, d1, d3 = (THRESHOLDS[k][t] for k in ("MillsRatioDiff", "MillsRatioDeriv1", "MillsRatioDeriv3"))
        assert [dd[n] for n in ("cf_from", "depth6_from", "depth4_from", "depth2_from")] == \
            [d1[n] for n in ("depth8_from", "depth6_from", "depth4_from", "depth2_from")]
        assert dd["d3_cf_from"] == d3["cf_from"]


def test_docstring_examples():
    assert doctest.testmod(qarvel._regimes).failed == 0
