"""Accuracy report: every qarvel function against mpmath, beside the formula a
user would otherwise write.

    python tools/accuracy_report.py [--points N] [--outdir DIR]

Runs against the installed package (never the source tree).  For each
function and each of its regimes it evaluates a dense, seeded sweep of
arguments, both signs where the function takes them, and measures the
relative error of qarvel and of the peer formula against 50-digit mpmath
references (those of qarvel._reference, shared with the tests), in units of
2^-52.  It writes

    DIR/accuracy.md    table: peak, median and RMS error per regime
    DIR/accuracy.png   error against x, one panel per function

A peer result that is infinite or NaN where the true value is a finite double
is counted as lost, not as an error.  The output depends only on the seed, the
number of points and the versions of NumPy, SciPy and mpmath.

The parts live in tools/accuracy/: sampling, rows (a row and its
measurement), panels_mills and panels_normal (the rows of each function),
render (the table and the plot).
"""

import argparse
import time
from pathlib import Path

import numpy as np

from accuracy.panels_mills import by_panel, dd_edge_rows, mills_float_rows, mills_rows, relmeans_rows, symdiff_rows
from accuracy.panels_normal import grad_moments_rows, normal_rows, truncnorm_rows
from accuracy.render import markdown, plot
from accuracy.rows import fmt, measure, stats

ROOT = Path(__file__).resolve().parent.parent

POINTS = 4000          # per regime


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--points", type=int, default=POINTS, help="points per regime")
    ap.add_argument("--outdir", default=str(ROOT / "docs"), help="where to write the report")
    ap.add_argument("--only", nargs="*", help="these panels only (a partial report, for a look)")
    args = ap.parse_args()
    t0 = time.perf_counter()
    rows = (mills_rows(args.points) + mills_float_rows(args.points)
            + by_panel(symdiff_rows(args.points) + dd_edge_rows(args.points))
            + relmeans_rows(args.points) + truncnorm_rows(args.points)
            + normal_rows(args.points) + grad_moments_rows(args.points))
    if args.only:
        rows = [r for r in rows if r.panel in args.only]
    for r in rows:
        measure(r)
        q, p = stats(r.err), stats(r.peer_err)
        p2 = stats(r.peer2_err)[0] if r.peer2_err is not None else None
        print(f"{r.panel:22s} {r.regime:55s} {r.err.size:5d}  peak {fmt(q[0]):>8s}  "
              f"peer {fmt(p[0]):>8s}  lost {p[3]}  peer 2 {fmt(p2)}", flush=True)
    out = Path(args.outdir)
    out.mkdir(parents=True, exist_ok=True)
    (out / "accuracy.md").write_text(markdown(rows, args.points))
    with np.errstate(over="ignore"):     # symlog transforms of x near 1e300
        plot(rows, out / "accuracy.png")
    print(f"wrote {out / 'accuracy.md'} and {out / 'accuracy.png'} in "
          f"{time.perf_counter() - t0:.0f} s")


if __name__ == "__main__":
    main()
