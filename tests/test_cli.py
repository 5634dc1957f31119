"""python -m qarvel: values to 17 digits, standard input, --list, --naive,
and one-line errors with their exit statuses."""

import math
import os
import shlex
import subprocess
import sys

import mpmath as mp
import pytest

import helpers as h
from qarvel import mills, symdiff
from qarvel.relmeans import logrel

DD = h.Kernels("qarvel.symdiff").entry("qarvel_MillsRatioDiff", 2, ints=1)
DOMAIN = "x must be greater than -1."


def qarvel(*args, stdin=None):
    return subprocess.run([sys.executable, "-m", "qarvel", *args], input=stdin,
                          capture_output=True, text=True, timeout=60)


def test_values_round_trip():
    r = qarvel("millsratio", "-40", "-1", "0", "1", "9.5", "40", "1e8")
    assert r.returncode == 0 and r.stderr == ""
    header, *rows = [line.split() for line in r.stdout.splitlines()]
    assert header == ["x", "millsratio"]   # with or without --naive
    assert [float(x) for x, _ in rows] == [-40, -1, 0, 1, 9.5, 40, 1e8]
    # 17 significant digits: every value reads back as the same double
    assert [float(v) for _, v in rows] == [mills.millsratio(float(x)) for x, _ in rows]


def test_points_from_standard_input():
    r = qarvel("millsratio_d1", stdin="0.5\n 2  30\n")
    assert r.returncode == 0
    assert [float(line.split()[1]) for line in r.stdout.splitlines()[1:]] == \
        [mills.millsratio_d1(v) for v in (0.5, 2.0, 30.0)]


def test_list_names_every_function():
    r = qarvel("--list")
    names = [line.split()[0] for line in r.stdout.splitlines()]
    assert r.returncode == 0 and names == [
        "millsratio", "millsratio_d1", "millsratio_d3", "millsratio_rel_below1",
        "millsratio_dd", "millsratio_dd_cf", "logrel", "powrel",
        "log_cdf", "inv_mills", "inv_mills_delta",
        "truncnorm_log_mass", "truncnorm_mean", "truncnorm_var", "truncnorm_log_mass_grad", "truncnorm_moments",
        "truncnorm_cdf", "truncnorm_sf", "truncnorm_log_cdf", "truncnorm_log_sf", "truncnorm_ppf",
        "truncnorm_rvs"]


def test_naive_column_shows_the_textbook_failure():
    r = qarvel("millsratio_d1", "--naive", "50")
    header, row = r.stdout.splitlines()
    x, ours, textbook, true, error, textbook_error = row.split()
    assert header.split() == ["x", "millsratio_d1", "textbook", "true", "error", "textbook_error"]
    assert float(ours) == mills.millsratio_d1(50.0) and textbook == textbook_error == "nan"
    # the true value, rounded to a double, and the error in units of 2^-52
    assert float(true) == float(h.R1(50.0))
    assert float(error) == pytest.approx(h.rel_err(float(ours), h.R1(50.0)), rel=0.05, abs=0.01)


@pytest.mark.parametrize("args, ref", [
    (["millsratio", "30"], lambda: _R(mp.mpf(30))),
    (["millsratio_d1", "1e5"], lambda: 1 - mp.mpf(1e5) * _R(mp.mpf(1e5))),
    (["truncnorm_var", "--b", "41", "40"], lambda: h.truncnorm_ref(40.0, 41.0)[2]),
    (["logrel", "1e-10"], lambda: mp.log1p(mp.mpf(1e-10)) / mp.mpf(1e-10)),
])
def test_error_columns_in_units_of_the_last_place(args, ref):
    # value and textbook: units of 2^-52 against the true value, to two digits
    [row] = _rows(qarvel(args[0], "--naive", *args[1:]))
    value, textbook, true, error, textbook_error = row[-5:]
    with mp.workdps(60):
        t = ref()
        for v, e in [(value, error), (textbook, textbook_error)]:
            if v == "nan":
                assert e == "nan"
            else:
                want = float(abs(mp.mpf(float(v)) - t) / t) * 2.0**52
                assert float(e) == pytest.approx(want, rel=0.06, abs=0.03), (v, e, want)


