"""Writing the report: the markdown table and the plot."""

import math

import mpmath as mp
import numpy as np
import scipy

import qarvel

from .rows import fmt, stats
from .sampling import SEED

# ---------------------------------------------------------------------------
# Writing

PEERS = [
    ("millsratio", "R(x)", "`sqrt(pi/2) * erfcx(x/sqrt(2))` (SciPy)"),
    ("millsratio_d1", "-R'(x)", "`1 - x*R_peer(x)`"),
    ("millsratio_d3", "-R'''(x)", "`(x*x + 2) - x*(x*x + 3)*R_peer(x)`"),
    ("millsratio_rel_below1", "(sqrt(pi/2) - R(x))/x", "`(sqrt(pi/2) - R_peer(x))/x`"),
    ("millsratio float32", "R(x), float32 loop of `qarvel.ufuncs`",
     "`R_peer` in float32 (SciPy's float32 `erfcx`)"),
    ("millsratio_d1 float32", "-R'(x), float32 loop", "`1 - x*R_peer(x)` in float32"),
    ("millsratio_d3 float32", "-R'''(x), float32 loop", "`(x*x + 2) - x*(x*x + 3)*R_peer(x)` in float32"),
    ("millsratio_dd", "(R(x-dx) - R(x+dx))/(2dx); sum branch (R(dx-x) + R(x+dx))/(2dx)",
     "the same formulas with `R_peer`"),
    ("millsratio_dd_cf", "divided difference of the depth-n continued fraction R_n",
     "`(R_n(x-dx) - R_n(x+dx))/(2dx)` with R_n evaluated in double"),
    ("millsratio_dd (float32, units of 2^-23)", "the same, float kernels (errors in units of 2^-23)",
     "the same formulas in float32, `erfcx` on float32"),
    ("logrel", "log(1+x)/x", "`np.log1p(x)/x`, patched to 1 at x = 0"),
    ("powrel", "((1+x)^a - 1)/(a x)", "`np.expm1(a*np.log1p(x))/(a*x)`"),
    ("truncnorm.log_mass", "log(N(b) - N(a)), x = a", "`np.log(ndtr(b) - ndtr(a))` (SciPy)"),
    ("truncnorm.mean", "E[X \\| a < X < b], X standard normal, x = a", "`scipy.stats.truncnorm(a, b).mean()`"),
    ("truncnorm.var", "Var[X \\| a < X < b], x = a", "`scipy.stats.truncnorm(a, b).var()`"),
    ("normal.log_cdf", "log Phi(x)", "`np.log(ndtr(x))`; second peer SciPy's `log_ndtr(x)`"),
    ("normal.inv_mills", "lambda(x) = phi(x)/Phi(x)",
     "`norm.pdf(x)/norm.cdf(x)`; second peer `np.exp(norm.logpdf(x) - norm.logcdf(x))`"),
    ("normal.inv_mills_delta", "lambda(x) (lambda(x) + x)",
     "the same with the textbook lambda; second peer with SciPy's log-space lambda"),
    ("truncnorm.log_mass_grad", "-phi(a)/Z and phi(b)/Z, Z = N(b) - N(a), x = a",
     "`norm.pdf(a)/(ndtr(b) - ndtr(a))`; second peer `scipy.stats.truncnorm.pdf(a, a, b)`"),
    ("truncnorm.moments mean", "E[Y \\| lo < Y < hi], Y ~ N(loc, scale^2), x = (lo - loc)/scale",
     "`loc + scale*(pdf(a) - pdf(b))/(ndtr(b) - ndtr(a))`; second peer "
     "`scipy.stats.truncnorm(a, b, loc, scale).mean()`"),
]


