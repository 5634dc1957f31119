"""The accuracy figures (tests/accuracy_figures.py, from tools/accuracy_sweep.py):
each worst point still reaches its figure and no more, and the
documentation's pages and the docstrings state the figures the table holds."""

import math
import re
import runpy
from pathlib import Path

import numpy as np
import pytest

import helpers as h
from accuracy_figures import FIGURES, WORST
from qarvel import normal, truncnorm, ufuncs
from qarvel._kernel_table import FUNCTIONS

F = h.fmt_figure
ROOT = Path(__file__).resolve().parent.parent
DOCS = ROOT / "docs"
# The sweep's own functions: each one's call, reference, regimes and measure
# of error (tools/accuracy_sweep.py), so that a worst point is measured here
# as the sweep measured it.
SWEEP = runpy.run_path(str(ROOT / "tools" / "accuracy_sweep.py"))
SWEPT = {}
for _fn in SWEEP["all_fns"]():
    SWEPT.setdefault(_fn.name, []).append(_fn)
TYPES = {"float64": np.float64, "float32": np.float32}


def _sweep_name(row):
    """The name the sweep and the figures give a function of the list."""
    if row.module == "ufuncs":
        return row.name
    return f"{row.module}.{row.name.lstrip('_')}"


def _error(name, dtype, regime, point):
    """Relative error at the point in units of the type's 2^-52 or 2^-23 (the
    largest over the outputs whose true value is a normal number), measured
    by the sweep's function whose regime the point lies in."""
    t = TYPES[dtype]
    args = tuple(np.array([v], dtype=t) for v in point)
    fns = [fn for fn in SWEPT[name] if fn.regime(args, t)[0] == regime]
    assert len(fns) == 1, (name, dtype, regime, point)
    return float(SWEEP["exact_errors"](fns[0], args, t)[0])


def test_the_table_is_complete():
    assert set(FIGURES) == set(WORST)
    assert {n for n, _, _ in FIGURES} == set(SWEPT)
    assert all(t in TYPES for _, t, _ in FIGURES)


# Functions of the list that the sweep leaves to their tests: the
# distribution functions in a normal's own units, whose error lies on top of
# the rounding of the standardisation, and the private mean offset, the part
# of the moments' mean measured from a bound (tests/test_truncnorm_units.py).
NOT_SWEPT = {"truncnorm.cdf_loc", "truncnorm.sf_loc", "truncnorm.log_cdf_loc", "truncnorm.log_sf_loc",
             "truncnorm.ppf_loc", "truncnorm.mean_offset"}


def test_every_function_of_the_list_is_swept():
    assert {_sweep_name(row) for row in FUNCTIONS} - NOT_SWEPT == set(SWEPT)


@pytest.mark.parametrize("key", sorted(WORST), ids=[" ".join(k) for k in sorted(WORST)])
def test_worst_point_reaches_its_figure(key):
    """The figure is the peak rounded up to two digits: the worst point lies
    within it and within 10% of it.  A kernel change that moves the peak
    shows up here until the sweep is rerun."""
    name, dtype, regime = key
    e = _error(name, dtype, regime, WORST[key])
    assert FIGURES[key] / 1.1 <= e <= FIGURES[key], (key, e)


# --- the documents state the figures ------------------------------------------------------

def _flat(text):
    return re.sub(r"\s+", " ", text)


def _both(name):
    return F(h.figure(name)), F(h.figure(name, "float32"))


DD_REGIMES = {"series": "small dx, x - dx < 21.2: series",
              "cf": "small dx, x - dx >= 21.2: continued fraction",
              "direct": "direct: dx >= 0.0392 (x + 1.25), x - dx >= -1"}


