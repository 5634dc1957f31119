"""Accuracy report: every qarvel function against mpmath, beside the formula a
user would otherwise write.

    python tools/accuracy_report.py [--points N] [--outdir DIR]

Runs against the installed package (never the source tree).  For each
function and each of its regimes it evaluates a dense, seeded sweep of
arguments, both signs where the function takes them, and measures the
relative error of qarvel and of the peer formula against 50-digit mpmath
references (the references of tests/helpers.py), in units of 2^-52.  It
writes

    DIR/accuracy.md    table: peak, median and RMS error per regime
    DIR/accuracy.png   error against x, one panel per function

A peer result that is infinite or NaN where the true value is a finite double
is counted as lost, not as an error.  The output depends only on the seed, the
number of points and the versions of NumPy, SciPy and mpmath.
"""

import argparse
import functools
import math
import sys
import time
import zlib
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

import mpmath as mp
import numpy as np
import scipy
from scipy.special import erfcx

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))
import helpers  # noqa: E402  (the mpmath references shared with the tests)

import qarvel  # noqa: E402
from qarvel import mills, relmeans, symdiff, ufuncs  # noqa: E402
from qarvel._regimes import THRESHOLDS  # noqa: E402

# the kernels' regime thresholds in double (float: TH32)
TH = {k: v["float64"] for k, v in THRESHOLDS.items()}
TH32 = {k: v["float32"] for k, v in THRESHOLDS.items()}
RT, R1T, R3T, DDT = TH["MillsRatio"], TH["MillsRatioDeriv1"], TH["MillsRatioDeriv3"], TH["MillsRatioDiff"]

SEED = 20261211
POINTS = 4000          # per regime


# ---------------------------------------------------------------------------
# The peer formulas: what a user would write with NumPy and SciPy

SQRT_PI_2 = math.sqrt(math.pi / 2)


def R_peer(x):
    return SQRT_PI_2 * erfcx(x / math.sqrt(2.0))


def R1_peer(x):
    return 1.0 - x * R_peer(x)


def R3_peer(x):
    return (x * x + 2.0) - x * (x * x + 3.0) * R_peer(x)


def Rrel_peer(x):
    return (SQRT_PI_2 - R_peer(x)) / x


def dd_peer(x, dx):
    return (R_peer(x - dx) - R_peer(x + dx)) / (2.0 * dx)


def dd_sum_peer(x, dx):
    return (R_peer(dx - x) + R_peer(x + dx)) / (2.0 * dx)


def Rn_double(x, n):
    """The depth-n continued fraction 1/(x + 1/(x + 2/(x + ... + n/x))) in
    double, from the bottom up."""
    t = n / x
    for k in range(n - 1, 0, -1):
        t = k / (x + t)
    return 1.0 / (x + t)


def dd_cf_peer(x, dx, n):
    return (Rn_double(x - dx, n) - Rn_double(x + dx, n)) / (2.0 * dx)


def logrel_peer(x):
    r = np.log1p(x) / x
    r[x == 0] = 1.0
    return r


def powrel_peer(x, a):
    return np.expm1(a * np.log1p(x)) / (a * x)


# ---------------------------------------------------------------------------
# References: exact values at the double arguments, as mpf

WORK = helpers.DIGITS + 10


EXACT = 2200   # bits: enough for the exact sum of any two doubles


def ref_dd(x, dx):
    """(R(x - dx) - R(x + dx))/(2 dx) at the exact points.  helpers.R works
    to DIGITS + 10 digits at least, far more than the difference cancels for
    the half-steps of this report (at most about ten digits)."""
    with mp.workprec(EXACT):
        a = mp.mpf(x) - mp.mpf(dx)
        b = mp.mpf(x) + mp.mpf(dx)
    ra, rb = helpers.R(a), helpers.R(b)
    with mp.workdps(WORK + _cancel_digits(x, dx)):
        return +((ra - rb) / (2 * mp.mpf(dx)))


def ref_dd_sum(x, dx):
    """(R(dx - x) + R(x + dx))/(2 dx): a sum of positive terms."""
    with mp.workprec(EXACT):
        a = mp.mpf(dx) - mp.mpf(x)
        b = mp.mpf(x) + mp.mpf(dx)
    ra, rb = helpers.R(a), helpers.R(b)
    with mp.workdps(WORK):
        return +((ra + rb) / (2 * mp.mpf(dx)))


def _cancel_digits(x, dx):
    """Digits that R(x - dx) - R(x + dx) loses: about log10(max(1, |x|)/dx)."""
    return max(0, int(math.log10(max(1.0, abs(x)) / abs(dx))) + 2)


def _Rn(x, n):
    t = n / x
    for k in range(n - 1, 0, -1):
        t = k / (x + t)
    return 1 / (x + t)


def ref_dd_cf(x, dx, n):
    """(R_n(x - dx) - R_n(x + dx))/(2 dx), R_n the exact depth-n continued
    fraction, at the exact points."""
    with mp.workdps(WORK + _cancel_digits(x, dx)):
        x, dx = mp.mpf(x), mp.mpf(dx)
        return +((_Rn(x - dx, n) - _Rn(x + dx, n)) / (2 * dx))


def ref_logrel(x):
    if x == 0:
        return mp.mpf(1)
    with mp.workdps(WORK):
        x = mp.mpf(x)
        return +(mp.log1p(x) / x)


def ref_powrel(x, a):
    """((1 + x)^a - 1)/(a x); three more digits cover the exponential's
    magnification of the rounding of a log1p(x) for |a log1p(x)| < 710."""
    if x == 0:
        return mp.mpf(1)
    if a == 0:
        return ref_logrel(x)
    with mp.workdps(WORK + 3):
        x, a = mp.mpf(x), mp.mpf(a)
        return +(mp.expm1(a * mp.log1p(x)) / (a * x))


# ---------------------------------------------------------------------------
# Sampling

def _rng(key):
    """A generator of its own for each row, so that rows do not shift one
    another's points."""
    return np.random.default_rng([SEED, zlib.crc32(key.encode())])


def _scale(lo, hi, scale):
    """Forward and inverse maps of the sampling scale on [lo, hi]:
    'lin' (x itself), 'log' (log |x|, one sign) or 'pole' (log(1 + x), for
    ranges that end at -1)."""
    if scale == "lin":
        return (lambda v: v), (lambda u: u)
    if scale == "log":
        s = math.copysign(1.0, lo if lo != 0 else hi)
        return (lambda v: np.log(np.abs(v))), (lambda u: s * np.exp(u))
    if scale == "pole":
        return (lambda v: np.log1p(v)), (lambda u: np.expm1(u))
    raise ValueError(scale)


