"""Error sweep: the largest relative error of each kernel, per function, type
and regime, found by searching for it.

    python tools/accuracy_sweep.py [--points N] [--only NAME ...] [--seed S]
                                   [--write tests/accuracy_figures.py]

Runs against the installed package.  For every function, in float64 and in
float32, it

1. draws N points per sampler (--points), dense and random, over the whole
   domain where the true value is a normal number of the type, and N more
   next to every regime boundary of the kernel: at relative distances
   10^-k (k uniform in [0, 15]) on both sides, and at the neighbouring
   floating-point numbers;
2. takes the worst points of each regime and searches around each one by a
   pattern search: steps of 2^-j relative and of a few units in the last
   place along every coordinate and along random directions, moving to any
   point that is worse and halving the step when none is;
3. adds the worst points already recorded in the figures table, so that a
   figure never falls by a change of seed.

The errors are relative, in units of 2^-52 (float64) or 2^-23 (float32),
against the mpmath references of tests/refs.py.  A float32 result is
screened against the float64 kernel at the same (float) arguments, whose
error is a millionth of a float unit; the worst points are then measured
against mpmath, and only those figures are reported.

Each regime's points are told apart by the same tests the kernel makes
(rounded as the kernel rounds them).  The figure of a regime is its peak
rounded up to two significant digits.  --write puts the figures and the
worst points into the table that the tests, the documentation and the docstrings
read (tests/accuracy_figures.py).  A run with the default N takes a few
minutes; --points 200 a few seconds per function.
"""

import argparse
import functools
import math
import time
from dataclasses import dataclass, field
from fractions import Fraction
from pathlib import Path
from typing import Callable

import mpmath as mp
import numpy as np
from scipy.special import ndtr, ndtri

from qarvel import _reference as refs
from qarvel import normal, truncnorm, ufuncs

ROOT = Path(__file__).resolve().parent.parent
from qarvel._regimes import THRESHOLDS

POINTS = 3000
SEED = 20261212
INF = math.inf
F64, F32 = np.float64, np.float32
UNIT = {F64: 52, F32: 23}
# the kernels' regime thresholds by kernel and type
TH = {k: {F64: v["float64"], F32: v["float32"]} for k, v in THRESHOLDS.items()}
TINY = {F64: 2.2250738585072014e-308, F32: 1.1754943508222875e-38}
HUGE = {F64: 1.7976931348623157e308, F32: 3.4028234663852886e38}


# ---------------------------------------------------------------------------
# Errors

def rel_units(got, ref, t):
    """|got - ref|/|ref| in units of 2^-52 or 2^-23; NaN where the true value
    is not a normal number of the type (not measured)."""
    r = float(ref)
    if not (TINY[t] <= abs(r) <= HUGE[t]):
        return math.nan
    if not math.isfinite(got):
        return math.inf
    return refs.rel_err(got, ref) * 2.0 ** (UNIT[t] - 52)


def screen_units(got32, got64):
    """Relative error of float32 results against the float64 kernel, in units
    of 2^-23, vectorised; NaN outside the float's normal range."""
    with np.errstate(all="ignore"):
        e = np.abs(got32.astype(F64) - got64) / np.abs(got64) * 2.0**23
    ok = (np.abs(got64) >= TINY[F32]) & (np.abs(got64) <= HUGE[F32]) & np.isfinite(got64)
    e[~ok] = np.nan
    e[ok & ~np.isfinite(got32)] = np.inf
    return e


# ---------------------------------------------------------------------------
# Functions: evaluation, reference, regimes, samplers

@dataclass
class Fn:
    name: str
    arity: int
    call: Callable                  # call(args arrays of the type) -> result array
    ref: Callable                   # ref(*floats) -> mpf
    regime: Callable                # regime(args arrays, type) -> array of regime labels
    samplers: list                  # [(label, draw(rng, n, type) -> args tuple)], the domain
    boundaries: list                # the same, next to each regime boundary
    types: tuple = (F64, F32)
    note: str = ""
    extra: dict = field(default_factory=dict)


def loguniform(rng, lo, hi, n):
    return np.exp(rng.uniform(math.log(lo), math.log(hi), n))


def signs(rng, n):
    return np.where(rng.random(n) < 0.5, -1.0, 1.0)


def near(rng, n, at, t):
    """n points next to the values `at` (an array, or a scalar): a relative
    distance 10^-k on either side, k uniform in [0, 15], a quarter of them
    within 16 ulps of the type, exactly."""
    at = np.broadcast_to(np.asarray(at, dtype=F64), (n,))
    with np.errstate(over="ignore"):
        tat = at.astype(t)
    d = signs(rng, n) * 10.0 ** -rng.uniform(0, 15, n)
    x = at * (1 + d)
    q = rng.random(n) < 0.25
    steps = rng.integers(-16, 17, n)
    ulp = np.spacing(np.abs(tat)).astype(F64)
    x[q] = (tat.astype(F64) + steps * ulp)[q]
    return x


def at_points(points):
    """A draw that picks among the given boundary points."""
    pts = np.asarray(points, dtype=F64)

    def draw(rng, n, t):
        return (near(rng, n, pts[rng.integers(0, pts.size, n)], t),)
    return draw


def interval(lo, hi, scale="lin"):
    def draw(rng, n, t):
        if scale == "log":
            s = -1.0 if hi <= 0 else 1.0
            return (s * loguniform(rng, abs(lo) if s > 0 else abs(hi), abs(hi) if s > 0 else abs(lo), n),)
        return (rng.uniform(lo, hi, n),)
    return draw


def by_intervals(edges_labels):
    """regime(x) for a 1-D kernel from [(upper edge, label, closed)]: the
    first edge that x lies below (or at, if closed) names the regime.  An
    edge may be a pair (float64 edge, float32 edge)."""
    def regime(args, t):
        x = args[0].astype(F64)
        out = np.full(x.shape, "", dtype=object)
        done = np.zeros(x.shape, bool)
        for edge, label, closed in edges_labels:
            if isinstance(edge, tuple):
                edge = edge[0] if t is F64 else edge[1]
            sel = ~done & ((x <= edge) if closed else (x < edge))
            out[sel] = label
            done |= sel
        out[~done] = edges_labels[-1][1]
        return out
    return regime


# --- the Mills ratio and its derivatives, x >= -1 -------------------------------

