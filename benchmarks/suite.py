"""The benchmark suite that compares two builds: every ufunc and module
function in each regime of its kernel, the float32 loops, one call on a
Python float and on a short array, the truncated normal, and every function
of the list of functions (qarvel._kernel_table) on arguments from all its
regimes.

Each case is a name and a function of (qarvel's modules, a seeded NumPy
Generator) that returns (callable, elements per call).  A case whose
function a build lacks raises AttributeError, or is not made at all, and is
reported as new.
compare.py runs every case in one worker process per build and alternates
between them; run_case below is what a worker does with one case.
"""

import time
import timeit
from types import SimpleNamespace

import numpy as np

# 2*10^5 elements a call: well above the cost of the call itself, and
# short enough that most timings run without an interruption.
N = 2 * 10**5


def uniform(rng, lo, hi, n=N, dtype=np.float64):
    return rng.uniform(lo, hi, n).astype(dtype)


def loguniform(rng, lo, hi, n=N):
    return np.exp(rng.uniform(np.log(lo), np.log(hi), n))


# --- the cases -----------------------------------------------------------------

# Regimes of the one-argument Mills kernels: the reflection, the polynomial
# tables, the continued fractions of growing depth, and 1/x-like far tails.
MILLS_REGIMES = {
    "millsratio": [(-30, 0), (0, 1), (1, 9.5), (9.5, 100), (100, 1e5)],
    "millsratio_d1": [(-30, 0), (0, 1), (1, 11.5), (11.5, 1000)],
    "millsratio_d3": [(-30, 0), (0, 17.1), (17.1, 1000)],
    "millsratio_rel_below1": [(0, 1)],
}


def _one_arg(module, name, lo, hi, dtype=np.float64):
    def make(q, rng):
        x = uniform(rng, lo, hi, dtype=dtype)
        f = getattr(getattr(q, module), name)
        return (lambda: f(x)), x.size
    return make


def _dd(module, name, x_range, dx_of, param, dtype=np.float64):
    def make(q, rng):
        x = uniform(rng, *x_range)
        dx = dx_of(rng, x)
        x, dx = x.astype(dtype), dx.astype(dtype)
        f = getattr(getattr(q, module), name)
        return (lambda: f(x, dx, param)), x.size
    return make


def _intervals(kind, rng):
    """N intervals [a, b] of one kind, half of them mirrored."""
    if kind == "tail":
        a = uniform(rng, 2, 40)
        b = a + loguniform(rng, 0.01, 10)
    elif kind == "narrow":
        a = uniform(rng, -5, 20)
        b = a + loguniform(rng, 1e-9, 1e-3)
    elif kind == "straddling 0":
        a, b = -loguniform(rng, 0.01, 5), loguniform(rng, 0.01, 5)
    else:  # one-sided
        a, b = uniform(rng, -5, 30), np.full(N, np.inf)
    flip = rng.random(N) < 0.5
    return np.where(flip, -b, a), np.where(flip, -a, b)


def _truncnorm(name, kind):
    def make(q, rng):
        a, b = _intervals(kind, rng)
        f = getattr(q.truncnorm, name)
        return (lambda: f(a, b)), a.size
    return make


def _moments(kind):
    def make(q, rng):
        a, b = _intervals(kind, rng)
        loc, scale = uniform(rng, -50, 50), loguniform(rng, 0.1, 10)
        lo, hi = loc + scale * a, loc + scale * b
        f = q.truncnorm.moments
        return (lambda: f(lo, hi, loc, scale)), a.size
    return make


def _truncnorm_point(name, kind):
    """cdf at a point inside each interval, or ppf of a uniform q."""
    def make(q, rng):
        a, b = _intervals(kind, rng)
        u = rng.random(N)
        if name == "ppf":
            x = u
        else:
            lo, hi = np.maximum(a, -40.0), np.minimum(b, 40.0)   # a point inside, finite
            x = np.clip(lo + u * (hi - lo), a, b)
        f = getattr(q.truncnorm, name)
        return (lambda: f(x, a, b)), a.size
    return make


