"""The rows of the truncated normal and the standard normal."""

import functools
import math

import mpmath as mp
import numpy as np

from qarvel import _reference as refs

from .rows import Row
from .sampling import _rng, line, loguniform

# ---------------------------------------------------------------------------
# The truncated normal: qarvel.truncnorm beside scipy.stats.truncnorm

@functools.lru_cache(maxsize=None)
def ref_truncnorm(a, b):
    """(log mass, mean, variance) at one interval, computed once for the
    three rows that need it."""
    return refs.truncnorm_ref(a, b)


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
        ("normal.log_cdf", normal.log_cdf, lambda x: np.log(ndtr(x)), log_ndtr, refs.log_cdf_ref),
        ("normal.inv_mills", normal.inv_mills, lam_textbook, lam_scipy, refs.inv_mills_ref),
        ("normal.inv_mills_delta", normal.inv_mills_delta,
         lambda x: lam_textbook(x) * (lam_textbook(x) + x), lambda x: lam_scipy(x) * (lam_scipy(x) + x),
         refs.inv_mills_delta_ref),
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
    return refs.truncnorm_grad_ref(a, b)


def ref_moments_mean(a, lo, hi, loc, scale):
    """loc + scale E[X], X standard normal on the exactly standardised
    bounds: the mean in the user's units."""
    with mp.workdps(120):
        A = (mp.mpf(lo) - loc) / scale if math.isfinite(lo) else -mp.inf
        B = (mp.mpf(hi) - loc) / scale if math.isfinite(hi) else mp.inf
        m = refs.truncnorm_exact(A, B)[1]
        return +(loc + scale * m)