def mills_fns():
    fns = []
    common = dict(arity=1)

    # millsratio: reflection, table C_Rrel, table C_R1, continued fraction, 1/x
    r, r1, r3 = TH["MillsRatio"][F64], TH["MillsRatioDeriv1"], TH["MillsRatioDeriv3"]
    depths = ("depth10_from", "depth8_from", "depth6_from", "depth4_from", "depth2_from")
    fns.append(Fn(
        "millsratio", call=lambda x: ufuncs.millsratio(x), ref=refs.R,
        regime=by_intervals([(0.0, "-1 <= x < 0: reflection", False),
                             (r["rrel_to"], "0 <= x <= 1: table", True),
                             (r["cf_from"], "1 < x < 9.5: table", False),
                             (r["inv_from"], "9.5 <= x < 6.7e7: continued fraction", False),
                             (INF, "x >= 6.7e7: 1/x", True)]),
        samplers=[("[-1, 1]", interval(-1.0, 1.0)), ("[1, 100]", interval(1.0, 100.0, "log")),
                  ("[100, 1e300]", interval(100.0, 1e300, "log"))],
        boundaries=[("switch points", at_points([1e-300, r["rrel_to"], r["cf_from"]] + [r[d] for d in depths]
                                                + [r["inv_from"]]))],
        **common))
    fns.append(Fn(
        "millsratio_d1", call=lambda x: ufuncs.millsratio_d1(x), ref=refs.R1,
        regime=by_intervals([(0.0, "-1 <= x < 0: reflection", False),
                             (r1[F64]["rrel_to"], "0 <= x <= 1: table", True),
                             (r1[F64]["cf_from"], "1 < x < 11.5: table", False),
                             ((r1[F64]["guard_from"], r1[F32]["guard_from"]),
                              "11.5 <= x < 2^256 (float 2^32): continued fraction", False),
                             (INF, "x >= 2^256 (float 2^32): 1/x^2", True)]),
        samplers=[("[-1, 1]", interval(-1.0, 1.0)), ("[1, 100]", interval(1.0, 100.0, "log")),
                  ("[100, 6.7e153]", interval(100.0, 6.7e153, "log"))],
        boundaries=[("switch points", at_points([r1[F64]["rrel_to"], r1[F64]["cf_from"]]
                                                + [r1[F64][d] for d in depths]
                                                + [r1[F32]["guard_from"], r1[F64]["guard_from"]]))],
        **common))
    fns.append(Fn(
        "millsratio_d3", call=lambda x: ufuncs.millsratio_d3(x), ref=refs.R3,
        regime=by_intervals([(0.0, "-1 <= x < 0: reflection", False),
                             (r3[F64]["cf_from"], "0 <= x < 17.1: table", False),
                             ((r3[F64]["guard_from"], r3[F32]["guard_from"]),
                              "17.1 <= x < 2^256 (float 2^32): continued fraction", False),
                             (INF, "x >= 2^256 (float 2^32): 6/x^4", True)]),
        samplers=[("[-1, 1]", interval(-1.0, 1.0)), ("[1, 100]", interval(1.0, 100.0, "log")),
                  ("[100, 1.28e77]", interval(100.0, 1.28e77, "log"))],
        boundaries=[("switch points", at_points([r3[F64]["cf_from"]] + [r3[F64][d] for d in depths[:-1]]
                                                + [r3[F32]["guard_from"], r3[F64]["guard_from"]]))],
        **common))
    fns.append(Fn(
        "millsratio_rel_below1", call=lambda x: ufuncs.millsratio_rel_below1(x), ref=refs.Rrel,
        regime=by_intervals([(1.0, "0 <= x <= 1: table", True)]),
        samplers=[("[0, 1]", interval(0.0, 1.0)), ("[1e-300, 1e-2]", interval(1e-300, 1e-2, "log"))],
        boundaries=[("row edges", at_points(np.arange(1, 13) / 12))],
        **common))
    return fns


def mills_domain(name, t):
    """Upper end of x where the true value is a normal number of the type."""
    top = {("millsratio", F64): 4.49e307, ("millsratio_d1", F64): 6.7039e153,
           ("millsratio_d3", F64): 1.28145e77, ("millsratio", F32): 2.0**126,
           ("millsratio_d1", F32): 9.2233e18, ("millsratio_d3", F32): 4.75316e9}
    return top.get((name, t), 1.0)


# --- the standard normal --------------------------------------------------------

def normal_fns():
    asym = {t: TH["Normal"][t]["asymptotic_from"] for t in (F64, F32)}
    tail = {t: TH["Normal"][t]["delta_tail_from"] for t in (F64, F32)}

    def reg_log_cdf(args, t):
        x = args[0]
        return np.where(x > 0, "x > 0: log1p(-Q(x))", "x <= 0: -x^2/2 - log sqrt(2 pi) + log R(-x)").astype(object)

    def reg_inv_mills(args, t):
        x = args[0]
        return np.select([x > 0, -x < asym[t]],
                         ["x > 0: phi/(1 - Q)", "-2^27 < x <= 0 (float -2^13): 1/R(-x)"],
                         "x <= -2^27: -x").astype(object)

    def reg_delta(args, t):
        x = args[0]
        return np.select([x >= tail[t], x > 0, -x < asym[t]],
                         ["x >= 30 (float 10): x phi(x)", "0 < x < 30: lambda (lambda + x)",
                          "-2^27 < x <= 0: F1/R^2"], "x <= -2^27: 1").astype(object)

    whole = [("[-40, 40]", interval(-40.0, 40.0)), ("[-1, 1]", interval(-1.0, 1.0)),
             ("far below 0", lambda rng, n, t: (-loguniform(rng, 40.0, 1e300 if t is F64 else 1e38, n),))]
    cf, cf1 = TH["MillsRatio"][F64]["cf_from"], TH["MillsRatioDeriv1"][F64]["cf_from"]
    edges = [0.0, 1e-30, -1e-30, 1.0, -1.0, cf, -cf, tail[F32], tail[F64], 37.6, 38.5, 13.2, -13.2, -37.6,
             -asym[F32], -asym[F64], -6.7e7, cf1, -cf1]
    return [
        Fn("normal.log_cdf", 1, lambda x: normal.log_cdf(x), refs.log_cdf_ref, reg_log_cdf,
           whole, [("switch points", at_points(edges))]),
        Fn("normal.inv_mills", 1, lambda x: normal.inv_mills(x), refs.inv_mills_ref, reg_inv_mills,
           whole, [("switch points", at_points(edges))]),
        Fn("normal.inv_mills_delta", 1, lambda x: normal.inv_mills_delta(x), refs.inv_mills_delta_ref,
           reg_delta, whole, [("switch points", at_points(edges))]),
    ]