def line(key, lo, hi, n, scale="lin", lo_open=False, hi_open=True, extra=()):
    """About n points in the interval from lo to hi (ends open or closed as
    given), half evenly spaced and half uniformly random on the scale, plus
    both end points (or the doubles next to open ends) and the extra points."""
    fwd, inv = _scale(lo, hi, scale)
    ulo, uhi = sorted((float(fwd(np.float64(lo))), float(fwd(np.float64(hi)))))
    u = np.concatenate([np.linspace(ulo, uhi, n // 2), _rng(key).uniform(ulo, uhi, n - n // 2)])
    ends = [np.nextafter(lo, math.inf) if lo_open else lo,
            np.nextafter(hi, -math.inf) if hi_open else hi]
    x = np.concatenate([inv(u), ends])
    keep = (x > lo if lo_open else x >= lo) & (x < hi if hi_open else x <= hi)
    return np.unique(np.concatenate([x[keep], np.asarray(extra, dtype=float)]))


def pairs(key, n, x_draw, dx_draw, accept):
    """n points (x, dx) drawn by x_draw(rng, m) and dx_draw(rng, x) and kept
    where accept(x, dx) holds, sorted by x."""
    rng = _rng(key)
    xs, dxs = [], []
    got = 0
    while got < n:
        x = x_draw(rng, 4 * n)
        dx = dx_draw(rng, x)
        ok = accept(x, dx)
        xs.append(x[ok])
        dxs.append(dx[ok])
        got += int(ok.sum())
    x, dx = np.concatenate(xs)[:n], np.concatenate(dxs)[:n]
    order = np.argsort(x, kind="stable")
    return x[order], dx[order]


def loguniform(rng, lo, hi, size):
    return np.exp(rng.uniform(math.log(lo), math.log(hi), size))


def small_bound(x):
    """The half-step below which millsratio_dd takes its series or
    continued-fraction regime, rounded as the kernel rounds it."""
    return (DDT["small_dx_offset"] + x) * DDT["small_dx_slope"]


# ---------------------------------------------------------------------------
# Rows of the report

@dataclass
class Row:
    panel: str                         # the function, one plot panel each
    regime: str                        # label in the table
    args: tuple                        # arrays of arguments; args[0] is x
    ours: Callable                     # qarvel, vectorised
    peer: Callable                     # the peer formula, vectorised
    ref: Callable                      # mpmath reference at one point
    err: np.ndarray = None             # qarvel's errors, NaN where lost
    peer_err: np.ndarray = None        # the peer's errors, NaN where lost
    unit: int = 52                     # errors in units of 2^-unit (23 for float32)
    peer2: Callable = None             # a second peer (SciPy's own function), if any
    peer2_err: np.ndarray = None


def mills_rows(n):
    R, R1, R3 = helpers.R, helpers.R1, helpers.R3
    table = [("millsratio", mills.millsratio, R_peer, R, [
            ("-37.6 <= x < -1: reflection", -37.6, -1.0, "log", {}),
            ("-1 <= x < 0: reflection", -1.0, 0.0, "lin", {}),
            ("0 <= x <= 1: table", 0.0, RT["rrel_to"], "lin", {"hi_open": False}),
            ("1 < x < 9.5: table", RT["rrel_to"], RT["cf_from"], "log", {"lo_open": True}),
            ("9.5 <= x < 59.3: CF depth 12 to 6", RT["cf_from"], RT["depth4_from"], "log", {}),
            ("59.3 <= x < 6.7e7: CF depth 4, 2", RT["depth4_from"], RT["inv_from"], "log", {}),
            ("6.7e7 <= x <= 1e300: 1/x", RT["inv_from"], 1e300, "log", {"hi_open": False}),
        ]),
        ("millsratio_d1", mills.millsratio_d1, R1_peer, R1, [
            ("-37.55 <= x < -1: reflection", -37.55, -1.0, "log", {}),
            ("-1 <= x < 0: reflection", -1.0, 0.0, "lin", {}),
            ("0 <= x <= 1: table", 0.0, R1T["rrel_to"], "lin", {"hi_open": False}),
            ("1 < x < 11.5: table", R1T["rrel_to"], R1T["cf_from"], "log", {"lo_open": True}),
            ("11.5 <= x < 41: CF depth 12 to 8", R1T["cf_from"], R1T["depth6_from"], "log", {}),
            ("41 <= x < 12800: CF depth 6, 4", R1T["depth6_from"], R1T["depth2_from"], "log", {}),
            ("12800 <= x <= 1e77: 1/(x^2 + 3)", R1T["depth2_from"], 1e77, "log", {"hi_open": False}),
            ("2^256 <= x <= 6.7e153: (1/x)/x", R1T["guard_from"], 6.7039e153, "log", {"hi_open": False}),
        ]),
        ("millsratio_d3", mills.millsratio_d3, R3_peer, R3, [
            ("-37.36 <= x < -1: reflection", -37.36, -1.0, "log", {}),
            ("-1 <= x < 0: reflection", -1.0, 0.0, "lin", {}),
            ("0 <= x < 17.1: table", 0.0, R3T["cf_from"], "lin", {}),
            ("17.1 <= x < 50.5: CF depth 12, 10", R3T["cf_from"], R3T["depth8_from"], "log", {}),
            ("50.5 <= x < 17300: CF depth 8, 6", R3T["depth8_from"], R3T["depth4_from"], "log", {}),
            ("17300 <= x <= 1e77: CF depth 4", R3T["depth4_from"], 1e77, "log", {"hi_open": False}),
            ("2^256 <= x <= 1.28e77: 6/x^4", R3T["guard_from"], 1.28145e77, "log", {"hi_open": False}),
        ]),
        ("millsratio_rel_below1", mills.millsratio_rel_below1, Rrel_peer, helpers.Rrel, [
            ("0 <= x < 0.01", 1e-15, 0.01, "log", {"extra": [0.0]}),
            ("0.01 <= x <= 1", 0.01, 1.0, "lin", {"hi_open": False}),
        ]),
    ]
    rows = []
    for panel, ours, peer, ref, regimes in table:
        for label, lo, hi, scale, kw in regimes:
            x = line(f"{panel} {label}", lo, hi, n, scale, **kw)
            rows.append(Row(panel, label, (x,), ours, peer, ref))
    return rows


def mills_float_rows(n):
    """The float32 loops of qarvel.ufuncs (the float kernels): the negative
    side, up to the x where the true value passes the largest float, the
    regimes of x >= -1, and the far tail, up to the last x where the true
    value is a normal float.  The peer formulas run in float32 too."""
    R, R1, R3 = helpers.R, helpers.R1, helpers.R3
    table = [("millsratio float32", ufuncs.millsratio, R_peer, R, [
            ("-13.2517 <= x < -1: reflection", -13.2517, -1.0, "log", {}),
            ("-1 <= x <= 1: reflection, table", -1.0, 1.0, "lin", {"hi_open": False}),
            ("1 < x < 6.7e7: table, CF", 1.0, TH32["MillsRatio"]["inv_from"], "log", {"lo_open": True}),
            ("6.7e7 <= x <= 8.5e37: 1/x", TH32["MillsRatio"]["inv_from"], 2.0**126, "log", {"hi_open": False}),
        ]),
        ("millsratio_d1 float32", ufuncs.millsratio_d1, R1_peer, R1, [
            ("-13.0563 <= x < -1: reflection", -13.0563, -1.0, "log", {}),
            ("-1 <= x <= 1: reflection, table", -1.0, 1.0, "lin", {"hi_open": False}),
            ("1 < x < 2^32: table, CF", 1.0, TH32["MillsRatioDeriv1"]["guard_from"], "log", {"lo_open": True}),
            ("2^32 <= x <= 9.2e18: (1/x)/x", TH32["MillsRatioDeriv1"]["guard_from"], 9.2233e18, "log",
             {"hi_open": False}),
        ]),
        ("millsratio_d3 float32", ufuncs.millsratio_d3, R3_peer, R3, [
            ("-12.6624 <= x < -1: reflection", -12.6624, -1.0, "log", {}),
            ("-1 <= x < 17.1: reflection, table", -1.0, R3T["cf_from"], "lin", {}),
            ("17.1 <= x < 2^32: CF", R3T["cf_from"], TH32["MillsRatioDeriv3"]["guard_from"], "log", {}),
            ("2^32 <= x <= 4.75e9: 6/x^4", 2.0**32, 4.75316e9, "log", {"hi_open": False}),
        ]),
    ]
    rows = []
    for panel, ours, peer, ref, regimes in table:
        for label, lo, hi, scale, kw in regimes:
            x = line(f"{panel} {label}", lo, hi, n, scale, **kw)
            x = np.unique(x.astype(np.float32))
            rows.append(Row(panel, label, (x,), ours, peer, ref, unit=23))
    return rows


def symdiff_rows(n):
    rows = []
    dd = symdiff.millsratio_dd

    def add(label, x, dx):
        rows.append(Row("millsratio_dd", label, (x, dx), dd, dd_peer, ref_dd))

    def small(rng, x):
        # half-steps log-uniform over six decades below the regime bound
        return small_bound(x) * loguniform(rng, 1e-6, 1.0, x.size)

    key = "millsratio_dd"
    add("series: -1.25 < x < 0, small dx",
        *pairs(f"{key} series neg", n, lambda r, m: r.uniform(-1.25, 0.0, m), small,
               lambda x, dx: (x > -1.25) & (dx < small_bound(x)) & (dx > 0)))
    add("series: x >= 0, small dx, x - dx < 21.2",
        *pairs(f"{key} series", n, lambda r, m: r.uniform(0.0, 22.2, m), small,
               lambda x, dx: (dx < small_bound(x)) & (x - dx < DDT["cf_from"])))
    add("CF: 21.2 <= x - dx < 165, small dx (depth 8, 6)",
        *pairs(f"{key} cf low", n, lambda r, m: loguniform(r, DDT["cf_from"], 172.0, m), small,
               lambda x, dx: (x - dx >= DDT["cf_from"]) & (x - dx < DDT["depth4_from"])))
    add("CF: x - dx >= 165, small dx, x <= 1e50 (depth 4, 2)",
        *pairs(f"{key} cf high", n, lambda r, m: loguniform(r, DDT["depth4_from"], 1e50, m), small,
               lambda x, dx: x - dx >= DDT["depth4_from"]))
    add("direct: x >= 0, dx >= 0.0392(x + 1.25), x - dx >= -37",
        *pairs(f"{key} direct", n, lambda r, m: np.where(
                   r.random(m) < 0.5, r.uniform(0.0, 10.0, m), loguniform(r, 10.0, 1e6, m)),
               lambda r, x: small_bound(x) * loguniform(r, 1.0, 30.0, x.size),
               lambda x, dx: (dx >= small_bound(x)) & (x - dx >= -37.0)))
    add("direct: x < 0, 1e-3 <= dx <= 30, x - dx >= -37",
        *pairs(f"{key} direct neg", n, lambda r, m: r.uniform(-30.0, 0.0, m),
               lambda r, x: loguniform(r, 1e-3, 30.0, x.size),
               lambda x, dx: ~(dx < small_bound(x)) & (x - dx >= -37.0)))

    x, dx = pairs(f"{key} sum", n, lambda r, m: r.uniform(-30.0, 30.0, m),
                  lambda r, x: loguniform(r, 1e-3, 30.0, x.size),
                  lambda x, dx: (dx - x >= -37.0) & (x + dx >= -37.0))
    rows.append(Row("millsratio_dd", "sum (theta = -1): -30 <= x <= 30, 1e-3 <= dx <= 30",
                    (x, dx), lambda x, dx: dd(x, dx, -1), dd_sum_peer, ref_dd_sum))

    key = "millsratio_dd_cf"
    # the depths that millsratio_dd uses, where it uses them, and the
    # default depth below that
    for n_terms, lo, hi, label in [
        (4, 1.0, DDT["cf_from"], "n_terms = 4 (default): 1 <= x - dx < 21.2, small dx"),
        (8, DDT["cf_from"], DDT["depth6_from"], "n_terms = 8: 21.2 <= x - dx < 41, small dx"),
        (6, DDT["depth6_from"], DDT["depth4_from"], "n_terms = 6: 41 <= x - dx < 165, small dx"),
        (4, DDT["depth4_from"], DDT["depth2_from"], "n_terms = 4: 165 <= x - dx < 12800, small dx"),
        (2, DDT["depth2_from"], 1e50, "n_terms = 2: 12800 <= x - dx, x <= 1e50, small dx"),
    ]:
        x, dx = pairs(f"{key} {n_terms} {lo}", n,
                      lambda r, m, lo=lo, hi=hi: loguniform(r, lo, hi * 1.05, m), small,
                      lambda x, dx, lo=lo, hi=hi: (x - dx >= lo) & (x - dx < hi) & (x <= 1e50))
        rows.append(Row(key, label, (x, dx),
                        lambda x, dx, k=n_terms: symdiff.millsratio_dd_cf(x, dx, k),
                        lambda x, dx, k=n_terms: dd_cf_peer(x, dx, k),
                        lambda x, dx, k=n_terms: ref_dd_cf(x, dx, k)))
    return rows


# ---------------------------------------------------------------------------
# Divided differences at the edges: negative midpoints with small steps, the
# continued fraction out to where 1/x^2 is still a normal double, depths past
# the range of the plain recurrence, and the float32 kernels (negative side,
# continued fraction beyond where its float denominators overflowed).

@dataclass
class FloatRow(Row):
    """A row of float32 results, measured in units of 2^-23 (the label says
    so); its arguments are the float values, held in float64 arrays."""
    unit: int = 23


def _f32(v):
    return np.asarray(v, dtype=np.float32).astype(np.float64)


F32_PANEL = "millsratio_dd (float32, units of 2^-23)"


def by_panel(rows):
    """rows grouped by panel, panels in the order they first appear, rows in
    their order within each panel."""
    first = {}
    for r in rows:
        first.setdefault(r.panel, len(first))
    return sorted(rows, key=lambda r: first[r.panel])


def dd_edge_rows(n):
    rows = []
    dd = symdiff.millsratio_dd
    key = "millsratio_dd edge"

    def ydx(r, x):
        # (-x) dx log-uniform over fourteen decades below 0.5
        return loguniform(r, 1e-14, 0.5, x.size) / -x

    x, dx = pairs(f"{key} refl", n, lambda r, m: -loguniform(r, 1.25, 37.5, m), ydx,
                  lambda x, dx: (-x) * dx < DDT["neg_small_y"])
    rows.append(Row("millsratio_dd", "reflection: x <= -1.25, (-x) dx < 0.5", (x, dx), dd, dd_peer, ref_dd))
    x, dx = pairs(f"{key} refl band", n, lambda r, m: r.uniform(-1.25, 0.0, m),
                  lambda r, x: loguniform(r, 1e-12, DDT["neg_small_dx"], x.size),
                  lambda x, dx: (x > -DDT["small_dx_offset"]) & (dx >= small_bound(x)) & (dx < DDT["neg_small_dx"]))
    rows.append(Row("millsratio_dd", "reflection: -1.25 < x < 0, 0.0392(x + 1.25) <= dx < 0.049",
                    (x, dx), dd, dd_peer, ref_dd))
    x, dx = pairs(f"{key} far", n, lambda r, m: loguniform(r, 1e50, 1.3e154, m),
                  lambda r, x: small_bound(x) * loguniform(r, 1e-12, 1.0, x.size),
                  lambda x, dx: dx > 0)
    rows.append(Row("millsratio_dd", "CF: 1e50 <= x <= 1.3e154, small dx (depth 2; 1/x^2 normal)",
                    (x, dx), dd, dd_peer, ref_dd))

    cf = symdiff.millsratio_dd_cf
    x, dx = pairs(f"{key} cf far", n, lambda r, m: loguniform(r, 1e50, 1.3e154, m),
                  lambda r, x: small_bound(x) * loguniform(r, 1e-6, 1.0, x.size), lambda x, dx: dx > 0)
    rows.append(Row("millsratio_dd_cf", "n_terms = 2: 1e50 <= x <= 1.3e154, small dx", (x, dx),
                    lambda x, dx: cf(x, dx, 2), lambda x, dx: dd_cf_peer(x, dx, 2),
                    lambda x, dx: ref_dd_cf(x, dx, 2)))
    for n_terms in (40, 160):
        x, dx = pairs(f"{key} cf deep {n_terms}", n // 4, lambda r, m: loguniform(r, 1.0, 1e6, m),
                      lambda r, x: x * loguniform(r, 1e-6, 0.5, x.size), lambda x, dx: dx > 0)
        rows.append(Row("millsratio_dd_cf", f"n_terms = {n_terms}: 1 <= x <= 1e6, dx <= x/2 "
                        "(beyond the unscaled range)", (x, dx),
                        lambda x, dx, k=n_terms: cf(x, dx, k), lambda x, dx, k=n_terms: dd_cf_peer(x, dx, k),
                        lambda x, dx, k=n_terms: ref_dd_cf(x, dx, k)))

    # float32, through the ufuncs' float loops; errors in units of 2^-23
    from qarvel import ufuncs
    fdd = lambda x, dx: ufuncs.millsratio_dd(x.astype(np.float32), dx.astype(np.float32), 1)
    fsum = lambda x, dx: ufuncs.millsratio_dd(x.astype(np.float32), dx.astype(np.float32), -1)
    f4 = np.float32

    def R_peer32(t):
        return f4(SQRT_PI_2) * erfcx(t.astype(f4) / f4(math.sqrt(2.0)))

    def fpeer(x, dx):
        x, dx = x.astype(f4), dx.astype(f4)
        return (R_peer32(x - dx) - R_peer32(x + dx)) / (f4(2) * dx)

    def fsum_peer(x, dx):
        x, dx = x.astype(f4), dx.astype(f4)
        return (R_peer32(dx - x) + R_peer32(x + dx)) / (f4(2) * dx)

    def in_range(t, dx):
        # R(t)/(2 dx) below the largest float, R(t) ~ sqrt(2 pi) exp(t^2/2)
        # for t < 0 (a margin of e^-1)
        return (t >= 0) | (0.5 * t * t + 1.0 + math.log(2.5) - np.log(2 * dx) < math.log(3.4e38))

    def fref(x, dx):
        # at the float points x - dx and x + dx, as the float kernel forms them
        a, b = float(np.float32(x) - np.float32(dx)), float(np.float32(x) + np.float32(dx))
        if a == b:
            return helpers.R1(a)
        return ref_dd((a + b) / 2, (b - a) / 2)

    for label, xd, dxd in [
        ("float32, units of 2^-23: -13.32 <= x < -1.25, (-x) dx < 0.5 (reflection)",
         lambda r, m: -loguniform(r, 1.25, 13.32, m), ydx),
        ("float32, units of 2^-23: -13.32 <= x < -1, larger dx (direct)",
         lambda r, m: -loguniform(r, 1.0, 13.32, m),
         lambda r, x: np.maximum(DDT["neg_small_y"] / -x, DDT["neg_small_dx"]) * loguniform(r, 1.0, 30.0, x.size)),
    ]:
        x, dx = pairs(f"{key} {label}", n, xd, dxd, lambda x, dx: in_range(x - dx, dx))
        x, dx = _f32(x), _f32(dx)
        keep = in_range(x - dx, dx)
        rows.append(FloatRow(F32_PANEL, label, (x[keep], dx[keep]), fdd, fpeer, fref))
    x, dx = pairs(f"{key} f32 sum", n, lambda r, m: r.uniform(-13.32, -1.0, m),
                  lambda r, x: loguniform(r, 1e-3, 30.0, x.size), lambda x, dx: in_range(x + dx, dx))
    x, dx = _f32(x), _f32(dx)
    keep = in_range(x + dx, dx)
    rows.append(FloatRow(F32_PANEL, "float32, units of 2^-23: sum, -13.32 <= x < -1, 1e-3 <= dx <= 30",
                         (x[keep], dx[keep]), fsum, fsum_peer, ref_dd_sum))
    x, dx = pairs(f"{key} f32 cf", n, lambda r, m: loguniform(r, 6000.0, 1.8e19, m),
                  lambda r, x: small_bound(x) * loguniform(r, 1e-6, 1.0, x.size), lambda x, dx: dx > 0)
    x, dx = _f32(x), _f32(dx)
    rows.append(FloatRow(F32_PANEL, "float32, units of 2^-23: CF, 6000 <= x <= 1.8e19, small dx",
                         (x, dx), fdd, fpeer, fref))
    return rows


def relmeans_rows(n):
    rows = []
    for label, lo, hi, scale, kw in [
        # log-spaced in 1 + x from 1e-15, and in |x| down to 1e-20
        ("-1 < x <= -0.5", -1.0 + 1e-15, -0.5, "pole", {"hi_open": False}),
        ("-0.5 < x < 0", -0.5, -1e-20, "log", {"lo_open": True, "hi_open": False}),
        ("0 <= x <= 1", 1e-20, 1.0, "log", {"hi_open": False, "extra": [0.0]}),
        ("1 < x <= 1e300", 1.0, 1e300, "log", {"lo_open": True, "hi_open": False}),
    ]:
        x = line(f"logrel {label}", lo, hi, n, scale, **kw)
        rows.append(Row("logrel", label, (x,), relmeans.logrel, logrel_peer, ref_logrel))

    # powrel: rows by the size of the exponent y = a log1p(x), which decides
    # how far the rounding of y is magnified
    rng = _rng("powrel")
    m = 40 * n
    # x: a quarter each near the pole -1, in (-0.5, 0), in (0, 1] and in
    # (1, 1e100]; a: log-uniform magnitude in [1e-12, 1e3], either sign
    kind = rng.integers(0, 4, m)
    x = np.choose(kind, [loguniform(rng, 1e-15, 0.5, m) - 1.0,
                         -loguniform(rng, 1e-16, 0.5, m),
                         loguniform(rng, 1e-16, 1.0, m),
                         loguniform(rng, 1.0, 1e100, m)])
    a = np.where(rng.random(m) < 0.5, -1.0, 1.0) * loguniform(rng, 1e-12, 1e3, m)
    x[:20] = 0.0          # x = 0: 1 for every a
    with np.errstate(all="ignore"):
        y = a * np.log1p(x)
    bins = [
        ("|a log1p(x)| < 1e-3 (x = 0 included)", np.abs(y) < 1e-3),
        ("1e-3 <= |a log1p(x)| < 1", (np.abs(y) >= 1e-3) & (np.abs(y) < 1)),
        ("1 <= a log1p(x) < 700", (y >= 1) & (y < 700)),
        ("-700 < a log1p(x) <= -1", (y <= -1) & (y > -700)),
    ]
    for label, sel in bins:
        idx = np.flatnonzero(sel)[:n]
        o = np.argsort(x[idx], kind="stable")
        rows.append(Row("powrel", label, (x[idx][o], a[idx][o]), relmeans.powrel, powrel_peer,
                        ref_powrel))
    xa = np.unique(np.concatenate([-loguniform(rng, 1e-15, 1.0, n // 3),
                                   loguniform(rng, 1e-16, 1e10, n - n // 3)]))
    a0 = np.where(np.arange(xa.size) % 2, 0.0, -0.0)
    rows.append(Row("powrel", "a = 0 (log1p(x)/x)", (xa, a0), relmeans.powrel, powrel_peer,
                    ref_powrel))
    return rows


# ---------------------------------------------------------------------------
# The truncated normal: qarvel.truncnorm beside scipy.stats.truncnorm

@functools.lru_cache(maxsize=None)
def ref_truncnorm(a, b):
    """(log mass, mean, variance) at one interval, computed once for the
    three rows that need it."""
    return helpers.truncnorm_ref(a, b)


def truncnorm_peer(name):
    """scipy.stats.truncnorm frozen with the array bounds (its mean and
    variance), and log(ndtr(b) - ndtr(a)) for the log mass."""
    import warnings
    from scipy.special import ndtr
    from scipy.stats import truncnorm as scipy_truncnorm

    def peer(a, b):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            if name == "log_mass":
                return np.log(ndtr(b) - ndtr(a))
            dist = scipy_truncnorm(a, b)
            return dist.mean() if name == "mean" else dist.var()
    return peer


def truncnorm_rows(n):
    from qarvel import truncnorm

    def mirrored(a, b, rng):
        """Half of the intervals reflected to [-b, -a], sorted by a."""
        flip = rng.random(a.size) < 0.5
        a, b = np.where(flip, -b, a), np.where(flip, -a, b)
        order = np.argsort(a, kind="stable")
        return a[order], b[order]

    def draw(key):
        rng = _rng(f"truncnorm {key}")
        if key == "tails":
            a = loguniform(rng, 5.0, 1e6, n)
            return mirrored(a, a + np.maximum(1.0, a) * loguniform(rng, 1e-12, 10.0, n), rng)
        if key == "narrow":
            a = rng.uniform(-2.0, 20.0, n)
            return mirrored(a, a + np.maximum(1.0, np.abs(a)) * loguniform(rng, 1e-12, 0.3, n), rng)
        if key == "straddling":
            return mirrored(-loguniform(rng, 1e-3, 40.0, n), loguniform(rng, 1e-3, 40.0, n), rng)
        # below: intervals that hold nearly all the mass stop at |a| = 37, where
        # the mean, about phi(a), would soon underflow
        if key == "symmetric":
            c = loguniform(rng, 1e-6, 37.0, n)
            d = np.where(rng.random(n) < 0.5, -1.0, 1.0) * loguniform(rng, 1e-16, 0.5, n)
            return mirrored(-c, c * (1.0 + d), rng)
        # not mirrored: the panels plot against a, which would be -inf; the
        # kernels reflect (-inf, -a] to [a, inf) bit for bit
        a = np.sort(np.where(rng.random(n) < 0.5, -loguniform(rng, 1e-3, 37.0, n),
                             loguniform(rng, 1e-3, 1e6, n)))
        return a, np.full(n, math.inf)

    regimes = [
        ("tails", "far tails: 5 <= |a| <= 1e6, width 1e-12 to 10 times |a|"),
        ("narrow", "narrow: -2 <= a <= 20, width 1e-12 to 0.3 times max(1, |a|)"),
        ("straddling", "straddling 0: 1e-3 <= -a, b <= 40"),
        ("symmetric", "near-symmetric: [-c, c(1 + d)], 1e-6 <= c <= 37, |d| <= 0.5"),
        ("one-sided", "one-sided: [a, inf), -37 <= a <= 1e6 (and so (-inf, -a])"),
    ]
    rows = []
    for k, name in enumerate(("log_mass", "mean", "var")):
        for key, label in regimes:
            a, b = draw(key)
            rows.append(Row(f"truncnorm.{name}", label, (a, b), getattr(truncnorm, name),
                            truncnorm_peer(name), lambda a, b, k=k: ref_truncnorm(a, b)[k]))
    return rows


# ---------------------------------------------------------------------------
# The standard normal and the truncated normal's gradient and moments: each
# beside the textbook formula and beside SciPy's own function

def _norm():
    import warnings
    from scipy.stats import norm
    warnings.filterwarnings("ignore", category=RuntimeWarning)
    return norm


def normal_rows(n):
    from scipy.special import log_ndtr, ndtr
    from qarvel import normal
    norm = _norm()

    def lam_textbook(x):
        return norm.pdf(x) / norm.cdf(x)

    def lam_scipy(x):
        return np.exp(norm.logpdf(x) - norm.logcdf(x))

    regimes = [
        ("-1e300 <= x < -40: far lower tail", -1e300, -40.0, "log", {}),
        ("-40 <= x < -1", -40.0, -1.0, "log", {}),
        ("-1 <= x <= 1", -1.0, 1.0, "lin", {"hi_open": False}),
        ("1 < x <= 37.5", 1.0, 37.5, "log", {"lo_open": True, "hi_open": False}),
    ]
    table = [
        ("normal.log_cdf", normal.log_cdf, lambda x: np.log(ndtr(x)), log_ndtr, helpers.log_cdf_ref),
        ("normal.inv_mills", normal.inv_mills, lam_textbook, lam_scipy, helpers.inv_mills_ref),
        ("normal.inv_mills_delta", normal.inv_mills_delta,
         lambda x: lam_textbook(x) * (lam_textbook(x) + x), lambda x: lam_scipy(x) * (lam_scipy(x) + x),
         helpers.inv_mills_delta_ref),
    ]
    rows = []
    for panel, ours, peer, peer2, ref in table:
        for label, lo, hi, scale, kw in regimes:
            if panel == "normal.log_cdf" and lo == -1e300:
                # log Phi(x), about -x^2/2, is -inf beyond -1.8e154
                label, lo = "-1.8e154 <= x < -40: far lower tail", -1.8e154
            x = line(f"{panel} {label}", lo, hi, n // 2 if lo < -1e150 else n, scale, **kw)
            rows.append(Row(panel, label, (x,), ours, peer, ref, peer2=peer2))
    return rows


def grad_moments_rows(n):
    from scipy.special import ndtr
    from qarvel import truncnorm
    norm = _norm()
    from scipy.stats import truncnorm as scipy_truncnorm

    def mirrored(rng, a, b):
        flip = rng.random(a.size) < 0.5
        a, b = np.where(flip, -b, a), np.where(flip, -a, b)
        order = np.argsort(a, kind="stable")
        return a[order], b[order]

    def draw(key, m):
        rng = _rng(f"log_mass_grad {key}")
        if key == "tails":
            a = loguniform(rng, 5.0, 1e6, m)
            return mirrored(rng, a, a + np.maximum(1.0, a) * loguniform(rng, 1e-12, 10.0, m))
        if key == "narrow":
            a = rng.uniform(-2.0, 20.0, m)
            return mirrored(rng, a, a + np.maximum(1.0, np.abs(a)) * loguniform(rng, 1e-12, 0.3, m))
        return mirrored(rng, -loguniform(rng, 1e-3, 40.0, m), loguniform(rng, 1e-3, 40.0, m))

    rows = []
    for k, side in enumerate(("d/da = -phi(a)/Z", "d/db = phi(b)/Z")):
        sign = -1.0 if k == 0 else 1.0

        def ours(a, b, k=k):
            return truncnorm.log_mass_grad(a, b)[k]

        def textbook(a, b, k=k, sign=sign):
            return sign * norm.pdf(b if k else a) / (ndtr(b) - ndtr(a))

        def scipy_own(a, b, k=k, sign=sign):
            return sign * scipy_truncnorm.pdf(b if k else a, a, b)

        for key, label in [("tails", "far tails: 5 <= |a| <= 1e6"), ("narrow", "narrow: width 1e-12 to 0.3 max(1, |a|)"),
                           ("straddling", "straddling 0: 1e-3 <= -a, b <= 40")]:
            a, b = draw(key, n // 2)
            # far in a tail the outer bound's density over Z is below the
            # smallest normal double (or 0): not measured
            keep = np.array([abs(ref_grad(float(u), float(v))[k]) >= 2.0**-1022 for u, v in zip(a, b)])
            a, b = a[keep], b[keep]
            rows.append(Row("truncnorm.log_mass_grad", f"{side}, {label}", (a, b), ours, textbook,
                            lambda a, b, k=k: ref_grad(a, b)[k], peer2=scipy_own))

    # the mean of N(loc, scale^2) on [lo, hi], plotted against a = (lo - loc)/scale
    def moments_case(key, m):
        rng = _rng(f"moments {key}")
        if key == "ep":
            r = rng.uniform(-50.0, 50.0, m)
            s = np.exp(rng.uniform(-5.0, 5.0, m))
            upper = rng.random(m) < 0.5
            lo = np.where(upper, 0.0, -np.inf)
            hi = np.where(upper, np.inf, 0.0)
            return lo, hi, r * s, s
        loc = rng.uniform(-100.0, 100.0, m)
        s = np.exp(rng.uniform(-4.0, 4.0, m))
        lo = rng.uniform(-100.0, 100.0, m)
        return lo, lo + np.exp(rng.uniform(-8.0, 6.0, m)), loc, s

    def m_ours(a, lo, hi, loc, s):
        return truncnorm.moments(lo, hi, loc, s)[1]

    def m_textbook(a, lo, hi, loc, s):
        al, bl = (lo - loc) / s, (hi - loc) / s
        return loc + s * (norm.pdf(al) - norm.pdf(bl)) / (ndtr(bl) - ndtr(al))

    def m_scipy(a, lo, hi, loc, s):
        return scipy_truncnorm((lo - loc) / s, (hi - loc) / s, loc=loc, scale=s).mean()

    for key, label in [("ep", "EP cavities: [0, inf) or (-inf, 0], loc/scale in [-50, 50]"),
                       ("random", "-100 <= lo, loc <= 100, width e^-8 to e^6, scale e^-4 to e^4")]:
        lo, hi, loc, s = moments_case(key, n // 2)
        a = np.where(np.isfinite(lo), (lo - loc) / s, (hi - loc) / s)
        order = np.argsort(a, kind="stable")
        args = tuple(v[order] for v in (a, lo, hi, loc, s))
        rows.append(Row("truncnorm.moments mean", label, args, m_ours, m_textbook, ref_moments_mean,
                        peer2=m_scipy))
    return rows


@functools.lru_cache(maxsize=None)
def ref_grad(a, b):
    return helpers.truncnorm_grad_ref(a, b)


def ref_moments_mean(a, lo, hi, loc, scale):
    """loc + scale E[X], X standard normal on the exactly standardised
    bounds: the mean in the user's units."""
    with mp.workdps(120):
        A = (mp.mpf(lo) - loc) / scale if math.isfinite(lo) else -mp.inf
        B = (mp.mpf(hi) - loc) / scale if math.isfinite(hi) else mp.inf
        m = helpers._truncnorm_exact(A, B)[1]
        return +(loc + scale * m)


# ---------------------------------------------------------------------------
# Measuring

def measure(row):
    """Fill in row.err and row.peer_err: relative errors in units of
    2^-row.unit, NaN where the result is not finite (lost), +inf where the
    error itself is beyond the range of a double (only the peer's garbage gets
    there)."""
    scale = 2.0 ** (row.unit - 52)
    ours = np.asarray(row.ours(*row.args), dtype=float)
    with np.errstate(all="ignore"):
        peer = np.asarray(row.peer(*row.args), dtype=float)
        peer2 = None if row.peer2 is None else np.asarray(row.peer2(*row.args), dtype=float)
    err = np.full(ours.shape, np.nan)
    peer_err = np.full(ours.shape, np.nan)
    peer2_err = np.full(ours.shape, np.nan)
    for i, point in enumerate(zip(*row.args)):
        ref = row.ref(*(float(p) for p in point))
        if math.isfinite(ours[i]):
            err[i] = helpers.rel_err(float(ours[i]), ref) * scale
        if math.isfinite(peer[i]):
            peer_err[i] = helpers.rel_err(float(peer[i]), ref) * scale
        if peer2 is not None and math.isfinite(peer2[i]):
            peer2_err[i] = helpers.rel_err(float(peer2[i]), ref) * scale
    row.err, row.peer_err = err, peer_err
    row.peer2_err = peer2_err if peer2 is not None else None


def stats(e):
    """(peak, median, RMS, lost) of the errors e, NaN marking lost points."""
    ok = e[~np.isnan(e)]
    lost = e.size - ok.size
    if ok.size == 0:
        return None, None, None, lost
    peak = float(ok.max())
    if not math.isfinite(peak) or peak == 0:
        rms = peak
    else:
        rms = peak * float(np.sqrt(np.mean((ok / peak) ** 2)))
    return peak, float(np.median(ok)), rms, lost


def fmt(v):
    """An error for the table: three significant digits, or an integer."""
    if v is None:
        return "—"
    if v == 0:
        return "0"
    if math.isinf(v):
        return "> 1e308"
    if v < 0.01 or v >= 1e5:
        m, e = f"{v:.1e}".split("e")
        return f"{m}e{int(e)}"
    if v < 1000:
        return f"{v:.3g}"
    return f"{v:.0f}"


# ---------------------------------------------------------------------------
# Writing

PEERS = [
    ("millsratio", "R(x)", "`sqrt(pi/2) * erfcx(x/sqrt(2))` (SciPy)"),
    ("millsratio_d1", "-R'(x)", "`1 - x*R_peer(x)`"),
    ("millsratio_d3", "-R'''(x)", "`(x*x + 2) - x*(x*x + 3)*R_peer(x)`"),
    ("millsratio_rel_below1", "(sqrt(pi/2) - R(x))/x", "`(sqrt(pi/2) - R_peer(x))/x`"),
    ("millsratio float32", "R(x), float32 loop of `qarvel.ufuncs`",
     "`R_peer` in float32 (SciPy's float32 `erfcx`)"),
    ("millsratio_d1 float32", "-R'(x), float32 loop", "`1 - x*R_peer(x)` in float32"),
    ("millsratio_d3 float32", "-R'''(x), float32 loop", "`(x*x + 2) - x*(x*x + 3)*R_peer(x)` in float32"),
    ("millsratio_dd", "(R(x-dx) - R(x+dx))/(2dx); sum branch (R(dx-x) + R(x+dx))/(2dx)",
     "the same formulas with `R_peer`"),
    ("millsratio_dd_cf", "divided difference of the depth-n continued fraction R_n",
     "`(R_n(x-dx) - R_n(x+dx))/(2dx)` with R_n evaluated in double"),
    ("millsratio_dd (float32, units of 2^-23)", "the same, float kernels (errors in units of 2^-23)",
     "the same formulas in float32, `erfcx` on float32"),
    ("logrel", "log(1+x)/x", "`np.log1p(x)/x`, patched to 1 at x = 0"),
    ("powrel", "((1+x)^a - 1)/(a x)", "`np.expm1(a*np.log1p(x))/(a*x)`"),
    ("truncnorm.log_mass", "log(N(b) - N(a)), x = a", "`np.log(ndtr(b) - ndtr(a))` (SciPy)"),
    ("truncnorm.mean", "E[X \\| a < X < b], X standard normal, x = a", "`scipy.stats.truncnorm(a, b).mean()`"),
    ("truncnorm.var", "Var[X \\| a < X < b], x = a", "`scipy.stats.truncnorm(a, b).var()`"),
    ("normal.log_cdf", "log Phi(x)", "`np.log(ndtr(x))`; second peer SciPy's `log_ndtr(x)`"),
    ("normal.inv_mills", "lambda(x) = phi(x)/Phi(x)",
     "`norm.pdf(x)/norm.cdf(x)`; second peer `np.exp(norm.logpdf(x) - norm.logcdf(x))`"),
    ("normal.inv_mills_delta", "lambda(x) (lambda(x) + x)",
     "the same with the textbook lambda; second peer with SciPy's log-space lambda"),
    ("truncnorm.log_mass_grad", "-phi(a)/Z and phi(b)/Z, Z = N(b) - N(a), x = a",
     "`norm.pdf(a)/(ndtr(b) - ndtr(a))`; second peer `scipy.stats.truncnorm.pdf(a, a, b)`"),
    ("truncnorm.moments mean", "E[Y \\| lo < Y < hi], Y ~ N(loc, scale^2), x = (lo - loc)/scale",
     "`loc + scale*(pdf(a) - pdf(b))/(ndtr(b) - ndtr(a))`; second peer "
     "`scipy.stats.truncnorm(a, b, loc, scale).mean()`"),
]


def markdown(rows, n):
    lines = [
        "# Accuracy",
        "",
        "Every function of qarvel against mpmath references computed to 50 significant",
        "digits at the exact double arguments, beside the formula a user would otherwise",
        "write with NumPy and SciPy (the *peer*). Errors are relative, in units of",
        "2^-52 (one unit in the last place of a double in [1, 2)): peak, median and",
        "root mean square over a seeded sweep of each regime. A result that is",
        "infinite or NaN where the true value is a finite double is *lost*: it is",
        "counted, not measured.",
        "",
        "Made by `tools/accuracy_report.py` (`make accuracy`) with qarvel "
        f"{qarvel.__version__}, NumPy {np.__version__}, SciPy {scipy.__version__}, "
        f"mpmath {mp.__version__}; seed {SEED}, about {n} points per regime.",
        "",
        "| function | computes | peer formula |",
        "|---|---|---|",
    ]
    lines += [f"| `{p}` | {w} | {f} |" for p, w, f in PEERS]
    lines += [
        "",
        "| function | regime | points | peak | median | RMS | lost | peer peak | peer median | peer RMS | peer lost "
        "| peer 2 peak | peer 2 lost |",
        "|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|",
    ]
    last = None
    for r in rows:
        q, p = stats(r.err), stats(r.peer_err)
        name = f"`{r.panel}`" if r.panel != last else ""
        last = r.panel
        p2 = stats(r.peer2_err) if r.peer2_err is not None else (None, None, None, None)
        cells = [name, r.regime, str(r.err.size), *map(fmt, q[:3]), str(q[3]),
                 *map(fmt, p[:3]), str(p[3]), fmt(p2[0]), "—" if p2[3] is None else str(p2[3])]
        lines.append("| " + " | ".join(c.replace("|", "\\|") for c in cells) + " |")
    lines += [
        "",
        "Notes.",
        "",
        "- Regimes are those of the kernels: the method changes at each bound. CF is a",
        "  continued-fraction approximant of the depth given. A peak can come from a",
        "  single point; the median is the typical error.",
        "- For negative x the reflection R(x) = sqrt(2 pi) exp(x^2/2) - R(-x) is used.",
        "  The rounding of the exponent x^2/2, up to half a unit in its last place,",
        "  becomes the relative error of the result: it grows with x^2, up to 256",
        "  units near x = -37, for any evaluation that goes through exp(x^2/2). Below",
        "  about -37.6 (R), -37.55 (-R') and -37.36 (-R''') the true value exceeds the",
        "  largest double and both sides return infinity; the sweeps stop there.",
        "- From x = 2^256 = 1.158e77 on (2^32 in float32), where x^2 + 3 exceeds the",
        "  square root of the largest value and the continued fractions would",
        "  overflow, `millsratio_d1` and `millsratio_d3` take the leading terms",
        "  1/x^2 and 6/x^4, formed by divisions by x. The sweeps run as far as the",
        "  true value is a normal number (x = 6.7e153 and 1.28e77 in double, 9.2e18",
        "  and 4.75e9 in float32); beyond, the results are subnormal, within one",
        "  unit of the smallest subnormal, and then +0.",
        "- The float32 panels are in units of 2^-23. On the negative side the",
        "  rounding of x^2/2 to float gives about x^2/4 units; the results are +inf",
        "  exactly where the true value exceeds the largest float (x < -13.2517,",
        "  -13.0564 and -12.6625 for R, -R' and -R'''; exp(x^2/2) alone overflows",
        "  below -13.3209), and the sweeps stop there.",
        "- `millsratio_dd`: small dx means dx < 0.0392 (x + 1.25), drawn log-uniformly",
        "  over six decades below that bound; the reference is the divided difference",
        "  at the exact points x - dx and x + dx. The series regime's peak is the",
        "  truncation of its five-term series at the regime's edge (about 1.2e-14),",
        "  which falls like dx^10 inside. In the direct regime the peaks come from",
        "  x - dx < 0, where R(x - dx) is a reflected value (see above); for x < 0",
        "  the difference of two large reflected values also cancels when dx is",
        "  small, for qarvel and peer alike.",
        "- `millsratio_dd_cf`: the reference is the exact divided difference of the",
        "  same approximant R_n (not of R), at the exact points x - dx and x + dx.",
        "- `millsratio_dd` for x < 0 and small dx: the reflection form, whose error is",
        "  the rounding of x^2/2 (about x^2/4 units). Rows marked float32 measure the",
        "  float kernels (the ufuncs' float32 loops) at float arguments against the",
        "  exact value there, in units of 2^-23; their peer is the same formula in",
        "  float32.",
        "- `logrel`, `powrel`: qarvel evaluates the same log1p/expm1 formulas as the",
        "  peer, and returns the limits at x = 0 and a = 0 where the peer divides 0 by 0.",
        "- `truncnorm`: the points are intervals [a, b], half of them mirrored to",
        "  [-b, -a]; the panels plot against a. The log mass is measured relative",
        "  everywhere, also where the mass is near 1 and its log near 0: there it is",
        "  log1p of minus the mass outside the interval, so its relative error is that",
        "  of the outside mass, a few units. Documented bounds: 8 units for the log",
        "  mass, 16 for the mean, 1e-13 relative (450 units) for the variance.",
        "  Intervals that hold nearly all the mass stop at |a| = 37: beyond, the",
        "  mean (about phi(a)) is below the smallest normal double.",
        "  The error of `powrel` grows with a log1p(x) > 0, up to about that many",
        "  units: the exponential magnifies the rounding of a log1p(x).",
        "- `normal.*`, `truncnorm.log_mass_grad` and `truncnorm.moments mean` have two",
        "  peers: the textbook formula (orange) and SciPy's own function (green, *peer",
        "  2*): `log_ndtr`, lambda in log space, `scipy.stats.truncnorm.pdf` at the",
        "  bound, `scipy.stats.truncnorm(a, b, loc, scale).mean()`. The gradient's",
        "  points where the output is below the smallest normal double (far in a",
        "  tail, the outer bound's density over Z) are left out. The mean of",
        "  `moments` is measured in the user's units against the mean at the exactly",
        "  standardised bounds, so its errors include the rounding of (lo - loc)/scale.",
        "- The figures that the README, the docstrings and the tests state come from",
        "  `tools/accuracy_sweep.py` (a denser search, per regime of each kernel):",
        "  `tests/accuracy_figures.py`.",
        "",
        "![relative error against x, qarvel and peer](accuracy.png)",
        "",
    ]
    return "\n".join(lines)


LINTHRESH = {
    # the x-axis of each panel: linear within +-linthresh, logarithmic beyond
    "millsratio": 1.0, "millsratio_d1": 1.0, "millsratio_d3": 1.0,
    "millsratio_rel_below1": 1e-15, "millsratio_dd": 1.0, "millsratio_dd_cf": 1.0,
    "millsratio float32": 1.0, "millsratio_d1 float32": 1.0, "millsratio_d3 float32": 1.0,
    "logrel": 1e-20, "powrel": 1e-16, "millsratio_dd (float32, units of 2^-23)": 1.0,
    "truncnorm.log_mass": 1e-3, "truncnorm.mean": 1e-3, "truncnorm.var": 1e-3,
    "normal.log_cdf": 1.0, "normal.inv_mills": 1.0, "normal.inv_mills_delta": 1.0,
    "truncnorm.log_mass_grad": 1e-3, "truncnorm.moments mean": 1.0,
}
FLOOR, CAP = 1e-2, 1e17   # errors of 0 are drawn at FLOOR, errors above CAP at CAP


def _decades(v, lt):
    """Width of [0, v] on a symlog axis, in decades (the linear part counts 1)."""
    return max(math.log10(abs(v)) - math.log10(lt), 0.0) + 1.0 if v else 1.0


def _ticks(lo, hi, lt, most, zero=True):
    """Ticks for a symlog axis over [lo, hi], one of which is 0: 0 itself
    (if zero) and at most `most` decades, spaced evenly and far enough from 0
    that the labels do not collide; as (positions, labels)."""
    sign = -1.0 if lo < 0 else 1.0
    far = max(abs(lo), abs(hi))
    k0, k1 = math.log10(lt), math.floor(math.log10(far))
    step = next(s for s in (1, 2, 3, 4, 5, 7, 10, 20, 25, 50, 100, 150, 200) if s * most >= k1 - k0 + 1)
    # 10^k lies 1 + k - k0 decade-widths from 0
    ks = [k for k in range(math.ceil(k0), k1 + 1) if k % step == 0 and 1 + k - k0 >= 0.8 * step]
    name = {0: "1", 1: "10", 2: "100"}
    pos = [sign * 10.0**k for k in ks]
    labels = [("-" if sign < 0 else "") + name.get(k, f"1e{k}") for k in ks]
    if zero:
        pos, labels = [0.0] + pos, ["0"] + labels
    return pos, labels


def plot(rows, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import matplotlib.ticker

    panels = list(dict.fromkeys(r.panel for r in rows))
    ncol = 2
    nrow = (len(panels) + ncol - 1) // ncol
    fig = plt.figure(figsize=(14, 3.3 * nrow + 0.9), layout="constrained")
    cells = fig.subfigures(nrow, ncol, wspace=0.03, hspace=0.03).flat
    for cell, panel in zip(cells, panels):
        rs = [r for r in rows if r.panel == panel]
        x = np.concatenate([r.args[0] for r in rs])
        e = np.concatenate([r.err for r in rs])
        pe = np.concatenate([r.peer_err for r in rs])
        pe2 = (np.concatenate([r.peer2_err for r in rs]) if all(r.peer2_err is not None for r in rs)
               else None)
        lt = LINTHRESH[panel]
        # Negative x gets an axis of its own, at least a fifth of the panel:
        # its range is short next to the positive one, and the reflection
        # lives there.
        sides = [(x.min(), 0.0)] if x.min() < 0 else []
        sides.append((0.0, x.max()))
        widths = [_decades(hi, lt) for lo, hi in sides[1:]] if len(sides) == 2 else [1.0]
        if len(sides) == 2:
            dl = _decades(sides[0][0], lt)
            widths = [min(max(dl, 0.25 * widths[0]), widths[0]), widths[0]]
        cell.suptitle(panel)
        axes = cell.subplots(1, len(sides), sharey=True, width_ratios=widths, squeeze=False)[0]
        for k, (lo, hi) in enumerate(sides):
            ax = axes[k]
            ax.set_xscale("symlog", linthresh=lt)
            ax.set_xlim(lo, hi)
            # 0 is labelled once, on the first axis
            pos, labels = _ticks(lo, hi, lt, 3 if k + 1 < len(sides) else 9, zero=k == 0)
            ax.set_xticks(pos, labels)
            ax.xaxis.set_minor_locator(matplotlib.ticker.NullLocator())
            ax.set_yscale("log")
            ax.set_ylim(FLOOR / 3, 30 * CAP)
            ax.axhline(2.0**rs[0].unit, color="gray", lw=0.6, ls=":")
            ax.grid(True, which="major", alpha=0.3)
            ax.tick_params(labelsize=8)
            sel = (x >= lo) & (x <= hi)
            # the peer's dots are larger: where both agree, an orange rim
            dots = [(pe, "tab:orange", 5, "peer")]
            if pe2 is not None:
                dots.append((pe2, "tab:green", 4, "peer 2 (SciPy)"))
            for err, color, size, name in dots + [(e, "tab:blue", 2, "qarvel")]:
                ok = sel & ~np.isnan(err)
                ax.scatter(x[ok], np.clip(err[ok], FLOOR, CAP), color=color, s=size, label=name,
                           linewidths=0, rasterized=True)
            lost_marks = [(pe, "tab:red", "peer lost"), (e, "black", "qarvel lost")]
            if pe2 is not None:
                lost_marks.insert(1, (pe2, "tab:olive", "peer 2 lost"))
            for err, color, name in lost_marks:
                lost = np.isnan(err)
                if (sel & lost).any() or (k == 0 and lost.any()):
                    ax.scatter(x[sel & lost], np.full((sel & lost).sum(), 8 * CAP), color=color,
                               marker="x", s=8, linewidths=0.6, label=f"{name} ({lost.sum()})",
                               rasterized=True)
        axes[0].set_ylabel(f"error / 2^-{rs[0].unit}")
        axes[0].legend(loc="upper left", fontsize=7, markerscale=3)
        if len(axes) == 2:
            axes[0].spines["right"].set_visible(False)
            axes[1].spines["left"].set_visible(False)
            axes[1].tick_params(axis="y", left=False, labelleft=False)
        for ax in axes:
            ax.set_xlabel("x", fontsize=8, labelpad=1)
    fig.suptitle("Relative error against mpmath in units of 2^-52 (2^-23 in the float32 panels): "
                 "qarvel (blue), the peer formula (orange),\nSciPy's own function where there is one (green).\n0 is drawn at 1e-2, errors above 1e17 at 1e17, lost results "
                 "above that; the dotted line is relative error 1.")
    fig.savefig(path, dpi=90)
    plt.close(fig)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--points", type=int, default=POINTS, help="points per regime")
    ap.add_argument("--outdir", default=str(ROOT / "docs"), help="where to write the report")
    ap.add_argument("--only", nargs="*", help="these panels only (a partial report, for a look)")
    args = ap.parse_args()
    t0 = time.perf_counter()
    rows = (mills_rows(args.points) + mills_float_rows(args.points)
            + by_panel(symdiff_rows(args.points) + dd_edge_rows(args.points))
            + relmeans_rows(args.points) + truncnorm_rows(args.points)
            + normal_rows(args.points) + grad_moments_rows(args.points))
    if args.only:
        rows = [r for r in rows if r.panel in args.only]
    for r in rows:
        measure(r)
        q, p = stats(r.err), stats(r.peer_err)
        p2 = stats(r.peer2_err)[0] if r.peer2_err is not None else None
        print(f"{r.panel:22s} {r.regime:55s} {r.err.size:5d}  peak {fmt(q[0]):>8s}  "
              f"peer {fmt(p[0]):>8s}  lost {p[3]}  peer 2 {fmt(p2)}", flush=True)
    out = Path(args.outdir)
    out.mkdir(parents=True, exist_ok=True)
    (out / "accuracy.md").write_text(markdown(rows, args.points))
    with np.errstate(over="ignore"):     # symlog transforms of x near 1e300
        plot(rows, out / "accuracy.png")
    print(f"wrote {out / 'accuracy.md'} and {out / 'accuracy.png'} in "
          f"{time.perf_counter() - t0:.0f} s")


if __name__ == "__main__":
    main()
