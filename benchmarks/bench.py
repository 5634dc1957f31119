"""qarvel's benchmarks, in one run on one machine (make bench).

1. Every Python function in every regime of its kernel, on 10^6 float64
   points, beside the formula a user would otherwise write with NumPy and
   SciPy, and beside the floor: the same kernel in a bare C++ loop over the
   same data, compiled from the same sources with the same flags.
2. Scaling: cost per element from 1 to 10^7 elements; one call of each
   function on Python floats beside the ufunc of the same name and beside
   SciPy's erfcx ufunc.
3. Memory: the peak extra memory of one call on a contiguous array.
4. Accuracy of the naive forms beside qarvel's, for the divided differences
   and the relative means (bench_symdiff.py, bench_relmeans.py).
5. The ufuncs of qarvel.ufuncs beside the module functions: speed, float32
   loops, out=, broadcasting and threads (bench_ufuncs.py).  The vector
   loops of millsratio, millsratio_d1 and millsratio_d3 on every path the
   processor runs, beside the formula and the scalar loop (bench_dispatch.py,
   right after section 1).
6. The truncated normal, qarvel.truncnorm, beside scipy.stats.truncnorm and
   in units of one millsratio_dd call (bench_truncnorm.py).
7. The standard normal, qarvel.normal, beside scipy.special.log_ndtr and the
   textbook inverse Mills ratio (bench_normal.py).
8. qarvel in JAX and Numba, beside jax.scipy.special.log_ndtr,
   jax.random.truncated_normal and the NumPy ufunc (bench_frameworks.py;
   skipped where a framework is not installed).

Times are the best of several repeats.  Pass --quick for fewer repeats.
"""

import os
import subprocess
import sys
import sysconfig
import tempfile
import timeit
import tracemalloc
from pathlib import Path

import numpy as np
from scipy.special import erfcx

import qarvel
import qarvel._reference as peers
from bench_relmeans import np_logrel as logrel_peer, np_powrel as powrel_peer
from harness import N, ns_per_element, table
from qarvel import mills, relmeans, symdiff
from qarvel._reference import R1_peer, R3_peer, R_peer
from qarvel._regimes import THRESHOLDS

CF_FROM = THRESHOLDS["MillsRatio"]["float64"]["cf_from"]   # R's table ends, its continued fractions begin

HERE = Path(__file__).resolve().parent
REPEAT = 3 if "--quick" in sys.argv else 7

# --- the formulas a user would otherwise write --------------------------------

def Rrel_peer(x):
    with np.errstate(divide="ignore", invalid="ignore"):
        return peers.Rrel_peer(x)


def dd_peer(x, dx, theta=1):
    if theta < 0:
        return peers.dd_sum_peer(x, dx)
    return peers.dd_peer(x, dx)


def dd_cf_peer(x, dx, n_terms=4):
    # the naive difference of the continued fraction R_n at the two points
    return peers.dd_cf_peer(x, dx, n_terms)


# --- the cases: function, regime, arguments, integer parameter ------------------

def cases(rng):
    u = lambda lo, hi: rng.uniform(lo, hi, N)
    out = []
    for lo, hi in [(0, 1), (1, CF_FROM), (CF_FROM, 100), (-30, 0)]:
        x = u(lo, hi)
        out += [("millsratio", mills.millsratio, R_peer, f"[{lo:g}, {hi:g}]", (x,), None),
                ("millsratio_d1", mills.millsratio_d1, R1_peer, f"[{lo:g}, {hi:g}]", (x,), None),
                ("millsratio_d3", mills.millsratio_d3, R3_peer, f"[{lo:g}, {hi:g}]", (x,), None)]
    out.append(("millsratio_rel_below1", mills.millsratio_rel_below1, Rrel_peer, "[0, 1]", (u(0, 1),), None))
    # divided differences: small dx in the series and continued-fraction
    # regimes, a large one in the direct regime, and the sum branch
    x = u(0, 20)
    out.append(("millsratio_dd", symdiff.millsratio_dd, dd_peer, "series", (x, 0.01 * (x + 1.25)), 1))
    x = u(25, 1000)
    out.append(("millsratio_dd", symdiff.millsratio_dd, dd_peer, "CF", (x, 0.01 * x), 1))
    x = u(0, 20)
    out.append(("millsratio_dd", symdiff.millsratio_dd, dd_peer, "direct", (x, u(1, 2)), 1))
    out.append(("millsratio_dd", symdiff.millsratio_dd, dd_peer, "sum", (u(-5, 5), u(0.1, 1)), -1))
    x = u(25, 1000)
    out.append(("millsratio_dd_cf", symdiff.millsratio_dd_cf, dd_cf_peer, "depth 4", (x, 0.01 * x), 4))
    out.append(("logrel", relmeans.logrel, logrel_peer, "[-0.9, 10]", (u(-0.9, 10),), None))
    out.append(("powrel", relmeans.powrel, powrel_peer, "[-0.9, 10], a in [-3, 3]",
                (u(-0.9, 10), u(-3, 3)), None))
    return out


# --- the floor: the kernels in a bare C++ loop -----------------------------------

def build_floor(tmp):
    inc = Path(qarvel.get_include())
    exe = tmp / "floor"
    # the flags of the extension modules' release build
    subprocess.run([os.environ.get("CXX", "g++"), "-std=c++17", "-O3", "-ffp-contract=off",
                    "-fno-fast-math", "-fPIC", f"-I{inc}", str(HERE / "floor.cpp"),
                    str(inc / "_kernels" / "mills.cpp"), str(inc / "_kernels" / "symdiff.cpp"),
                    "-o", str(exe)], check=True)
    return exe


