"""The accuracy figures (tests/accuracy_figures.py, from tools/accuracy_sweep.py):
each worst point still reaches its figure and no more, and the
documentation's pages and the docstrings state the figures the table holds."""

import math
import re
from fractions import Fraction
from pathlib import Path

import numpy as np
import pytest

import helpers as h
from accuracy_figures import FIGURES, WORST
from qarvel import normal, truncnorm, ufuncs
from qarvel._reference import continued_fraction, divided_difference, logrel_ref, powrel_ref

F = h.fmt_figure
DOCS = Path(__file__).resolve().parent.parent / "docs"


def _tn(k):
    return lambda a, b: h.truncnorm_ref(a, b)[k]


_divided = divided_difference   # (R(a) - R(b))/(b - a), a < b, at high precision


def _dd_ref(x, dx, t, regime):
    """The divided difference at the points the kernel evaluates: x - dx
    and x + dx rounded to the type, except in the float series, which works
    from x and dx themselves (in double the two differ by far less than an
    ulp)."""
    if t is np.float32 and regime.endswith("series"):
        with h.mp.workdps(300):
            return _divided(h.mp.mpf(x) - dx, h.mp.mpf(x) + dx)
    a, b = float(t(x) - t(dx)), float(t(x) + t(dx))
    return h.R1(a) if a == b else _divided(a, b)


def _dd_cf_ref(x, dx, t, regime):
    """The exact divided difference of the depth-n fraction R_n at the
    rounded points (n from the regime's name)."""
    n = int(regime.split("=")[1])

    R_n = lambda v: continued_fraction(v, n)
    a, b = Fraction(float(t(x) - t(dx))), Fraction(float(t(x) + t(dx)))
    return h.mp.mpf((R_n(a) - R_n(b)) / (b - a))


_logrel_ref, _powrel_ref = logrel_ref, powrel_ref


def _plain(f, ref):
    return (lambda args, t, regime: f(*args)), (lambda point, t, regime: ref(*point))


# name -> (result at arrays of the type, reference at the point)
FUNCS = {
    "millsratio": _plain(ufuncs.millsratio, h.R),
    "millsratio_d1": _plain(ufuncs.millsratio_d1, h.R1),
    "millsratio_d3": _plain(ufuncs.millsratio_d3, h.R3),
    "millsratio_rel_below1": _plain(ufuncs.millsratio_rel_below1, h.Rrel),
    "millsratio_dd": (lambda args, t, regime: ufuncs.millsratio_dd(*args, 1),
                      lambda point, t, regime: _dd_ref(*point, t, regime)),
    "millsratio_dd_cf": (lambda args, t, regime: ufuncs.millsratio_dd_cf(*args, int(regime.split("=")[1])),
                         lambda point, t, regime: _dd_cf_ref(*point, t, regime)),
    "logrel": _plain(ufuncs.logrel, _logrel_ref),
    "powrel": _plain(ufuncs.powrel, _powrel_ref),
    "normal.log_cdf": _plain(normal.log_cdf, h.log_cdf_ref),
    "normal.inv_mills": _plain(normal.inv_mills, h.inv_mills_ref),
    "normal.inv_mills_delta": _plain(normal.inv_mills_delta, h.inv_mills_delta_ref),
    "truncnorm.log_mass": _plain(truncnorm.log_mass, _tn(0)),
    "truncnorm.mean": _plain(truncnorm.mean, _tn(1)),
    "truncnorm.var": _plain(truncnorm.var, _tn(2)),
    "truncnorm.log_mass_grad": _plain(truncnorm.log_mass_grad, h.truncnorm_grad_ref),
}
UNIT = {"float64": 1.0, "float32": 2.0**-29}
SMALLEST_NORMAL = {"float64": 2.0**-1022, "float32": 2.0**-126}


def _error(name, dtype, regime, point):
    """Relative error at the point in units of the type's 2^-52 or 2^-23; for
    the gradient the larger over its outputs whose true value is normal."""
    call, ref = FUNCS[name]
    t = np.dtype(dtype).type
    got = call(tuple(np.array(v, dtype=t) for v in point), t, regime)
    got = got if isinstance(got, tuple) else (got,)
    want = ref(point, t, regime)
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
    for name in ("log_mass", "mean", "var", "log_mass_grad"):
        key = f"truncnorm.{name}"
        # narrow, central, tail, one-sided, far tail: the regimes by their first words
        cells = [F(next(v for (n, t, r), v in FIGURES.items() if n == key and t == "float64" and r.startswith(p)))
                 for p in ("narrow", "central", "tail: two-sided", "tail: one-sided", "tail: far")]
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
