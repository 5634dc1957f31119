"""Golden bits: a digest of the results of every function of the list, in
float32 and float64, on a fixed set of arguments that reaches every regime.

    python tools/golden_bits.py            # rewrites tests/golden_bits.json
    python tools/golden_bits.py --check    # compares, names what changed

The functions are the rows of qarvel._kernel_table (every ufunc of
qarvel.ufuncs, qarvel.normal and qarvel.truncnorm, whose float64 loops the
module functions of qarvel.mills, qarvel.symdiff and qarvel.relmeans run).
The arguments of each, in each type, are made without a random generator
of NumPy's (whose streams may change between versions), from:

* special values: signed zeros, infinities, NaN, the largest and smallest
  normal and subnormal values, 1/2 and 1;
* every regime threshold of the kernels (qarvel._regimes; not the draws')
  with either sign, and 4 neighbours on each side in the type;
* 4000 pseudo-random values from a SplitMix64 stream: any exponent, either
  sign; uniform on [-40, 40]; uniform on [0, 1];

and, for a function of several arguments, TUPLES tuples drawn from them
(argument j of tuple i is value (i P_j + Q_j) mod n), as many again that
lie inside the function's domain (its own test, qarvel._kernel_table.
in_domain), and as many whose arguments lie close together (each next to
the first, at a relative distance 10^-k, k from 0 to 16, on either side,
or, one time in eight, at +inf): narrow and one-sided intervals and points
near their bounds, in every regime of the first argument; integer parameters (theta, n_terms) cycle through
PARAMS.  The digest of a function and type is the SHA-256 of its
results' bytes, output after output.

The results follow the C mathematics library's builds of exp, log, ...,
which glibc chooses by the processor's features (with FMA or without), so
the digests are kept per build: under a fingerprint of the library's
results (exp, expm1, log, log1p and their float forms, on fixed arguments).
The script records the builds it runs with and, in a second interpreter,
those GLIBC_TUNABLES chooses for a processor without FMA (the test
matrix's nofma cell).

tests/test_golden_bits.py recomputes every digest in the ordinary test run:
a change of one bit of one result fails it, naming the function and type
(and skips, saying so, under a C library whose builds are not recorded).
A change meant to move results is committed with the file this script
rewrites.
"""

import argparse
import ctypes
import ctypes.util
import hashlib
import json
import os
import subprocess
import sys
from pathlib import Path

import numpy as np

from qarvel._kernel_table import FUNCTIONS, in_domain
from qarvel._regimes import THRESHOLDS

ROOT = Path(__file__).resolve().parent.parent
TABLE = ROOT / "tests" / "golden_bits.json"
TUPLES = 4096
RANDOM = 4000
PARAMS = [-5, -1, 0, 1, 2, 3, 4, 6, 8, 12, 40]
P = [1, 7919, 31, 101, 13, 53, 211, 3]
Q = [0, 13, 7, 3, 5, 11, 17, 19]
MASK = (1 << 64) - 1
# Lists of thresholds of no function of the list: the draws' (their streams
# are checked by the tests of the draws), not among the arguments.
NOT_LISTED = {"TruncNormDraw"}


def splitmix64(seed, n):
    """n 64-bit integers of the SplitMix64 stream from seed."""
    out, state = [], seed
    for _ in range(n):
        state = (state + 0x9E3779B97F4A7C15) & MASK
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        out.append(z ^ (z >> 31))
    return np.array(out, dtype=np.uint64)