def _rvs(kind):
    def make(q, rng):
        a, b = _intervals(kind, rng)
        f, gen = q.truncnorm.rvs, np.random.default_rng(2)
        return (lambda: f(a, b, random_state=gen)), a.size
    return make


def _scalar(module, name, *args):
    def make(q, rng):
        f = getattr(getattr(q, module), name)
        return (lambda: f(*args)), 1
    return make


def _short(module, name, *args):
    """One call on arrays of 8 elements (the float arguments; an int one
    stays an int), timed per call: the binding layer around the loop."""
    def make(q, rng):
        f = getattr(getattr(q, module), name)
        arrays = [np.full(8, v) if isinstance(v, float) else v for v in args]
        return (lambda: f(*arrays)), 1
    return make


def _list_of_functions():
    """The rows of qarvel._kernel_table, or none in a build without it."""
    try:
        from qarvel._kernel_table import FUNCTIONS
    except ImportError:
        return ()
    return FUNCTIONS


def _listed(row):
    def make(q, rng):
        import runpy
        from pathlib import Path
        golden = runpy.run_path(str(Path(__file__).resolve().parent.parent / "tools" / "golden_bits.py"))
        args = golden["arguments"](row, np.dtype(np.float64))
        f = getattr(getattr(q, row.module), row.name)
        return (lambda: f(*args)), args[0].size
    return make