def _doc_phrases():
    """(where, the text it must contain), the figures filled in."""
    out = []
    # the Mills ratio and its derivatives in qarvel.ufuncs: x >= -1
    for name in ("millsratio", "millsratio_d1", "millsratio_d3"):
        a, b = _both(name)
        out.append((f"ufuncs.{name}", f"Within {a} units of 2**-52 relative for x >= -1 in float64 "
                                      f"({b} units of 2**-23 in float32)"))
    a, b = _both("millsratio_rel_below1")
    out.append(("ufuncs.millsratio_rel_below1", f"Within {a} units of 2**-52 relative in float64 "
                                                f"({b} units of 2**-23 in float32)"))
    dd = {k: (F(h.figure("millsratio_dd", regime=r)), F(h.figure("millsratio_dd", "float32", r)))
          for k, r in DD_REGIMES.items()}
    out.append(("ufuncs.millsratio_dd",
                f"within {dd['cf'][0]} units of 2**-52 relative in the continued-fraction regime, "
                f"{dd['series'][0]} at the edge of the series regime and {dd['direct'][0]} in the direct one "
                f"(x - dx >= -1); in float32 within {dd['cf'][1]}, {dd['series'][1]} and {dd['direct'][1]} "
                "units of 2**-23"))
    out.append(("ufuncs.millsratio_dd_cf", f"Within {F(h.figure('millsratio_dd_cf'))} units of 2**-52 relative "
                                           "of the exact divided difference of R_n, in float64, at depths 2 to 8"))
    a, b = _both("logrel")
    out.append(("ufuncs.logrel", f"within {a} units of 2**-52 relative in float64 ({b} units of 2**-23 in float32"))
    a, b = _both("powrel")
    out.append(("ufuncs.powrel", f"within {a} units of 2**-52 relative where |a log1p(x)| < 1 in float64 "
                                 f"({b} units of 2**-23 in float32)"))
    for mod, names in (("normal", ("log_cdf", "inv_mills", "inv_mills_delta")),
                       ("truncnorm", ("log_mass", "mean", "var", "log_mass_grad", "cdf", "sf", "log_cdf",
                                      "log_sf"))):
        for name in names:
            a, b = _both(f"{mod}.{name}")
            out.append((f"{mod}.{name}", f"Largest relative error found: {a} units of 2**-52 "
                                         f"(float32: {b} units of 2**-23)"))
    a, b = _both("truncnorm.ppf")
    out.append(("truncnorm.ppf", f"Largest error found: {a} units of 2**-52 of max(|x|, min(q, 1 - q)/f(x)), "
                                 f"f the density (float32: {b} units of 2**-23"))
    a, b = _both("truncnorm.moments")
    out.append(("truncnorm.moments", f"Largest error found: {a} units of 2**-52 (float32: {b} units of 2**-23)"))
    return out


@pytest.mark.parametrize("where, phrase", _doc_phrases(), ids=[w for w, _ in _doc_phrases()])
def test_docstrings_state_the_figures(where, phrase):
    mod, name = where.split(".")
    doc = getattr({"ufuncs": ufuncs, "normal": normal, "truncnorm": truncnorm}[mod], name).__doc__
    assert phrase in _flat(doc)


