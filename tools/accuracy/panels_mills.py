"""The rows of the Mills-ratio functions, the divided differences and the
relative means, with the references they need beyond qarvel._reference."""

import math
from dataclasses import dataclass

import mpmath as mp
import numpy as np

from qarvel import _reference as refs
from qarvel import mills, relmeans, symdiff, ufuncs
from qarvel._reference import (R1_peer, R3_peer, R_peer, SQRT_PI_2, Rrel_peer, dd_cf_peer, dd_peer,
                               dd_sum_peer, logrel_peer, powrel_peer)
from scipy.special import erfcx

from .rows import Row
from .sampling import _rng, line, loguniform, pairs, small_bound

# ---------------------------------------------------------------------------
# References: exact values at the double arguments, as mpf

WORK = refs.DIGITS + 10


EXACT = 2200   # bits: enough for the exact sum of any two doubles


def ref_dd(x, dx):
    """(R(x - dx) - R(x + dx))/(2 dx) at the exact points.  refs.R works
    to DIGITS + 10 digits at least, far more than the difference cancels for
    the half-steps of this report (at most about ten digits)."""
    with mp.workprec(EXACT):
        a = mp.mpf(x) - mp.mpf(dx)
        b = mp.mpf(x) + mp.mpf(dx)
    ra, rb = refs.R(a), refs.R(b)
    with mp.workdps(WORK + _cancel_digits(x, dx)):
        return +((ra - rb) / (2 * mp.mpf(dx)))


def ref_dd_sum(x, dx):
    """(R(dx - x) + R(x + dx))/(2 dx): a sum of positive terms."""
    with mp.workprec(EXACT):
        a = mp.mpf(dx) - mp.mpf(x)
        b = mp.mpf(x) + mp.mpf(dx)
    ra, rb = refs.R(a), refs.R(b)
    with mp.workdps(WORK):
        return +((ra + rb) / (2 * mp.mpf(dx)))


def _cancel_digits(x, dx):
    """Digits that R(x - dx) - R(x + dx) loses: about log10(max(1, |x|)/dx)."""
    return max(0, int(math.log10(max(1.0, abs(x)) / abs(dx))) + 2)


def ref_dd_cf(x, dx, n):
    """(R_n(x - dx) - R_n(x + dx))/(2 dx), R_n the exact depth-n continued
    fraction, at the exact points."""
    with mp.workdps(WORK + _cancel_digits(x, dx)):
        x, dx = mp.mpf(x), mp.mpf(dx)
        return +((refs.continued_fraction(x - dx, n) - refs.continued_fraction(x + dx, n)) / (2 * dx))


def ref_logrel(x):
    return refs.logrel_ref(x, WORK)


def ref_powrel(x, a):
    """((1 + x)^a - 1)/(a x); three more digits cover the exponential's
    magnification of the rounding of a log1p(x) for |a log1p(x)| < 710."""
    return refs.powrel_ref(x, a, WORK + 3)

