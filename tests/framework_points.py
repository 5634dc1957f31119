"""Arguments for the bit-identity checks of the framework bindings: for every
function of the list (qarvel._kernel_table), those of the golden bits
(tools/golden_bits.py), which reach every regime edge of its kernel, special
values, points inside its domain and close-together arguments included, in
float32 and float64."""

import runpy
from pathlib import Path

import numpy as np

from qarvel._kernel_table import FUNCTIONS

GOLDEN = runpy.run_path(str(Path(__file__).resolve().parent.parent / "tools" / "golden_bits.py"))
ROWS = FUNCTIONS
IDS = [row.qualname for row in ROWS]


def arguments(row, dtype):
    """The golden bits' arguments of the row in dtype, one array per input
    (an integer parameter int64)."""
    return GOLDEN["arguments"](row, dtype)


def outputs(result):
    """A ufunc's result as a tuple of its outputs."""
    return result if isinstance(result, tuple) else (result,)


def public_over_private(module):
    """(name, standardised row, row in loc and scale or None) for each module
    function that stands on private rows of the list (truncnorm.cdf on _cdf
    and _cdf_loc, truncnorm.moments on _moments)."""
    by_name = {row.name: row for row in ROWS if row.module == module}
    return [(row.name[1:], row, by_name.get(f"{row.name}_loc")) for row in by_name.values()
            if row.name.startswith("_") and row.function == f"{module}.{row.name[1:]}"]


def reals(rng, n):
    """n reals: magnitudes log-uniform over 1e-6..1e6 with either sign, a
    tenth standard normal, a twentieth special values."""
    special = [0.0, -0.0, 1.0, -1.0, 0.5, np.inf, -np.inf, np.nan, 1e-300, -1e-300, 1e300, -1e300, 38.5, -38.5]
    x = rng.choice([-1.0, 1.0], n) * 10.0 ** rng.uniform(-6, 6, n)
    normal = rng.random(n) < 0.1
    x[normal] = rng.standard_normal(normal.sum()) * 3
    special_ = rng.random(n) < 0.05
    x[special_] = rng.choice(special, special_.sum())
    return x


def same_bits(got, want):
    """Whether two float arrays hold the same values bit for bit, NaNs of any
    payload counted equal."""
    got, want = np.asarray(got), np.asarray(want)
    if got.dtype != want.dtype or got.shape != want.shape:
        return False
    both_nan = np.isnan(got) & np.isnan(want)
    width = {4: np.uint32, 8: np.uint64}[got.dtype.itemsize]
    return bool(np.all(both_nan | (got.view(width) == want.view(width))))