def test_true_value_beyond_the_doubles():
    # R(-40) = 6.83e347 lies beyond the doubles: the double is inf (so the
    # value is right, "overflow"), and the true value is shown as it is
    [row] = _rows(qarvel("millsratio", "--naive", "-40"))
    x, value, textbook, true, error, textbook_error = row
    assert (value, error) == ("inf", "overflow") and true.startswith("6.83400758969235") and "e+347" in true
    help_text = qarvel("--help").stdout
    assert "beyond the range of doubles" in help_text and "the true value itself" in help_text


# The true values from mpmath's own normal distribution, not the references
# the command line shares with the tests: R(x) = Phi(-x)/phi(x).
def _R(x):
    return mp.ncdf(-x) / mp.npdf(x)


@pytest.mark.parametrize("args, ref", [
    (["millsratio", "-1", "30"], _R),
    (["millsratio_d3", "5", "1e3"], lambda x: (x * x + 2) - x * (x * x + 3) * _R(x)),
    (["millsratio_rel_below1", "1e-9", "0"], lambda x: (mp.sqrt(mp.pi / 2) - _R(x)) / x if x else 1),
    (["millsratio_dd", "--dx", "1e-6", "30"], lambda x: _dd(x, 1e-6)),
    (["logrel", "1e-17", "0.5"], lambda x: mp.log1p(x) / x if x else 1),
])
def test_true_value_column(args, ref):
    r = qarvel(args[0], "--naive", *args[1:])
    assert r.returncode == 0 and r.stderr == ""
    for row in r.stdout.splitlines()[1:]:
        x, _, _, true, _, _ = row.split()
        with mp.workdps(60):
            assert float(true) == float(ref(float(x))), row
    # beyond the doubles, the true value as it is
    r = qarvel("millsratio", "--naive", "-40")
    assert r.stdout.splitlines()[1].split()[-3].startswith("6.83400758969235")


def _dd(x, dx):
    with mp.workdps(80):
        return (h.R(mp.mpf(x) - dx) - h.R(mp.mpf(x) + dx)) / (2 * mp.mpf(dx))


def test_output_cut_short_ends_quietly():
    # the reader closes the pipe after one line: no traceback
    r = subprocess.run(f"{shlex.quote(sys.executable)} -m qarvel millsratio $(seq 20000) | head -2",
                       shell=True, capture_output=True, text=True, timeout=60,
                       executable="/bin/bash")
    x, v = r.stdout.splitlines()[1].split()
    assert r.stderr == "" and float(v) == mills.millsratio(1.0)


@pytest.mark.parametrize("args, status, message", [
    (["nosuch", "1"], 2, "qarvel: unknown function 'nosuch' (python -m qarvel --list)"),
    (["millsratio", "1", "abc"], 2, "qarvel: not a number: 'abc'"),
    (["millsratio", "--dx", "1", "1"], 2, "qarvel: millsratio has no option --dx"),
    (["millsratio_dd", "1"], 2, "qarvel: millsratio_dd needs --dx"),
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
    (["millsratio_rel_below1", "2"], 1,
     "qarvel: millsratio_rel_below1 requires 0 <= x <= 1."),
    (["truncnorm_mean", "--b", "1", "0", "2"], 1, "qarvel: truncnorm_mean requires a <= b."),
    (["truncnorm_log_mass_grad", "--b", "-1", "0"], 1, "qarvel: truncnorm_log_mass_grad requires a <= b."),
    (["truncnorm_moments", "--hi", "1", "2"], 1, "qarvel: truncnorm_moments requires lo <= hi."),
    (["truncnorm_moments", "--scale", "0", "1"], 1,
     "qarvel: truncnorm_moments requires a finite loc and 0 < scale < inf."),
    (["truncnorm_moments", "--loc", "inf", "1"], 1,
     "qarvel: truncnorm_moments requires a finite loc and 0 < scale < inf."),
    # after "--" every token is a point, an option's spelling too
    (["millsratio", "--", "1", "--naive"], 2, "qarvel: not a number: '--naive'"),
])
def test_errors_are_one_line(args, status, message):
    r = qarvel(*args)
    assert (r.returncode, r.stderr, r.stdout) == (status, message + "\n", "")


