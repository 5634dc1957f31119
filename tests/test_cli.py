"""python -m qarvel: every command of the list of functions with its value,
true value and error columns; standard input, --list, "--"; and one-line
errors with their exit statuses."""

import math
import os
import shlex
import subprocess
import sys

import mpmath as mp
import numpy as np
import pytest

import helpers as h
from qarvel import _reference
from qarvel.__main__ import COMMANDS, main
from qarvel._kernel_table import FUNCTIONS
from qarvel.truncnorm import rvs

INF = math.inf


def qarvel(*args, stdin=None):
    return subprocess.run([sys.executable, "-m", "qarvel", *args], input=stdin,
                          capture_output=True, text=True, timeout=60)


def run(capsys, *args):
    """The command in this process: its table as lists of cells."""
    status = main(list(args))
    out, err = capsys.readouterr()
    assert (status, err) == (0, ""), err
    return [line.split() for line in out.splitlines()]


def test_a_command_for_every_function_of_the_list():
    # every public ufunc and every ufunc behind a module function has its
    # command (the forms in a normal's units are the keywords loc and scale
    # of those module functions); the draws are the one command beside
    served = {c.row.qualname for c in COMMANDS.values() if c.name != "truncnorm_rvs"}
    assert served == {r.qualname for r in FUNCTIONS if not r.name.startswith("_") or r.function}
    # --list shows every command, in the list's order; those the pages and
    # scripts name stay
    names = [line.split()[0] for line in qarvel("--list").stdout.splitlines()]
    assert names == list(COMMANDS)
    assert set(names) >= {
        "millsratio", "millsratio_d1", "millsratio_d3", "millsratio_rel_below1",
        "millsratio_dd", "millsratio_dd_cf", "logrel", "powrel",
        "log_cdf", "inv_mills", "inv_mills_delta",
        "truncnorm_log_mass", "truncnorm_mean", "truncnorm_var", "truncnorm_log_mass_grad", "truncnorm_moments",
        "truncnorm_cdf", "truncnorm_sf", "truncnorm_log_cdf", "truncnorm_log_sf", "truncnorm_ppf",
        "truncnorm_rvs"}
    assert [c.row for c in COMMANDS.values() if c.name != "truncnorm_rvs"] == \
        [r for r in FUNCTIONS if r.qualname in served]


def _figure(row):
    # the function's error figure, named as tools/accuracy_sweep.py names it
    name = row.function or row.qualname
    return h.figure(name.split(".")[1] if row.module == "ufuncs" else name)


# command, options, points (in every regime, where the textbook fails, at
# the edges), and the columns shown for a point
CASES = [
    ("millsratio", {}, [-40, -1, 0, 1, 9.5, 40, 1e8]),
    ("millsratio_d1", {}, [-5, 0, 5, 50, 1e5]),
    ("millsratio_d3", {}, [-5, 0, 5, 20, 1e3]),
    ("millsratio_rel_below1", {}, [0, 1e-9, 0.5, 1]),
    ("millsratio_dd", {"dx": "1e-6"}, [-0.5, 0.5, 5, 30, 1e6]),
    ("millsratio_dd", {"dx": "0.3", "theta": "-1"}, [0, 5]),
    ("millsratio_dd", {"dx": "5e-324"}, [1]),
    ("millsratio_dd_cf", {"dx": "1e-6", "n_terms": "8"}, [30, 100]),
    ("millsratio_dd_cf", {"dx": "0.1", "n_terms": "0"}, [5, 1e3]),
    ("logrel", {}, [-0.5, 1e-17, 1e-10, 0, 0.5]),
    ("powrel", {"a": "2.5"}, [1e-17, 1e-12, 1]),
    ("powrel", {"a": "0"}, [0.5]),
    ("log_cdf", {}, [-40, -1, 0, 5, 40]),
    ("inv_mills", {}, [-1e4, -40, 0, 5, 40]),
    ("inv_mills_delta", {}, [-1e4, -40, 0, 5, 30]),
    ("truncnorm_log_mass", {"b": "41"}, [-1, 40, 41]),
    ("truncnorm_mean", {}, [40, -1]),
    ("truncnorm_mean", {"b": "2e154"}, [-1]),
    ("truncnorm_var", {"b": "41"}, [-41, 40]),
    ("truncnorm_var", {}, [2e154]),
    ("truncnorm_log_mass_grad", {"b": "41"}, [-1, 40, 40.999]),
    ("truncnorm_moments", {"hi": "1", "loc": "-40"}, [0, 0.5]),
    ("truncnorm_moments", {"hi": "3", "loc": "1", "scale": "0.5"}, [-1, 2.5]),
    ("truncnorm_cdf", {"a": "40", "b": "41"}, [39, 40.01, 40.1, 42]),
    ("truncnorm_sf", {"a": "-1", "b": "1"}, [0.5, 2]),
    ("truncnorm_log_cdf", {"a": "40"}, [50, 40.5]),
    ("truncnorm_log_sf", {}, [-50, 0, 3]),
    ("truncnorm_ppf", {"a": "40"}, [1e-10, 0.5, 0.9]),
    ("truncnorm_ppf", {"a": "-1", "b": "1"}, [0, 0.1, 1]),
    ("truncnorm_rvs", {"seed": "7", "b": "1e300"}, [-1, 40, 1e6]),
    ("truncnorm_rvs", {"seed": "2147483648", "b": "41"}, [-1, 0.5]),
]


