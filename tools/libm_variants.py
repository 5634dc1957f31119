"""Which of qarvel's results follow the build of the C mathematics library
that glibc chooses for the processor, and in how many points.

glibc carries several builds of exp, log, expf, ... (plain SSE2, and builds
with fused multiply-add for processors that have FMA) and picks one when a
program starts, by the processor's features.  The kernels call these
functions, so their results follow the one chosen.  GLIBC_TUNABLES can mask
features, so that glibc picks what a processor without them gets.

This script evaluates the same inputs in two interpreters, one with the
environment as it is and one with GLIBC_TUNABLES set (by default
glibc.cpu.hwcaps=-AVX2,-FMA,-AVX,-FMA4: the builds of a processor without
FMA), and prints, per function and type, how many results differ in their
bits, and the largest difference in units in the last place:

  * the C library's functions that the kernels call (exp, expm1, log,
    log1p, sinh and their float forms), over 300,000 arguments each;
  * every ufunc loop of qarvel (qarvel.ufuncs, qarvel.normal,
    qarvel.truncnorm, and truncnorm.moments), float64 and float32, over
    --points points each, drawn across its regimes;
  * truncnorm.rvs: the draws of one seed over intervals of each of its
    regimes (a draw whose acceptance test turns on exp's last bit shifts
    every later draw of its call: the count of differing draws shows it).

    python tools/libm_variants.py [--points N] [--tunables STRING]

It runs the installed qarvel (make install, or a venv of the test matrix).
"""

import argparse
import ctypes
import ctypes.util
import os
import subprocess
import sys
import tempfile

import numpy as np

FMA_OFF = "glibc.cpu.hwcaps=-AVX2,-FMA,-AVX,-FMA4"
LIBM = ["exp", "expm1", "log", "log1p", "sinh"]


# --- inputs, made once in the parent -----------------------------------------

def _wide(rng, n, lo=-40.0, hi=40.0):
    """Half uniform on [lo, hi], half of either sign with a magnitude
    log-uniform from 1e-8 to 1e8 (the kernels' tails)."""
    k = n // 2
    tail = np.sign(rng.uniform(-1, 1, n - k)) * 10 ** rng.uniform(-8, 8, n - k)
    return np.concatenate([rng.uniform(lo, hi, k), tail])