def test_truncated_normal_takes_the_upper_bound_as_an_option():
    from qarvel import truncnorm
    r = qarvel("truncnorm_var", "--naive", "--b", "41", "40", "-41")
    header, *rows = [row.split() for row in r.stdout.splitlines()]
    assert header == ["a", "b", "truncnorm_var", "textbook", "true", "error", "textbook_error"]
    assert r.returncode == 0 and [[float(v) for v in row[:3]] for row in rows] == \
        [[40.0, 41.0, truncnorm.var(40.0, 41.0)], [-41.0, 41.0, truncnorm.var(-41.0, 41.0)]]
    assert rows[0][3] == "nan"  # 0/0 in the textbook form
    r = qarvel("truncnorm_mean", "40")  # b defaults to +inf
    assert r.stdout.splitlines()[1].split()[:2] == ["40.0", "inf"]
    assert float(r.stdout.splitlines()[1].split()[2]) == truncnorm.mean(40.0, float("inf"))


def _rows(r):
    assert r.returncode == 0 and r.stderr == "", r.stderr
    return [row.split() for row in r.stdout.splitlines()[1:]]


@pytest.mark.parametrize("args, true", [
    # the true value cannot be computed at a non-finite step: "-", not a traceback
    (["millsratio_dd", "--dx", "inf", "1"], "-"),
    (["millsratio_dd", "--dx", "-inf", "1"], "-"),
    (["millsratio_dd", "--dx", "nan", "1"], "-"),
    (["millsratio_dd_cf", "--dx", "inf", "1"], "-"),
    (["millsratio_dd_cf", "--dx", "nan", "--n_terms", "8", "1"], "-"),
    # a subnormal step cancels 324 digits, which the true value spends
    (["millsratio_dd", "--dx", "5e-324", "1"], float(h.R1(1.0))),
])
def test_naive_columns_at_extreme_steps(args, true):
    [[x, value, textbook, got, error, textbook_error]] = _rows(qarvel(args[0], "--naive", *args[1:]))
    assert got == true if true == "-" else float(got) == true
    assert error == "-" if true == "-" else float(error) < 1


def test_naive_columns_of_a_deep_continued_fraction_are_bounded():
    # two billion terms: the kernel stops at convergence; the columns that
    # run every term in Python show "-" beyond 100000
    r = qarvel("millsratio_dd_cf", "--naive", "--dx", "0.1", "--n_terms", "2000000000", "1", "30")
    rows = _rows(r)
    assert [row[2:] for row in rows] == [["-"] * 4, ["-"] * 4]
    assert [float(row[1]) for row in rows] == [symdiff.millsratio_dd_cf(x, 0.1, 2000000000) for x in (1.0, 30.0)]
    # at 100000 terms both are computed
    [[_, value, textbook, true, _, _]] = _rows(qarvel("millsratio_dd_cf", "--naive", "--dx", "0.1",
                                                "--n_terms", "100000", "30"))
    assert float(true) == pytest.approx(float(value), rel=1e-14)


def test_true_values_of_huge_bounds():
    # mpmath's erfc overflows in its own estimates for such arguments; the
    # upper tail comes from the Mills ratio's series
    [[a, b, value, textbook, true, _, _]] = _rows(qarvel("truncnorm_var", "--naive", "2e154"))
    assert (a, b) == ("2e+154", "inf") and abs(float(true) - 1 / 2e154 / 2e154) <= 2 * 5e-324
    [[a, b, value, textbook, true, _, _]] = _rows(qarvel("truncnorm_mean", "--naive", "-1", "--b", "2e154"))
    with mp.workdps(50):
        assert float(true) == float(mp.npdf(1) / mp.ncdf(1))


def test_true_value_beyond_reach_is_a_dash():
    # standardised bounds beyond the doubles (-1e600): "-" in the true
    # columns, the rest computed
    r = qarvel("truncnorm_moments", "--naive", "--loc", "1e300", "--scale", "1e-300", "0")
    [[lo, hi, loc, scale, *cells]] = _rows(r)
    assert (lo, hi, loc, scale) == ("0.0", "inf", "1e+300", "1e-300") and cells[2::5] == ["-", "-", "-"]
    assert cells[3::5] == cells[4::5] == ["-", "-", "-"]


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
])
def test_input_and_output_failures_are_one_line(command, status, message):
    if "/dev/full" in command and not os.path.exists("/dev/full"):
        pytest.skip("no /dev/full")
    r = _run_shell(command, PYTHONIOENCODING="utf-8:strict")
    assert (r.returncode, r.stderr) == (status, message + "\n")


