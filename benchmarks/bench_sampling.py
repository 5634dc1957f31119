"""Drawing from the truncated normal, and its quantile function, beside the
peers a user would otherwise call.

    python benchmarks/bench_sampling.py [--quick]

* truncnorm.rvs(a, b, random_state=rng) with per-element bounds, on 10^6
  intervals drawn across the sampler's regimes (narrow and wide around 0,
  narrow and wide one-sided, half of them mirrored) and on 10^6 far-tail
  intervals (a from 8 to 10^4, one-sided or of width 0.1/a to 10/a), beside
  - scipy.stats.truncnorm.rvs(a, b, random_state=rng) on the same bounds
    (on the first 10^5 only, once: it costs about a microsecond a draw),
    target: qarvel at least 10 times faster;
  - rng.standard_normal(10^6), the plain normal draw of the same size,
    target: qarvel within 5 times of it.
* truncnorm.ppf(q, a, b) beside scipy.stats.truncnorm.ppf(q, a, b) on the
  same intervals (10^5 of ours, the first 10^4 for SciPy).

Times are the best of several repeats (SciPy's: one run), ns per element;
every ratio is of two timings made in the same run, on a machine that may
be shared (noisy: read the ratios, not the nanoseconds).
"""

import sys
import time
import warnings

import numpy as np
import scipy.stats

from harness import N, best_ns, table
from qarvel import truncnorm

REPEAT = 3 if "--quick" in sys.argv else 7
N_SCIPY_RVS = 10**5
N_PPF = 10**5
N_SCIPY_PPF = 10**4


def once_ns(f, n):
    with warnings.catch_warnings(), np.errstate(all="ignore"):
        warnings.simplefilter("ignore")
        t0 = time.perf_counter()
        f()
        return (time.perf_counter() - t0) / n * 1e9


def intervals(rng):
    """(kind, a, b), N intervals each."""
    u = lambda lo, hi, n=N: rng.uniform(lo, hi, n)
    logu = lambda lo, hi, n=N: np.exp(rng.uniform(np.log(lo), np.log(hi), n))
    q = N // 4
    # the four regimes: around 0 narrow and wide, one-sided narrow, tails
    a = np.concatenate([-logu(1e-3, 1.2, q), -logu(1e-3, 3, q), u(0, 5, q), u(0, 8, q)])
    w = np.concatenate([logu(1e-3, 1.2, q), logu(3, 10, q), logu(1e-4, 0.1, q), logu(0.5, 5, q)])
    b = a + np.maximum(w, -2 * a)  # keeps |a| <= b around 0
    b[3 * q::2] = np.inf
    perm = rng.permutation(N)
    a, b = a[perm], b[perm]
    flip = rng.random(N) < 0.5
    kinds = [("across the regimes", np.where(flip, -b, a), np.where(flip, -a, b))]
    a = logu(8, 1e4)
    b = np.where(rng.random(N) < 0.5, np.inf, a + logu(0.1, 10) / a)
    flip = rng.random(N) < 0.5
    kinds.append(("far tails, a in [8, 1e4]", np.where(flip, -b, a), np.where(flip, -a, b)))
    return kinds


def main():
    rng = np.random.default_rng(2024)
    t_normal = best_ns(lambda: rng.standard_normal(N), N, REPEAT)
    rows = []
    for kind, a, b in intervals(np.random.default_rng(7)):
        t_ours = best_ns(lambda: truncnorm.rvs(a, b, random_state=rng), N, REPEAT)
        sa, sb = a[:N_SCIPY_RVS], b[:N_SCIPY_RVS]
        t_scipy = once_ns(lambda: scipy.stats.truncnorm.rvs(sa, sb, random_state=rng), N_SCIPY_RVS)
        rows.append([kind, t_ours, t_scipy, t_scipy / t_ours, t_normal, t_ours / t_normal])
    table("truncnorm.rvs with per-element bounds (10^6 draws), beside scipy.stats.truncnorm.rvs "
          "and Generator.standard_normal",
          ["intervals", "ns/draw", "scipy ns/draw", "scipy/qarvel", "normal ns/draw", "qarvel/normal"], rows)
    print("  targets: scipy/qarvel >= 10, qarvel/normal <= 5")

    rows = []
    for kind, a, b in intervals(np.random.default_rng(8)):
        q = np.random.default_rng(9).random(N_PPF)
        a, b = a[:N_PPF], b[:N_PPF]
        t_ours = best_ns(lambda: truncnorm.ppf(q, a, b), N_PPF, repeat=max(1, REPEAT // 2))
        sq, sa, sb = q[:N_SCIPY_PPF], a[:N_SCIPY_PPF], b[:N_SCIPY_PPF]
        t_scipy = once_ns(lambda: scipy.stats.truncnorm.ppf(sq, sa, sb), N_SCIPY_PPF)
        rows.append([kind, t_ours, t_scipy, t_scipy / t_ours])
    table("truncnorm.ppf beside scipy.stats.truncnorm.ppf, q uniform on (0, 1)",
          ["intervals", "ns/elt", "scipy ns/elt", "scipy/qarvel"], rows)


if __name__ == "__main__":
    main()
