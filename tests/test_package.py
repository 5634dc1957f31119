"""The installed distribution carries the license it declares."""

from importlib import metadata
from pathlib import Path

LICENSE = Path(__file__).resolve().parent.parent / "LICENSE"


def test_license_installed_with_the_package():
    dist = metadata.distribution("qarvel")
    assert dist.metadata["License-Expression"] == "BSD-3-Clause"
    files = [f for f in dist.files if f.name == "LICENSE"]
    assert len(files) == 1
    text = files[0].read_text()
    assert text == LICENSE.read_text()
    assert "BSD 3-Clause License" in text and "Copyright (c) 2026, the qarvel developers" in text
