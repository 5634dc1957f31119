"""The accuracy figures (tests/accuracy_figures.py, from tools/accuracy_sweep.py):
each worst point still reaches its figure and no more, and the README and
the docstrings state the figures the table holds."""

import math
import re
from pathlib import Path

import numpy as np
import pytest

import helpers as h
from accuracy_figures import FIGURES, WORST
from qarvel import normal, truncnorm, ufuncs

F = h.fmt_figure
README = Path(__file__).resolve().parent.parent / "README.md"


def _tn(k):
    return lambda a, b: h.truncnorm_ref(a, b)[k]


# name -> (ufunc, reference at the arguments)
FUNCS = {
    "millsratio": (ufuncs.millsratio, h.R),
    "millsratio_d1": (ufuncs.millsratio_d1, h.R1),
    "millsratio_d3": (ufuncs.millsratio_d3, h.R3),
    "millsratio_rel_below1": (ufuncs.millsratio_rel_below1, h.Rrel),
    "normal.log_cdf": (normal.log_cdf, h.log_cdf_ref),
    "normal.inv_mills": (normal.inv_mills, h.inv_mills_ref),
    "normal.inv_mills_delta": (normal.inv_mills_delta, h.inv_mills_delta_ref),
    "truncnorm.log_mass": (truncnorm.log_mass, _tn(0)),
    "truncnorm.mean": (truncnorm.mean, _tn(1)),
    "truncnorm.var": (truncnorm.var, _tn(2)),
    "truncnorm.log_mass_grad": (truncnorm.log_mass_grad, h.truncnorm_grad_ref),
}
UNIT = {"float64": 1.0, "float32": 2.0**-29}
SMALLEST_NORMAL = {"float64": 2.0**-1022, "float32": 2.0**-126}


def _error(name, dtype, point):
    """Relative error at the point in units of the type's 2^-52 or 2^-23; for
    the gradient the larger over its outputs whose true value is normal."""
    f, ref = FUNCS[name]
    got = f(*(np.array(v, dtype=dtype) for v in point))
    got = got if isinstance(got, tuple) else (got,)
    want = ref(*point)
    want = want if isinstance(want, tuple) else (want,)
    return max(h.rel_err(float(g), w) * UNIT[dtype] for g, w in zip(got, want)
               if abs(w) >= SMALLEST_NORMAL[dtype])


def test_the_table_is_complete():
    assert set(FIGURES) == set(WORST)
    assert {n for n, _, _ in FIGURES} == set(FUNCS)
    assert all(t in UNIT for _, t, _ in FIGURES)


@pytest.mark.parametrize("key", sorted(WORST), ids=[" ".join(k) for k in sorted(WORST)])
def test_worst_point_reaches_its_figure(key):
    """The figure is the peak rounded up to two digits: the worst point lies
    within it and within 10% of it.  A kernel change that moves the peak
    shows up here until the sweep is rerun."""
    name, dtype, regime = key
    e = _error(name, dtype, WORST[key])
    assert FIGURES[key] / 1.1 <= e <= FIGURES[key], (key, e)


# --- the documents state the figures ------------------------------------------------------

def _flat(text):
    return re.sub(r"\s+", " ", text)


def _both(name):
    return F(h.figure(name)), F(h.figure(name, "float32"))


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
    for mod, names in (("normal", ("log_cdf", "inv_mills", "inv_mills_delta")),
                       ("truncnorm", ("log_mass", "mean", "var", "log_mass_grad"))):
        for name in names:
            a, b = _both(f"{mod}.{name}")
            out.append((f"{mod}.{name}", f"Largest relative error found: {a} units of 2**-52 "
                                         f"(float32: {b} units of 2**-23)"))
    return out


@pytest.mark.parametrize("where, phrase", _doc_phrases(), ids=[w for w, _ in _doc_phrases()])
def test_docstrings_state_the_figures(where, phrase):
    mod, name = where.split(".")
    doc = getattr({"ufuncs": ufuncs, "normal": normal, "truncnorm": truncnorm}[mod], name).__doc__
    assert phrase in _flat(doc)


def _readme_rows():
    """Rows of the README's accuracy tables, figures filled in."""
    rows = []
    for name, where in [("millsratio", "-1 <= x <= 1e300"), ("millsratio_d1", "-1 <= x <= 6.7e153"),
                        ("millsratio_d3", "-1 <= x <= 1.28e77"), ("millsratio_rel_below1", "0 <= x <= 1")]:
        rows.append(f"| `{name}` | {where} | {F(h.figure(name))} |")
    for name, where in [("millsratio", "-1 <= x <= 8.5e37"), ("millsratio_d1", "-1 <= x <= 9.2e18"),
                        ("millsratio_d3", "-1 <= x <= 4.75e9")]:
        rows.append(f"| `{name}` | {where} | {F(h.figure(name, 'float32'))} |")
    for name in ("log_cdf", "inv_mills", "inv_mills_delta"):
        rows.append(f"| `{name}` | " + " | ".join(_both(f"normal.{name}")) + " |")
    for name in ("log_mass", "mean", "var", "log_mass_grad"):
        key = f"truncnorm.{name}"
        # narrow, central, tail, one-sided, far tail: the regimes by their first words
        cells = [F(next(v for (n, t, r), v in FIGURES.items() if n == key and t == "float64" and r.startswith(p)))
                 for p in ("narrow", "central", "tail: two-sided", "tail: one-sided", "tail: far")]
        rows.append(f"| `{name}` | " + " | ".join(cells) + f" | {F(h.figure(key, 'float32'))} |")
    return rows


def test_readme_states_the_figures():
    text = README.read_text()
    missing = [row for row in _readme_rows() if row not in text]
    assert not missing, missing


def test_figure_rounding():
    # two significant digits, rounded up; the documents print them so
    assert [F(v) for v in (2.3, 57.0, 0.25, 1.5)] == ["2.3", "57", "0.25", "1.5"]
    assert all(math.isfinite(v) and v > 0 for v in FIGURES.values())
