"""The vector loops of R, -R' and -R''' and of the divided differences give
the scalar loop's results bit for bit, on every path the machine runs.

Each path runs in its own interpreter, selected by QARVEL_DISPATCH, on the
same inputs (written to a file): every regime densely, each regime and table
row boundary and a few ulps on either side, signed zeros, infinities, NaNs
with payloads (signalling ones included), subnormals, the largest values and
random bit patterns; shuffled, so that a vector mixes regimes, and sorted, so
that whole vectors share one.  The divided differences take pairs (x, dx)
in every regime (series, continued fraction at each depth, direct,
reflection, far points, the edge of the small steps), negative, zero and
subnormal steps, and run with several values of theta and every depth from
-2 to 70, with x or dx one value for the whole call, in place and in short
pieces.  The results are compared as bit patterns with those of the
baseline path, the scalar kernels one element at a time, and so are the
floating-point errors each call reports.
"""

import os
import subprocess
import sys

import numpy as np
import pytest

from qarvel import ufuncs
from qarvel._dispatch import PATHS
from qarvel._regimes import THRESHOLDS

KERNELS = ("millsratio", "millsratio_d1", "millsratio_d3")

# What a path's interpreter computes: for each type and kernel, the ufunc on
# the whole array (with every floating-point error raising: the loops may
# report none for these inputs, whatever the lanes computed on the side),
# in place, and in short pieces of every length up to two vectors (the
# loops' ends); in float64, the module function too.  The divided
# differences report errors for some pairs (0/0 at x <= -1.25 and dx = 0,
# ...): for them each call's errors are recorded, in order, beside its
# result, so that a path must report what the scalar loop reports.
WORKER = r"""
import sys
import numpy as np
from qarvel import mills, symdiff, ufuncs

inputs = np.load(sys.argv[1])
results = {"dispatch": np.array([ufuncs._dispatch, mills._dispatch, symdiff._dispatch])}
errors = []
np.seterrcall(lambda kind, flag: errors.append(kind))


def record(key, call):
    # the result, and the errors the call reports, in order
    del errors[:]
    with np.errstate(all="call"):
        results[key] = call()
    results[key + "/errors"] = np.array(errors, dtype=str)


for dtype in ("float64", "float32"):
    x = inputs[dtype]
    for name in ("millsratio", "millsratio_d1", "millsratio_d3"):
        f = getattr(ufuncs, name)
        key = f"{dtype}/{name}"
        with np.errstate(all="raise"):
            results[key] = f(x)
        y = x.copy()
        f(y, out=y)
        results[key + "/in place"] = y
        head, pieces, start, m = x[:6000], [], 0, 1
        while start < head.size:
            pieces.append(f(head[start:start + m]))
            start, m = start + m, m % 33 + 1
        results[key + "/pieces"] = np.concatenate(pieces)
        if dtype == "float64":
            results[key + "/module"] = getattr(mills, name)(x)
    x, dx = inputs[dtype + "/x"], inputs[dtype + "/dx"]
    f, g = ufuncs.millsratio_dd, ufuncs.millsratio_dd_cf
    for theta in (1, 0, 7, -1):
        record(f"{dtype}/dd/theta {theta}", lambda: f(x, dx, theta))
    record(f"{dtype}/dd_cf/whole", lambda: np.stack([g(x, dx, n) for n in (0, 1, 2, 4, 8, 64)]))
    head, dhead = x[:3000], dx[:3000]
    record(f"{dtype}/dd_cf/depths", lambda: np.stack([g(head, dhead, n) for n in range(-2, 71)]))
    # one dx, or one x, for the whole call
    steps = np.array([1e-3, 0.5, -1e-3, 0.0, -0.0, 1e-45, np.nan, 3.0], dtype)
    record(f"{dtype}/dd/one dx", lambda: np.stack([f(x, h, 1) for h in steps]))
    record(f"{dtype}/dd_cf/one dx", lambda: np.stack([g(x, h, n) for h in steps for n in (1, 4, 8)]))
    record(f"{dtype}/dd/one x", lambda: np.stack([f(v, dx, 1) for v in np.array([0.5, 30.0, -1.0, 1e6], dtype)]))
    # in place, over x and over dx
    for name, h, k in (("dd", f, 1), ("dd_cf", g, 8)):
        y = x.copy()
        h(y, dx, k, out=y)
        results[f"{dtype}/{name}/in place"] = y
        y = dx.copy()
        h(x, y, k, out=y)
        results[f"{dtype}/{name}/in place over dx"] = y
        pieces, start, m = [], 0, 1
        while start < head.size:
            pieces.append(h(head[start:start + m], dhead[start:start + m], k))
            start, m = start + m, m % 33 + 1
        results[f"{dtype}/{name}/pieces"] = np.concatenate(pieces)
    # operands the vector loops leave to the scalar loop: strides other than
    # one element, theta or the depth per element, an output overlapping
    # an argument that runs ahead of it
    third = x[::3].size
    record(f"{dtype}/dd/strided", lambda: np.concatenate([f(x[::3], dx[:third], 1), f(x[:third], dx[::3], 1),
                                                          f(x[::-1], dx, 1), f(x, dx[::-1], 1)]))
    record(f"{dtype}/dd_cf/per element", lambda: g(x, dx, np.arange(x.size) % 12 - 2))
    y = np.concatenate([x, x[:1]])
    f(y[1:], dx, 1, out=y[:-1])
    results[f"{dtype}/dd/overlap"] = y
    if dtype == "float64":
        results["float64/dd/module"] = np.stack([symdiff.millsratio_dd(x, dx, t) for t in (1, -1)])
        results["float64/dd_cf/module"] = np.stack([symdiff.millsratio_dd_cf(x, dx, n) for n in (0, 1, 4, 8, 70)])
np.savez(sys.argv[2], **results)
"""


