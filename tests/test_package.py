"""The installed distribution carries the license it declares and every
kernel source, so that compiled code can build against it."""

import subprocess
import sys
from importlib import metadata
from pathlib import Path

import qarvel

LICENSE = Path(__file__).resolve().parent.parent / "LICENSE"
XLA_LICENSE = Path(__file__).resolve().parent.parent / "src" / "qarvel" / "_vendor" / "xla" / "LICENSE.txt"
KERNELS = Path(__file__).resolve().parent.parent / "src" / "qarvel" / "_kernels"


def test_license_installed_with_the_package():
    # the package's own, and the Apache-2.0 licence of the XLA FFI header
    # that qarvel._foreign is compiled from, in the metadata and the files
    dist = metadata.distribution("qarvel")
    assert dist.metadata["License-Expression"] == "BSD-3-Clause AND Apache-2.0"
    assert sorted(dist.metadata.get_all("License-File")) == ["LICENSE", "src/qarvel/_vendor/xla/LICENSE.txt"]
    files = [f for f in dist.files if f.name == "LICENSE"]
    assert len(files) == 1
    text = files[0].read_text()
    assert text == LICENSE.read_text()
    assert "BSD 3-Clause License" in text and "Copyright (c) 2026, the qarvel developers" in text
    vendored = [f for f in dist.files if f.name == "LICENSE.txt" and "licenses" in str(f)]
    assert len(vendored) == 1 and vendored[0].read_text() == XLA_LICENSE.read_text()
    assert "Apache License" in vendored[0].read_text()


def test_every_kernel_source_installed():
    # a source or header left out of the install list breaks every consumer
    # that compiles a file including it
    installed = {f.name for f in (Path(qarvel.get_include()) / "_kernels").iterdir()}
    assert {f.name for f in KERNELS.iterdir()} <= installed


def test_version_is_the_distributions():
    # written once, in meson.build; the package and its metadata agree
    assert qarvel.__version__ == metadata.version("qarvel")


def test_help_shows_no_test_dictionary():
    # Cython puts the docstrings' examples in a module dict __test__ unless
    # told not to; help() would list it under DATA
    import importlib
    import pydoc
    for name in ("mills", "symdiff", "relmeans", "ufuncs", "truncnorm", "normal", "_regimes", "_dispatch",
                 "_kernel_table", "_foreign"):
        module = importlib.import_module("qarvel." + name)
        assert "__test__" not in vars(module), name
        assert "__test__" not in pydoc.render_doc(module, renderer=pydoc.plaintext), name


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
