"""The documentation site as a reader gets it: the HTML that Sphinx builds
from docs/ (make docs builds it and runs these tests on build/docs/html;
elsewhere they build it into a temporary directory, in about 15 s)."""

import html
import os
from collections import Counter
import re
import subprocess
import sys
from pathlib import Path

import pytest

DOCS = Path(__file__).resolve().parent.parent / "docs"


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    built = os.environ.get("QARVEL_SITE")
    if built:
        return Path(built)
    for module in ("sphinx", "myst_parser", "numpydoc", "pydata_sphinx_theme"):
        pytest.importorskip(module)
    out = tmp_path_factory.mktemp("site")
    done = subprocess.run([sys.executable, "-m", "sphinx", "-q", "-E", "-b", "html", str(DOCS), str(out)],
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    return out


def _pages(site):
    # the pages written from the Markdown sources
    return {md.relative_to(DOCS).with_suffix(".html"): site / md.relative_to(DOCS).with_suffix(".html")
            for md in sorted(DOCS.rglob("*.md"))}


def _text(fragment):
    return html.unescape(re.sub(r"<[^>]+>", "", fragment))


def test_code_blocks_are_highlighted(site):
    # a block whose text and source differ is taken for a parsed literal
    # and left plain: every fenced example of every page is highlighted,
    # its tokens in spans
    fence = re.compile(r"^```(python|cython|cpp|meson|bash)$", re.M)
    for md in sorted(DOCS.rglob("*.md")):
        fenced = fence.findall(md.read_text())
        page = (site / md.relative_to(DOCS).with_suffix(".html")).read_text()
        shown = re.findall(r'<div class="highlight-(python|cython|cpp|meson|bash)[^"]*"><div class="highlight">'
                           r'<pre><span></span><span class="', page)
        # (a page may show more, included from the sources)
        assert not Counter(fenced) - Counter(shown), md.relative_to(DOCS)


def test_wide_tables_scroll_rather_than_clip(site):
    # every table of the pages sits in the theme's scrolling container, and
    # the style lets that container scroll (and the page column shrink
    # below the table's width) instead of cutting the table at its edge
    for name, page in _pages(site).items():
        text = page.read_text()
        tables = len(re.findall(r"<table", text))
        wrapped = len(re.findall(r'<div class="pst-scrollable-table-container">\s*<table', text))
        assert tables == wrapped, name
    css = (site / "_static" / "qarvel.css").read_text()
    rule = re.search(r"\.pst-scrollable-table-container\s*\{([^}]*)\}", css)
    assert rule and "overflow-x: auto" in rule.group(1)
    # cells wrap between words (the accuracy overview's comparison column
    # was cut at 1400 px when its cells were kept on one line)
    assert not re.search(r"td\.text-right[^{]*\{[^}]*nowrap", css)


def _signature(page, name):
    m = re.search(rf'<dt class="sig sig-object py" id="{re.escape(name)}">(.*?)</dt>', page, re.S)
    return _text(m.group(1)).replace("\n", " ").removesuffix("#").strip()


@pytest.mark.parametrize("name, start", [
    ("qarvel.truncnorm.log_mass", "log_mass(a, b, /, out=None"),
    ("qarvel.truncnorm.log_mass_grad", "log_mass_grad(a, b, [out1, out2, ]/"),
    ("qarvel.truncnorm.cdf", "cdf(x, a, b, /"),
    ("qarvel.truncnorm.ppf", "ppf(q, a, b, /"),
    ("qarvel.normal.log_cdf", "log_cdf(x, /"),
    ("qarvel.ufuncs.millsratio_dd", "millsratio_dd(x, dx, theta, /"),
    ("qarvel.ufuncs.powrel", "powrel(x, a, /"),
])
def test_ufunc_signatures_name_the_documented_parameters(site, name, start):
    module = name.split(".")[1]
    page = (site / "api" / f"{module}.html").read_text()
    assert _signature(page, name).startswith(f"{name.rsplit('.', 1)[0]}.{start}")


def test_no_ufunc_signature_says_x1(site):
    for module in ("truncnorm", "normal", "ufuncs"):
        page = (site / "api" / f"{module}.html").read_text()
        sigs = [_text(s) for s in re.findall(r'<dt class="sig sig-object py"[^>]*>(.*?)</dt>', page, re.S)]
        assert sigs and not [s for s in sigs if "x1" in s], module
        # and the pages say that the arguments are positional
        assert "positional" in _text(page)


def test_landing_page_says_how_to_install(site):
    text = _text((site / "index.html").read_text())
    assert "pip install" in text and "NumPy" in text