def _boundaries():
    # the kernels' regime and depth thresholds, and the rows of their tables
    # (in both types: the negative cut-off beyond which exp(x^2/2) overflows,
    # and the x at which x^2 + 3 passes sqrt of the largest value, differ)
    cuts = [0.0] + sorted({abs(v) for k in ("MillsRatio", "MillsRatioDeriv1", "MillsRatioDeriv3")
                           for t in ("float64", "float32")
                           for name, v in THRESHOLDS[k][t].items() if name != "u_guard"})
    cuts += [k / 12 for k in range(1, 12)]                                # R rows on [0, 1]
    cuts += [(32 + 2.5 * i) / (32 - i) for i in range(1, 26)]            # -R' rows beyond 1
    cuts += [3.5 * i / (50 - i) for i in range(1, 45)]                   # -R''' rows
    return cuts


def _inputs(dtype, rng):
    dtype = np.dtype(dtype)
    info = np.finfo(dtype)
    uint = np.uint64 if dtype == np.float64 else np.uint32
    parts = []
    # dense in every regime
    cf = THRESHOLDS["MillsRatio"]["float64"]["cf_from"]
    for lo, hi in [(-40, 0), (-14, 0), (0, 1), (1, cf), (cf, 100), (1, 20), (11, 60), (100, 2e4)]:
        parts.append(rng.uniform(lo, hi, 20000))
    top = np.log10(float(info.max)) - 0.01
    parts.append(10 ** rng.uniform(4, top, 20000))
    parts.append(-(10 ** rng.uniform(-3, 1.7, 20000)))
    parts = [p.astype(dtype) for p in parts]
    # boundaries, each +- 8 ulps, both signs
    for c in _boundaries():
        if c > float(info.max):
            continue
        for sign in (1, -1):
            v = dtype.type(sign * c)
            for direction in (np.inf, -np.inf):
                w, run = v, []
                for _ in range(9):
                    run.append(w)
                    w = np.nextafter(w, dtype.type(direction))
                parts.append(np.array(run, dtype))
    # special values and bit patterns
    nans = np.array([0x7FF8000000001234, 0x7FF0000000000001, 0x7FF4000000000000, 0xFFF8000000000000]
                    if dtype == np.float64 else
                    [0x7FC01234, 0x7F800001, 0x7FA00000, 0xFFC00000], uint).view(dtype)
    special = np.array([0.0, -0.0, np.inf, -np.inf, np.nan, info.max, -info.max, info.tiny, -info.tiny,
                        info.smallest_subnormal, -info.smallest_subnormal, info.eps, 1e-30], dtype)
    parts += [special, nans, -nans]
    bits = rng.integers(0, np.iinfo(uint).max, 20000, dtype=uint, endpoint=True).view(dtype)
    parts.append(bits)
    parts.append((rng.integers(1, 2**20, 2000) * info.smallest_subnormal).astype(dtype))   # subnormals
    x = np.concatenate(parts)
    shuffled = rng.permutation(x)
    ordered = np.sort(x)
    # an odd length: the loops end in a part of a vector
    return np.concatenate([shuffled, ordered, shuffled[:7]])


