"""What the shared libraries export, as nm sees them: qarvel.mills and
qarvel.symdiff the Mills kernels' C entry points, their float and double
instantiations (weak) and the coefficient tables (read-only data), and
qarvel.symdiff the divided differences' too; every module its PyInit_*,
and nothing else."""

import importlib
import shutil
import subprocess

import pytest

from symdiff_common import DD, DD_CF, K

pytestmark = pytest.mark.skipif(shutil.which("nm") is None, reason="needs nm")

MILLS = {
    "qarvel_MillsRatio": "T", "qarvel_MillsRatioDeriv1": "T", "qarvel_MillsRatioDeriv3": "T",
    "qarvel_MillsRatioRel_below1": "T", "qarvel_MillsRatio_CF": "T",
    "C_Rrel": "R", "C_R1": "R", "C_R3": "R",
    **{f"{t} qarvel::{name}<{t}>({t})": "W" for t in ("float", "double")
       for name in ("MillsRatio", "MillsRatioDeriv1", "MillsRatioDeriv3", "MillsRatioRel_below1")},
    **{f"{t} qarvel::MillsRatio_CF<{t}>({t}, int, int)": "W" for t in ("float", "double")},
}
SYMDIFF = {
    **MILLS, "qarvel_MillsRatioDiff": "T", "qarvel_MillsRatioDiff_CF": "T",
    **{f"{t} qarvel::{name}<{t}>({t}, {t}, int)": "W" for t in ("float", "double")
       for name in ("MillsRatioDiff", "MillsRatioDiff_CF")},
}
EXPORTS = {"mills": MILLS, "symdiff": SYMDIFF, "relmeans": {}, "ufuncs": {}, "normal": {}, "truncnorm": {},
           "_regimes": {}, "_dispatch": {}, "_kernel_table": {}, "_foreign": {}}


def test_every_extension_module_is_checked():
    # a new module (qarvel._foreign for the XLA handlers, say) is checked as
    # soon as it is built
    import pathlib

    import qarvel
    built = {p.name.split(".")[0] for p in pathlib.Path(qarvel.__file__).parent.glob("*.so")}
    assert built == set(EXPORTS)


@pytest.mark.parametrize("module, promised", EXPORTS.items(), ids=list(EXPORTS))
def test_exports_are_what_the_module_promises(module, promised):
    path = importlib.import_module("qarvel." + module).__file__
    out = subprocess.run(["nm", "-D", "--defined-only", "-C", path], check=True, capture_output=True,
                         text=True).stdout
    symbols = {line.split(None, 2)[2]: line.split(None, 2)[1] for line in out.splitlines()}
    assert symbols == {f"PyInit_{module}": "T", **promised}


def test_exported_entry_points_are_the_kernels():
    # the entry points forward to the double instantiations
    assert K.tmpl("MillsRatioDiff", "d")(5.0, 0.245, 1) == DD(5.0, 0.245, 1)
    assert K.tmpl("MillsRatioDiff_CF", "d")(30.0, 1e-3, 8) == DD_CF(30.0, 1e-3, 8)
