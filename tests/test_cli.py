"""python -m qarvel: values to 17 digits, standard input, --list, --naive,
and one-line errors with their exit statuses."""

import shlex
import subprocess
import sys

import mpmath as mp
import pytest

import helpers as h
from qarvel import mills


def qarvel(*args, stdin=None):
    return subprocess.run([sys.executable, "-m", "qarvel", *args], input=stdin,
                          capture_output=True, text=True, timeout=60)


def test_values_round_trip():
    r = qarvel("millsratio", "-40", "-1", "0", "1", "9.5", "40", "1e8")
    assert r.returncode == 0 and r.stderr == ""
    rows = [line.split() for line in r.stdout.splitlines()]
    assert [float(x) for x, _ in rows] == [-40, -1, 0, 1, 9.5, 40, 1e8]
    # 17 significant digits: every value reads back as the same double
    assert [float(v) for _, v in rows] == [mills.millsratio(float(x)) for x, _ in rows]


def test_points_from_standard_input():
    r = qarvel("millsratio_d1", stdin="0.5\n 2  30\n")
    assert r.returncode == 0
    assert [float(line.split()[1]) for line in r.stdout.splitlines()] == \
        [mills.millsratio_d1(v) for v in (0.5, 2.0, 30.0)]


def test_list_names_every_function():
    r = qarvel("--list")
    names = [line.split()[0] for line in r.stdout.splitlines()]
    assert r.returncode == 0 and names == [
        "millsratio", "millsratio_d1", "millsratio_d3", "millsratio_rel_below1",
        "millsratio_dd", "millsratio_dd_cf", "logrel", "powrel",
        "truncnorm_log_mass", "truncnorm_mean", "truncnorm_var",
        "truncnorm_cdf", "truncnorm_sf", "truncnorm_log_cdf", "truncnorm_log_sf", "truncnorm_ppf",
        "truncnorm_rvs"]


def test_naive_column_shows_the_textbook_failure():
    r = qarvel("millsratio_d1", "--naive", "50")
    header, row = r.stdout.splitlines()
    x, ours, textbook, true = row.split()
    assert header.split()[-4:] == ["textbook", "formula", "true", "value"]
    assert float(ours) == mills.millsratio_d1(50.0) and textbook == "nan"
    # the true value, rounded to a double
    assert float(true) == float(h.R1(50.0))


@pytest.mark.parametrize("args, ref", [
    (["millsratio", "-1", "30"], h.R),
    (["millsratio_d3", "5", "1e3"], h.R3),
    (["millsratio_rel_below1", "1e-9", "0"], h.Rrel),
    (["millsratio_dd", "--dx", "1e-6", "30"], lambda x: _dd(x, 1e-6)),
    (["logrel", "1e-17", "0.5"], lambda x: mp.log1p(x) / x if x else 1),
])
def test_true_value_column(args, ref):
    r = qarvel(args[0], "--naive", *args[1:])
    assert r.returncode == 0 and r.stderr == ""
    for row in r.stdout.splitlines()[1:]:
        x, _, _, true = row.split()
        with mp.workdps(60):
            assert float(true) == float(ref(float(x))), row
    # beyond the doubles, the true value as it is
    r = qarvel("millsratio", "--naive", "-40")
    assert r.stdout.splitlines()[1].split()[-1].startswith("6.83400758969235")


def _dd(x, dx):
    with mp.workdps(80):
        return (h.R(mp.mpf(x) - dx) - h.R(mp.mpf(x) + dx)) / (2 * mp.mpf(dx))


def test_output_cut_short_ends_quietly():
    # the reader closes the pipe after one line: no traceback
    r = subprocess.run(f"{shlex.quote(sys.executable)} -m qarvel millsratio $(seq 20000) | head -1",
                       shell=True, capture_output=True, text=True, timeout=60,
                       executable="/bin/bash")
    x, v = r.stdout.split()
    assert r.stderr == "" and float(v) == mills.millsratio(1.0)


@pytest.mark.parametrize("args, status, message", [
    (["nosuch", "1"], 2, "qarvel: unknown function 'nosuch' (python -m qarvel --list)"),
    (["millsratio", "1", "abc"], 2, "qarvel: not a number: 'abc'"),
    (["millsratio", "--dx", "1", "1"], 2, "qarvel: millsratio has no option --dx"),
    (["millsratio_dd", "1"], 2, "qarvel: millsratio_dd needs --dx"),
    (["millsratio_dd", "--dx", "1", "--theta", "x", "1"], 2, "qarvel: bad value for --theta: 'x'"),
    (["millsratio_dd", "--dx", "1", "--theta", "2147483648", "1"], 2,
     "qarvel: bad value for --theta: '2147483648'"),
    (["millsratio_dd_cf", "--dx", "1", "--n_terms=-2147483649", "1"], 2,
     "qarvel: bad value for --n_terms: '-2147483649'"),
    (["millsratio_rel_below1", "2"], 1,
     "qarvel: millsratio_rel_below1: millsratio_rel_below1 requires 0 <= x <= 1."),
    (["truncnorm_mean", "--b", "1", "0", "2"], 1, "qarvel: truncnorm_mean: truncnorm_mean requires a <= b."),
])
def test_errors_are_one_line(args, status, message):
    r = qarvel(*args)
    assert (r.returncode, r.stderr, r.stdout) == (status, message + "\n", "")


def test_truncated_normal_takes_the_upper_bound_as_an_option():
    from qarvel import truncnorm
    r = qarvel("truncnorm_var", "--naive", "--b", "41", "40", "-41")
    _, *rows = r.stdout.splitlines()
    assert r.returncode == 0 and [float(row.split()[1]) for row in rows] == \
        [truncnorm.var(40.0, 41.0), truncnorm.var(-41.0, 41.0)]
    assert rows[0].split()[2] == "nan"  # 0/0 in the textbook form
    r = qarvel("truncnorm_mean", "40")  # b defaults to +inf
    assert float(r.stdout.split()[1]) == truncnorm.mean(40.0, float("inf"))


def test_truncated_normal_distribution_and_draws():
    from qarvel import truncnorm
    import numpy as np
    r = qarvel("truncnorm_cdf", "--a", "40", "--b", "41", "40.01", "40.1", "39")
    assert r.returncode == 0 and [float(row.split()[1]) for row in r.stdout.splitlines()] == \
        [truncnorm.cdf(x, 40.0, 41.0) for x in (40.01, 40.1, 39.0)]
    r = qarvel("truncnorm_ppf", "--naive", "--a", "40", "1e-10", "0.9")
    _, *rows = r.stdout.splitlines()
    for row, q in zip(rows, (1e-10, 0.9)):
        _, ours, textbook, true = row.split()
        assert float(ours) == truncnorm.ppf(q, 40.0, np.inf) and textbook == "inf"
        assert abs(float(true) - float(ours)) <= 4e-15 * 40   # the true quantile, to a few ulps
    r = qarvel("truncnorm_rvs", "--seed", "7", "--b", "1e300", "-1", "40", "1e6")
    assert r.returncode == 0 and [float(row.split()[1]) for row in r.stdout.splitlines()] == \
        list(truncnorm.rvs(np.array([-1.0, 40.0, 1e6]), 1e300, random_state=7))
    r = qarvel("truncnorm_ppf", "1.5")
    assert (r.returncode, r.stderr) == (1, "qarvel: truncnorm_ppf: truncnorm_ppf requires 0 <= q <= 1.\n")
