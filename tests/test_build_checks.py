"""The configure checks of meson.build (checks/*.cpp) stop the builds that
cannot keep the order of the operations, and only those: 32-bit x86 with
x87 arithmetic, fast-math, AVX enabled for the whole build, a compiler that
ignores the target pragmas of the vector paths.  Each check is compiled here
as meson compiles it: the project's flags, then those given to the build."""

import os
import platform
import shutil
import subprocess
from pathlib import Path

import pytest

CHECKS = Path(__file__).resolve().parent.parent / "checks"
ROUNDING = ["-ffp-contract=off", "-fno-fast-math"]
BASELINE = ["-march=x86-64", "-mtune=generic"]   # meson.build's, on x86-64

pytestmark = pytest.mark.skipif(
    platform.machine() not in ("x86_64", "AMD64") or shutil.which("g++") is None,
    reason="the flags below are GCC's for x86 (-m32, -mfpmath): x86-64 with g++ only")


def compiles(source, flags):
    src = CHECKS / source if isinstance(source, str) else source
    proc = subprocess.run(["g++", "-std=c++17", "-c", "-o", os.devnull, *flags, str(src)], capture_output=True, text=True)
    return proc.returncode == 0, proc.stderr


# (check, flags given to the build, passes, what the failure says)
CASES = [
    ("arithmetic.cpp", [], True, None),
    ("arithmetic.cpp", ["-O3", "-march=x86-64-v4"], True, None),
    # a 32-bit build (meson adds no -march there): x87 by default and with
    # -mfpmath=387, SSE2 arithmetic with -msse2 -mfpmath=sse
    ("arithmetic.cpp", ["-m32"], False, "FLT_EVAL_METHOD != 0"),
    ("arithmetic.cpp", ["-m32", "-mfpmath=387"], False, "32-bit x86 without SSE2 arithmetic"),
    ("arithmetic.cpp", ["-m32", "-msse2", "-mfpmath=sse"], True, None),
    ("arithmetic.cpp", ["-m32", "-march=pentium4", "-mfpmath=sse"], True, None),
    ("arithmetic.cpp", ["-mfpmath=387"], False, "FLT_EVAL_METHOD != 0"),
    ("arithmetic.cpp", ["-ffast-math"], False, "fast-math is on"),
    # -Ofast after -fno-fast-math leaves fast-math off, as in the build
    ("arithmetic.cpp", ["-Ofast"], True, None),
    ("baseline.cpp", [], True, None),
    ("baseline.cpp", ["-march=x86-64-v2"], True, None),
    ("baseline.cpp", ["-march=x86-64-v3"], False, "AVX is enabled for the whole build"),
    ("baseline.cpp", ["-march=native", "-mavx"], False, "AVX is enabled for the whole build"),
    ("baseline.cpp", ["-mavx512f"], False, "AVX is enabled for the whole build"),
    ("target_pragmas.cpp", [], True, None),
]


@pytest.mark.parametrize("check, flags, passes, message", CASES,
                         ids=[f"{c[0]}-{' '.join(c[1]) or 'default'}" for c in CASES])
def test_check(check, flags, passes, message):
    project = ROUNDING if "-m32" in flags else ROUNDING + BASELINE
    ok, stderr = compiles(check, project + flags)
    assert ok == passes, stderr
    if message:
        assert message in stderr


def test_target_pragmas_check_fails_where_the_pragmas_are_ignored(tmp_path):
    # the check without its pragmas: what a compiler that ignores them sees
    ignored = tmp_path / "ignored.cpp"
    ignored.write_text("".join(line for line in (CHECKS / "target_pragmas.cpp").read_text().splitlines(True)
                               if not line.startswith("#pragma GCC")))
    ok, stderr = compiles(ignored, ROUNDING + BASELINE)
    assert not ok and "target specific option mismatch" in stderr