def _page_rows():
    """Rows of the accuracy tables of the pages, figures filled in."""
    rows = []
    for name, where in [("millsratio", "-1 <= x <= 1e300"), ("millsratio_d1", "-1 <= x <= 6.7e153"),
                        ("millsratio_d3", "-1 <= x <= 1.28e77"), ("millsratio_rel_below1", "0 <= x <= 1")]:
        rows.append(f"| `{name}` | {where} | {F(h.figure(name))} |")
    for name, where in [("millsratio", "-1 <= x <= 8.5e37"), ("millsratio_d1", "-1 <= x <= 9.2e18"),
                        ("millsratio_d3", "-1 <= x <= 4.75e9"), ("logrel", "x > -1, every float"),
                        ("powrel", "\\|a log1p(x)\\| < 1")]:
        rows.append(f"| `{name}` | {where} | {F(h.figure(name, 'float32'))} |")
    dd = {k: (F(h.figure("millsratio_dd", regime=r)), F(h.figure("millsratio_dd", "float32", r)))
          for k, r in DD_REGIMES.items()}
    rows += [f"| `millsratio_dd` | x >= 0, small dx: continued fraction | {dd['cf'][0]} |",
             f"| | x >= 0, small dx: series (edge of the regime) | {dd['series'][0]} |",
             f"| | x >= 0, dx >= 0.0392 (x + 1.25), x - dx >= -1: direct | {dd['direct'][0]} |",
             f"| | float32, x >= 0, in units of 2^-23: series / continued fraction / direct | "
             f"{dd['series'][1]} / {dd['cf'][1]} / {dd['direct'][1]} |",
             f"| `millsratio_dd_cf` | depths 2 to 8 | {F(h.figure('millsratio_dd_cf'))} |",
             f"| `logrel` | x > -1 | {F(h.figure('logrel'))} |",
             f"| `powrel` | \\|a log1p(x)\\| < 1 | {F(h.figure('powrel'))} |"]
    for name in ("log_cdf", "inv_mills", "inv_mills_delta"):
        rows.append(f"| `{name}` | " + " | ".join(_both(f"normal.{name}")) + " |")
    for name in ("log_mass", "mean", "var", "log_mass_grad", "cdf", "sf", "log_cdf", "log_sf", "ppf",
                 "moments"):
        key = f"truncnorm.{name}"
        # narrow, central, tail, one-sided, far tail: the regimes by their
        # first words ("—" for one without points, as the far tail of the
        # distribution functions in double: no double lies inside there)
        cells = [next((F(v) for (n, t, r), v in FIGURES.items() if n == key and t == "float64" and r.startswith(p)),
                      "—") for p in ("narrow", "central", "tail: two-sided", "tail: one-sided", "tail: far")]
        rows.append(f"| `{name}` | " + " | ".join(cells) + f" | {F(h.figure(key, 'float32'))} |")
    return rows


def test_landing_pages_say_what_holds_where():
    # the README's and the landing page's summary, with the largest figure
    # of each group of functions
    def most(names):
        return F(max(v for (n, t, r), v in FIGURES.items() if n in names and t == "float64"))
    plain = most(("millsratio", "millsratio_d1", "millsratio_d3", "millsratio_rel_below1", "logrel", "powrel",
                  "normal.log_cdf", "normal.inv_mills"))
    moderate = most(("truncnorm.log_mass", "truncnorm.mean", "truncnorm.log_mass_grad", "normal.inv_mills_delta"))
    assert float(moderate) <= 16   # the distribution functions' documented bound
    phrase = (f"x ≥ −1: within {plain} for the Mills ratio and its derivatives, log Φ, λ and the relative means "
              f"(the power form where |a log1p(x)| < 1); within 16 for the truncated normal's log mass, mean, "
              f"gradient and distribution functions and for λ(λ + x), {most(('truncnorm.var',))} for its "
              f"variance, and {most(('millsratio_dd', 'millsratio_dd_cf'))} for the divided differences, "
              "where two of their regimes meet.")
    for page in (DOCS.parent / "README.md", DOCS / "index.md"):
        text = _flat(page.read_text())
        assert phrase in text, page.name
        assert "within a few units in the last place" not in text


def test_docstrings_point_to_the_tables_per_regime():
    # the page they name holds each function's row per regime
    page = "docs/user-guide/truncnorm.md"
    text = (DOCS.parent / page).read_text()
    for name in ("log_mass", "mean", "var", "log_mass_grad"):
        doc = _flat(getattr(truncnorm, name).__doc__)
        assert f"per regime in the accuracy table of {page}" in doc, name
        assert f"| `{name}` |" in text and "| function | narrow | central | tail |" in text


def test_pages_state_the_figures():
    text = "\n".join(p.read_text() for p in sorted(DOCS.rglob("*.md")))
    missing = [row for row in _page_rows() if row not in text]
    assert not missing, missing


def test_figure_rounding():
    # two significant digits, rounded up; the documents print them so
    assert [F(v) for v in (2.3, 57.0, 0.25, 1.5)] == ["2.3", "57", "0.25", "1.5"]
    assert all(math.isfinite(v) and v > 0 for v in FIGURES.values())