def markdown(rows, n):
    lines = [
        "# Accuracy",
        "",
        "Every function of qarvel against mpmath references computed to 50 significant",
        "digits at the exact double arguments, beside the formula a user would otherwise",
        "write with NumPy and SciPy (the *peer*). Errors are relative, in units of",
        "2^-52 (one unit in the last place of a double in [1, 2)): peak, median and",
        "root mean square over a seeded sweep of each regime. A result that is",
        "infinite or NaN where the true value is a finite double is *lost*: it is",
        "counted, not measured.",
        "",
        "Made by `tools/accuracy_report.py` (`make accuracy`) with qarvel "
        f"{qarvel.__version__}, NumPy {np.__version__}, SciPy {scipy.__version__}, "
        f"mpmath {mp.__version__}; seed {SEED}, about {n} points per regime.",
        "",
        "| function | computes | peer formula |",
        "|---|---|---|",
    ]
    lines += [f"| `{p}` | {w} | {f} |" for p, w, f in PEERS]
    lines += [
        "",
        "| function | regime | points | peak | median | RMS | lost | peer peak | peer median | peer RMS | peer lost "
        "| peer 2 peak | peer 2 lost |",
        "|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|",
    ]
    last = None
    for r in rows:
        q, p = stats(r.err), stats(r.peer_err)
        name = f"`{r.panel}`" if r.panel != last else ""
        last = r.panel
        p2 = stats(r.peer2_err) if r.peer2_err is not None else (None, None, None, None)
        cells = [name, r.regime, str(r.err.size), *map(fmt, q[:3]), str(q[3]),
                 *map(fmt, p[:3]), str(p[3]), fmt(p2[0]), "—" if p2[3] is None else str(p2[3])]
        lines.append("| " + " | ".join(c.replace("|", "\\|") for c in cells) + " |")
    lines += [
        "",
        "Notes.",
        "",
        "- Regimes are those of the kernels: the method changes at each bound. CF is a",
        "  continued-fraction approximant of the depth given. A peak can come from a",
        "  single point; the median is the typical error.",
        "- For negative x the reflection R(x) = sqrt(2 pi) exp(x^2/2) - R(-x) is used.",
        "  The rounding of the exponent x^2/2, up to half a unit in its last place,",
        "  becomes the relative error of the result: it grows with x^2, up to 256",
        "  units near x = -37, for any evaluation that goes through exp(x^2/2). Below",
        "  about -37.6 (R), -37.55 (-R') and -37.36 (-R''') the true value exceeds the",
        "  largest double and both sides return infinity; the sweeps stop there.",
        "- From x = 2^256 = 1.158e77 on (2^32 in float32), where x^2 + 3 exceeds the",
        "  square root of the largest value and the continued fractions would",
        "  overflow, `millsratio_d1` and `millsratio_d3` take the leading terms",
        "  1/x^2 and 6/x^4, formed by divisions by x. The sweeps run as far as the",
        "  true value is a normal number (x = 6.7e153 and 1.28e77 in double, 9.2e18",
        "  and 4.75e9 in float32); beyond, the results are subnormal, within one",
        "  unit of the smallest subnormal, and then +0.",
        "- The float32 panels are in units of 2^-23. On the negative side the",
        "  rounding of x^2/2 to float gives about x^2/4 units; the results are +inf",
        "  exactly where the true value exceeds the largest float (x < -13.2517,",
        "  -13.0564 and -12.6625 for R, -R' and -R'''; exp(x^2/2) alone overflows",
        "  below -13.3209), and the sweeps stop there.",
        "- `millsratio_dd`: small dx means dx < 0.0392 (x + 1.25), drawn log-uniformly",
        "  over six decades below that bound; the reference is the divided difference",
        "  at the exact points x - dx and x + dx. The series regime's peak is the",
        "  truncation of its five-term series at the regime's edge (about 1.2e-14),",
        "  which falls like dx^10 inside. In the direct regime the peaks come from",
        "  x - dx < 0, where R(x - dx) is a reflected value (see above); for x < 0",
        "  the difference of two large reflected values also cancels when dx is",
        "  small, for qarvel and peer alike.",
        "- `millsratio_dd_cf`: the reference is the exact divided difference of the",
        "  same approximant R_n (not of R), at the exact points x - dx and x + dx.",
        "- `millsratio_dd` for x < 0 and small dx: the reflection form, whose error is",
        "  the rounding of x^2/2 (about x^2/4 units). Rows marked float32 measure the",
        "  float kernels (the ufuncs' float32 loops) at float arguments against the",
        "  exact value there, in units of 2^-23; their peer is the same formula in",
        "  float32.",
        "- `logrel`, `powrel`: qarvel evaluates the same log1p/expm1 formulas as the",
        "  peer, and returns the limits at x = 0 and a = 0 where the peer divides 0 by 0.",
        "- `truncnorm`: the points are intervals [a, b], half of them mirrored to",
        "  [-b, -a]; the panels plot against a. The log mass is measured relative",
        "  everywhere, also where the mass is near 1 and its log near 0: there it is",
        "  log1p of minus the mass outside the interval, so its relative error is that",
        "  of the outside mass, a few units. Documented bounds: 8 units for the log",
        "  mass, 16 for the mean, 1e-13 relative (450 units) for the variance.",
        "  Intervals that hold nearly all the mass stop at |a| = 37: beyond, the",
        "  mean (about phi(a)) is below the smallest normal double.",
        "  The error of `powrel` grows with a log1p(x) > 0, up to about that many",
        "  units: the exponential magnifies the rounding of a log1p(x).",
        "- `normal.*`, `truncnorm.log_mass_grad` and `truncnorm.moments mean` have two",
        "  peers: the textbook formula (orange) and SciPy's own function (green, *peer",
        "  2*): `log_ndtr`, lambda in log space, `scipy.stats.truncnorm.pdf` at the",
        "  bound, `scipy.stats.truncnorm(a, b, loc, scale).mean()`. The gradient's",
        "  points where the output is below the smallest normal double (far in a",
        "  tail, the outer bound's density over Z) are left out. The mean of",
        "  `moments` is measured in the user's units against the mean at the exactly",
        "  standardised bounds, so its errors include the rounding of (lo - loc)/scale.",
        "- The figures that the README, the docstrings and the tests state come from",
        "  `tools/accuracy_sweep.py` (a denser search, per regime of each kernel):",
        "  `tests/accuracy_figures.py`.",
        "",
        "![relative error against x, qarvel and peer](accuracy.png)",
        "",
    ]
    return "\n".join(lines)