# --- the truncated normal --------------------------------------------------------

@functools.lru_cache(maxsize=200000)
def tn_exact(a, b):
    return refs.truncnorm_exact(a, b)


def tn_regime(order):
    """The regime of [a, b] as the kernel picks it.  order "mass": the log
    mass and its gradient, which try the central regime first when the
    reflected a < -0.67; "mean": the mean; "var": the variance, which tests
    the far tail before b = inf."""
    def regime(args, t):
        tn = {name: t(v) for name, v in TH["TruncNorm"][t].items()}
        a, b = (np.asarray(v, dtype=t) for v in args)
        refl = (a + b) < 0
        ra, rb = np.where(refl, -b, a), np.where(refl, -a, b)
        half = t(0.5)
        with np.errstate(all="ignore"):
            x = half * ra + half * rb
            h = half * rb - half * ra
            # the variance takes the midpoint series on to xh <= 1.5
            narrow = (h <= tn["narrow_h"]) & (x * h <= (tn["var_narrow_xh"] if order == "var" else tn["narrow_xh"]))
            p = ndtr(ra.astype(F64)) + ndtr(-rb.astype(F64))
        central = (ra < 0) & (p <= tn["central_p"])
        far = ra >= tn["far_from"]
        first = (ra < tn["central_from"]) & central if order == "mass" else np.zeros(a.shape, bool)
        one_sided, far_tail = "tail: one-sided [a, inf)", "tail: far, a >= 1e10 (float 3e4)"
        # the variance tests the far tail first, the others b = inf
        conds, labels = [rb == INF, far], [one_sided, far_tail]
        if order == "var":
            conds, labels = conds[::-1], labels[::-1]
        narrow_label = "narrow: h <= 1, xh <= 1.5" if order == "var" else "narrow: h <= 1, xh <= 1"
        return np.select([first, narrow, central] + conds,
                         ["central", narrow_label, "central"] + labels,
                         "tail: two-sided").astype(object)
    return regime


def tn_samplers():
    def mirrored(rng, a, b):
        flip = rng.random(a.size) < 0.5
        return np.where(flip, -b, a), np.where(flip, -a, b)

    def box(rng, n, t):
        a = rng.uniform(-3.0, 12.0, n)
        return mirrored(rng, a, a + loguniform(rng, 1e-6, 20.0, n))

    def tails(rng, n, t):
        a = loguniform(rng, 5.0, 1e6 if t is F64 else 1e4, n)
        return mirrored(rng, a, a + np.maximum(1.0, a) * loguniform(rng, 1e-12 if t is F64 else 1e-5, 10.0, n))

    def narrow(rng, n, t):
        a = rng.uniform(-2.0, 20.0, n)
        return mirrored(rng, a, a + np.maximum(1.0, np.abs(a)) * loguniform(rng, 1e-12 if t is F64 else 1e-5, 0.3, n))

    def straddling(rng, n, t):
        return mirrored(rng, -loguniform(rng, 1e-3, 40.0, n), loguniform(rng, 1e-3, 40.0, n))

    def one_sided(rng, n, t):
        a = np.where(rng.random(n) < 0.5, rng.uniform(-37.0, 12.0, n), loguniform(rng, 1.0, 1e6, n))
        return mirrored(rng, a, np.full(n, INF))

    def far(rng, n, t):
        lo = TH["TruncNorm"][t]["far_from"]
        a = loguniform(rng, lo / 3, lo * 1e6, n)
        return mirrored(rng, a, a + loguniform(rng, 1e-3, 10.0, n) / a * np.where(rng.random(n) < 0.8, 1.0, a * a))

    return [("box -3 <= a <= 12, width 1e-6 to 20", box), ("far tails", tails), ("narrow", narrow),
            ("straddling 0", straddling), ("one-sided", one_sided), ("far tail", far)]


def tn_boundaries():
    def perturb(rng, a, b, t):
        # move each bound by a relative 10^-k or a few ulps, either side
        n = a.size
        return near(rng, n, a, t), np.where(np.isinf(b), b, near(rng, n, b, t))

    def narrow_xh(rng, n, t):          # x h = 1, h <= 1
        h = np.where(rng.random(n) < 0.5, rng.uniform(0.0, 1.0, n), loguniform(rng, 1e-6, 1.0, n))
        x = 1.0 / h
        return perturb(rng, x - h, x + h, t)

    def narrow_h(rng, n, t):           # h = 1, x h <= 1
        x = rng.uniform(0.0, 1.0, n)
        return perturb(rng, x - 1.0, x + 1.0, t)

    def central_both(rng, n, t):       # Q(-a) + Q(b) = Phi(a) + Q(b) = 1/2, a < 0
        a = -np.where(rng.random(n) < 0.5, rng.uniform(0.0, 1.5, n), loguniform(rng, 1e-4, 40.0, n))
        b = ndtri(0.5 + ndtr(a))
        a, b = perturb(rng, a, b, t)
        flip = rng.random(n) < 0.5
        return np.where(flip, -b, a), np.where(flip, -a, b)

    def mass_067(rng, n, t):           # the log mass's first test, a < -0.67
        a = np.full(n, -0.67)
        b = np.where(rng.random(n) < 0.3, INF, rng.uniform(0.67, 5.0, n))
        return perturb(rng, a, b, t)

    def expm1_switch(rng, n, t):       # 2xh = (b^2 - a^2)/2 = log 2
        a = np.where(rng.random(n) < 0.5, rng.uniform(-0.675, 3.0, n), loguniform(rng, 3.0, 1e6, n))
        return perturb(rng, a, np.sqrt(a * a + 2 * math.log(2.0)), t)

    def far_switch(rng, n, t):         # a = 1e10 (float 3e4)
        lo = TH["TruncNorm"][t]["far_from"]
        a = np.full(n, lo)
        w = loguniform(rng, 1e-3, 10.0, n) / lo
        b = np.where(rng.random(n) < 0.2, INF, a + w)
        return perturb(rng, a, b, t)

    def mills_switch(rng, n, t):       # a or b at a switch point of R, -R', -R''' or R''
        pts = np.array(sorted({v for k in ("MillsRatio", "MillsRatioDeriv1", "MillsRatioDeriv3")
                               for v in TH[k][F64].values() if 1.0 <= v <= 60.0}))
        s = pts[rng.integers(0, pts.size, n)]
        w = loguniform(rng, 1e-4, 30.0, n)
        lower = rng.random(n) < 0.5
        a = np.where(lower, s, s - w)
        b = np.where(lower, np.where(rng.random(n) < 0.3, INF, s + w), s)
        return perturb(rng, a, b, t)

    def dd_switch(rng, n, t):          # the divided difference's series bound h = 0.0392 (x + 1.25)
        x = np.where(rng.random(n) < 0.5, rng.uniform(0.0, 3.0, n), loguniform(rng, 3.0, 30.0, n))
        h = TH["MillsRatioDiff"][F64]["small_dx_slope"] * (x + TH["MillsRatioDiff"][F64]["small_dx_offset"])
        return perturb(rng, x - h, x + h, t)

    return [("narrow edge x h = 1", narrow_xh), ("narrow edge h = 1", narrow_h),
            ("central edge p = 1/2", central_both), ("log mass a = -0.67", mass_067),
            ("expm1/exp switch 2xh = log 2", expm1_switch), ("far-tail switch", far_switch),
            ("switch points of R at a bound", mills_switch), ("series bound of the divided difference", dd_switch)]


