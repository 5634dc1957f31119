"""The vector loops of millsratio, millsratio_d1 and millsratio_d3 on every
path this processor runs, beside the erfcx formula a user would otherwise
write and beside the scalar loop (the baseline path).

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

from bench import R1_peer, R3_peer, R_peer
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


def timings(contenders, x):
    """Best thread CPU time per element of each callable, timed in turn."""
    best = [float("inf")] * len(contenders)
    for f in contenders:
        f(x)  # warm up
    for _ in range(ROUNDS):
        for k, f in enumerate(contenders):
            t0 = time.thread_time_ns()
            f(x)
            best[k] = min(best[k], time.thread_time_ns() - t0)
    return [b / x.size for b in best]


def on_path(f, path):
    def call(x):
        ufuncs._set_dispatch(path)
        return f(x)
    return call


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
                    row = [name, f"[{lo:g}, {hi:g}]", t[0]]
                    row += [f"{tp:.2f} ({t[0] / tp:.1f}x)" for tp in t[1:]]
                    row += [f"{t[1] / tp:.2f}" for tp in t[2:]]
                    rows.append(row)
            header = (["ufunc", "regime", "formula ns"] + [f"{p} ns (vs formula)" for p in paths]
                      + [f"{p} vs baseline" for p in paths[1:]])
            table(f"Vector paths, {np.dtype(dtype).name}: ns per element on {N:.0e} contiguous points, "
                  f"best of {ROUNDS} rounds (thread CPU time); in parentheses the speed-up over "
                  f"the erfcx formula", header, rows)
    finally:
        ufuncs._set_dispatch(before)


if __name__ == "__main__":
    main()
