"""Sampling: seeded points per row, on a line or in pairs, both signs where
the function takes them."""

import math
import zlib

import numpy as np

SEED = 20261211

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
    return (1.25 + x) * 0.0392