def tn_fns():
    samplers, boundaries = tn_samplers(), tn_boundaries()

    def grad(a, b):
        da, db = truncnorm.log_mass_grad(a, b)
        return da, db

    fns = []
    for k, name in enumerate(("log_mass", "mean", "var")):
        f = getattr(truncnorm, name)
        fns.append(Fn(f"truncnorm.{name}", 2, lambda a, b, f=f: f(a, b),
                      lambda a, b, k=k: tn_exact(a, b)[k],
                      tn_regime({"log_mass": "mass"}.get(name, name)), samplers, boundaries,
                      extra={"group": "truncnorm"}))
    # the gradient: two outputs, each measured; the figure is the larger
    fns.append(Fn("truncnorm.log_mass_grad", 2, grad, lambda a, b: tn_exact(a, b)[3:],
                  tn_regime("mass"), samplers, boundaries, extra={"group": "truncnorm"}))
    return fns


# --- the truncated normal's distribution and moments in a normal's own units ------------

def tn_dist_fns():
    """cdf, sf, log_cdf and log_sf at a point inside each interval of the
    samplers and boundaries above, ppf at probabilities from 1e-300 to 1 -
    1e-16; the regime is the interval's, as the log mass takes it."""
    by_interval = tn_regime("mass")

    def regime(args, t):
        return by_interval(args[1:], t)

    def levels(rng, n):
        # a uniform q, or one far in either tail
        q = np.where(rng.random(n) < 0.5, rng.random(n), 10.0 ** -rng.uniform(0, 300, n))
        return np.where(rng.random(n) < 0.5, q, 1.0 - q)

    def with_point(draw):
        def d(rng, n, t):
            a, b = draw(rng, n, t)
            with np.errstate(all="ignore"):
                x = truncnorm.ppf(levels(rng, n), np.fmin(a, b), np.fmax(a, b))
            return x, a, b
        return d

    def with_level(draw):
        def d(rng, n, t):
            a, b = draw(rng, n, t)
            return levels(rng, n), a, b
        return d

    samplers, boundaries = tn_samplers(), tn_boundaries()
    fns = []
    for name, ref in (("cdf", lambda x, a, b: refs.truncnorm_cdf_ref(x, a, b)[0]),
                      ("sf", lambda x, a, b: refs.truncnorm_cdf_ref(x, a, b)[1]),
                      ("log_cdf", refs.truncnorm_log_cdf_ref), ("log_sf", refs.truncnorm_log_sf_ref)):
        f = getattr(truncnorm, name)
        fns.append(Fn(f"truncnorm.{name}", 3, lambda x, a, b, f=f: f(x, a, b), ref, regime,
                      [(label, with_point(d)) for label, d in samplers],
                      [(label, with_point(d)) for label, d in boundaries], extra={"group": "truncnorm.dist"}))

    # ppf: the error in units of 2^-52 (2^-23) of max(|x|, min(q, 1 - q)/f(x)),
    # f the density of the truncated law: where x is near 0 the conditioning
    # of the quantile, what an error of one unit in q moves x by, dominates
    def ppf_ref(q, a, b):
        x0 = float(truncnorm.ppf(q, a, b))
        x, f = refs.truncnorm_ppf_ref(q, a, b, x0)
        return x, max(abs(x), min(q, 1 - q) / f)

    def ppf_error(got, ref, point, t):
        x, scale = ref
        if not math.isfinite(got):
            return math.inf
        with mp.workdps(refs.DIGITS + 10):
            return float(abs(mp.mpf(got) - x) / scale) * 2.0**UNIT[t]

    def ppf_screen(q, a, b):
        # the double kernel, and the same measure of its distance
        q64, a64, b64 = (v.astype(F64) for v in (q, a, b))
        x = truncnorm.ppf(q64, a64, b64)
        with np.errstate(all="ignore"):
            f = np.exp(-0.5 * x * x - truncnorm.log_mass(a64, b64)) / math.sqrt(2 * math.pi)
            return x, np.maximum(np.abs(x), np.minimum(q64, 1 - q64) / f)

    fns.append(Fn("truncnorm.ppf", 3, lambda q, a, b: truncnorm.ppf(q, a, b), ppf_ref, regime,
                  [(label, with_level(d)) for label, d in samplers],
                  [(label, with_level(d)) for label, d in boundaries],
                  extra={"group": "truncnorm.dist", "error": ppf_error, "screen_scaled": ppf_screen}))
    return fns