LINTHRESH = {
    # the x-axis of each panel: linear within +-linthresh, logarithmic beyond
    "millsratio": 1.0, "millsratio_d1": 1.0, "millsratio_d3": 1.0,
    "millsratio_rel_below1": 1e-15, "millsratio_dd": 1.0, "millsratio_dd_cf": 1.0,
    "millsratio float32": 1.0, "millsratio_d1 float32": 1.0, "millsratio_d3 float32": 1.0,
    "logrel": 1e-20, "powrel": 1e-16, "millsratio_dd (float32, units of 2^-23)": 1.0,
    "truncnorm.log_mass": 1e-3, "truncnorm.mean": 1e-3, "truncnorm.var": 1e-3,
    "normal.log_cdf": 1.0, "normal.inv_mills": 1.0, "normal.inv_mills_delta": 1.0,
    "truncnorm.log_mass_grad": 1e-3, "truncnorm.moments mean": 1.0,
}
FLOOR, CAP = 1e-2, 1e17   # errors of 0 are drawn at FLOOR, errors above CAP at CAP


def _decades(v, lt):
    """Width of [0, v] on a symlog axis, in decades (the linear part counts 1)."""
    return max(math.log10(abs(v)) - math.log10(lt), 0.0) + 1.0 if v else 1.0


def _ticks(lo, hi, lt, most, zero=True):
    """Ticks for a symlog axis over [lo, hi], one of which is 0: 0 itself
    (if zero) and at most `most` decades, spaced evenly and far enough from 0
    that the labels do not collide; as (positions, labels)."""
    sign = -1.0 if lo < 0 else 1.0
    far = max(abs(lo), abs(hi))
    k0, k1 = math.log10(lt), math.floor(math.log10(far))
    step = next(s for s in (1, 2, 3, 4, 5, 7, 10, 20, 25, 50, 100, 150, 200) if s * most >= k1 - k0 + 1)
    # 10^k lies 1 + k - k0 decade-widths from 0
    ks = [k for k in range(math.ceil(k0), k1 + 1) if k % step == 0 and 1 + k - k0 >= 0.8 * step]
    name = {0: "1", 1: "10", 2: "100"}
    pos = [sign * 10.0**k for k in ks]
    labels = [("-" if sign < 0 else "") + name.get(k, f"1e{k}") for k in ks]
    if zero:
        pos, labels = [0.0] + pos, ["0"] + labels
    return pos, labels


