"""The installed distribution carries the license it declares and every
kernel source, so that compiled code can build against it."""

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


def test_version_is_the_distributions():
    # written once, in meson.build; the package and its metadata agree
    assert qarvel.__version__ == metadata.version("qarvel")


def test_help_shows_no_test_dictionary():
    # Cython puts the docstrings' examples in a module dict __test__ unless
    # told not to; help() would list it under DATA
    import importlib
    import pydoc
    for name in ("mills", "symdiff", "relmeans", "ufuncs", "truncnorm", "normal", "_regimes", "_dispatch",
                 "_kernel_table"):
        module = importlib.import_module("qarvel." + name)
        assert "__test__" not in vars(module), name
        assert "__test__" not in pydoc.render_doc(module, renderer=pydoc.plaintext), name