def tn_moments_fns():
    """moments(lo, hi, loc, scale): the log mass and the variance against
    those of the standardised bounds the kernel forms, (lo - loc)/scale
    rounded as it rounds them; the mean against that of the exact
    standardised bounds, less what their rounding alone moves it by (the
    error on top of the rounding of a and b), relative to the larger of
    |mean| and the first term of its sum (|loc| or the nearer bound's
    magnitude, whichever is the smaller): where the mean is small beside
    both, the sum cancels, as any formula in the user's units must."""
    by_interval = tn_regime("mass")

    def standardised(lo, hi, loc, scale, t):
        with np.errstate(all="ignore"):
            lo, hi, loc, scale = (np.asarray(v, dtype=t) for v in (lo, hi, loc, scale))
            return (lo - loc) / scale, (hi - loc) / scale

    def regime(args, t):
        return by_interval(standardised(*args, t), t)

    def placed(draw):
        def d(rng, n, t):
            a, b = draw(rng, n, t)
            a, b = np.fmin(a, b), np.fmax(a, b)
            loc = np.where(rng.random(n) < 0.5, rng.uniform(-60.0, 60.0, n), 0.0)
            scale = loguniform(rng, 1e-3, 1e3, n)
            with np.errstate(all="ignore"):
                return loc + scale * a, loc + scale * b, loc, scale
        return d

    def ref(lo, hi, loc, scale, t=F64):
        a, b = standardised(lo, hi, loc, scale, t)
        lm, m, v, slack = refs.truncnorm_moments_ref(
            lo, hi, loc, scale, lambda v, loc, scale: (t(v) - t(loc)) / t(scale))
        lm_k, _, v_k = tn_exact(float(a), float(b))[:3]
        # the mean is a first term (loc, or the bound the mass lies toward,
        # whichever is the smaller) plus scale times a standardised mean:
        # its rounding is an ulp of the larger of the two, and of the mean
        near = hi if float(a) + float(b) < 0 else lo
        return lm_k, (m, slack, max(abs(m), min(abs(loc), abs(near)))), v_k * mp.mpf(scale) ** 2

    def error(got, want, point, t):
        # got, want: one output and its reference (the mean with its slack
        # and the magnitude it is measured against)
        if isinstance(want, tuple):
            m, slack, size = want
            if not (TINY[t] <= abs(float(m)) <= HUGE[t]):
                return math.nan
            if not math.isfinite(got):
                return math.inf
            with mp.workdps(refs.DIGITS + 10):
                return float(max(0, abs(mp.mpf(got) - m) - slack) / size) * 2.0**UNIT[t]
        return rel_units(got, want, t)

    samplers = [(label, placed(d)) for label, d in tn_samplers()]
    boundaries = [(label, placed(d)) for label, d in tn_boundaries()]
    return [Fn("truncnorm.moments", 4, lambda lo, hi, loc, scale: truncnorm.moments(lo, hi, loc, scale),
               ref, regime, samplers, boundaries,
               extra={"ref32": lambda *p: ref(*p, t=F32), "error": error, "group": "truncnorm.moments"})]


# --- divided differences and the relative functions --------------------------------

# (R(a) - R(b))/(b - a) at the points the kernel forms, a < b
_R_dd = refs.divided_difference


def _points(x, dx, t):
    """x - dx and x + dx as the kernel of type t forms them."""
    x, dx = t(x), t(dx)
    return float(x - dx), float(x + dx)


def dd_fns():
    dd = TH["MillsRatioDiff"]
    slope, offset, cf_from = dd[F64]["small_dx_slope"], dd[F64]["small_dx_offset"], dd[F64]["cf_from"]

    def small_bound(x):
        return (offset + x) * slope

    def reg_dd(args, t):
        x, dx = args
        with np.errstate(all="ignore"):
            small = dx < (t(dd[t]["small_dx_offset"]) + x) * t(dd[t]["small_dx_slope"])
            cf = (x - dx) >= t(dd[t]["cf_from"])
        return np.select([~small, cf], ["direct: dx >= 0.0392 (x + 1.25), x - dx >= -1",
                                        "small dx, x - dx >= 21.2: continued fraction"],
                         "small dx, x - dx < 21.2: series").astype(object)

    def series(rng, n, t):
        x = rng.uniform(0.0, 22.2, n)
        return x, small_bound(x) * loguniform(rng, 1e-6, 1.0, n)

    def cf(rng, n, t):
        x = loguniform(rng, cf_from, 1e50 if t is F64 else 1e18, n)
        return x, small_bound(x) * loguniform(rng, 1e-6, 1.0, n)

    def far(rng, n, t):
        x = loguniform(rng, 1e50, 1.3e154, n) if t is F64 else loguniform(rng, 1e18, 1.8e19, n)
        return x, small_bound(x) * loguniform(rng, 1e-12, 1.0, n)

    def direct(rng, n, t):
        x = np.where(rng.random(n) < 0.5, rng.uniform(0.0, 10.0, n), loguniform(rng, 10.0, 1e6, n))
        return x, small_bound(x) * loguniform(rng, 1.0, 30.0, n)

    def edge(rng, n, t):            # dx at the small-dx bound
        x = np.where(rng.random(n) < 0.5, rng.uniform(0.0, 30.0, n), loguniform(rng, 30.0, 1e6, n))
        return x, near(rng, n, small_bound(x), t)

    def depth_switch(rng, n, t):    # x - dx at 21.2, 41, 165, 12800
        pts = np.array([dd[F64][d] for d in ("cf_from", "depth6_from", "depth4_from", "depth2_from")])
        a = near(rng, n, pts[rng.integers(0, 4, n)], t)
        f = rng.random(n)
        x = (a + offset * slope * f) / (1 - slope * f)
        return x, f * small_bound(x)

    def ref_dd(x, dx):
        a, b = _points(x, dx, F64)
        return refs.R1(a) if a == b else _R_dd(a, b)

    # float32: the series works from x and dx themselves, the other regimes
    # from the points x - dx and x + dx rounded to float; each is measured
    # against the divided difference at the points it evaluates (in double
    # the two differ by far less than an ulp)
    def float_series(x, dx):
        x, dx = F32(x), F32(dx)
        return bool(dx < (F32(dd[F32]["small_dx_offset"]) + x) * F32(dd[F32]["small_dx_slope"])) \
            and not bool((x - dx) >= F32(dd[F32]["cf_from"]))

    def ref_dd32(x, dx):
        if float_series(x, dx):
            with mp.workdps(300):
                return _R_dd(mp.mpf(x) - mp.mpf(dx), mp.mpf(x) + mp.mpf(dx))
        a, b = _points(x, dx, F32)
        return refs.R1(a) if a == b else _R_dd(a, b)

    def screen_dd(x, dx):
        # the double kernel at those points (midpoint and half-width of the
        # float points are exact in double)
        a, b = (x - dx).astype(F64), (x + dx).astype(F64)
        at_points = ufuncs.millsratio_dd(0.5 * a + 0.5 * b, 0.5 * b - 0.5 * a, 1)
        series = np.array([float_series(u, v) for u, v in zip(x, dx)], dtype=bool)
        return np.where(series, ufuncs.millsratio_dd(x.astype(F64), dx.astype(F64), 1), at_points)

    samplers = [("series", series), ("continued fraction", cf), ("far", far), ("direct", direct)]
    boundaries = [("small-dx bound", edge), ("depth switches", depth_switch)]
    fns = [Fn("millsratio_dd", 2, lambda x, dx: ufuncs.millsratio_dd(x, dx, 1), ref_dd, reg_dd,
              samplers, boundaries, extra={"ref32": ref_dd32, "screen64": screen_dd})]

    # the continued-fraction divided difference at the depths millsratio_dd
    # uses, 2 to 8, against the exact one of the same approximant
    def ref_cf(n):
        def ref(x, dx, t=F64):
            a, b = _points(x, dx, t)
            a, b = Fraction(a), Fraction(b)
            return mp.mpf((refs.continued_fraction(a, n) - refs.continued_fraction(b, n)) / (b - a))
        return ref

    def cf_pts(rng, m, t):
        x = loguniform(rng, 1.0, 1e6, m)
        return x, x * loguniform(rng, 1e-6, 0.5, m)

    for n_terms in (2, 4, 6, 8):
        def screen(x, dx, k=n_terms):
            a, b = x - dx, x + dx
            a, b = a.astype(F64), b.astype(F64)
            return ufuncs.millsratio_dd_cf(0.5 * a + 0.5 * b, 0.5 * b - 0.5 * a, k)
        fns.append(Fn("millsratio_dd_cf", 2, lambda x, dx, k=n_terms: ufuncs.millsratio_dd_cf(x, dx, k),
                      ref_cf(n_terms), lambda args, t, k=n_terms: np.full(args[0].shape, f"n_terms = {k}", object),
                      [("1 <= x <= 1e6, dx <= x/2", cf_pts)], [],
                      extra={"ref32": lambda x, dx, r=ref_cf(n_terms): r(x, dx, F32), "screen64": screen}))
    return fns


