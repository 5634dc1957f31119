"""What the shared libraries export: entry points, template instantiations
and coefficient tables, as nm sees them."""

import shutil
import subprocess

import pytest

from qarvel import mills, symdiff
from symdiff_common import DD, DD_CF, K


# --- what the shared library exports ------------------------------------------------

def _mangled(name, t, extra):
    return f"_ZN6qarvel{len(name)}{name}I{t}EET_S1_{extra}"


EXPORTED_FUNCS = (
    ["qarvel_MillsRatio", "qarvel_MillsRatioDeriv1", "qarvel_MillsRatioDeriv3", "qarvel_MillsRatioRel_below1",
     "qarvel_MillsRatio_CF", "qarvel_MillsRatioDiff", "qarvel_MillsRatioDiff_CF"])
INSTANTIATIONS = [_mangled(n, t, e) for n, e in [("MillsRatio", ""), ("MillsRatioDeriv1", ""),
                                                  ("MillsRatioDeriv3", ""), ("MillsRatioRel_below1", ""),
                                                  ("MillsRatio_CF", "ii"), ("MillsRatioDiff", "S1_i"),
                                                  ("MillsRatioDiff_CF", "S1_i")] for t in "fd"]


@pytest.mark.skipif(shutil.which("nm") is None, reason="needs nm")
def test_symdiff_exports():
    out = subprocess.run(["nm", "-D", "--defined-only", symdiff.__file__],
                         capture_output=True, text=True, check=True).stdout
    kind = {parts[2]: parts[1] for parts in (line.split() for line in out.splitlines()) if len(parts) == 3}
    assert all(kind.get(s) == "T" for s in EXPORTED_FUNCS + ["PyInit_symdiff"])
    assert all(kind.get(s) == "W" for s in INSTANTIATIONS)
    assert all(kind.get(s) == "R" for s in ("C_Rrel", "C_R1", "C_R3"))
    # and they are the kernels: the entry points forward to the double ones
    assert K.tmpl("MillsRatioDiff", "d")(5.0, 0.245, 1) == DD(5.0, 0.245, 1)
    assert K.tmpl("MillsRatioDiff_CF", "d")(30.0, 1e-3, 8) == DD_CF(30.0, 1e-3, 8)


def test_mills_exports():
    # entry points and tables as they are; instantiations demangled, weak
    import subprocess
    out = subprocess.run(["nm", "-D", "--defined-only", "-C", mills.__file__],
                         check=True, capture_output=True, text=True).stdout
    symbols = {line.split(None, 2)[2]: line.split(None, 2)[1] for line in out.splitlines()}
    for name in ("qarvel_MillsRatio", "qarvel_MillsRatioDeriv1", "qarvel_MillsRatioDeriv3",
                 "qarvel_MillsRatioRel_below1", "qarvel_MillsRatio_CF"):
        assert symbols[name] == "T"
    for table in ("C_Rrel", "C_R1", "C_R3"):
        assert symbols[table] == "R"
    for t in ("float", "double"):
        for name in ("MillsRatio", "MillsRatioDeriv1", "MillsRatioDeriv3", "MillsRatioRel_below1"):
            assert symbols[f"{t} qarvel::{name}<{t}>({t})"] == "W"
        assert symbols[f"{t} qarvel::MillsRatio_CF<{t}>({t}, int, int)"] == "W"