def values(dtype):
    """The values an argument of the type takes (see the module's docstring)."""
    dtype = np.dtype(dtype)
    info = np.finfo(dtype)
    special = [0.0, -0.0, np.inf, -np.inf, np.nan, info.max, -info.max, info.tiny, -info.tiny,
               info.smallest_subnormal, -info.smallest_subnormal, 0.5, -0.5, 1.0, -1.0]
    parts = [np.array(special, dtype)]
    key = "float64" if dtype == np.float64 else "float32"
    edges = sorted({abs(v) for kernel, rows in THRESHOLDS.items() if kernel not in NOT_LISTED
                    for v in rows[key].values()})
    with np.errstate(over="ignore"):
        edges = np.array(edges + [-v for v in edges], dtype)
    for _ in range(4):
        parts.append(edges)
        edges = np.nextafter(edges, dtype.type(np.inf))
    edges = parts[1]
    for _ in range(4):
        edges = np.nextafter(edges, dtype.type(-np.inf))
        parts.append(edges)
    u = splitmix64(20261212, 3 * RANDOM // 2)
    unit = (u >> np.uint64(11)).astype(np.float64) * 2.0**-53
    bits = u[:RANDOM // 2].view(np.float64) if dtype == np.float64 else \
        (u[:RANDOM // 2] >> np.uint64(32)).astype(np.uint32).view(np.float32)
    with np.errstate(over="ignore"):
        parts += [bits[np.isfinite(bits)],
                  (80.0 * unit[RANDOM // 2:RANDOM] - 40.0).astype(dtype),
                  unit[RANDOM:].astype(dtype)]
    return np.concatenate(parts)


def arguments(row, dtype):
    """The arguments of one function in one type: one array per input."""
    v = values(dtype)
    n = v.size
    i = np.arange(TUPLES)
    floats = [j for j in range(row.n_in) if j not in row.int_inputs]
    params = np.array(PARAMS, dtype=np.int64)
    drawn = [params[(i * P[j] + Q[j]) % params.size] if j in row.int_inputs else v[(i * P[j] + Q[j]) % n]
             for j in range(row.n_in)]
    if row.n_in == 1:
        return [v]
    # as many again inside the domain: the first of the candidates
    # (i, attempt) that the domain's test admits, for each i
    inside = [[] for _ in range(row.n_in)]
    for attempt in range(64):
        cand = [v[(i * 131 + attempt * P[j] + Q[j] * 977) % n] for j in range(row.n_in)]
        ok = np.asarray(in_domain(row, *[cand[j].astype(np.float64) for j in floats]))
        ok &= ~np.isnan(np.stack([cand[j] for j in floats])).any(axis=0)
        for j in range(row.n_in):
            inside[j].append(cand[j][ok])
        if sum(a.size for a in inside[0]) >= TUPLES:
            break
    inside = [np.concatenate(a)[:TUPLES] for a in inside]
    for j in row.int_inputs:
        inside[j] = params[np.arange(inside[j].size) % params.size]
    # close together: argument j next to argument 0
    first = v[(i * P[1] + Q[2]) % n].astype(np.float64)
    u = splitmix64(row.n_in * 1000 + 7, row.n_in * TUPLES).reshape(row.n_in, TUPLES)
    step = np.where(u & np.uint64(1), 1.0, -1.0) * 10.0 ** -((u >> np.uint64(1)) % np.uint64(17)).astype(np.float64)
    step[(u >> np.uint64(40)) % np.uint64(8) == 0] = np.inf
    with np.errstate(all="ignore"):
        close = [first.astype(dtype) if j == 0 else (first + np.maximum(np.abs(first), 1.0) * step[j]).astype(dtype)
                 for j in range(row.n_in)]
    for j in row.int_inputs:
        close[j] = params[(i + 5) % params.size]
    return [np.concatenate(parts) for parts in zip(drawn, inside, close)]


def digest(row, dtype):
    """The SHA-256 of the results of one function in one type."""
    args = arguments(row, dtype)
    with np.errstate(all="ignore"):
        out = row.ufunc()(*args)
    h = hashlib.sha256()
    for o in (out if isinstance(out, tuple) else (out,)):
        assert o.dtype == dtype, (row.qualname, o.dtype)
        h.update(np.ascontiguousarray(o).tobytes())
    return h.hexdigest()


def digests():
    """{"module.name/type": digest} for every function of the list."""
    return {f"{row.qualname}/{np.dtype(t).name}": digest(row, t)
            for row in FUNCTIONS for t in (np.float32, np.float64)}


FMA_OFF = "glibc.cpu.hwcaps=-AVX2,-FMA,-AVX,-FMA4"


def libm_fingerprint():
    """The first 16 hex digits of a SHA-256 of the C library's exp, expm1,
    log and log1p (through math, 100000 fixed arguments each) and of their
    float forms (through ctypes, 20000 each): which builds of them this
    process runs (they differ in a few results in ten thousand)."""
    import math
    h = hashlib.sha256()
    u = (splitmix64(7, 100000) >> np.uint64(11)).astype(np.float64) * 2.0**-53
    ranges = {"exp": (-745.0, 709.0, 88.0), "expm1": (-40.0, 709.0, 88.0), "log": (-690.0, 690.0, 87.0),
              "log1p": (-0.999, 1e6, 1e6)}
    libm = ctypes.CDLL(ctypes.util.find_library("m"))
    for name, (lo, hi, hi_f) in ranges.items():
        args = lo + u * (hi - lo)
        if name == "log":   # log-uniform arguments
            args = np.exp(args)
        h.update(np.array([getattr(math, name)(v) for v in args.tolist()]).tobytes())
        f = getattr(libm, name + "f")
        f.restype, f.argtypes = ctypes.c_float, [ctypes.c_float]
        args = (lo + u[:20000] * (min(hi, hi_f) - lo))
        if name == "log":
            args = np.exp(np.clip(args, -87.0, 87.0))
        h.update(np.array([f(v) for v in args.astype(np.float32).tolist()], dtype=np.float32).tobytes())
    return h.hexdigest()[:16]


def recorded():
    """{fingerprint: {"module.name/type": digest}} of the file."""
    return json.loads(TABLE.read_text())


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--check", action="store_true", help="compare with the file instead of writing it")
    ap.add_argument("--print", action="store_true", help=argparse.SUPPRESS)   # the second interpreter's part
    args = ap.parse_args()
    now = {libm_fingerprint(): digests()}
    if args.print:
        print(json.dumps(now))
        return 0
    if args.check:
        old = recorded()
        fp, mine = next(iter(now.items()))
        if fp not in old:
            print(f"the C library's builds {fp} are not recorded")
            return 1
        changed = sorted(k for k in set(old[fp]) | set(mine) if old[fp].get(k) != mine.get(k))
        for k in changed:
            print(f"changed: {k}")
        return 1 if changed else 0
    # the builds of a processor without FMA, from a second interpreter
    env = {k: v for k, v in os.environ.items() if k != "GLIBC_TUNABLES"}
    env["GLIBC_TUNABLES"] = FMA_OFF
    other = subprocess.run([sys.executable, __file__, "--print"], env=env, capture_output=True, text=True,
                           check=True)
    now.update(json.loads(other.stdout))
    TABLE.write_text(json.dumps(now, indent=1, sort_keys=True) + "\n")
    print(f"wrote {TABLE.relative_to(ROOT)}: {len(now)} builds of the C library, "
          f"{sum(map(len, now.values()))} digests")
    return 0


if __name__ == "__main__":
    sys.exit(main())