@pytest.mark.parametrize("name, options, points", CASES, ids=[f"{c[0]} {c[1]}" for c in CASES])
def test_every_command(capsys, name, options, points):
    command = COMMANDS[name]
    argv = [name] + [f for k, v in options.items() for f in (f"--{k}", v)] + ["--"] + [str(x) for x in points]
    header, *rows = run(capsys, argv[0], "--naive", *argv[1:])
    plain = run(capsys, *argv)
    described = command.point_columns()
    # the header: the point's columns, then each result with its four columns
    outputs = command.outputs
    prefixes = [""] if len(outputs) == 1 else [n + "_" for n in outputs]
    assert header == described + [c for out, p in zip(outputs, prefixes) for c in
                                  [out] + [p + c for c in ("textbook", "true", "error", "textbook_error")]]
    assert plain[0] == described + outputs
    # the arguments, in the list's order
    options = {n: default for n, _, default in command.options} | {
        k: int(v) if v.lstrip("-").isdigit() else float(v) for k, v in options.items()}
    args = [[float(x)] + [options[n] for n, _, _ in command.options] for x in points]
    # the values: the ufunc's (the draws': rvs with the seed), to 17 digits
    if name == "truncnorm_rvs":
        values = [rvs(np.array(points, dtype=float), options["b"], random_state=options["seed"])]
    else:
        with np.errstate(all="ignore"):
            values = command.row.ufunc()(*[np.array(a) for a in zip(*args)])
        values = list(values) if isinstance(values, tuple) else [values]
    k = len(described)
    for i, (row, shown) in enumerate(zip(rows, plain[1:])):
        assert [float(v) for v in row[:k]] == args[i][:k]
        assert [float(v) for v in row[k::5]] == [float(v) for v in shown[k:]] == [float(v[i]) for v in values]
        if name == "truncnorm_rvs":   # the draw is its own true value
            assert row[k + 2] == row[k] and row[k + 3] == "0"
            continue
        trues = _reference.REFERENCES[command.row.qualname](*args[i])
        for j, true in enumerate(trues if isinstance(trues, tuple) else [trues]):
            value, textbook, shown_true, error, textbook_error = row[k + 5 * j:k + 5 * j + 5]
            # the true value rounded to a double; beyond the doubles, as it is
            if math.isinf(float(true)) and mp.isfinite(true):
                assert value == "inf" and error == "overflow" and mp.almosteq(mp.mpf(shown_true), true, 1e-16)
                continue
            assert float(shown_true) == float(true) or mp.almosteq(mp.mpf(shown_true), true, 1e-16)
            # the errors in units of 2^-52 relative (of 2^-1074 below the
            # normal doubles), to two digits; the value's within its figure
            for v, e in [(value, error), (textbook, textbook_error)]:
                if v == "nan" or math.isinf(float(v)) or mp.isinf(true):
                    continue
                with mp.workdps(60):
                    unit = max(abs(true) * mp.mpf(2)**-52, mp.mpf(2)**-1074)
                    want = float(abs(mp.mpf(float(v)) - true) / unit)
                assert (e == "0" and want < 0.005) or float(e) == pytest.approx(want, rel=0.06), (v, e, want)
            assert float(error) <= _figure(command.row), row