def floor_ns(exe, tmp, name, args, param):
    files = []
    for k, a in enumerate(args):
        f = tmp / f"arg{k}.bin"
        np.ascontiguousarray(a, dtype=np.float64).tofile(f)
        files.append(str(f))
    extra = [str(param)] if param is not None else []
    out = subprocess.run([str(exe), name, str(REPEAT), *files, *extra],
                         check=True, capture_output=True, text=True).stdout
    return float(out)


def speed(tmp):
    exe = build_floor(tmp)
    rng = np.random.default_rng(0)
    rows = []
    for name, ours, peer, regime, args, param in cases(rng):
        extra = (param,) if param is not None else ()
        t_ours = ns_per_element(ours, *args, *extra, repeat=REPEAT)
        t_peer = ns_per_element(peer, *args, *extra, repeat=REPEAT)
        t_floor = floor_ns(exe, tmp, name, args, param)
        rows.append([name, regime, t_ours, t_peer, t_peer / t_ours, t_floor, t_ours / t_floor])
    table("Speed on 10^6 float64 points: qarvel, the formula it replaces, and the bare C++ loop",
          ["function", "regime", "ns/elt", "formula ns/elt", "speed-up", "C++ ns/elt", "python/C++"], rows)
    return rows


# --- scaling and single calls --------------------------------------------------

def per_element(f, x):
    timer = timeit.Timer(lambda: f(x))
    number, _ = timer.autorange()
    best = min(timer.repeat(repeat=REPEAT, number=number)) / number
    return best / max(x.size, 1) * 1e9


def scaling():
    rng = np.random.default_rng(1)
    rows = []
    for n in (1, 10, 10**3, 10**4, 10**5, 10**6, 10**7):
        x = rng.uniform(1, CF_FROM, n)
        rows.append([f"{n:.0e}" if n > 10 else str(n), per_element(mills.millsratio, x),
                     per_element(R_peer, x)])
    table("Cost per element of millsratio against array size (x in [1, 9.5])",
          ["elements", "ns/elt", "formula ns/elt"], rows)


# Best time of one call of f(), in ns.
def ns_per_call(f):
    timer = timeit.Timer(f)
    number, _ = timer.autorange()
    return min(timer.repeat(repeat=REPEAT, number=number)) / number * 1e9


# One call on Python floats: each module function (its scalar fast path),
# the ufunc of the same name on the same floats, and SciPy's erfcx ufunc, the
# cost of a ufunc call on one float.
def scalar_calls():
    from qarvel import ufuncs
    calls = [("millsratio", (1.5,), ()), ("millsratio_d1", (1.5,), ()), ("millsratio_d3", (1.5,), ()),
             ("millsratio_rel_below1", (0.5,), ()), ("logrel", (0.5,), ()),
             ("millsratio_dd", (5.0, 0.1), (1,)), ("millsratio_dd_cf", (30.0, 0.3), (4,)),
             ("powrel", (0.5, 2.0), ())]
    module_of = {"millsratio_dd": symdiff, "millsratio_dd_cf": symdiff, "logrel": relmeans, "powrel": relmeans}
    t_erfcx = ns_per_call(lambda: erfcx(1.5))
    rows = []
    for name, args, param in calls:
        f, u = getattr(module_of.get(name, mills), name), getattr(ufuncs, name)
        t_f = ns_per_call(lambda: f(*args))
        t_u = ns_per_call(lambda: u(*args, *param))
        rows.append([f"{name}({', '.join(map(str, args))})", t_f, t_u, t_f / t_u, t_f / t_erfcx])
    table(f"One call on Python floats: module function, ufunc, and erfcx(1.5) ({t_erfcx:.0f} ns)",
          ["call", "ns", "ufunc ns", "/ ufunc", "/ erfcx"], rows)
    return rows, t_erfcx


def memory():
    x = np.random.default_rng(2).uniform(0, 10, N)
    rows = []
    for label, f in [("millsratio(x)", lambda: mills.millsratio(x)),
                     ("millsratio_dd(x, 0.1)", lambda: symdiff.millsratio_dd(x, 0.1)),
                     ("millsratio_dd(x, x)", lambda: symdiff.millsratio_dd(x, x)),
                     ("logrel(x)", lambda: relmeans.logrel(x)),
                     ("powrel(x, 2.0)", lambda: relmeans.powrel(x, 2.0)),
                     ("powrel(x, x)", lambda: relmeans.powrel(x, x))]:
        f()
        tracemalloc.start()
        tracemalloc.reset_peak()
        base = tracemalloc.get_traced_memory()[0]
        r = f()
        peak = tracemalloc.get_traced_memory()[1] - base
        tracemalloc.stop()
        del r
        rows.append([label, f"{peak / 2**20:.2f} MiB", f"{peak / x.nbytes:.2f}"])
    table(f"Peak extra memory of one call on a contiguous float64 array of 10^6 elements "
          f"({x.nbytes / 2**20:.2f} MiB)", ["call", "peak", "in output arrays"], rows)


def main():
    print(f"qarvel {qarvel.__version__}, NumPy {np.__version__}, Python {sys.version.split()[0]}, "
          f"{sysconfig.get_platform()}, {os.cpu_count()} cores")
    with tempfile.TemporaryDirectory() as tmp:
        speed(Path(tmp))
    import bench_dispatch
    bench_dispatch.main()
    scaling()
    scalar_calls()
    memory()
    import bench_relmeans
    import bench_symdiff
    import bench_ufuncs
    bench_symdiff.main()
    bench_relmeans.main()
    bench_ufuncs.main()
    import bench_truncnorm
    bench_truncnorm.main()
    import bench_normal
    bench_normal.main()
    import bench_frameworks
    bench_frameworks.main()
    import bench_sampling
    bench_sampling.main()


if __name__ == "__main__":
    main()