def test_header_row_always():
    for args in (["millsratio", "1"], ["millsratio", "--naive", "1"], ["truncnorm_mean", "0"]):
        r = qarvel(*args)
        assert r.stdout.splitlines()[0].split()[0] in ("x", "a")
    # no points from standard input: the header alone
    assert qarvel("millsratio", stdin="").stdout.split() == ["x", "millsratio"]


def test_end_of_options():
    # after "--" every token is a point, so that a point may look like an option
    rows = _rows(qarvel("millsratio_dd", "--dx", "0.5", "--", "-5", "1"))
    assert [float(row[1]) for row in rows] == [symdiff.millsratio_dd(x, 0.5) for x in (-5.0, 1.0)]


# The commands of qarvel.normal and of the gradient and moments of the
# truncated normal, with their true values against the test references.

@pytest.mark.parametrize("args, ref", [
    (["log_cdf", "-40", "-1", "0", "5", "40"], lambda x: [h.log_cdf_ref(x)]),
    (["inv_mills", "-1e4", "-40", "0", "5", "40"], lambda x: [h.inv_mills_ref(x)]),
    (["inv_mills_delta", "-1e4", "-40", "0", "5", "30"], lambda x: [h.inv_mills_delta_ref(x)]),
    (["truncnorm_log_mass_grad", "--b", "41", "-1", "40", "40.999"], lambda a: h.truncnorm_grad_ref(a, 41.0)),
    (["truncnorm_moments", "--hi", "1", "--loc", "-40", "0", "0.5"],
     lambda lo: [(lambda r: [r[0], -40 + r[1], r[2]])(h.truncnorm_ref(mp.mpf(lo) + 40, mp.mpf(41)))]),
])
def test_statistical_commands(args, ref):
    from qarvel import normal, truncnorm
    r = qarvel(args[0], "--naive", *args[1:])
    header, *rows = [row.split() for row in r.stdout.splitlines()]
    assert r.returncode == 0 and r.stderr == ""
    bounds = {"truncnorm_moments": 4, "truncnorm_log_mass_grad": 2}.get(args[0], 1)
    for row in rows:
        x = float(row[0])
        with mp.workdps(60):
            want = ref(x)
            want = [float(v) for v in (want[0] if args[0] == "truncnorm_moments" else want)]
        # value, textbook, true, error, textbook's error for each result
        assert [float(v) for v in row[bounds + 2::5]] == want, row
        assert all(float(e) < 16 for e in row[bounds + 3::5]), row
    if args[0] == "truncnorm_log_mass_grad":
        assert header == ["a", "b", "da", "da_textbook", "da_true", "da_error", "da_textbook_error",
                          "db", "db_textbook", "db_true", "db_error", "db_textbook_error"]
        assert [[float(row[2]), float(row[7])] for row in rows] == \
            [list(map(float, truncnorm.log_mass_grad(float(row[0]), 41.0))) for row in rows]
    elif args[0] == "truncnorm_moments":
        # loc and scale in the row, beside the bounds
        assert header[:7] == ["lo", "hi", "loc", "scale", "log_mass", "log_mass_textbook", "log_mass_true"]
        assert all(row[2:4] == ["-40.0", "1.0"] for row in rows)
        assert [[float(v) for v in row[4::5]] for row in rows] == \
            [list(map(float, truncnorm.moments(float(row[0]), 1.0, -40.0))) for row in rows]
    else:
        assert [float(row[1]) for row in rows] == [float(getattr(normal, args[0])(float(row[0]))) for row in rows]