def _pairs(dtype, rng):
    # (x, dx) for the divided differences, every regime and its edges
    dtype = np.dtype(dtype)
    info = np.finfo(dtype)
    u = rng.uniform
    xs, ds = [], []

    def add(x, dx):
        with np.errstate(over="ignore"):   # beyond float32's range: inf
            x, dx = np.broadcast_arrays(np.asarray(x, dtype), np.asarray(dx, dtype))
        xs.append(x.ravel())
        ds.append(dx.ravel())

    n = 6000
    slope = np.float64(dtype.type(0.0392))
    # series and continued fraction: steps up to a little beyond the edge of
    # the small ones, x from -1.25 to 2e4 and log-uniform far beyond
    for lo, hi in [(-1.3, 0), (0, 22.5), (20, 60), (40, 200), (150, 2e4)]:
        x = u(lo, hi, n)
        add(x, u(0, 1.05, n) * slope * (x + 1.25))
    x = 10 ** u(1, np.log10(float(info.max)) - 0.5, n)
    add(x, u(0, 1.05, n) * slope * x)
    add(x, 10 ** u(-8, 0, n))
    # the depths' thresholds in a = x - dx, and the lower end 21.2, each
    # approached within a few ulps from both sides
    for c in (21.2, 41.0, 165.0, 12800.0):
        a = dtype.type(c)
        for h in (1e-3, 0.25, 1.0):
            run = [a]
            for direction in (np.inf, -np.inf):
                w = a
                for _ in range(4):
                    w = np.nextafter(w, dtype.type(direction))
                    run.append(w)
            run = np.array(run, dtype)
            add(run + dtype.type(h), dtype.type(h))
    # the edge of the small steps, dx = 0.0392 (x + 1.25), within a few ulps
    x = np.concatenate([u(-1.2, 30, 300), [0.0, 5.0, 21.2, 100.0]]).astype(dtype)
    edge = ((dtype.type(1.25) + x) * dtype.type(0.0392)).astype(dtype)
    for k in range(-3, 4):
        add(x, edge + k * np.spacing(edge))
    # direct regime, reflection, negative x: larger steps and x < 0
    add(u(-40, 40, n), u(0, 3, n))
    add(u(-40, 0, n), 10 ** u(-6, 0, n))
    # negative, zero and subnormal steps
    x = u(-2, 3000, n)
    add(x, -u(0, 1, n) * slope * (x + 1.25))
    add(x, 0.0)
    add(x, -0.0)
    add(x, (rng.integers(1, 2**20, n) * info.smallest_subnormal).astype(dtype))
    # points around 0 and 1, where the continued fraction of any depth
    # leaves its bounds
    add(u(-3, 3, n), u(0, 2, n))
    # far points, and points whose product or squares leave the range
    big = 10 ** u(np.log10(float(info.max)) / 2 - 3, np.log10(float(info.max)), 2000)
    add(big, big * u(0, 1.2, 2000))
    add(big, u(0, 10, 2000))
    # special values in either argument
    special = np.array([0.0, -0.0, 1.0, 30.0, -30.0, np.inf, -np.inf, np.nan, info.max, -info.max,
                        info.tiny, info.smallest_subnormal], dtype)
    add(special[:, None], special[None, :])
    # random bit patterns
    uint = np.uint64 if dtype == np.float64 else np.uint32
    bits = rng.integers(0, np.iinfo(uint).max, (2, 4000), dtype=uint, endpoint=True).view(dtype)
    add(bits[0], bits[1])
    x, dx = np.concatenate(xs), np.concatenate(ds)
    order = rng.permutation(x.size)
    by_x = np.argsort(x, kind="stable")
    # shuffled, so that a vector mixes regimes and depths; sorted by x, so
    # that whole vectors share one; an odd length
    pick = np.concatenate([order, by_x, order[:7]])
    return x[pick], dx[pick]


@pytest.fixture(scope="module")
def inputs_file(tmp_path_factory):
    rng = np.random.default_rng(20261213)
    path = tmp_path_factory.mktemp("dispatch") / "inputs.npz"
    arrays = {"float64": _inputs(np.float64, rng), "float32": _inputs(np.float32, rng)}
    for dtype in ("float64", "float32"):
        arrays[dtype + "/x"], arrays[dtype + "/dx"] = _pairs(dtype, rng)
    np.savez(path, **arrays)
    return path


def _run(path_name, inputs_file, launcher=(), tunables=None, name=None):
    """The worker's results on the path named (None: the widest the
    processor has), run by the launcher (an emulator) if one is given, with
    GLIBC_TUNABLES set to `tunables` if given; kept under `name`."""
    out = inputs_file.parent / f"{name or path_name}.npz"
    if not out.exists():
        env = {k: v for k, v in os.environ.items() if k != "QARVEL_DISPATCH"}
        if path_name:
            env["QARVEL_DISPATCH"] = path_name
        if tunables:
            env["GLIBC_TUNABLES"] = tunables
        proc = subprocess.run([*launcher, sys.executable, "-c", WORKER, str(inputs_file), str(out)],
                              env=env, capture_output=True, text=True)
        assert proc.returncode == 0, proc.stderr
    return dict(np.load(out))


