"""Arguments for the bit-identity checks of the framework bindings: every
function of the table (qarvel._foreign.rows()) on points that reach each
regime of its kernel, special values included, in float32 and float64."""

import numpy as np

from qarvel import _foreign

SPECIAL = [0.0, -0.0, 1.0, -1.0, 0.5, np.inf, -np.inf, np.nan, 1e-300, -1e-300, 1e300, -1e300, 38.5, -38.5]


def public_rows():
    return [row for row in _foreign.rows() if not row[1].startswith("_")]


def reals(rng, n):
    """n reals: magnitudes log-uniform over 1e-6..1e6 with either sign, a
    tenth standard normal, a twentieth special values."""
    x = rng.choice([-1.0, 1.0], n) * 10.0 ** rng.uniform(-6, 6, n)
    normal = rng.random(n) < 0.1
    x[normal] = rng.standard_normal(normal.sum()) * 3
    special = rng.random(n) < 0.05
    x[special] = rng.choice(SPECIAL, special.sum())
    return x


def arguments(row, n, dtype, seed=0):
    """n points of the row's arguments, each a NumPy array of dtype (an
    integer parameter int64)."""
    with np.errstate(all="ignore"):
        return _arguments(row, n, dtype, seed)


def _arguments(row, n, dtype, seed):
    module, name, inputs, _, int_input, _, _ = row
    rng = np.random.default_rng([seed, hash((module, name)) % 2**32])
    args = [reals(rng, n) for _ in range(inputs)]
    if name in ("millsratio_rel_below1",):
        args[0] = np.where(rng.random(n) < 0.9, rng.random(n), args[0])
    if name in ("ppf",):
        args[0] = np.where(rng.random(n) < 0.9, rng.random(n) ** 8, args[0])
    if module == "truncnorm" and name != "_moments":
        # bounds mostly ordered, some within a small width of each other
        lo, hi = np.minimum(args[-2], args[-1]), np.maximum(args[-2], args[-1])
        narrow = rng.random(n) < 0.2
        hi[narrow] = lo[narrow] + np.abs(lo[narrow]) * 10.0 ** rng.uniform(-12, 0, narrow.sum())
        swap = rng.random(n) < 0.03
        args[-2] = np.where(swap, hi, lo)
        args[-1] = np.where(swap, lo, hi)
        if inputs == 3 and name != "ppf":
            inside = rng.random(n) < 0.7
            t = rng.random(n)
            within = lo + t * (hi - lo)
            args[0] = np.where(inside & np.isfinite(within), within, args[0])
    out = [a.astype(dtype) for a in args]
    if int_input >= 0:
        if name == "millsratio_dd":
            k = rng.choice([-2, -1, 0, 1, 2, 2**40], n)
        else:
            k = rng.choice([0, 1, 4, 8, 20, 64, 200, -1, 2**40], n)
        out[int_input] = k.astype(np.int64)
    return out


def same_bits(got, want):
    """Whether two float arrays hold the same values bit for bit, NaNs of any
    payload counted equal."""
    got, want = np.asarray(got), np.asarray(want)
    if got.dtype != want.dtype or got.shape != want.shape:
        return False
    both_nan = np.isnan(got) & np.isnan(want)
    width = {4: np.uint32, 8: np.uint64}[got.dtype.itemsize]
    return bool(np.all(both_nan | (got.view(width) == want.view(width))))
