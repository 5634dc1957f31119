"""qarvel in other frameworks, timed against what a user would otherwise
write there, ratios in one run:

* JAX: qarvel.jax.normal.log_cdf under jit on 10^6 points against
  jax.scipy.special.log_ndtr, per element, float32 and float64; the fixed
  cost of one call (a jitted call on one element); qarvel.jax.truncnorm.sample
  against jax.random.truncated_normal on a central interval, where that one
  is right;
* JAX against the NumPy ufunc of the same function on the same 10^6
  points (float32 and float64): the custom call runs the ufunc's own loop,
  its vector path where the function has one (millsratio) and the scalar
  kernel where it has none (log_cdf), so the ratio is the handler's cost;
* Numba: an njit loop over 10^6 elements calling qarvel.numba.normal.log_cdf
  against the NumPy ufunc qarvel.normal.log_cdf on the same array.

A report, never a failure.  A framework that is not installed is skipped.

    python benchmarks/bench_frameworks.py
"""

import importlib
import sys

import numpy as np

from harness import N, best_ns, table
from qarvel import normal


def bench_jax(rows):
    try:
        import jax
    except ImportError:
        print("JAX not installed: skipped")
        return
    jax.config.update("jax_enable_x64", True)
    import jax.numpy as jnp
    from jax.scipy.special import log_ndtr

    import qarvel.jax as qj

    rng = np.random.default_rng(0)
    for dtype in (jnp.float32, jnp.float64):
        name = jnp.dtype(dtype).name
        # the range where log_ndtr is right (and ours): the points of a model
        x = jnp.asarray(rng.uniform(-30.0, 8.0, N), dtype)
        ours = jax.jit(qj.normal.log_cdf)
        theirs = jax.jit(log_ndtr)
        t_ours = best_ns(lambda: ours(x).block_until_ready(), N)
        t_theirs = best_ns(lambda: theirs(x).block_until_ready(), N)
        rows.append((f"jax log_cdf {name}, 1e6 points (ns/elem)", t_ours, t_theirs, t_theirs / t_ours))
        one = jnp.asarray([0.5], dtype)
        c_ours = best_ns(lambda: ours(one).block_until_ready(), 1, repeat=2000)
        c_theirs = best_ns(lambda: theirs(one).block_until_ready(), 1, repeat=2000)
        rows.append((f"jax log_cdf {name}, one call, 1 element (ns)", c_ours, c_theirs, c_theirs / c_ours))
        for module, f in (("normal", "log_cdf"), ("ufuncs", "millsratio")):
            ufunc = getattr(importlib.import_module(f"qarvel.{module}"), f)
            jitted = jax.jit(getattr(getattr(qj, module), f))
            xn = np.asarray(x)
            out = np.empty_like(xn)
            t_jax = best_ns(lambda: jitted(x).block_until_ready(), N)
            t_np = best_ns(lambda: ufunc(xn, out=out), N)
            rows.append((f"jax {f} {name} vs the ufunc, 1e6 points (ns/elem)", t_jax, t_np, t_np / t_jax))
        key = jax.random.key(1)
        sample = jax.jit(lambda k: qj.truncnorm.sample(k, -1.0, 1.0, shape=(N,), dtype=dtype))
        peer = jax.jit(lambda k: jax.random.truncated_normal(k, -1.0, 1.0, shape=(N,), dtype=dtype))
        s_ours = best_ns(lambda: sample(key).block_until_ready(), N)
        s_theirs = best_ns(lambda: peer(key).block_until_ready(), N)
        rows.append((f"jax sample [-1, 1] {name}, 1e6 draws (ns/draw)", s_ours, s_theirs, s_theirs / s_ours))


def bench_numba(rows):
    try:
        import numba
    except ImportError:
        print("Numba not installed: skipped")
        return
    from qarvel.numba import normal as nn

    @numba.njit
    def loop(x, out):
        for i in range(x.shape[0]):
            out[i] = nn.log_cdf(x[i])

    x = np.random.default_rng(0).uniform(-30.0, 8.0, N)
    out = np.empty_like(x)
    t_loop = best_ns(lambda: loop(x, out), N)
    t_ufunc = best_ns(lambda: normal.log_cdf(x, out=out), N)
    rows.append(("numba njit loop of log_cdf vs the ufunc (ns/elem)", t_loop, t_ufunc, t_ufunc / t_loop))


def main():
    rows = []
    bench_jax(rows)
    bench_numba(rows)
    table("qarvel in other frameworks (ratio = peer time / qarvel time; above 1 qarvel is faster)",
          ["case", "qarvel", "peer", "ratio"], rows)
    return 0


if __name__ == "__main__":
    sys.exit(main())
