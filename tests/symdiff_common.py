"""What the tests of qarvel.symdiff share: the kernels through ctypes, bitwise
comparison, the regimes of the difference branch, and exact references of
the divided differences (rational arithmetic and mpmath)."""

import math
from fractions import Fraction

import numpy as np

import helpers as h
from qarvel._reference import continued_fraction, divided_difference
from qarvel import symdiff
from qarvel._regimes import THRESHOLDS

# the divided difference's regime thresholds, double and float
TD, TF = THRESHOLDS["MillsRatioDiff"]["float64"], THRESHOLDS["MillsRatioDiff"]["float32"]
# depth n of the continued fraction from a = x - dx = TD[threshold] on
CF_DEPTH = [(2, "depth2_from"), (4, "depth4_from"), (6, "depth6_from"), (8, "cf_from")]

INF, NAN = math.inf, math.nan
INT_MAX, INT_MIN = 2**31 - 1, -(2**31)

K = h.Kernels("qarvel.symdiff")
DD = K.entry("qarvel_MillsRatioDiff", 2, ints=1)
DD_CF = K.entry("qarvel_MillsRatioDiff_CF", 2, ints=1)
DD_F = K.tmpl("MillsRatioDiff", "f")
DD_CF_F = K.tmpl("MillsRatioDiff_CF", "f")

dd, dd_cf = symdiff.millsratio_dd, symdiff.millsratio_dd_cf
up = lambda x: float(np.nextafter(x, INF))
down = lambda x: float(np.nextafter(x, -INF))
f32 = np.float32


def same(got, want):
    """Bit for bit, with every NaN equal to every other."""
    return h.bits(got) == h.bits(want) or (math.isnan(got) and math.isnan(want))


def edge(x):
    """The small-dx bound (1.25 + x) 0.0392 in double."""
    return (TD["small_dx_offset"] + x) * TD["small_dx_slope"]


def regime(x, dx):
    """Which regime of the difference branch a (x, dx >= 0) pair takes."""
    if not dx < edge(x):
        return "direct"
    return "cf" if x - dx >= TD["cf_from"] else "series"


# --- exact references ----------------------------------------------------------

# R_n(x) = 1/(x + 1/(x + 2/(x + ... + n/x))), the nested fraction, exact for
# a Fraction x; R_0 = 1/x
R_n = continued_fraction


def minus_dR_n(x, n):
    """-R_n'(x) in exact rational arithmetic: the nested fraction carried with
    its derivative (forward differentiation), no divided difference."""
    t, dt = Fraction(0), Fraction(0)
    for k in range(n, 0, -1):
        den = x + t
        t, dt = k / den, -k * (1 + dt) / (den * den)
    den = x + t
    return (1 + dt) / (den * den)


def cf_dd_exact(x, dx, n):
    """(R_n(a) - R_n(b))/(b - a) at the rounded points a = x - dx, b = x + dx;
    -R_n'(a) when they coincide."""
    a, b = Fraction(x - dx), Fraction(x + dx)
    if a == b:
        return minus_dR_n(a, n)
    return (R_n(a, n) - R_n(b, n)) / (b - a)


def recurrence_exact(x, dx, n_terms):
    """The coupled V, T, Pa, Pb recurrence run in exact rational arithmetic on
    the rounded points a = x - dx and b = x + dx."""
    a, b = Fraction(x - dx), Fraction(x + dx)
    ab = a * b
    if n_terms == 0:
        return 1 / ab
    s2 = a * a + b * b
    V_p, V_c, T_p, T_c = Fraction(1), ab - 1, Fraction(-1), s2 + 1
    Pa_p, Pa_c, Pb_p, Pb_c = a, a * a + 1, b, b * b + 1
    for k in range(2, n_terms + 1):
        V_n = k * k * V_p + k * T_c + ab * V_c
        T_n = k * (k - 1) * T_p + 2 * ab * k * V_p + s2 * V_c
        Pa_n = a * Pa_c + k * Pa_p
        Pb_n = b * Pb_c + k * Pb_p
        V_p, V_c, T_p, T_c = V_c, V_n, T_c, T_n
        Pa_p, Pa_c, Pb_p, Pb_c = Pa_c, Pa_n, Pb_c, Pb_n
    return V_c / (Pa_c * Pb_c)


# (R(a) - R(b))/(b - a) for doubles a <= b, in mpmath; -R'(a) when they
# coincide
R_dd = divided_difference


def ref_dd(x, dx):
    return R_dd(x - dx, x + dx)


# MillsRatioDiff_CF against the exact divided difference of R_n, where
# MillsRatioDiff uses it: depths 2, 4, 6, 8 from a = 12800, 165, 41, 21.2 on,
# dx below the small-dx bound.  Largest error found in 600000 random points:
# 9.51 2^-52, at depth 8 (the point below); the tolerance is the largest
# figure of depths 2 to 8 in tests/accuracy_figures.py.
CF_KERNEL_TOL = h.figure("millsratio_dd_cf")
CF_KERNEL_WORST = [(33.08548575911058, 0.7509676679109953, 8), (33.442939237949595, 0.3891391831913388, 8)]
DEPTH_FROM = [(2, TD["depth2_from"], 1e7), (4, TD["depth4_from"], TD["depth2_from"]),
              (6, TD["depth6_from"], TD["depth4_from"]), (8, TD["cf_from"], TD["depth6_from"])]


def _cf_regime_points(rng, a_lo, a_hi, count):
    """(x, dx) with a = x - dx log-uniform in [a_lo, a_hi) and dx a uniform
    fraction of the small-dx bound."""
    out = []
    for _ in range(count):
        a = float(np.exp(rng.uniform(np.log(a_lo), np.log(a_hi))))
        f = rng.uniform(0.0, 1.0)
        x = (a + TD["small_dx_offset"] * TD["small_dx_slope"] * f) / (1 - TD["small_dx_slope"] * f)
        dx = float(f * edge(x))
        if regime(x, dx) == "cf" and a_lo <= x - dx < a_hi:
            out.append((float(x), dx))
    return out


# theta is tested by sign: every negative value is the sum branch, every
# other value the difference branch.  Points in every regime and both signs.
SELECTOR_POINTS = [(5.0, 0.1), (5.0, 2.0), (30.0, 1e-3), (1e4, 5.0), (-3.0, 0.5), (0.0, 0.3), (-0.5, 0.01)]
