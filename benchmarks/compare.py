"""Two builds of qarvel side by side: every case of suite.py, timed in one
run, alternating between the builds, and every case that got slower by
more than a factor reported.

    python benchmarks/compare.py [--base REV] [--factor 1.10] [--rounds 5]
                                 [--only SUBSTRING]

The working tree is the package installed in this interpreter (make
bench-compare installs it first); REV (default: the merge base of HEAD and
main) is exported with git archive and built into build/bench/REV with the
same compiler, flags and build tools.  One worker process per build imports
its qarvel and the working tree's suite.py, prepares each case's inputs
from the same seed, and times it on request.  Each round times every case
in both workers, the order of the two swapped from round to round, so that
a change of load or clock affects both builds alike; a case's figure is its
best over the rounds.  Exit status 1 if some case is slower by more than the
factor, 0 otherwise.
"""

import argparse
import json
import os
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def git(*args):
    return subprocess.run(["git", "-C", str(ROOT), *args], check=True, capture_output=True,
                          text=True).stdout.strip()


def default_base():
    for ref in ("origin/main", "main"):
        try:
            return git("merge-base", "HEAD", ref)
        except subprocess.CalledProcessError:
            continue
    return git("rev-parse", "HEAD")


def build(rev):
    """Install REV's wheel into build/bench/<sha>/site; return that path."""
    sha = git("rev-parse", "--short=12", rev)
    top = ROOT / "build" / "bench" / sha
    site = top / "site"
    if (site / "qarvel").is_dir():
        return sha, site
    src = top / "src"
    src.mkdir(parents=True, exist_ok=True)
    archive = subprocess.run(["git", "-C", str(ROOT), "archive", sha], check=True,
                             capture_output=True).stdout
    subprocess.run(["tar", "-x", "-C", str(src)], input=archive, check=True)
    print(f"building {sha} ...", file=sys.stderr, flush=True)
    wheels = top / "wheel"
    subprocess.run([sys.executable, "-m", "pip", "wheel", "-q", "--no-build-isolation", "--no-deps",
                    f"-Cbuild-dir={top / 'meson'}", "-w", str(wheels), str(src)], check=True)
    wheel = next(wheels.glob("qarvel-*.whl"))
    subprocess.run([sys.executable, "-m", "pip", "install", "-q", "--no-deps", "--target", str(site),
                    str(wheel)], check=True)
    return sha, site


WORKER = r"""
import json, sys
sys.path.insert(0, {bench!r})
import suite
q = suite.modules()
import qarvel
print(json.dumps({{"file": qarvel.__file__}}), flush=True)
prepared = {{}}
makers = suite.cases()
for line in sys.stdin:
    req = json.loads(line)
    name = req["case"]
    try:
        if name not in prepared:
            prepared[name] = suite.prepare(makers[name], q, req["seed"])
        f, n = prepared[name]
        out = {{"ns": suite.time_call(f, n, req["repeat"])}}
    except (AttributeError, KeyError):   # a function, or a case, this build lacks
        out = {{"ns": None}}
    if req.get("drop"):
        prepared.pop(name, None)
    print(json.dumps(out), flush=True)
"""


class Worker:
    def __init__(self, site):
        env = dict(os.environ)
        if site is not None:
            env["PYTHONPATH"] = str(site) + os.pathsep + env.get("PYTHONPATH", "")
        code = WORKER.format(bench=str(HERE))
        # run from a directory without a qarvel package of its own
        self.proc = subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, env=env, cwd=str(HERE))
        self.file = json.loads(self.proc.stdout.readline())["file"]

    def time(self, case, repeat, drop):
        self.proc.stdin.write(json.dumps({"case": case, "seed": 1, "repeat": repeat, "drop": drop}) + "\n")
        self.proc.stdin.flush()
        return json.loads(self.proc.stdout.readline())["ns"]

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--base", help="revision to compare against (default: merge base with main)")
    ap.add_argument("--factor", type=float, default=1.10, help="report cases slower than this ratio")
    ap.add_argument("--rounds", type=int, default=5, help="rounds over all cases, each build once")
    ap.add_argument("--repeat", type=int, default=5, help="timings per case per round")
    ap.add_argument("--only", default="", help="only the cases whose name contains this")
    args = ap.parse_args()
    sys.path.insert(0, str(HERE))
    import suite

    base = args.base or default_base()
    sha, site = build(base)
    names = [n for n in suite.cases() if args.only in n]
    if not names:
        sys.exit(f"no case matches {args.only!r}")
    workers = {"base": Worker(site), "head": Worker(None)}
    if Path(workers["base"].file).resolve() == Path(workers["head"].file).resolve():
        sys.exit("the base build was not picked up by its worker")
    dirty = git("status", "--porcelain", "--untracked-files=no")
    print(f"base {sha} ({workers['base'].file})\nhead {git('rev-parse', '--short=12', 'HEAD')}"
          f"{' + uncommitted changes' if dirty else ''} ({workers['head'].file})\n"
          f"{len(names)} cases, {args.rounds} rounds, best of {args.repeat} per round; "
          f"ns per element (per call for scalar cases)\n", flush=True)

    best = {n: {"base": float("inf"), "head": float("inf")} for n in names}
    # Round by round, every case in both builds, the order swapped each round;
    # one case's inputs live in the workers only while it is timed.
    for r in range(args.rounds):
        for n in names:
            order = ("base", "head") if (r + names.index(n)) % 2 == 0 else ("head", "base")
            for side in order:
                t = workers[side].time(n, args.repeat, drop=True)
                best[n][side] = None if t is None else min(best[n][side], t)
        print(f"round {r + 1}/{args.rounds} done", file=sys.stderr, flush=True)
    for w in workers.values():
        w.close()

    width = max(len(n) for n in names)
    slower = []
    print(f"{'case':<{width}}  {'base':>9}  {'head':>9}  {'head/base':>9}")
    for n in names:
        b, h = best[n]["base"], best[n]["head"]
        if h is None:
            print(f"{n:<{width}}  {'':>9}  {'':>9}  {'(gone)':>9}")
            continue
        if b is None:
            print(f"{n:<{width}}  {'':>9}  {h:9.2f}  {'(new)':>9}")
            continue
        ratio = h / b
        mark = "  slower" if ratio > args.factor else ("  faster" if ratio < 1 / args.factor else "")
        print(f"{n:<{width}}  {b:9.2f}  {h:9.2f}  {ratio:9.2f}{mark}")
        if ratio > args.factor:
            slower.append((n, ratio))
    print()
    if slower:
        print(f"{len(slower)} case(s) slower than base by more than {args.factor - 1:.0%}:")
        for n, ratio in slower:
            print(f"  {n}: {ratio:.2f} times")
        sys.exit(1)
    print(f"no case slower than base by more than {args.factor - 1:.0%}")


if __name__ == "__main__":
    main()