def plot(rows, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import matplotlib.ticker

    panels = list(dict.fromkeys(r.panel for r in rows))
    ncol = 2
    nrow = (len(panels) + ncol - 1) // ncol
    fig = plt.figure(figsize=(14, 3.3 * nrow + 0.9), layout="constrained")
    cells = fig.subfigures(nrow, ncol, wspace=0.03, hspace=0.03).flat
    for cell, panel in zip(cells, panels):
        rs = [r for r in rows if r.panel == panel]
        x = np.concatenate([r.args[0] for r in rs])
        e = np.concatenate([r.err for r in rs])
        pe = np.concatenate([r.peer_err for r in rs])
        pe2 = (np.concatenate([r.peer2_err for r in rs]) if all(r.peer2_err is not None for r in rs)
               else None)
        lt = LINTHRESH[panel]
        # Negative x gets an axis of its own, at least a fifth of the panel:
        # its range is short next to the positive one, and the reflection
        # lives there.
        sides = [(x.min(), 0.0)] if x.min() < 0 else []
        sides.append((0.0, x.max()))
        widths = [_decades(hi, lt) for lo, hi in sides[1:]] if len(sides) == 2 else [1.0]
        if len(sides) == 2:
            dl = _decades(sides[0][0], lt)
            widths = [min(max(dl, 0.25 * widths[0]), widths[0]), widths[0]]
        cell.suptitle(panel)
        axes = cell.subplots(1, len(sides), sharey=True, width_ratios=widths, squeeze=False)[0]
        for k, (lo, hi) in enumerate(sides):
            ax = axes[k]
            ax.set_xscale("symlog", linthresh=lt)
            ax.set_xlim(lo, hi)
            # 0 is labelled once, on the first axis
            pos, labels = _ticks(lo, hi, lt, 3 if k + 1 < len(sides) else 9, zero=k == 0)
            ax.set_xticks(pos, labels)
            ax.xaxis.set_minor_locator(matplotlib.ticker.NullLocator())
            ax.set_yscale("log")
            ax.set_ylim(FLOOR / 3, 30 * CAP)
            ax.axhline(2.0**rs[0].unit, color="gray", lw=0.6, ls=":")
            ax.grid(True, which="major", alpha=0.3)
            ax.tick_params(labelsize=8)
            sel = (x >= lo) & (x <= hi)
            # the peer's dots are larger: where both agree, an orange rim
            dots = [(pe, "tab:orange", 5, "peer")]
            if pe2 is not None:
                dots.append((pe2, "tab:green", 4, "peer 2 (SciPy)"))
            for err, color, size, name in dots + [(e, "tab:blue", 2, "qarvel")]:
                ok = sel & ~np.isnan(err)
                ax.scatter(x[ok], np.clip(err[ok], FLOOR, CAP), color=color, s=size, label=name,
                           linewidths=0, rasterized=True)
            lost_marks = [(pe, "tab:red", "peer lost"), (e, "black", "qarvel lost")]
            if pe2 is not None:
                lost_marks.insert(1, (pe2, "tab:olive", "peer 2 lost"))
            for err, color, name in lost_marks:
                lost = np.isnan(err)
                if (sel & lost).any() or (k == 0 and lost.any()):
                    ax.scatter(x[sel & lost], np.full((sel & lost).sum(), 8 * CAP), color=color,
                               marker="x", s=8, linewidths=0.6, label=f"{name} ({lost.sum()})",
                               rasterized=True)
        axes[0].set_ylabel(f"error / 2^-{rs[0].unit}")
        axes[0].legend(loc="upper left", fontsize=7, markerscale=3)
        if len(axes) == 2:
            axes[0].spines["right"].set_visible(False)
            axes[1].spines["left"].set_visible(False)
            axes[1].tick_params(axis="y", left=False, labelleft=False)
        for ax in axes:
            ax.set_xlabel("x", fontsize=8, labelpad=1)
    fig.suptitle("Relative error against mpmath in units of 2^-52 (2^-23 in the float32 panels): "
                 "qarvel (blue), the peer formula (orange),\nSciPy's own function where there is one (green).\n0 is drawn at 1e-2, errors above 1e17 at 1e17, lost results "
                 "above that; the dotted line is relative error 1.")
    fig.savefig(path, dpi=90)
    plt.close(fig)
