"""qarvel.normal beside what a user would otherwise call, per element.

    python benchmarks/bench_normal.py [--quick]

On 10^6 points uniform in [-40, 40]:

* log_cdf beside scipy.special.log_ndtr (target: at least as fast);
* inv_mills beside norm.pdf(x)/norm.cdf(x) and beside
  np.exp(norm.logpdf(x) - norm.logcdf(x)) (target: faster than both);
* inv_mills_delta beside lambda*(lambda + x) from the second of those;
* truncnorm.log_mass_grad on one-sided and two-sided intervals beside
  -norm.pdf(a)/Z and norm.pdf(b)/Z with Z = ndtr(b) - ndtr(a).

Times are the best of several repeats, ns per element; the ratio is the
peer's time over qarvel's.
"""

import sys

import numpy as np
from scipy import special, stats

from harness import N, ns_per_element, table
from qarvel import normal, truncnorm

REPEAT = 3 if "--quick" in sys.argv else 7


def lam_ratio(x):
    return stats.norm.pdf(x) / stats.norm.cdf(x)


def lam_logs(x):
    return np.exp(stats.norm.logpdf(x) - stats.norm.logcdf(x))


def delta_logs(x):
    lam = lam_logs(x)
    return lam * (lam + x)


def grad_textbook(a, b):
    z = special.ndtr(b) - special.ndtr(a)
    return -stats.norm.pdf(a) / z, stats.norm.pdf(b) / z


def main():
    rng = np.random.default_rng(19)
    x = rng.uniform(-40, 40, N)
    a = rng.uniform(-5, 20, N)
    b = a + np.exp(rng.uniform(np.log(0.01), np.log(10), N))
    rows = []
    with np.errstate(all="ignore"):
        for name, ours, peer_name, peer, args in [
            ("log_cdf", normal.log_cdf, "log_ndtr(x)", special.log_ndtr, (x,)),
            ("inv_mills", normal.inv_mills, "norm.pdf(x)/norm.cdf(x)", lam_ratio, (x,)),
            ("inv_mills", normal.inv_mills, "exp(norm.logpdf(x) - norm.logcdf(x))", lam_logs, (x,)),
            ("inv_mills_delta", normal.inv_mills_delta, "lam*(lam + x), lam from the logs", delta_logs, (x,)),
            ("truncnorm.log_mass_grad", truncnorm.log_mass_grad, "-pdf(a)/Z, pdf(b)/Z", grad_textbook, (a, b)),
        ]:
            t_ours = ns_per_element(ours, *args, repeat=REPEAT)
            t_peer = ns_per_element(peer, *args, repeat=REPEAT)
            rows.append([name, peer_name, t_ours, t_peer, t_peer / t_ours])
    table("qarvel.normal on 10^6 points in [-40, 40] (log_mass_grad: a in [-5, 20], b - a in [0.01, 10]): "
          "ns per element beside the formulas it replaces",
          ["function", "peer", "ns/elt", "peer ns/elt", "peer/qarvel"], rows)


if __name__ == "__main__":
    main()