def _intervals(rng, n):
    """Bounds a <= b: a across the line and the tails, widths log-uniform
    from 1e-8 to 100, a few half-lines."""
    a = np.concatenate([rng.uniform(-40, 40, n // 2), np.sign(rng.uniform(-1, 1, n - n // 2))
                        * 10 ** rng.uniform(-3, 3, n - n // 2)])
    b = a + 10 ** rng.uniform(-8, 2, n)
    a[::50], b[1::50] = -np.inf, np.inf
    return a, b


def make_inputs(n, seed=20261213):
    rng = np.random.default_rng(seed)
    m = 300_000
    args = {
        # the C library's own functions, over their ranges
        "libm/exp": rng.uniform(-745, 709, m), "libm/expm1": _wide(rng, m, -40, 700),
        "libm/log": 10 ** rng.uniform(-300, 300, m), "libm/log1p": np.abs(_wide(rng, m)) - 0.5,
        "libm/sinh": _wide(rng, m, -700, 700),
        "libm/expf": rng.uniform(-103, 88, m), "libm/expm1f": _wide(rng, m, -20, 88),
        "libm/logf": 10 ** rng.uniform(-37, 38, m), "libm/log1pf": np.abs(_wide(rng, m)) - 0.5,
        "libm/sinhf": _wide(rng, m, -88, 88),
    }
    x = _wide(rng, n)
    args["x"] = x
    args["unit"] = rng.uniform(0, 1, n)                                  # [0, 1]
    args["above-1"] = np.abs(_wide(rng, n)) - 1 + 1e-300                 # x > -1
    args["power"] = rng.uniform(-6, 6, n)
    dx = np.abs(x) * 10 ** rng.uniform(-8, 0.5, n)
    args["dx"] = dx
    a, b = _intervals(rng, n)
    args["a"], args["b"] = a, b
    t = rng.uniform(0, 1, n)
    fa, fb = np.where(np.isfinite(a), a, b - 30), np.where(np.isfinite(b), b, a + 30)
    args["inside"] = fa + t * (fb - fa)                                  # x in [a, b]
    args["q"] = rng.uniform(0, 1, n)
    return args


# (name, function, argument names, extra constant arguments)
def _kernels():
    from qarvel import normal, truncnorm, ufuncs
    return [
        ("millsratio", ufuncs.millsratio, ["x"], ()),
        ("millsratio_d1", ufuncs.millsratio_d1, ["x"], ()),
        ("millsratio_d3", ufuncs.millsratio_d3, ["x"], ()),
        ("millsratio_rel_below1", ufuncs.millsratio_rel_below1, ["unit"], ()),
        ("millsratio_dd", ufuncs.millsratio_dd, ["x", "dx"], (1,)),
        ("millsratio_dd_cf n=8", ufuncs.millsratio_dd_cf, ["x", "dx"], (8,)),
        ("logrel", ufuncs.logrel, ["above-1"], ()),
        ("powrel", ufuncs.powrel, ["above-1", "power"], ()),
        ("normal.log_cdf", normal.log_cdf, ["x"], ()),
        ("normal.inv_mills", normal.inv_mills, ["x"], ()),
        ("normal.inv_mills_delta", normal.inv_mills_delta, ["x"], ()),
        ("truncnorm.log_mass", truncnorm.log_mass, ["a", "b"], ()),
        ("truncnorm.log_mass_grad", truncnorm.log_mass_grad, ["a", "b"], ()),
        ("truncnorm.mean", truncnorm.mean, ["a", "b"], ()),
        ("truncnorm.var", truncnorm.var, ["a", "b"], ()),
        ("truncnorm.moments", truncnorm.moments, ["a", "b"], ()),
        ("truncnorm.cdf", truncnorm.cdf, ["inside", "a", "b"], ()),
        ("truncnorm.sf", truncnorm.sf, ["inside", "a", "b"], ()),
        ("truncnorm.log_cdf", truncnorm.log_cdf, ["inside", "a", "b"], ()),
        ("truncnorm.log_sf", truncnorm.log_sf, ["inside", "a", "b"], ()),
        ("truncnorm.ppf", truncnorm.ppf, ["q", "a", "b"], ()),
    ]


# intervals of truncnorm.rvs, one per regime: narrow (uniform proposals),
# wide around 0 (the normal itself), tails (exponential proposals)
RVS_INTERVALS = [(0.5, 2.0), (-1e-3, 1e-3), (-3.0, 4.0), (-np.inf, np.inf), (1.0, np.inf), (5.0, 5.5),
                 (40.0, np.inf), (1e6, np.inf), (-np.inf, -38.0), (-2.0, np.inf)]
RVS_DRAWS = 100_000


# --- one interpreter's results ------------------------------------------------

def child(inputs_path, out_path):
    inputs = dict(np.load(inputs_path))
    libm = ctypes.CDLL(ctypes.util.find_library("m"))
    results = {}
    for name in LIBM:
        for suffix, ctype, dtype in (("", ctypes.c_double, np.float64), ("f", ctypes.c_float, np.float32)):
            f = getattr(libm, name + suffix)
            f.restype, f.argtypes = ctype, [ctype]
            x = inputs[f"libm/{name}{suffix}"].astype(dtype)
            results[f"libm/{name}{suffix}"] = np.array([f(v) for v in x.tolist()], dtype)
    from qarvel import truncnorm
    for name, f, names, extra in _kernels():
        for dtype in (np.float64, np.float32):
            args = [inputs[k].astype(dtype) for k in names]
            with np.errstate(all="ignore"):
                out = f(*args, *extra)
            out = out if isinstance(out, tuple) else (out,)
            results[f"{name}/{np.dtype(dtype).name}"] = np.stack([np.asarray(o, dtype) for o in out])
    for i, (a, b) in enumerate(RVS_INTERVALS):
        results[f"rvs/{a}, {b}"] = truncnorm.rvs(a, b, size=RVS_DRAWS, random_state=i)
    np.savez(out_path, **results)


# --- the comparison ------------------------------------------------------------

def _ulps(a, b):
    """Largest distance in units in the last place between a and b where
    both are finite and differ."""
    itype = np.int64 if a.dtype == np.float64 else np.int32
    ia, ib = a.view(itype).astype(np.int64), b.view(itype).astype(np.int64)
    # ordered integers: negative floats mirrored below zero
    ia = np.where(ia < 0, np.iinfo(itype).min - ia, ia)
    ib = np.where(ib < 0, np.iinfo(itype).min - ib, ib)
    both = np.isfinite(a) & np.isfinite(b)
    d = np.abs(ia - ib)[both]
    return int(d.max()) if d.size else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--points", type=int, default=100_000, help="points per kernel and type")
    parser.add_argument("--tunables", default=FMA_OFF, help="GLIBC_TUNABLES of the second interpreter")
    parser.add_argument("--child", nargs=2, help=argparse.SUPPRESS)
    opts = parser.parse_args()
    if opts.child:
        return child(*opts.child)
    with tempfile.TemporaryDirectory() as tmp:
        inputs = os.path.join(tmp, "inputs.npz")
        np.savez(inputs, **make_inputs(opts.points))
        outs = []
        for tunables in (os.environ.get("GLIBC_TUNABLES"), opts.tunables):
            env = {k: v for k, v in os.environ.items() if k != "GLIBC_TUNABLES"}
            if tunables:
                env["GLIBC_TUNABLES"] = tunables
            out = os.path.join(tmp, f"out{len(outs)}.npz")
            subprocess.run([sys.executable, __file__, "--child", inputs, out], env=env, check=True)
            outs.append(dict(np.load(out)))
    first, second = outs
    print(f"GLIBC_TUNABLES={os.environ.get('GLIBC_TUNABLES', '')!r} against GLIBC_TUNABLES={opts.tunables!r}")
    print(f"{'function':32} {'type':8} {'differ':>8} {'of':>9}  {'ulps':>5}")
    for key in first:
        a, b = first[key], second[key]
        if key.startswith("rvs/"):
            differ = np.flatnonzero(a.view(np.int64) != b.view(np.int64))
            where = f"  first at draw {differ[0]}" if differ.size else ""
            print(f"{'rvs [' + key[4:] + ']':32} {'float64':8} {differ.size:>8} {a.size:>9}  {_ulps(a, b):>5}{where}")
            continue
        name, dtype = key.rsplit("/", 1) if not key.startswith("libm/") else (key, str(a.dtype))
        itype = np.int64 if a.dtype == np.float64 else np.int32
        same = (a.view(itype) == b.view(itype)) | (np.isnan(a) & np.isnan(b))
        # a kernel of several outputs differs at a point where any output does
        differ = int((~same).reshape(-1, a.shape[-1]).any(axis=0).sum())
        print(f"{name:32} {dtype:8} {differ:>8} {a.shape[-1]:>9}  {_ulps(a, b):>5}")


if __name__ == "__main__":
    main()
