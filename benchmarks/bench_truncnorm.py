"""qarvel.truncnorm beside what a user would otherwise call, per element.

    python benchmarks/bench_truncnorm.py [--quick]

On 10^6 intervals [a, b] of each kind (far tails, narrow, straddling 0,
one-sided, and all of them mixed), each ufunc of qarvel.truncnorm beside

* symdiff.millsratio_dd(x, h) on the same intervals (midpoint x >= 0,
  half-width h): the cost of one divided difference of R per element, the
  unit in which the truncated-normal kernels are measured (target: at most
  4 of them);
* the peer: scipy.stats.truncnorm(a, b) frozen with the array bounds and its
  .mean() and .var(), and log(ndtr(b) - ndtr(a)) for the log mass.  SciPy's
  methods cost about 0.2 ms per interval, so they run on the first 10^4
  intervals only (once), and their time is given per element.

Times are the best of several repeats, ns per element.
"""

import sys
import time
import warnings

import numpy as np
import scipy.stats
from scipy.special import ndtr

from harness import N, ns_per_element, table
from qarvel import symdiff, truncnorm

REPEAT = 3 if "--quick" in sys.argv else 7
N_PEER = 10**4


def intervals(rng):
    """(kind, a, b) with N intervals each."""
    u = lambda lo, hi: rng.uniform(lo, hi, N)
    logu = lambda lo, hi: np.exp(rng.uniform(np.log(lo), np.log(hi), N))
    kinds = []
    a = u(2, 40)
    kinds.append(("tails, a in [2, 40], b - a in [0.01, 10]", a, a + logu(0.01, 10)))
    a = u(-5, 20)
    kinds.append(("narrow, b - a in [1e-9, 1e-3]", a, a + logu(1e-9, 1e-3)))
    kinds.append(("straddling 0, |a|, b in [0.01, 5]", -logu(0.01, 5), logu(0.01, 5)))
    kinds.append(("one-sided, a in [-5, 30], b = inf", u(-5, 30), np.full(N, np.inf)))
    mixed = np.stack([k[1:] for k in kinds])  # (kind, bound, N)
    pick = rng.integers(0, len(kinds), N)
    cols = np.arange(N)
    kinds.append(("all of the above, mixed", mixed[pick, 0, cols], mixed[pick, 1, cols]))
    # the same intervals, half of them mirrored: the kernels reflect
    flip = rng.random(N) < 0.5
    return [(kind, np.where(flip, -b, a), np.where(flip, -a, b)) for kind, a, b in kinds]


def peer_ns(f, *args):
    """One call on the first N_PEER elements, ns per element."""
    args = [x[:N_PEER] for x in args]
    with warnings.catch_warnings(), np.errstate(all="ignore"):
        warnings.simplefilter("ignore")
        t0 = time.perf_counter()
        f(*args)
        return (time.perf_counter() - t0) / N_PEER * 1e9


def main():
    rng = np.random.default_rng(11)
    rows = []
    for kind, a, b in intervals(rng):
        # the divided difference of R on the same intervals, reflected so
        # that the midpoint is >= 0, and kept finite for b = inf
        x = np.abs(0.5 * a + 0.5 * b)
        h = 0.5 * b - 0.5 * a
        finite = np.isfinite(x)
        x, h = np.where(finite, x, np.abs(a) + 1.0), np.where(finite, h, 1.0)
        t_dd = ns_per_element(symdiff.millsratio_dd, x, h, repeat=REPEAT)
        for name, peer in [
            ("log_mass", lambda a, b: np.log(ndtr(b) - ndtr(a))),
            ("mean", lambda a, b: scipy.stats.truncnorm(a, b).mean()),
            ("var", lambda a, b: scipy.stats.truncnorm(a, b).var()),
        ]:
            t_ours = ns_per_element(getattr(truncnorm, name), a, b, repeat=REPEAT)
            t_peer = peer_ns(peer, a, b)
            rows.append([name, kind, t_ours, t_ours / t_dd, t_peer, t_peer / t_ours])
    table("qarvel.truncnorm on 10^6 intervals: ns per element, in units of one "
          "millsratio_dd call on the same intervals, and beside SciPy",
          ["ufunc", "intervals", "ns/elt", "x millsratio_dd", "peer ns/elt", "peer/qarvel"], rows)
    print("  peer: log(ndtr(b) - ndtr(a)) for log_mass; scipy.stats.truncnorm(a, b).mean(), .var()")


if __name__ == "__main__":
    main()