def relmeans_fns():
    def ref_logrel(x):
        if x == 0:
            return mp.mpf(1)
        with mp.workdps(refs.DIGITS + 10):
            return +(mp.log1p(mp.mpf(x)) / mp.mpf(x))

    def ref_powrel(x, a):
        if x == 0:
            return mp.mpf(1)
        with mp.workdps(refs.DIGITS + 10):
            x, a = mp.mpf(x), mp.mpf(a)
            if a == 0:
                return +(mp.log1p(x) / x)
            return +(mp.expm1(a * mp.log1p(x)) / (a * x))

    whole = [("near -1", lambda rng, n, t: (loguniform(rng, 1e-15, 0.5, n) - 1.0,)),
             ("(-0.5, 0)", lambda rng, n, t: (-loguniform(rng, 1e-20, 0.5, n),)),
             ("(0, 1]", lambda rng, n, t: (loguniform(rng, 1e-20, 1.0, n),)),
             ("(1, 1e300]", lambda rng, n, t: (loguniform(rng, 1.0, 1e300, n),))]

    def pw(rng, n, t):
        # x anywhere on (-1, 1e100], a such that |a log1p(x)| < 1
        x = np.choose(rng.integers(0, 4, n), [loguniform(rng, 1e-15, 0.5, n) - 1.0, -loguniform(rng, 1e-16, 0.5, n),
                                              loguniform(rng, 1e-16, 1.0, n), loguniform(rng, 1.0, 1e100, n)])
        y = signs(rng, n) * loguniform(rng, 1e-12, 1.0, n)
        with np.errstate(all="ignore"):
            return x, y / np.log1p(x)

    return [
        Fn("logrel", 1, lambda x: ufuncs.logrel(x), ref_logrel,
           lambda args, t: np.full(args[0].shape, "x > -1", object), whole,
           [("0 and -1", at_points([1e-300, -1e-300, 1e-16, -1e-16, -1.0 + 2.0**-52]))]),
        Fn("powrel", 2, lambda x, a: ufuncs.powrel(x, a), ref_powrel,
           lambda args, t: np.full(args[0].shape, "|a log1p(x)| < 1", object), [("x, a", pw)], []),
    ]


def all_fns():
    return mills_fns() + normal_fns() + tn_fns() + tn_dist_fns() + tn_moments_fns() + dd_fns() + relmeans_fns()


# ---------------------------------------------------------------------------
# The search

def in_domain(fn, args, t):
    """Points of the function's domain for this type: finite where they must
    be, x >= -1 for the Mills kernels (below, the rounding of x^2/2 rules,
    a bound of its own), ordered bounds, representable in the type."""
    if fn.arity == 1:
        x = args[0]
        ok = np.isfinite(x)
        if fn.name.startswith("millsratio"):
            ok &= (x >= -1) & (x <= mills_domain(fn.name, t))
            if fn.name == "millsratio_rel_below1":
                ok &= (x >= 0) & (x <= 1)
        if fn.name == "logrel":
            ok &= x > -1
        return ok
    with np.errstate(all="ignore"):
        if fn.name.startswith("millsratio_dd"):
            x, dx = (v.astype(t) for v in args)
            ok = np.isfinite(x) & np.isfinite(dx) & (x >= 0) & (dx > 0) & ((x - dx) >= -1) & ((x - dx) < (x + dx))
            # the float denominators of the plain recurrence overflowed beyond
            # x - dx = 6000 at depth 4 (and are rescaled there): a window of
            # its own, not in these figures
            return ok
        if fn.name == "powrel":
            x, a = args
            return np.isfinite(x) & np.isfinite(a) & (x > -1) & (np.abs(a * np.log1p(x)) < 1)
    if fn.name == "truncnorm.ppf":
        # a bound 0 or a normal number of the type, a normal q (subnormal
        # arguments are a window of their own, not in these figures; so
        # for the other distribution functions)
        q, a, b = args
        bounds = [(v == 0) | (np.abs(v) >= TINY[t]) for v in (a, b)]
        return (q >= TINY[t]) & (q < 1) & (a < b) & bounds[0] & bounds[1]
    if fn.arity == 3:   # cdf, sf and their logs: a point in [a, b]
        x, a, b = args
        normal = [(v == 0) | (np.abs(v) >= TINY[t]) for v in (x, a, b)]
        return np.isfinite(x) & (a < x) & (x < b) & normal[0] & normal[1] & normal[2]
    if fn.arity == 4:   # moments: lo < hi, a finite loc, 0 < scale < inf
        lo, hi, loc, scale = args
        with np.errstate(all="ignore"):
            a, b = ((v.astype(t) - loc.astype(t)) / scale.astype(t) for v in (lo, hi))
            # where the standardised mean underflows, the mean in the user's
            # units keeps no more digits than it: a window of its own
            m = truncnorm.mean(a.astype(F64), b.astype(F64))
        return (lo < hi) & np.isfinite(loc) & (scale > 0) & np.isfinite(scale) & (a < b) & \
            ~((a == -INF) & (b == INF)) & ((loc == 0) | (np.abs(loc) >= TINY[t])) & \
            ((m == 0) | (np.abs(m) >= TINY[t]))
    a, b = args
    return (a < b) & ~((a == -INF) & (b == INF))


