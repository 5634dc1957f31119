"""A row of the report, one regime of one function, and its measurement:
errors against the reference in units of 2^-52 (2^-23 for float32)."""

import math
from dataclasses import dataclass
from typing import Callable

import numpy as np

from qarvel import _reference as refs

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
            err[i] = refs.rel_err(float(ours[i]), ref) * scale
        if math.isfinite(peer[i]):
            peer_err[i] = refs.rel_err(float(peer[i]), ref) * scale
        if peer2 is not None and math.isfinite(peer2[i]):
            peer2_err[i] = refs.rel_err(float(peer2[i]), ref) * scale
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