@pytest.mark.parametrize("args, cells", [
    # "-" where the true value cannot be computed: a non-finite step, an
    # infinite or NaN point, bounds standardised beyond the doubles
    (["millsratio_dd", "--dx", "inf", "1"], {3: "-", 4: "-"}),
    (["millsratio_dd", "--dx", "nan", "1"], {3: "-", 4: "-"}),
    (["millsratio_dd_cf", "--dx", "nan", "--n_terms", "8", "1"], {3: "-", 4: "-"}),
    (["millsratio", "inf"], {3: "-", 4: "-"}),
    (["truncnorm_moments", "--loc", "1e300", "--scale", "1e-300", "0"],
     {6: "-", 7: "-", 8: "-", 11: "-", 16: "-"}),
    # a continued fraction beyond 100000 terms: its textbook and true value
    # run term by term in Python; the kernel stops at convergence
    (["millsratio_dd_cf", "--dx", "0.1", "--n_terms", "2000000000", "30"], {2: "-", 3: "-", 4: "-", 5: "-"}),
    # the textbook formulas' failures: 0/0, Phi(40) rounding to 1
    (["millsratio_d1", "50"], {2: "nan", 5: "nan"}),
    (["truncnorm_var", "--b", "41", "40"], {3: "nan"}),
    (["truncnorm_ppf", "--a", "40", "0.9"], {4: "inf"}),
    (["truncnorm_rvs", "--seed", "3", "--b", "41", "40"], {3: "inf", 5: "0", 6: "inf"}),
    # a NaN point: a NaN row
    (["truncnorm_ppf", "nan"], {0: "nan", 3: "nan", 4: "nan", 5: "-", 6: "-", 7: "-"}),
])
def test_cells_that_cannot_be_computed(capsys, args, cells):
    [row] = run(capsys, args[0], "--naive", *args[1:])[1:]
    assert {k: row[k] for k in cells} == cells


@pytest.mark.parametrize("args, status, message", [
    (["nosuch", "1"], 2, "qarvel: unknown function 'nosuch' (python -m qarvel --list)"),
    (["millsratio", "1", "abc"], 2, "qarvel: not a number: 'abc'"),
    (["millsratio", "--dx", "1", "1"], 2, "qarvel: millsratio has no option --dx"),
    (["millsratio_dd", "1"], 2, "qarvel: millsratio_dd needs --dx"),
    (["powrel", "0.5"], 2, "qarvel: powrel needs --a"),
    (["millsratio_dd", "--dx"], 2, "qarvel: option --dx needs a value"),
    (["millsratio_dd", "--dx", "1", "--theta", "x", "1"], 2, "qarvel: bad value for --theta: 'x' (not an integer)"),
    (["millsratio_dd", "--dx", "y", "1"], 2, "qarvel: bad value for --dx: 'y' (not a number)"),
    (["millsratio_dd", "--dx", "1", "--theta", "2147483648", "1"], 2,
     "qarvel: bad value for --theta: '2147483648' (beyond the 32-bit int range)"),
    (["millsratio_dd_cf", "--dx", "1", "--n_terms=-2147483649", "1"], 2,
     "qarvel: bad value for --n_terms: '-2147483649' (beyond the 32-bit int range)"),
    # a seed of default_rng is a non-negative integer, of any size
    (["truncnorm_rvs", "--seed", "-1", "0"], 2,
     "qarvel: bad value for --seed: '-1' (a seed is a non-negative integer)"),
    (["truncnorm_rvs", "--seed", "1.5", "0"], 2, "qarvel: bad value for --seed: '1.5' (not an integer)"),
    # after "--" every token is a point, an option's spelling too
    (["millsratio", "--", "1", "--naive"], 2, "qarvel: not a number: '--naive'"),
    # a point outside the domain, with the first part of the domain it fails
    (["millsratio_rel_below1", "0.5", "2"], 1, "qarvel: millsratio_rel_below1 requires 0 <= x <= 1."),
    (["logrel", "0.5", "-1"], 1, "qarvel: logrel: x must be greater than -1."),
    (["powrel", "--a=-3", "-inf"], 1, "qarvel: powrel: x must be greater than -1."),
    (["truncnorm_mean", "--b", "1", "0", "2"], 1, "qarvel: truncnorm_mean requires a <= b."),
    (["truncnorm_log_mass_grad", "--b", "-1", "0"], 1, "qarvel: truncnorm_log_mass_grad requires a <= b."),
    (["truncnorm_moments", "--hi", "1", "2"], 1, "qarvel: truncnorm_moments requires lo <= hi."),
    (["truncnorm_moments", "--scale", "0", "1"], 1,
     "qarvel: truncnorm_moments requires a finite loc and 0 < scale < inf."),
    (["truncnorm_moments", "--loc", "inf", "--hi", "0", "1"], 1, "qarvel: truncnorm_moments requires lo <= hi."),
    (["truncnorm_cdf", "--a", "1", "--b", "0", "0.5"], 1, "qarvel: truncnorm_cdf requires a <= b."),
    (["truncnorm_ppf", "0.5", "1.5"], 1, "qarvel: truncnorm_ppf requires 0 <= q <= 1."),
    (["truncnorm_ppf", "--a", "2", "--b", "1", "1.5"], 1, "qarvel: truncnorm_ppf requires a <= b."),
    (["truncnorm_rvs", "--b", "0", "1"], 1, "qarvel: truncnorm_rvs requires a <= b."),
])
def test_errors_are_one_line(args, status, message):
    r = qarvel(*args)
    assert (r.returncode, r.stderr, r.stdout) == (status, message + "\n", "")


