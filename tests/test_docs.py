"""The examples of the documentation pages under docs/ run as shown: the
Python examples as doctests, the command lines of the command-line page as
commands."""

import doctest
import re
import shlex
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

# Dask pickles the functions of its graphs.  A NumPy 1.x ufunc (NumPy's own
# or qarvel's) has no __module__, so pickle finds it by reading its name from
# every imported module, mpmath's deprecated ones among them, which warn when
# read.  Nothing here uses them; NumPy 2 ufuncs name their module.
NUMPY1 = int(np.__version__.split(".")[0]) < 2
pytestmark = [pytest.mark.filterwarnings(
    "ignore:the (rational private|math2) module is deprecated:DeprecationWarning")] if NUMPY1 else []

DOCS = Path(__file__).resolve().parent.parent / "docs"
PAGES = sorted(DOCS.rglob("*.md"))
IDS = [str(p.relative_to(DOCS)) for p in PAGES]


@pytest.mark.parametrize("page", PAGES, ids=IDS)
def test_page_examples(page):
    # a page on an optional framework says so in its first line, a MyST
    # comment "% requires: jax", and is skipped where it is not installed
    first = page.read_text().split("\n", 1)[0]
    if first.startswith("% requires:"):
        for module in first.removeprefix("% requires:").split(","):
            pytest.importorskip(module.strip())
    result = doctest.testfile(str(page), module_relative=False,
                              optionflags=doctest.NORMALIZE_WHITESPACE | doctest.ELLIPSIS)
    assert result.failed == 0


def command_lines():
    # every line of a fenced block that runs the command line, with the page
    # it comes from
    fence = re.compile(r"^```[^\n]*\n(.*?)^```", re.S | re.M)
    for page in PAGES:
        for block in fence.findall(page.read_text()):
            for line in block.splitlines():
                if "python -m qarvel" in line:
                    line = line.removeprefix("$ ")
                    yield pytest.param(line.split(" # ")[0].strip(), id=f"{page.relative_to(DOCS)}: {line[:50]}")


COMMANDS = list(command_lines())


def test_pages_show_command_lines():
    assert COMMANDS, "no command line found in the pages"


@pytest.mark.parametrize("command", COMMANDS)
def test_command_line_examples(command):
    # `python` is the interpreter running the tests, the one qarvel is installed in
    command = command.replace("python -m qarvel", f"{shlex.quote(sys.executable)} -m qarvel")
    done = subprocess.run(command, shell=True, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip()


def test_statisticians_page_counts_its_examples():
    # the worked examples are the sections with code after the two that
    # list and compare the functions
    text = (DOCS / "user-guide" / "statisticians.md").read_text()
    sections = re.split(r"^## ", text, flags=re.M)[1:]
    examples = [s.splitlines()[0] for s in sections
                if "```python" in s and not s.startswith(("What you call it", "Beside SciPy"))]
    words = ["no", "one", "two", "three", "four", "five", "six", "seven", "eight"]
    said = re.search(r"(\w+) worked examples", " ".join(text.split()))
    assert said and said.group(1) == words[len(examples)], (said and said.group(1), examples)


def test_log_phi_derivative_said_once():
    # d/dz log Phi(z) = lambda(z), the inverse Mills ratio, in the table of names
    text = (DOCS / "user-guide" / "statisticians.md").read_text()
    assert "| d/dz log Φ(z) = φ(z)/Φ(z) = λ(z) | `normal.inv_mills(z)` |" in text