def _bits(a):
    return a.view(np.uint64 if a.dtype == np.float64 else np.uint32)


def _assert_same(base, got, inputs, label, nan_payloads=True):
    """Every result and error list of the worker's run `got` equals the
    scalar loop's, `base`, bit for bit (every NaN equal to every other
    unless nan_payloads)."""
    keys = [k for k in base if k != "dispatch"]
    assert sorted(keys) == sorted(k for k in got if k != "dispatch")
    for key in keys:
        if key.endswith("/errors"):
            assert list(got[key]) == list(base[key]), key
            continue
        assert base[key].shape == got[key].shape, key
        same = _bits(base[key]) == _bits(got[key])
        if not nan_payloads:
            same |= np.isnan(base[key]) & np.isnan(got[key])
        differ = np.flatnonzero(~same)
        if differ.size == 0:
            continue
        # the arguments of the first difference: those at its position in
        # the last axis (the inputs, or their first elements)
        dtype, name = key.split("/")[:2]
        at = np.unravel_index(differ[0], base[key].shape)[-1]
        args = (f"x = {inputs[dtype + '/x'][at]!r}, dx = {inputs[dtype + '/dx'][at]!r}" if name.startswith("dd")
                else f"x = {inputs[dtype][at]!r}")
        pytest.fail(f"{key}: {differ.size} of {base[key].size} differ, first at {args}: "
                    f"{base[key].flat[differ[0]]!r} (scalar) and {got[key].flat[differ[0]]!r} ({label})")


@pytest.mark.slow
@pytest.mark.parametrize("path_name", [p for p in PATHS if p != "baseline"])
def test_path_matches_the_scalar_kernels_bit_for_bit(path_name, inputs_file):
    if path_name not in ufuncs._dispatch_available:
        pytest.skip(f"this processor does not run {path_name} "
                    f"(it runs {', '.join(ufuncs._dispatch_available)})")
    base = _run("baseline", inputs_file)
    got = _run(path_name, inputs_file)
    assert list(base["dispatch"]) == ["baseline"] * 3
    assert list(got["dispatch"]) == [path_name] * 3
    _assert_same(base, got, dict(np.load(inputs_file)), path_name)


# An older processor under emulation (qemu-user, from Debian's qemu-user):
# Nehalem, SSE4.2 without AVX, the oldest processor NumPy's wheels run on.
# The modules load and run there (no instruction of a newer set before the
# choice of a path), take the baseline path, and give the results of the
# scalar loop on this machine with the C library's builds for a processor
# without FMA, which glibc chooses on Nehalem too, bit for bit but for the
# payloads of NaNs (where both operands of an operation are NaN, qemu
# returns the other one than the hardware).  A quarter of the inputs:
# emulation is about 15 times slower.  (qemu 7.2's emulation of AVX2 gives
# wrong results in the AVX2 loop of -R' in float64, where the hardware
# gives the scalar loop's bits, so the AVX2 path is not emulated.)
FMA_OFF = "glibc.cpu.hwcaps=-AVX2,-FMA,-AVX,-FMA4"


@pytest.mark.slow
def test_an_emulated_older_processor_runs_the_baseline_path(inputs_file):
    import platform
    import shutil

    qemu = shutil.which("qemu-x86_64")
    if qemu is None or platform.machine() != "x86_64":
        pytest.skip("no qemu-x86_64 to emulate an older x86-64 processor (apt-get install qemu-user)")
    quarter = inputs_file.parent / "quarter" / "inputs.npz"
    quarter.parent.mkdir(exist_ok=True)
    np.savez(quarter, **{k: v[::4] for k, v in np.load(inputs_file).items()})
    base = _run("baseline", quarter, tunables=FMA_OFF)
    got = _run(None, quarter, launcher=(qemu, "-cpu", "Nehalem"), name="Nehalem")
    assert list(got["dispatch"]) == ["baseline"] * 3
    _assert_same(base, got, dict(np.load(quarter)), "baseline on an emulated Nehalem", nan_payloads=False)


def test_default_path_is_the_widest_available():
    env = {k: v for k, v in os.environ.items() if k != "QARVEL_DISPATCH"}
    code = ("from qarvel import mills, symdiff, ufuncs; "
            "print(ufuncs._dispatch, mills._dispatch, symdiff._dispatch, *ufuncs._dispatch_available)")
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True)
    chosen_u, chosen_m, chosen_s, *available = out.stdout.split()
    assert available[0] == "baseline" and set(available) <= set(PATHS)
    assert chosen_u == chosen_m == chosen_s == available[-1]


