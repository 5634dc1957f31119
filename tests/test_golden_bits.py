"""Golden bits: every function of the list gives, in float32 and float64,
the results recorded in tests/golden_bits.json, bit for bit, on arguments
that reach every regime (tools/golden_bits.py says which).  A change of one
bit of one result fails here, naming the function and the type; a change
meant to move results rewrites the file with `python tools/golden_bits.py`.
The results follow the C library's builds of exp, log, ...: the file keeps
them per build, and a run under builds it does not know is skipped."""

import runpy
from pathlib import Path

import numpy as np
import pytest

from qarvel._kernel_table import FUNCTIONS

ROOT = Path(__file__).resolve().parent.parent
GOLDEN = runpy.run_path(str(ROOT / "tools" / "golden_bits.py"))
RECORDED = GOLDEN["recorded"]()
KEYS = [(row, t) for row in FUNCTIONS for t in ("float32", "float64")]


@pytest.fixture(scope="module")
def recorded_here():
    fingerprint = GOLDEN["libm_fingerprint"]()
    if fingerprint not in RECORDED:
        pytest.skip(f"this C mathematics library's builds ({fingerprint}) are not recorded in "
                    f"tests/golden_bits.json (recorded: {', '.join(RECORDED)})")
    return RECORDED[fingerprint]


def test_every_function_of_the_list_is_recorded():
    for digests in RECORDED.values():
        assert sorted(digests) == sorted(f"{row.qualname}/{t}" for row, t in KEYS)


@pytest.mark.parametrize("row, dtype", KEYS, ids=[f"{row.qualname}/{t}" for row, t in KEYS])
def test_results_bit_for_bit(row, dtype, recorded_here):
    assert GOLDEN["digest"](row, np.dtype(dtype)) == recorded_here[f"{row.qualname}/{dtype}"], \
        f"the results of {row.qualname} in {dtype} changed (python tools/golden_bits.py --check)"


def test_arguments_reach_every_regime_edge():
    # the thresholds, with neighbours, among the values of every argument
    from qarvel._regimes import THRESHOLDS
    for dtype in (np.float32, np.float64):
        v = GOLDEN["values"](dtype)
        key = np.dtype(dtype).name
        for kernel, rows in THRESHOLDS.items():
            if kernel in GOLDEN["NOT_LISTED"]:
                continue
            for name, edge in rows[key].items():
                e = np.asarray(edge, dtype)
                if np.isfinite(e):
                    assert e in v and np.nextafter(e, dtype(np.inf)) in v and np.nextafter(e, dtype(-np.inf)) in v, \
                        (kernel, name, key)
