"""The README runs as shown: its examples as doctests, its links to files of
the repository (the documentation's pages) to files that exist."""

import doctest
import re
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
README = ROOT / "README.md"


def test_readme_examples():
    result = doctest.testfile(str(README), module_relative=False, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert result.failed == 0 and result.attempted > 0


def test_readme_links_lead_to_pages():
    targets = re.findall(r"\]\(([^)#\s]+)(?:#[^)]*)?\)", README.read_text())
    local = [t for t in targets if "://" not in t]
    assert any(t.startswith("docs/") for t in local)
    missing = [t for t in local if not (ROOT / t).is_file()]
    assert not missing, missing


def test_readme_says_scipy_is_not_needed_before_it_imports_it():
    text = README.read_text()
    first_import = text.index("from scipy")
    said = re.search(r"SciPy, which qarvel itself does not need", text)
    assert said and said.start() < first_import
    assert "the only run-time dependency is NumPy" in text


def test_readme_says_how_long_the_first_demo_takes():
    text = " ".join(README.read_text().split())
    assert re.search(r"The first `make demo` takes a few minutes, nearly all of it the setup: [\d.]+ minutes "
                     r"from a fresh clone", text)