def cast(args, t):
    """The arguments rounded to the type, held as that type."""
    with np.errstate(over="ignore", invalid="ignore"):
        return tuple(np.asarray(v, dtype=F64).astype(t) for v in args)


def evaluate(fn, args, t):
    """Results at args (arrays of type t) as float64 arrays, one per output."""
    with np.errstate(all="ignore"):
        out = fn.call(*args)
    outs = out if isinstance(out, tuple) else (out,)
    return [np.asarray(o).astype(F64) for o in outs]


def reference(fn, point):
    r = fn.ref(*point)
    return r if isinstance(r, tuple) else (r,)


def exact_errors(fn, args, t):
    """Errors against mpmath at every point: the largest over the outputs
    (NaN where no output is a normal number of the type)."""
    outs = evaluate(fn, args, t)
    err = np.full(args[0].shape, np.nan)
    ref = fn.extra.get("ref32", fn.ref) if t is F32 else fn.ref
    error = fn.extra.get("error")
    for i in range(args[0].size):
        point = tuple(float(v[i]) for v in args)
        r = ref(*point)
        if "screen_scaled" in fn.extra:     # one output, its reference a pair
            r = (r,)
        refs = r if isinstance(r, tuple) else (r,)
        es = [(error(float(o[i]), r, point, t) if error else rel_units(float(o[i]), r, t))
              for o, r in zip(outs, refs)]
        es = [e for e in es if not math.isnan(e)]
        if es:
            err[i] = max(es)
    return err


def screened_errors(fn, args32):
    """float32 errors against the float64 kernel at the same arguments."""
    o32 = evaluate(fn, args32, F32)
    if "screen_scaled" in fn.extra:     # the distance in units of a scale of its own
        x64, scale = fn.extra["screen_scaled"](*args32)
        with np.errstate(all="ignore"):
            e = np.abs(o32[0] - x64) / scale * 2.0**23
        e[~np.isfinite(scale) | (scale == 0)] = np.nan
        return e
    if "screen64" in fn.extra:      # the double kernel at the points the float one forms
        with np.errstate(all="ignore"):
            o64 = [np.asarray(fn.extra["screen64"](*args32), dtype=F64)]
    else:
        o64 = evaluate(fn, tuple(v.astype(F64) for v in args32), F64)
    es = [screen_units(a, b) for a, b in zip(o32, o64)]
    with np.errstate(invalid="ignore"):
        return np.fmax.reduce(es) if len(es) > 1 else es[0]


class Search:
    """Points and errors of one function and type, grouped by regime."""

    def __init__(self, fn, t, rng):
        self.fn, self.t, self.rng = fn, t, rng
        self.points = {}     # regime -> list of (err, point)
        self.count = {}      # regime -> points measured

    def errors(self, args):
        if self.t is F64:
            return exact_errors(self.fn, args, F64)
        return screened_errors(self.fn, args)

    def add(self, args):
        args = cast(args, self.t)
        ok = in_domain(self.fn, tuple(v.astype(F64) for v in args), self.t)
        args = tuple(v[ok] for v in args)
        if args[0].size == 0:
            return np.array([]), args
        err = self.errors(args)
        labels = self.fn.regime(args, self.t)
        for lab in np.unique(labels):
            sel = (labels == lab) & ~np.isnan(err)
            self.count[lab] = self.count.get(lab, 0) + int(sel.sum())
            idx = np.flatnonzero(sel)
            top = idx[np.argsort(err[idx])[::-1][:12]]
            keep = self.points.setdefault(lab, [])
            keep += [(float(err[i]), tuple(float(v[i]) for v in args)) for i in top]
            keep.sort(key=lambda p: -p[0])
            del keep[24:]
        return err, args

    def pattern(self, start, budget):
        """Pattern search from one point: the worst neighbour at steps of
        2^-j relative (j from 4 down to 52) and of 1 to 8 ulps, along each
        coordinate and random directions; moves while it finds worse."""
        t, n = self.t, self.fn.arity
        best_e, best = start
        step = 2.0**-4
        spent = 0
        while spent < budget and step > 2.0**-53:
            k = 16 if t is F64 else 256
            p = np.array(best, dtype=F64)
            dirs = self.rng.normal(size=(k, n))
            dirs[: 2 * n] = np.vstack([np.eye(n), -np.eye(n)])
            scale = step * np.abs(p)
            cand = p + dirs * np.where(np.isfinite(scale), scale, 0.0)
            ulps = self.rng.integers(-8, 9, size=(k, n)) * np.spacing(np.abs(p).astype(t)).astype(F64)
            cand = np.vstack([cand, p + np.where(np.isfinite(ulps), ulps, 0.0)])
            args = tuple(cand[:, j] for j in range(n))
            err, args = self.add(args)
            spent += err.size
            if err.size and np.nanmax(np.append(err, -1)) > best_e:
                i = int(np.nanargmax(err))
                best_e, best = float(err[i]), tuple(float(v[i]) for v in args)
            else:
                step *= 2.0**-6
        return best_e, best

    def confirm(self):
        """float32: measure the worst screened points against mpmath; the
        figures are those."""
        if self.t is F64:
            return
        for lab, pts in self.points.items():
            args = tuple(np.array([p[1][j] for p in pts], dtype=F32) for j in range(self.fn.arity))
            err = exact_errors(self.fn, args, F32)
            self.points[lab] = sorted(((float(e), p[1]) for e, p in zip(err, pts) if not math.isnan(e)),
                                      key=lambda q: -q[0])


