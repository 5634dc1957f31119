"""The examples of the README run as shown."""

import doctest
from pathlib import Path

import numpy as np
import pytest

README = Path(__file__).resolve().parent.parent / "README.md"

# Dask pickles the functions of its graphs.  A NumPy 1.x ufunc (NumPy's own
# or qarvel's) has no __module__, so pickle finds it by reading its name from
# every imported module, mpmath's deprecated ones among them, which warn when
# read.  Nothing here uses them; NumPy 2 ufuncs name their module.
NUMPY1 = int(np.__version__.split(".")[0]) < 2
pytestmark = [pytest.mark.filterwarnings(
    "ignore:the (rational private|math2) module is deprecated:DeprecationWarning")] if NUMPY1 else []


def test_readme_examples():
    result = doctest.testfile(str(README), module_relative=False, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert result.failed == 0 and result.attempted > 0