def _run_shell(command, **env):
    return subprocess.run(f"{shlex.quote(sys.executable)} -m qarvel {command}", shell=True,
                          capture_output=True, text=True, timeout=60, executable="/bin/bash",
                          env={**os.environ, **env})


@pytest.mark.parametrize("command, status, message", [
    ("millsratio 1 >&-", 2, "qarvel: standard output is closed"),
    ("millsratio 1 > /dev/full", 2, "qarvel: cannot write the output: No space left on device"),
    ("--list > /dev/full", 2, "qarvel: cannot write the output: No space left on device"),
    ("millsratio <&-", 2, "qarvel: no points given, and standard input is closed"),
    # bytes that are not UTF-8, read as strict UTF-8: a token that is not a number
    (r"millsratio < <(printf '1 \xff 2\n')", 2, r"qarvel: not a number: '\udcff'"),
    # the reader closes the pipe after one line: no traceback
    ("millsratio $(seq 20000) | head -2 >/dev/null", 0, ""),
])
def test_input_and_output_failures_are_one_line(command, status, message):
    if "/dev/full" in command and not os.path.exists("/dev/full"):
        pytest.skip("no /dev/full")
    r = _run_shell(command, PYTHONIOENCODING="utf-8:strict")
    assert (r.returncode, r.stderr) == (status, message + "\n" if message else "")


def test_spellings_and_standard_input(capsys):
    # --name=VALUE and dashes for underscores; after "--", a point may look
    # like an option
    assert run(capsys, "millsratio_dd_cf", "--dx=0.1", "--n-terms", "0", "--", "-5") == \
        run(capsys, "millsratio_dd_cf", "--dx", "0.1", "--n_terms", "0", "-5")
    r = qarvel("millsratio_d1", stdin="0.5\n 2  30\n")
    assert r.returncode == 0
    assert [float(line.split()[1]) for line in r.stdout.splitlines()[1:]] == \
        [float(v) for v in COMMANDS["millsratio_d1"].row.ufunc()(np.array([0.5, 2.0, 30.0]))]
    # no points: the header alone
    assert qarvel("millsratio", stdin="").stdout.split() == ["x", "millsratio"]
    help_text = qarvel("--help").stdout
    assert "beyond the range of doubles" in help_text and "the true value itself" in help_text
