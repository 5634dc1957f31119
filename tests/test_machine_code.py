"""The installed extension modules run on every x86-64 processor: no AVX,
AVX2 or AVX-512 instruction outside the vector paths, which run only after
the processor has said it has their instruction set.

The modules are disassembled (objdump) and every VEX- or EVEX-encoded
instruction is attributed to the function that holds it: encoded with a
C4, C5 or 62 prefix, or written with a ymm, zmm or k-mask register, or a
v-prefixed SSE form.  The vector paths are the functions of the namespaces
qarvel::lanes_avx2 and qarvel::lanes_avx512 (_kernels/mills_simd.cpp),
compiled under their target pragmas; everything else, module
initialisation and the scalar kernels included, is compiled for baseline
x86-64.  The check needs the modules' symbol tables, which the wheels keep.
"""

import platform
import re
import shutil
import subprocess
from pathlib import Path

import pytest

import qarvel

pytestmark = pytest.mark.skipif(
    platform.machine() not in ("x86_64", "AMD64") or shutil.which("objdump") is None,
    reason="x86-64 only (elsewhere the build has no vector paths), with objdump")

# Mangled names of the vector paths' functions, with their local entities
# (_ZZN...) and the compiler's clones (.isra, .cold, ...).
VECTOR_PATH = re.compile(r"_ZZ?N6qarvel(10lanes_avx2|12lanes_avx512)")
FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")
INSTRUCTION = re.compile(r"^\s*[0-9a-f]+:\t((?:[0-9a-f]{2} )+)\s*\t(\S+)\s*(.*)$")
VECTOR_REGISTER = re.compile(r"%(?:ymm|zmm)\d+|%k[0-7]\b")
# Segment and address-size prefixes may stand before a VEX or EVEX prefix
# (C4, C5, 62 in 64-bit mode); operand-size, REX and repeat prefixes may not.
SKIPPABLE_PREFIXES = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x67}
# v-mnemonics that are not vector instructions (virtualisation, segment checks)
NOT_VECTOR = {"verr", "verw", "vmcall", "vmclear", "vmfunc", "vmlaunch", "vmload", "vmmcall", "vmptrld",
              "vmptrst", "vmread", "vmresume", "vmrun", "vmsave", "vmwrite", "vmxoff", "vmxon"}


def avx_by_function(path):
    """{function (mangled): [instructions]} of every VEX/EVEX-encoded
    instruction in the shared object's code."""
    listing = subprocess.run(["objdump", "-d", "-w", str(path)], capture_output=True, text=True,
                             check=True).stdout
    found, function = {}, None
    for line in listing.splitlines():
        m = FUNCTION.match(line)
        if m:
            function = m.group(1)
            continue
        m = INSTRUCTION.match(line)
        if m is None:
            continue
        raw = [int(b, 16) for b in m.group(1).split()]
        mnemonic, operands = m.group(2), m.group(3)
        i = 0
        while i < len(raw) and raw[i] in SKIPPABLE_PREFIXES:
            i += 1
        encoded = i < len(raw) and raw[i] in (0xC4, 0xC5, 0x62)
        written = (mnemonic.startswith("v") and mnemonic not in NOT_VECTOR) or VECTOR_REGISTER.search(operands)
        if encoded or written:
            found.setdefault(function, []).append(f"{mnemonic} {operands}".strip())
    return found


def outside_vector_paths(found):
    return {f: ins for f, ins in found.items() if not VECTOR_PATH.match(f)}


def _has_symbols(path):
    table = subprocess.run(["objdump", "-t", str(path)], capture_output=True, text=True, check=True).stdout
    return " F .text" in table


MODULES = sorted(Path(qarvel.__file__).parent.glob("*.so"))


def test_no_avx_outside_the_vector_paths():
    assert {m.name.split(".")[0] for m in MODULES} >= {"mills", "symdiff", "ufuncs", "truncnorm", "normal"}
    vector_code = []
    for module in MODULES:
        assert _has_symbols(module), f"{module.name} has no symbol table: its functions cannot be told apart"
        found = avx_by_function(module)
        leaks = outside_vector_paths(found)
        assert not leaks, f"{module.name}: AVX outside the vector paths: " + "; ".join(
            f"{f}: {ins[0]} (and {len(ins) - 1} more)" for f, ins in sorted(leaks.items())[:10])
        vector_code += [(f, i) for f, ins in found.items() for i in ins]
    # the scan sees the vector paths themselves: AVX2 (ymm) and AVX-512
    # (zmm, k masks), in functions of both namespaces
    code = " ".join(i for _, i in vector_code)
    assert "%ymm" in code and "%zmm" in code and re.search(r"%k[1-7]", code)
    assert {VECTOR_PATH.match(f).group(1) for f, _ in vector_code} == {"10lanes_avx2", "12lanes_avx512"}


LEAK = r"""
// A vector path, and a function outside the vector paths compiled for AVX2:
// what a toolchain defaulting to a newer level would make of any function.
#include <immintrin.h>
namespace qarvel {
namespace lanes_avx2 {
[[gnu::target("avx2")]] void Scale(double* x, int n) {
    for (int i = 0; i < n; i += 4) _mm256_storeu_pd(x + i, _mm256_mul_pd(_mm256_loadu_pd(x + i), _mm256_set1_pd(2.0)));
}
}  // namespace lanes_avx2
namespace lanes_avx512 {
[[gnu::target("avx512f")]] int Count(const double* x) {
    return __builtin_popcount(_mm512_cmplt_pd_mask(_mm512_loadu_pd(x), _mm512_setzero_pd()));
}
}  // namespace lanes_avx512
[[gnu::target("avx2")]] double Sum(const double* x, int n) {
    double s = 0;
    for (int i = 0; i < n; ++i) s += x[i];
    return s;
}
[[gnu::target("avx")]] void Zero(float* x) { _mm256_storeu_ps(x, _mm256_setzero_ps()); }
double Baseline(const double* x, int n) {
    double s = 0;
    for (int i = 0; i < n; ++i) s += x[i] * x[i];
    return s;
}
}  // namespace qarvel
"""


def test_the_scan_finds_avx_outside_the_vector_paths(tmp_path):
    # the scan on a fixture: the vector paths are allowed, the two other
    # functions with AVX are found, the baseline one is clean
    cxx = shutil.which("g++")
    if cxx is None:
        pytest.skip("no g++ to build the fixture")
    (tmp_path / "leak.cpp").write_text(LEAK)
    so = tmp_path / "leak.so"
    subprocess.run([cxx, "-std=c++17", "-O2", "-march=x86-64", "-shared", "-fPIC", str(tmp_path / "leak.cpp"),
                    "-o", str(so)], check=True)
    found = avx_by_function(so)
    assert {f for f in found if VECTOR_PATH.match(f)} >= {"_ZN6qarvel10lanes_avx25ScaleEPdi",
                                                           "_ZN6qarvel12lanes_avx5125CountEPKd"}
    assert set(outside_vector_paths(found)) == {"_ZN6qarvel3SumEPKdi", "_ZN6qarvel4ZeroEPf"}