def test_truncated_normal_distribution_and_draws():
    from qarvel import truncnorm
    import numpy as np
    r = qarvel("truncnorm_cdf", "--a", "40", "--b", "41", "40.01", "40.1", "39")
    header, *rows = [row.split() for row in r.stdout.splitlines()]
    assert r.returncode == 0 and header == ["x", "a", "b", "truncnorm_cdf"]
    assert [float(row[3]) for row in rows] == [truncnorm.cdf(x, 40.0, 41.0) for x in (40.01, 40.1, 39.0)]
    r = qarvel("truncnorm_ppf", "--naive", "--a", "40", "1e-10", "0.9")
    _, *rows = r.stdout.splitlines()
    for row, q in zip(rows, (1e-10, 0.9)):
        _, _, _, ours, textbook, true, _, _ = row.split()
        assert float(ours) == truncnorm.ppf(q, 40.0, np.inf) and textbook == "inf"
        assert abs(float(true) - float(ours)) <= 4e-15 * 40   # the true quantile, to a few ulps
    r = qarvel("truncnorm_rvs", "--seed", "7", "--b", "1e300", "-1", "40", "1e6")
    _, *rows = r.stdout.splitlines()
    assert r.returncode == 0 and [float(row.split()[2]) for row in rows] == \
        list(truncnorm.rvs(np.array([-1.0, 40.0, 1e6]), 1e300, random_state=7))
    r = qarvel("truncnorm_ppf", "1.5")
    assert (r.returncode, r.stderr) == (1, "qarvel: truncnorm_ppf requires 0 <= q <= 1.\n")
    # NaN: a NaN row, as every other command prints
    [[q, a, b, value, textbook, true, error, textbook_error]] = _rows(qarvel("truncnorm_ppf", "--naive", "nan"))
    assert (q, value, textbook, true, error, textbook_error) == ("nan", "nan", "nan", "-", "-", "-")


def test_naive_draws_are_compared_with_the_draw_beside_them():
    # the textbook column inverts u = cdf(x) of the draw x beside it; exact, that gives x back
    from qarvel import truncnorm
    import numpy as np
    rows = _rows(qarvel("truncnorm_rvs", "--naive", "--seed", "3", "--b", "41", "-1", "0.5", "40"))
    draws = truncnorm.rvs(np.array([-1.0, 0.5, 40.0]), 41.0, random_state=3)
    for (a, b, x, textbook, true, error, textbook_error), draw in zip(rows, draws):
        assert float(x) == float(true) == draw and error == "0"
        if a != "40.0":   # the inversion by hand within some units of the draw
            assert abs(float(textbook) - draw) <= 1e-13 * abs(draw)
    assert rows[2][3:] == ["inf", rows[2][2], "0", "inf"]   # Phi(40) rounds to 1


def test_large_seeds_are_seeds():
    from qarvel import truncnorm
    [[a, b, x]] = _rows(qarvel("truncnorm_rvs", "--seed", "2147483648", "0"))
    assert float(x) == truncnorm.rvs(0.0, float("inf"), random_state=2147483648)


# The commands of qarvel.symdiff and qarvel.relmeans, run in this process.

def test_divided_difference_commands(capsys):
    from qarvel.__main__ import main
    assert main(["millsratio_dd", "--dx", "0.245", "5", "30"]) == 0
    lines = capsys.readouterr().out.splitlines()[1:]   # after the header
    assert [float(s.split()[1]) for s in lines] == [DD(5.0, 0.245, 1), DD(30.0, 0.245, 1)]
    assert main(["millsratio_dd_cf", "--dx=0.1", "--n-terms", "0", "5"]) == 0
    assert float(capsys.readouterr().out.splitlines()[1].split()[1]) == 0.040016006402561026
    assert main(["millsratio_dd", "--theta", "-1", "--dx", "0.3", "0"]) == 0
    assert float(capsys.readouterr().out.splitlines()[1].split()[1]) == 3.339458003307186
    assert main(["millsratio_dd", "5"]) == 2          # --dx is required
    capsys.readouterr()
    assert main(["--list"]) == 0
    listing = capsys.readouterr().out
    assert "millsratio_dd " in listing and "millsratio_dd_cf" in listing


def test_relative_mean_commands(capsys):
    from qarvel.__main__ import main
    assert main(["powrel", "--a", "2", "1", "-0.5", "0"]) == 0
    header, *rows = [line.split() for line in capsys.readouterr().out.splitlines()]
    assert header == ["x", "powrel"] and [float(v) for _, v in rows] == [1.5, 0.75, 1.0]
    assert main(["logrel", "1e-10"]) == 0
    assert float(capsys.readouterr().out.splitlines()[1].split()[1]) == logrel(1e-10)
    assert main(["powrel", "0.5"]) == 2      # --a is required
    assert "needs --a" in capsys.readouterr().err


@pytest.mark.parametrize("args", [["logrel", "0.5", "-1"], ["powrel", "--a=-3", "-inf"]])
def test_relative_mean_domain_error(args):
    r = subprocess.run([sys.executable, "-m", "qarvel", *args], capture_output=True, text=True)
    assert r.returncode == 1
    assert r.stderr == f"qarvel: {args[0]}: {DOMAIN}\n"
    assert r.stdout == ""
