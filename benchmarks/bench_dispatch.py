"""The vector loops of millsratio, millsratio_d1, millsratio_d3, millsratio_dd
and millsratio_dd_cf on every path this processor runs, beside the erfcx
formula a user would otherwise write and beside the scalar loop (the
baseline path).

    python benchmarks/bench_dispatch.py [--quick]

qarvel.ufuncs on 10^6 contiguous points a regime, float64 and float32 (the
formula in the same type).  The paths are switched in one process
(ufuncs._set_dispatch), and every contender of a row is timed in turn in
each round, on the thread's CPU clock, best of the rounds: a busy machine
slows all of them alike rather than whichever ran during a burst.
"""

import sys
import time

import numpy as np

from bench import R1_peer, R3_peer, R_peer, dd_cf_peer, dd_peer
from harness import table
from qarvel import ufuncs
from qarvel._regimes import THRESHOLDS

N = 10**6
ROUNDS = 5 if "--quick" in sys.argv else 15

# where the tables end and the continued fractions begin
CF, CF1, CF3 = (THRESHOLDS[k]["float64"]["cf_from"] for k in ("MillsRatio", "MillsRatioDeriv1", "MillsRatioDeriv3"))
REGIMES = [
    ("millsratio", R_peer, [(-30, 0), (0, 1), (1, CF), (0, CF), (CF, 100), (100, 1e5)]),
    ("millsratio_d1", R1_peer, [(-30, 0), (0, 1), (1, CF1), (CF1, 1000)]),
    ("millsratio_d3", R3_peer, [(-30, 0), (0, CF3), (CF1, 1000), (CF3, 1000)]),
]

# the divided differences: x uniform in [lo, hi], dx = rel (x + shift);
# the continued-fraction regime (a = x - dx >= 21.2), at one depth ([21.5,
# 41]: 8; [165, 1000]: 4) or mixed, and the series regime
DIFFERENCES = [
    ("millsratio_dd", dd_peer, 1, "CF", 21.5, 41, 1e-3, 1.25),
    ("millsratio_dd", dd_peer, 1, "CF", 165, 1000, 1e-3, 1.25),
    ("millsratio_dd", dd_peer, 1, "CF", 21.5, 1000, 1e-3, 1.25),
    ("millsratio_dd", dd_peer, 1, "CF", 25, 1000, 0.01, 0),
    ("millsratio_dd", dd_peer, 1, "series", 0, 20, 0.01, 1.25),
    ("millsratio_dd_cf", dd_cf_peer, 2, "depth 2", 21.5, 41, 1e-3, 1.25),
    ("millsratio_dd_cf", dd_cf_peer, 4, "depth 4", 21.5, 41, 1e-3, 1.25),
    ("millsratio_dd_cf", dd_cf_peer, 8, "depth 8", 21.5, 41, 1e-3, 1.25),
]


def timings(contenders, *args):
    """Best thread CPU time per element of each callable, timed in turn."""
    best = [float("inf")] * len(contenders)
    for f in contenders:
        f(*args)  # warm up
    for _ in range(ROUNDS):
        for k, f in enumerate(contenders):
            t0 = time.thread_time_ns()
            f(*args)
            best[k] = min(best[k], time.thread_time_ns() - t0)
    return [b / args[0].size for b in best]


def on_path(f, path):
    def call(*args):
        ufuncs._set_dispatch(path)
        return f(*args)
    return call


def row(name, regime, t):
    # formula, then each path (and its speed-up over the formula), then each
    # vector path against the baseline
    return ([name, regime, t[0]] + [f"{tp:.2f} ({t[0] / tp:.1f}x)" for tp in t[1:]]
            + [f"{t[1] / tp:.2f}" for tp in t[2:]])


def main():
    paths = ufuncs._dispatch_available
    before = ufuncs._dispatch
    rng = np.random.default_rng(7)
    try:
        for dtype in (np.float64, np.float32):
            rows = []
            for name, peer, regimes in REGIMES:
                f = getattr(ufuncs, name)
                for lo, hi in regimes:
                    x = rng.uniform(lo, hi, N).astype(dtype)
                    with np.errstate(all="ignore"):
                        t = timings([peer] + [on_path(f, p) for p in paths], x)
                    rows.append(row(name, f"[{lo:g}, {hi:g}]", t))
            for name, peer, k, regime, lo, hi, rel, shift in DIFFERENCES:
                f = getattr(ufuncs, name)
                x = rng.uniform(lo, hi, N).astype(dtype)
                dx = (rel * (x + dtype(shift))).astype(dtype)
                with np.errstate(all="ignore"):
                    t = timings([peer] + [on_path(f, p) for p in paths], x, dx, k)
                step = f"{rel:g} x" if shift == 0 else f"{rel:g} (x + {shift:g})"
                rows.append(row(name, f"{regime}, x in [{lo:g}, {hi:g}], dx = {step}", t))
            header = (["ufunc", "regime", "formula ns"] + [f"{p} ns (vs formula)" for p in paths]
                      + [f"{p} vs baseline" for p in paths[1:]])
            table(f"Vector paths, {np.dtype(dtype).name}: ns per element on {N:.0e} contiguous points, "
                  f"best of {ROUNDS} rounds (thread CPU time); in parentheses the speed-up over "
                  f"the erfcx formula", header, rows)
    finally:
        ufuncs._set_dispatch(before)


if __name__ == "__main__":
    main()