def cases():
    out = {}
    for name, regimes in MILLS_REGIMES.items():
        for lo, hi in regimes:
            out[f"mills.{name} [{lo:g}, {hi:g}]"] = _one_arg("mills", name, lo, hi)
            out[f"ufuncs.{name} float32 [{lo:g}, {hi:g}]"] = _one_arg("ufuncs", name, lo, hi, np.float32)
    # the divided difference: small dx in the series and continued-fraction
    # regimes, a large one in the direct regime, the sum form, and the
    # continued fraction of fixed depth
    rel = lambda c: (lambda rng, x: c * (x + 1.25))
    wide = lambda rng, x: uniform(rng, 1, 2)
    for label, xr, dx_of, theta in [("series", (0, 20), rel(1e-2), 1),
                                    ("CF [21.5, 41]", (21.5, 41), rel(1e-3), 1),
                                    ("CF [21.5, 1000]", (21.5, 1000), rel(1e-3), 1),
                                    ("CF [165, 1000]", (165, 1000), rel(1e-3), 1),
                                    ("direct", (0, 20), wide, 1),
                                    ("sum", (-5, 5), lambda rng, x: uniform(rng, 0.1, 1), -1)]:
        out[f"symdiff.millsratio_dd {label}"] = _dd("symdiff", "millsratio_dd", xr, dx_of, theta)
        out[f"ufuncs.millsratio_dd float32 {label}"] = _dd("ufuncs", "millsratio_dd", xr, dx_of, theta,
                                                            np.float32)
    for depth in (2, 4, 8, 12):
        out[f"symdiff.millsratio_dd_cf depth {depth}"] = _dd("symdiff", "millsratio_dd_cf", (21.5, 41),
                                                             rel(1e-3), depth)
    out["ufuncs.millsratio_dd_cf float32 depth 4"] = _dd("ufuncs", "millsratio_dd_cf", (21.5, 41),
                                                         rel(1e-3), 4, np.float32)

    def relmeans(name, two, module="relmeans", dtype=np.float64):
        def make(q, rng):
            x = uniform(rng, -0.9, 10, dtype=dtype)
            f = getattr(getattr(q, module), name)
            if two:
                a = uniform(rng, -3, 3, dtype=dtype)
                return (lambda: f(x, a)), N
            return (lambda: f(x)), N
        return make
    out["relmeans.logrel [-0.9, 10]"] = relmeans("logrel", False)
    out["relmeans.powrel [-0.9, 10], a in [-3, 3]"] = relmeans("powrel", True)
    # a build without float32 loops promotes to float64
    out["ufuncs.logrel float32 [-0.9, 10]"] = relmeans("logrel", False, "ufuncs", np.float32)
    out["ufuncs.powrel float32 [-0.9, 10], a in [-3, 3]"] = relmeans("powrel", True, "ufuncs", np.float32)

    for name in ("log_cdf", "inv_mills", "inv_mills_delta"):
        for lo, hi in [(-40, 0), (0, 40)]:
            out[f"normal.{name} [{lo:g}, {hi:g}]"] = _one_arg("normal", name, lo, hi)
    for kind in ("tail", "narrow", "straddling 0", "one-sided"):
        for name in ("log_mass", "mean", "var", "log_mass_grad"):
            out[f"truncnorm.{name} {kind}"] = _truncnorm(name, kind)
        out[f"truncnorm.moments {kind}"] = _moments(kind)
        out[f"truncnorm.cdf {kind}"] = _truncnorm_point("cdf", kind)
        out[f"truncnorm.ppf {kind}"] = _truncnorm_point("ppf", kind)
        out[f"truncnorm.rvs {kind}"] = _rvs(kind)

    # every function of the list, float64, on the golden bits' arguments
    # (every regime of its kernel, mixed; tools/golden_bits.py): a function
    # added to the list is timed here without a case of its own
    for row in _list_of_functions():
        out[f"list {row.qualname}"] = _listed(row)

    for module, name, args in [("mills", "millsratio", (1.5,)), ("mills", "millsratio_d1", (1.5,)),
                               ("mills", "millsratio_d3", (1.5,)),
                               ("mills", "millsratio_rel_below1", (0.5,)),
                               ("symdiff", "millsratio_dd", (5.0, 0.1)),
                               ("symdiff", "millsratio_dd_cf", (30.0, 0.3, 4)),
                               ("relmeans", "logrel", (0.5,)), ("relmeans", "powrel", (0.5, 2.0)),
                               ("ufuncs", "millsratio", (1.5,)), ("normal", "inv_mills", (1.5,)),
                               ("truncnorm", "mean", (1.0, 2.0))]:
        call = f"{name}({', '.join(map(str, args))})"
        out[f"scalar {module}.{call}"] = _scalar(module, name, *args)
        if module in ("mills", "symdiff", "relmeans"):
            out[f"8 elements {module}.{call}"] = _short(module, name, *args)
    return out


# --- what a worker does ------------------------------------------------------------

MODULES = ("mills", "symdiff", "relmeans", "ufuncs", "truncnorm", "normal")


def modules():
    """qarvel's modules as attributes; one that a build lacks is absent."""
    import importlib
    found = {}
    for m in MODULES:
        try:
            found[m] = importlib.import_module("qarvel." + m)
        except ImportError:
            pass
    return SimpleNamespace(**found)


def prepare(make, q, seed):
    """The callable of a case and its elements per call (inputs made once)."""
    return make(q, np.random.default_rng(seed))


def time_call(f, n, repeat):
    """Best of `repeat` timings of f(), in ns per element; single calls
    (n = 1) over enough calls to last ~0.1 s.  The clock is the thread's
    CPU time, which stops while the thread waits for a core: on a busy
    machine a preempted run does not count the other process's time."""
    with np.errstate(all="ignore"):
        if n == 1:
            timer = timeit.Timer(f, timer=time.thread_time)
            number = max(1, timer.autorange()[0] // 2)
            return min(timer.repeat(repeat=repeat, number=number)) / number * 1e9
        f()
        best = float("inf")
        for _ in range(repeat):
            t0 = time.thread_time_ns()
            f()
            best = min(best, time.thread_time_ns() - t0)
        return best / n
