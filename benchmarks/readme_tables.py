"""Write the speed tables of the documentation's Performance page from a run
of the benchmarks (make bench-readme), so that the figures shown are figures
measured.

    python benchmarks/readme_tables.py [--quick]

Runs the speed and single-call benchmarks of bench.py and replaces the text
between each pair of markers in docs/performance.md,

    <!-- speed: NAME (written by benchmarks/readme_tables.py) -->
    ...
    <!-- end speed: NAME -->

with the table measured now, headed by the machine and versions it was
measured on.  Run it on a quiet machine.
"""

import os
import platform
import re
import sys
import sysconfig
import tempfile
from pathlib import Path

import numpy as np
import scipy

HERE = Path(__file__).resolve().parent
PAGE = HERE.parent / "docs" / "performance.md"
sys.path.insert(0, str(HERE))

MARK = re.compile(r"(<!-- speed: (\w+) \(written by benchmarks/readme_tables.py\) -->\n)"
                  r"(.*?)(<!-- end speed: \2 -->)", re.S)


def machine():
    cpu = platform.processor() or platform.machine()
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return (f"{cpu}, {os.cpu_count()} cores, {sysconfig.get_platform()}, Python "
            f"{platform.python_version()}, NumPy {np.__version__}, SciPy {scipy.__version__}")


def fmt(t):
    return f"{t:.2g}" if t < 1 else (f"{t:.1f}" if t < 100 else f"{t:.0f}")


def speed_table(rows):
    out = [f"ns per element on 10^6 float64 points, best of {bench().REPEAT}; {machine()}.", "",
           "| function | regime | qarvel | the formula | speed-up | scalar C++ loop |",
           "|---|---|--:|--:|--:|--:|"]
    first = {}
    for r in rows:
        first.setdefault(r[0], len(first))
    last = None
    for name, regime, t_ours, t_peer, speedup, t_floor, _ in sorted(rows, key=lambda r: first[r[0]]):
        label = f"`{name}`" if name != last else ""
        last = name
        out.append(f"| {label} | {regime} | {fmt(t_ours)} | {fmt(t_peer)} | {fmt(speedup)} | {fmt(t_floor)} |")
    return "\n".join(out) + "\n"


def scalar_table(rows, t_erfcx):
    out = [f"ns per call on Python floats, best of {bench().REPEAT}; SciPy's `erfcx(1.5)` took "
           f"{t_erfcx:.0f} ns in the same run; {machine()}.", "",
           "| call | module function | ufunc of the same name | / ufunc | / `erfcx` |",
           "|---|--:|--:|--:|--:|"]
    for call, t_f, t_u, r_u, r_e in rows:
        out.append(f"| `{call}` | {t_f:.0f} | {t_u:.0f} | {r_u:.2f} | {r_e:.2f} |")
    return "\n".join(out) + "\n"


def bench():
    import bench as b
    return b


def replace(text, tables):
    def sub(m):
        name = m.group(2)
        if name not in tables:
            sys.exit(f"{PAGE.name} has a speed table {name!r} that this script does not write")
        return m.group(1) + tables[name] + m.group(4)
    new = MARK.sub(sub, text)
    missing = set(tables) - set(m.group(2) for m in MARK.finditer(text))
    if missing:
        sys.exit(f"{PAGE.name} lacks the markers of {sorted(missing)}")
    return new


def main():
    text = PAGE.read_text()
    b = bench()
    with tempfile.TemporaryDirectory() as tmp:
        rows = b.speed(Path(tmp))
    scalar_rows, t_erfcx = b.scalar_calls()
    PAGE.write_text(replace(text, {"arrays": speed_table(rows),
                                   "scalars": scalar_table(scalar_rows, t_erfcx)}))
    print(f"wrote the speed tables of {PAGE}")


if __name__ == "__main__":
    main()
