"""The vector loops of R, -R' and -R''' give the scalar loop's results bit for
bit, on every path the machine runs.

Each path runs in its own interpreter, selected by QARVEL_DISPATCH, on the
same inputs (written to a file): every regime densely, each regime and table
row boundary and a few ulps on either side, signed zeros, infinities, NaNs
with payloads (signalling ones included), subnormals, the largest values and
random bit patterns; shuffled, so that a vector mixes regimes, and sorted, so
that whole vectors share one.  The results are compared as bit patterns with
those of the baseline path, the scalar kernels one element at a time.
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
# loops' ends); in float64, the module function too.
WORKER = r"""
import sys
import numpy as np
from qarvel import mills, ufuncs

inputs = np.load(sys.argv[1])
results = {"dispatch": np.array([ufuncs._dispatch, mills._dispatch])}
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


@pytest.fixture(scope="module")
def inputs_file(tmp_path_factory):
    rng = np.random.default_rng(20261213)
    path = tmp_path_factory.mktemp("dispatch") / "inputs.npz"
    np.savez(path, float64=_inputs(np.float64, rng), float32=_inputs(np.float32, rng))
    return path


def _run(path_name, inputs_file):
    out = inputs_file.parent / f"{path_name}.npz"
    if not out.exists():
        env = dict(os.environ, QARVEL_DISPATCH=path_name)
        proc = subprocess.run([sys.executable, "-c", WORKER, str(inputs_file), str(out)],
                              env=env, capture_output=True, text=True)
        assert proc.returncode == 0, proc.stderr
    return dict(np.load(out))


def _bits(a):
    return a.view(np.uint64 if a.dtype == np.float64 else np.uint32)


@pytest.mark.parametrize("path_name", [p for p in PATHS if p != "baseline"])
def test_path_matches_the_scalar_kernels_bit_for_bit(path_name, inputs_file):
    if path_name not in ufuncs._dispatch_available:
        pytest.skip(f"this processor does not run {path_name}")
    base = _run("baseline", inputs_file)
    got = _run(path_name, inputs_file)
    assert list(base["dispatch"]) == ["baseline", "baseline"]
    assert list(got["dispatch"]) == [path_name, path_name]
    inputs = np.load(inputs_file)
    keys = [k for k in base if k != "dispatch"]
    assert len(keys) == 2 * 3 * 3 + 3
    for key in keys:
        x = inputs[key.split("/")[0]]
        if key.endswith("/pieces"):
            x = x[:6000]
        differ = np.flatnonzero(_bits(base[key]) != _bits(got[key]))
        assert differ.size == 0, (
            f"{key}: {differ.size} of {x.size} differ, first at x = {x[differ[0]]!r}: "
            f"{base[key][differ[0]]!r} (scalar) and {got[key][differ[0]]!r} ({path_name})")


def test_default_path_is_the_widest_available():
    env = {k: v for k, v in os.environ.items() if k != "QARVEL_DISPATCH"}
    code = "from qarvel import mills, ufuncs; print(ufuncs._dispatch, mills._dispatch, *ufuncs._dispatch_available)"
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True)
    chosen_u, chosen_m, *available = out.stdout.split()
    assert available[0] == "baseline" and set(available) <= set(PATHS)
    assert chosen_u == chosen_m == available[-1]


@pytest.mark.parametrize("value, message", [
    ("sse9", "QARVEL_DISPATCH='sse9' is not a path: use one of baseline, avx2, avx512"),
    ("AVX2", "QARVEL_DISPATCH='AVX2' is not a path"),
])
def test_unknown_path_fails_the_import(value, message):
    env = dict(os.environ, QARVEL_DISPATCH=value)
    for module in ("ufuncs", "mills"):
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


def test_set_dispatch_switches_paths_in_process():
    x = np.linspace(-20.0, 60.0, 1001)
    before = ufuncs._dispatch
    try:
        results = {}
        for name in ufuncs._dispatch_available:
            ufuncs._set_dispatch(name)
            assert ufuncs._dispatch == name
            results[name] = ufuncs.millsratio(x)
        for r in results.values():
            assert np.array_equal(_bits(r), _bits(results["baseline"]))
        with pytest.raises(ValueError, match="not one of this processor's paths"):
            ufuncs._set_dispatch("sse9")
    finally:
        ufuncs._set_dispatch(before)


def test_no_fused_multiply_add_in_the_modules():
    # a contraction of a product and a sum would round once where the scalar
    # kernels round twice; the vector code is compiled with -ffp-contract=off
    # like the rest, and uses no approximate reciprocal
    import platform
    import shutil

    from qarvel import mills
    objdump = shutil.which("objdump")
    if objdump is None or platform.machine() not in ("x86_64", "AMD64"):
        pytest.skip("no objdump, or not x86-64 (no vector loops)")
    for module in (ufuncs, mills):
        listing = subprocess.run([objdump, "-d", module.__file__], capture_output=True, text=True,
                                 check=True).stdout
        assert "vpermt2pd" in listing or "vgatherdpd" in listing   # the vector loops are there
        for mnemonic in ("vfmadd", "vfmsub", "vfnmadd", "vfnmsub", "vrcp", "vrsqrt"):
            assert mnemonic not in listing, (module.__name__, mnemonic)
