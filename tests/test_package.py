"""The installed distribution carries the license it declares and every
kernel source, so that compiled code can build against it."""

import subprocess
import sys
from importlib import metadata
from pathlib import Path

import qarvel

LICENSE = Path(__file__).resolve().parent.parent / "LICENSE"
KERNELS = Path(__file__).resolve().parent.parent / "src" / "qarvel" / "_kernels"


def test_license_installed_with_the_package():
    dist = metadata.distribution("qarvel")
    assert dist.metadata["License-Expression"] == "BSD-3-Clause"
    files = [f for f in dist.files if f.name == "LICENSE"]
    assert len(files) == 1
    text = files[0].read_text()
    assert text == LICENSE.read_text()
    assert "BSD 3-Clause License" in text and "Copyright (c) 2026, the qarvel developers" in text


def test_every_kernel_source_installed():
    # a source or header left out of the install list breaks every consumer
    # that compiles a file including it
    installed = {f.name for f in (Path(qarvel.get_include()) / "_kernels").iterdir()}
    assert {f.name for f in KERNELS.iterdir()} <= installed


def test_base_package_imports_no_framework():
    # JAX, Numba and Dask are optional extras: importing qarvel and every
    # module of the base package loads none of them (qarvel.jax, qarvel.numba
    # and qarvel.dask do, and only they)
    code = ("import sys, qarvel, qarvel.mills, qarvel.symdiff, qarvel.relmeans, qarvel.ufuncs, "
            "qarvel.normal, qarvel.truncnorm, qarvel._foreign, qarvel.__main__\n"
            "print(sorted(m for m in ('jax', 'jaxlib', 'numba', 'llvmlite', 'dask', 'distributed') "
            "if m in sys.modules))")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "[]"


def test_framework_modules_say_which_extra_is_missing():
    code = ("import sys\n"
            "sys.modules['jax'] = sys.modules['numba'] = None\n"
            "for m, extra in (('qarvel.jax', 'jax'), ('qarvel.numba', 'numba')):\n"
            "    try:\n"
            "        __import__(m)\n"
            "    except ImportError as e:\n"
            "        assert f\"qarvel[{extra}]\" in str(e), e\n"
            "    else:\n"
            "        raise AssertionError(m)\n")
    subprocess.run([sys.executable, "-c", code], check=True)
