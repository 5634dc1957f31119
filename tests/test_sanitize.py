"""The kernel sources, as installed, and the ufunc inner loops under
AddressSanitizer and UndefinedBehaviorSanitizer: every kernel over hostile
inputs, every loop over every kind of stride and every way its output can
share memory with an input, no report and no failed check."""

import os
import shutil
import subprocess
import sysconfig
from pathlib import Path

import numpy as np
import pytest

import qarvel

DRIVER = Path(__file__).resolve().parent / "sanitize" / "driver.cpp"
# The inner loops and the ufunc table are build-time sources of the modules,
# not installed.
LOOPS = Path(__file__).resolve().parent.parent / "src" / "qarvel"
pytestmark = pytest.mark.slow

SANITIZE = ["-fsanitize=address,undefined,float-cast-overflow", "-fno-sanitize-recover=all"]


def test_kernels_under_sanitizers(tmp_path):
    inc = Path(qarvel.get_include())
    # every kernel source, as the extension modules compile them, the list
    # of functions and the ufunc table (a build-time source of the modules)
    sources = [DRIVER] + sorted((inc / "_kernels").glob("*.cpp")) + [LOOPS / "_ufunc_table.cpp"]
    cxx = os.environ.get("CXX", shutil.which("g++") or "c++")
    includes = [f"-I{inc}", f"-I{LOOPS}", f"-I{np.get_include()}", f"-I{sysconfig.get_paths()['include']}"]
    flags = ["-std=c++17", "-g", "-ffp-contract=off", *SANITIZE]
    # one compiler per source, side by side, then the link; the kernels
    # optimised as in a build, the driver and the loops it instantiates not
    # (-O1 would take five times as long to compile them)
    objects = [tmp_path / f"{i}.o" for i in range(len(sources))]
    compilers = [subprocess.Popen([cxx, "-c", "-O0" if src == DRIVER else "-O1", *flags, *includes, str(src),
                                   "-o", str(obj)])
                 for src, obj in zip(sources, objects)]
    assert [c.wait() for c in compilers] == [0] * len(sources)
    exe = tmp_path / "driver"
    subprocess.run([cxx, *flags, *map(str, objects), "-o", str(exe)], check=True)
    env = dict(os.environ, ASAN_OPTIONS="abort_on_error=1:detect_leaks=1",
               UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1")
    proc = subprocess.run([str(exe)], capture_output=True, text=True, env=env, timeout=600)
    assert proc.returncode == 0 and proc.stderr == "", proc.stderr[-4000:]
    calls = int(proc.stdout.split("calls:")[1])
    assert calls > 1_000_000