def sweep(fn, t, n, seed, known, log):
    # one generator per group: the truncnorm functions share their points,
    # and so their (cached) references
    group = fn.extra.get("group", fn.name)
    rng = np.random.default_rng([seed, sum(map(ord, group)), UNIT[t]])
    s = Search(fn, t, rng)
    m = n if t is F64 else 100 * n        # float32 screens cheaply
    for label, draw in fn.samplers + fn.boundaries:
        s.add(draw(rng, m, t))
    if known:
        s.add(tuple(np.array([p[j] for p in known], dtype=F64) for j in range(fn.arity)))
    # the pattern search from the three worst points of each regime
    budget = max(60, n // 10) if t is F64 else 20 * n
    for lab in list(s.points):
        for start in list(s.points[lab][:3]):
            s.pattern(start, budget)
    s.confirm()
    return s


def figure(peak):
    """The peak rounded up to two significant digits."""
    if peak <= 0 or not math.isfinite(peak):
        return max(peak, 0.0)
    e = math.floor(math.log10(peak)) - 1
    return float(f"{math.ceil(peak / 10.0**e - 1e-9)}e{e}")


# ---------------------------------------------------------------------------
# Output

# Points found by earlier probes, measured on every run beside those of the
# figures table.
PROBES = {
    ("truncnorm.var", "float64"): [(0.9609186165848052, 2.229096621187754), (0.99756062817886, INF)],
    ("millsratio_dd", "float64"): [(10.523034865436573, 0.4615029667251136), (10.238582770346056, 0.4502266804411453),
                                   (57.2315935556003, 2.310588879453792), (23.178144643131738, 0.9580680671423509),
                                   (25.32954939208465, 0.05855823216074593), (25.224375988682656, 0.7412061701799707)],
    ("millsratio_dd", "float32"): [(1.9460468292236328, 0.10559263825416565),
                                   (0.008015993051230907, 0.04962705820798874),
                                   (34.24860382080078, 0.10995770990848541)],
    ("millsratio_dd_cf", "float64"): [(33.08548575911058, 0.7509676679109953), (33.442939237949595, 0.3891391831913388)],
    # found by probing log Phi on its positive side, where the random
    # search stops at 3.04
    ("normal.log_cdf", "float64"): [(24.111785762613284,)],
    # the largest error over every float x > -1 (against the double kernel,
    # all 3.2e9 of them), which the random search misses
    ("logrel", "float32"): [(1.820371150970459,)],
}


def load_known(paths):
    """The worst points of the figures table and of other such tables, as
    {(function, type, regime): [points]}."""
    known = {}
    for path in [ROOT / "tests" / "accuracy_figures.py"] + [Path(p) for p in paths]:
        if path.exists():
            ns = {}
            exec(path.read_text(), ns)
            for key, point in ns.get("WORST", {}).items():
                known.setdefault(key, []).append(point)
    return known


def write_table(path, results):
    lines = [
        '"""Accuracy figures: the largest relative error of each kernel, per',
        "function, type and regime, in units of 2^-52 (float64) or 2^-23",
        "(float32), found by tools/accuracy_sweep.py (its docstring says how) and",
        "rounded up to two significant digits; and the worst point of each.",
        "",
        "Written by `python tools/accuracy_sweep.py --write tests/accuracy_figures.py`.",
        "The tests take their tolerances from FIGURES and measure the WORST points",
        "beside their own samples; the documentation and the docstrings quote the figures",
        '(tests/test_accuracy_figures.py checks that they do)."""',
        "",
        "INF = float(\"inf\")",
        "",
        "# (function, type, regime) -> figure",
        "FIGURES = {",
    ]
    for (name, tname, lab), (peak, point) in sorted(results.items()):
        lines.append(f"    ({name!r}, {tname!r}, {lab!r}): {figure(peak)!r},")
    lines += ["}", "", "# (function, type, regime) -> the worst point found (the arguments)", "WORST = {"]
    for (name, tname, lab), (peak, point) in sorted(results.items()):
        pt = ", ".join("INF" if v == INF else "-INF" if v == -INF else repr(v) for v in point)
        lines.append(f"    ({name!r}, {tname!r}, {lab!r}): ({pt},),  # {peak:.3g}")
    lines += ["}", ""]
    Path(path).write_text("\n".join(lines))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--points", type=int, default=POINTS, help="points per sampler (float32: 100 times as many)")
    ap.add_argument("--only", nargs="*", help="functions to sweep (names as printed)")
    ap.add_argument("--types", nargs="*", default=["float64", "float32"])
    ap.add_argument("--seed", type=int, default=SEED)
    ap.add_argument("--write", help="write the figures table to this file")
    ap.add_argument("--known", nargs="*", default=[], help="more tables whose worst points to measure")
    args = ap.parse_args()
    known = load_known(args.known)
    results = {}
    t0 = time.perf_counter()
    for fn in all_fns():
        if args.only and fn.name not in args.only:
            continue
        for t in fn.types:
            tname = np.dtype(t).name
            if tname not in args.types:
                continue
            t1 = time.perf_counter()
            kn = [p for (nm, ty, lab), ps in known.items() if nm == fn.name and ty == tname for p in ps]
            kn += PROBES.get((fn.name, tname), [])
            s = sweep(fn, t, args.points, args.seed, kn, print)
            for lab in sorted(s.points):
                if not s.points[lab]:
                    continue
                peak, point = s.points[lab][0]
                results[fn.name, tname, lab] = (peak, point)
                print(f"{fn.name:24s} {tname:7s} {lab:52s} {s.count.get(lab, 0):8d}  peak {peak:8.3f}  "
                      f"figure {figure(peak):6g}  at {point}", flush=True)
            print(f"  ({time.perf_counter() - t1:.0f} s)", flush=True)
    print(f"total {time.perf_counter() - t0:.0f} s")
    if args.write:
        old = {}
        path = Path(args.write)
        if path.exists():
            ns = {}
            exec(path.read_text(), ns)
            # keep the functions and types this run did not sweep
            swept = {(n, t) for n, t, _ in results}
            for key, fig in ns.get("FIGURES", {}).items():
                if key[:2] not in swept:
                    old[key] = (fig, ns["WORST"][key])
        write_table(path, {**old, **results})
        print(f"wrote {path}")


if __name__ == "__main__":
    main()