@pytest.mark.parametrize("value, message", [
    ("sse9", "QARVEL_DISPATCH='sse9' is not a path: use one of baseline, avx2, avx512"),
    ("AVX2", "QARVEL_DISPATCH='AVX2' is not a path"),
])
def test_unknown_path_fails_the_import(value, message):
    env = dict(os.environ, QARVEL_DISPATCH=value)
    for module in ("ufuncs", "mills", "symdiff"):
        proc = subprocess.run([sys.executable, "-c", f"import qarvel.{module}"], env=env,
                              capture_output=True, text=True)
        assert proc.returncode != 0
        assert "ImportError: " + message in proc.stderr


def test_a_path_the_processor_lacks_fails_the_import():
    missing = [p for p in PATHS if p not in ufuncs._dispatch_available]
    if not missing:
        pytest.skip("this processor runs every path")
    env = dict(os.environ, QARVEL_DISPATCH=missing[-1])
    proc = subprocess.run([sys.executable, "-c", "import qarvel.ufuncs"], env=env,
                          capture_output=True, text=True)
    assert proc.returncode != 0
    assert f"QARVEL_DISPATCH={missing[-1]}: this processor cannot run it" in proc.stderr


def test_one_choice_switches_every_module():
    # the choice lives in qarvel._dispatch; each module's loops read it, so
    # switching it (through ufuncs._set_dispatch) switches them all at once
    from qarvel import _dispatch, mills, symdiff
    x = np.linspace(-20.0, 60.0, 1001)
    before = ufuncs._dispatch
    try:
        results = {}
        for name in ufuncs._dispatch_available:
            ufuncs._set_dispatch(name)
            assert (_dispatch.path(), ufuncs._dispatch, mills._dispatch, symdiff._dispatch) == (name,) * 4
            results[name] = ufuncs.millsratio(x)
        for r in results.values():
            assert np.array_equal(_bits(r), _bits(results["baseline"]))
        with pytest.raises(ValueError, match="not one of this processor's paths"):
            ufuncs._set_dispatch("sse9")
    finally:
        ufuncs._set_dispatch(before)


def test_switching_while_loops_run():
    # loops running without the interpreter lock read the choice once per
    # call, atomically, while another thread switches it: every call gives
    # the one result every path gives
    import threading
    from qarvel import mills, symdiff
    x = np.linspace(-20.0, 2e4, 200_001)
    dx = np.full_like(x, 1e-3)
    work = [lambda: ufuncs.millsratio(x), lambda: ufuncs.millsratio_d3(x.astype(np.float32)),
            lambda: mills.millsratio_d1(x), lambda: symdiff.millsratio_dd(x, dx),
            lambda: ufuncs.millsratio_dd_cf(x, dx, 4)]
    want = [_bits(w()) for w in work]
    stop, failures = threading.Event(), []
    before = ufuncs._dispatch

    def switch():
        while not stop.is_set():
            for name in ufuncs._dispatch_available:
                ufuncs._set_dispatch(name)

    def compute(k):
        for _ in range(20):
            if not np.array_equal(_bits(work[k]()), want[k]):
                failures.append(k)

    switcher = threading.Thread(target=switch)
    workers = [threading.Thread(target=compute, args=(k,)) for k in range(len(work))]
    switcher.start()
    try:
        for t in workers:
            t.start()
        for t in workers:
            t.join()
    finally:
        stop.set()
        switcher.join()
        ufuncs._set_dispatch(before)
    assert failures == []


def test_no_fused_multiply_add_in_the_modules():
    # a contraction of a product and a sum would round once where the scalar
    # kernels round twice; the vector code is compiled with -ffp-contract=off
    # like the rest, and uses no approximate reciprocal
    import platform
    import shutil

    from qarvel import mills, symdiff
    objdump = shutil.which("objdump")
    if objdump is None or platform.machine() not in ("x86_64", "AMD64"):
        pytest.skip("no objdump, or not x86-64 (no vector loops)")
    for module in (ufuncs, mills, symdiff):
        listing = subprocess.run([objdump, "-d", module.__file__], capture_output=True, text=True,
                                 check=True).stdout
        assert "vpermt2pd" in listing or "vgatherdpd" in listing   # the vector loops are there
        for mnemonic in ("vfmadd", "vfmsub", "vfnmadd", "vfnmsub", "vrcp", "vrsqrt"):
            assert mnemonic not in listing, (module.__name__, mnemonic)
