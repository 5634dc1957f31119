"""glibc chooses among its builds of exp, log, ... by the processor's
features, and GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-AVX,-FMA4 makes it
choose those of a processor without FMA, whose results differ in a few
arguments in ten thousand.  The test matrix runs the whole suite once more
under that setting (make test-3.13-nofma): the kernels' accuracy, and the
vector paths' agreement with the scalar one, are then checked on the other
builds.  Here: that the setting does change the C library's results on
this machine, and that this run uses the builds the setting says."""

import math
import os
import random
import platform
import subprocess
import sys

import numpy as np
import pytest

FMA_OFF = "glibc.cpu.hwcaps=-AVX2,-FMA,-AVX,-FMA4"

# exp over [-745, 709], as bit patterns: evaluated here and in other interpreters
EXP = "[math.exp(r.uniform(-745.0, 709.0)).hex() for r in [random.Random(7)] for _ in range(100000)]"


def _has_fma():
    try:
        with open("/proc/cpuinfo") as f:
            return any(line.startswith("flags") and " fma " in line + " " for line in f)
    except OSError:
        return False


def _exp_in(tunables):
    env = {k: v for k, v in os.environ.items() if k != "GLIBC_TUNABLES"}
    if tunables:
        env["GLIBC_TUNABLES"] = tunables
    code = f"import math, random; print(' '.join({EXP}))"
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True)
    return np.array(out.stdout.split())


@pytest.mark.skipif(platform.machine() != "x86_64" or platform.libc_ver()[0] != "glibc" or not _has_fma(),
                    reason="glibc on an x86-64 processor with FMA: elsewhere there is no FMA build to switch off")
def test_tunables_choose_the_builds_without_fma():
    default, fma_off = _exp_in(None), _exp_in(FMA_OFF)
    differ = np.count_nonzero(default != fma_off)
    # about 5 in 10,000 (glibc 2.36)
    assert 0 < differ < 100, differ
    here = np.array(eval(EXP, {"math": math, "random": random}))
    # this run: the builds of the setting it has, if it is one of these two
    expected = {None: default, FMA_OFF: fma_off}.get(os.environ.get("GLIBC_TUNABLES"))
    assert expected is None or np.array_equal(here, expected), \
        "this run's C library is not the one GLIBC_TUNABLES chooses"