def mills_rows(n):
    R, R1, R3 = refs.R, refs.R1, refs.R3
    table = [("millsratio", mills.millsratio, R_peer, R, [
            ("-37.6 <= x < -1: reflection", -37.6, -1.0, "log", {}),
            ("-1 <= x < 0: reflection", -1.0, 0.0, "lin", {}),
            ("0 <= x <= 1: table", 0.0, 1.0, "lin", {"hi_open": False}),
            ("1 < x < 9.5: table", 1.0, 9.5, "log", {"lo_open": True}),
            ("9.5 <= x < 59.3: CF depth 12 to 6", 9.5, 59.3, "log", {}),
            ("59.3 <= x < 6.7e7: CF depth 4, 2", 59.3, 6.7e7, "log", {}),
            ("6.7e7 <= x <= 1e300: 1/x", 6.7e7, 1e300, "log", {"hi_open": False}),
        ]),
        ("millsratio_d1", mills.millsratio_d1, R1_peer, R1, [
            ("-37.55 <= x < -1: reflection", -37.55, -1.0, "log", {}),
            ("-1 <= x < 0: reflection", -1.0, 0.0, "lin", {}),
            ("0 <= x <= 1: table", 0.0, 1.0, "lin", {"hi_open": False}),
            ("1 < x < 11.5: table", 1.0, 11.5, "log", {"lo_open": True}),
            ("11.5 <= x < 41: CF depth 12 to 8", 11.5, 41.0, "log", {}),
            ("41 <= x < 12800: CF depth 6, 4", 41.0, 12800.0, "log", {}),
            ("12800 <= x <= 1e77: 1/(x^2 + 3)", 12800.0, 1e77, "log", {"hi_open": False}),
            ("2^256 <= x <= 6.7e153: (1/x)/x", 2.0**256, 6.7039e153, "log", {"hi_open": False}),
        ]),
        ("millsratio_d3", mills.millsratio_d3, R3_peer, R3, [
            ("-37.36 <= x < -1: reflection", -37.36, -1.0, "log", {}),
            ("-1 <= x < 0: reflection", -1.0, 0.0, "lin", {}),
            ("0 <= x < 17.1: table", 0.0, 17.1, "lin", {}),
            ("17.1 <= x < 50.5: CF depth 12, 10", 17.1, 50.5, "log", {}),
            ("50.5 <= x < 17300: CF depth 8, 6", 50.5, 17300.0, "log", {}),
            ("17300 <= x <= 1e77: CF depth 4", 17300.0, 1e77, "log", {"hi_open": False}),
            ("2^256 <= x <= 1.28e77: 6/x^4", 2.0**256, 1.28145e77, "log", {"hi_open": False}),
        ]),
        ("millsratio_rel_below1", mills.millsratio_rel_below1, Rrel_peer, refs.Rrel, [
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
    R, R1, R3 = refs.R, refs.R1, refs.R3
    table = [("millsratio float32", ufuncs.millsratio, R_peer, R, [
            ("-13.2517 <= x < -1: reflection", -13.2517, -1.0, "log", {}),
            ("-1 <= x <= 1: reflection, table", -1.0, 1.0, "lin", {"hi_open": False}),
            ("1 < x < 6.7e7: table, CF", 1.0, 6.7e7, "log", {"lo_open": True}),
            ("6.7e7 <= x <= 8.5e37: 1/x", 6.7e7, 2.0**126, "log", {"hi_open": False}),
        ]),
        ("millsratio_d1 float32", ufuncs.millsratio_d1, R1_peer, R1, [
            ("-13.0563 <= x < -1: reflection", -13.0563, -1.0, "log", {}),
            ("-1 <= x <= 1: reflection, table", -1.0, 1.0, "lin", {"hi_open": False}),
            ("1 < x < 2^32: table, CF", 1.0, 2.0**32, "log", {"lo_open": True}),
            ("2^32 <= x <= 9.2e18: (1/x)/x", 2.0**32, 9.2233e18, "log", {"hi_open": False}),
        ]),
        ("millsratio_d3 float32", ufuncs.millsratio_d3, R3_peer, R3, [
            ("-12.6624 <= x < -1: reflection", -12.6624, -1.0, "log", {}),
            ("-1 <= x < 17.1: reflection, table", -1.0, 17.1, "lin", {}),
            ("17.1 <= x < 2^32: CF", 17.1, 2.0**32, "log", {}),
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
               lambda x, dx: (dx < small_bound(x)) & (x - dx < 21.2)))
    add("CF: 21.2 <= x - dx < 165, small dx (depth 8, 6)",
        *pairs(f"{key} cf low", n, lambda r, m: loguniform(r, 21.2, 172.0, m), small,
               lambda x, dx: (x - dx >= 21.2) & (x - dx < 165.0)))
    add("CF: x - dx >= 165, small dx, x <= 1e50 (depth 4, 2)",
        *pairs(f"{key} cf high", n, lambda r, m: loguniform(r, 165.0, 1e50, m), small,
               lambda x, dx: x - dx >= 165.0))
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
        (4, 1.0, 21.2, "n_terms = 4 (default): 1 <= x - dx < 21.2, small dx"),
        (8, 21.2, 41.0, "n_terms = 8: 21.2 <= x - dx < 41, small dx"),
        (6, 41.0, 165.0, "n_terms = 6: 41 <= x - dx < 165, small dx"),
        (4, 165.0, 12800.0, "n_terms = 4: 165 <= x - dx < 12800, small dx"),
        (2, 12800.0, 1e50, "n_terms = 2: 12800 <= x - dx, x <= 1e50, small dx"),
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
                  lambda x, dx: (-x) * dx < 0.5)
    rows.append(Row("millsratio_dd", "reflection: x <= -1.25, (-x) dx < 0.5", (x, dx), dd, dd_peer, ref_dd))
    x, dx = pairs(f"{key} refl band", n, lambda r, m: r.uniform(-1.25, 0.0, m),
                  lambda r, x: loguniform(r, 1e-12, 0.049, x.size),
                  lambda x, dx: (x > -1.25) & (dx >= small_bound(x)) & (dx < 0.049))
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
            return refs.R1(a)
        return ref_dd((a + b) / 2, (b - a) / 2)

    for label, xd, dxd in [
        ("float32, units of 2^-23: -13.32 <= x < -1.25, (-x) dx < 0.5 (reflection)",
         lambda r, m: -loguniform(r, 1.25, 13.32, m), ydx),
        ("float32, units of 2^-23: -13.32 <= x < -1, larger dx (direct)",
         lambda r, m: -loguniform(r, 1.0, 13.32, m),
         lambda r, x: np.maximum(0.5 / -x, 0.049) * loguniform(r, 1.0, 30.0, x.size)),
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
