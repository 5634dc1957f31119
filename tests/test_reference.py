"""The references of every function of the list (qarvel._reference.REFERENCES)
at the edges of their domains, where the references of the interior do not
reach, against independent values: exact fractions, limits, mpmath's own
normal distribution (ncdf, npdf, erfinv) and identities."""

import math
from fractions import Fraction

import mpmath as mp
import pytest

from qarvel import _reference as ref
from qarvel._kernel_table import FUNCTIONS

INF = math.inf


def test_one_reference_per_function_of_the_list():
    assert set(ref.REFERENCES) == {row.qualname for row in FUNCTIONS}


def _R(x):
    # R(x) = Phi(-x)/phi(x), by mpmath's normal distribution
    return mp.ncdf(-x) / mp.npdf(x)


def _cf(t, n):
    # the depth-n fraction, exactly
    return ref.continued_fraction(Fraction(t), n)


with mp.workdps(80):
    CASES = [
        # a step below the doubles' resolution: the limit -R'(1) = 1 - R(1)
        ("ufuncs.millsratio_dd", (1.0, 5e-324, 1), 1 - _R(mp.mpf(1))),
        ("ufuncs.millsratio_dd", (30.0, 1e-6, 1),
         (_R(30 - mp.mpf(1e-6)) - _R(30 + mp.mpf(1e-6))) / (2 * mp.mpf(1e-6))),
        ("ufuncs.millsratio_dd", (0.0, 0.3, -1), _R(mp.mpf(0.3)) / mp.mpf(0.3)),
        ("ufuncs.millsratio_dd", (2.0, 0.0, -1), mp.inf),
        # the depth of n_terms: 0 is 0, every other value below 2 is 1
        ("ufuncs.millsratio_dd_cf", (5.0, 0.1, 0), (1 / (5 - Fraction(0.1)) - 1 / (5 + Fraction(0.1))) / Fraction(0.2)),
        ("ufuncs.millsratio_dd_cf", (5.0, 0.1, -3),
         (_cf(5 - Fraction(0.1), 1) - _cf(5 + Fraction(0.1), 1)) / (2 * Fraction(0.1))),
        ("ufuncs.millsratio_dd_cf", (30.0, 1e-6, 8),
         (_cf(30 - Fraction(1e-6), 8) - _cf(30 + Fraction(1e-6), 8)) / (2 * Fraction(1e-6))),
        # an empty interval: the limits of a point mass
        ("truncnorm.log_mass", (1.0, 1.0), -mp.inf),
        ("truncnorm.mean", (-3.0, -3.0), mp.mpf(-3)),
        ("truncnorm.var", (2.0, 2.0), mp.mpf(0)),
        # far beyond erfc's reach: the variance of the tail beyond a is 1/a^2 - 6/a^4 + ...
        ("truncnorm.var", (2e154, INF), 1 / mp.mpf(2e154) ** 2),
        ("truncnorm.mean", (-1.0, 2e154), mp.npdf(1) / mp.ncdf(1)),
        ("truncnorm._moments", (0.5, 0.5, 3.0, 2.0), (-mp.inf, mp.mpf(0.5), mp.mpf(0))),
        ("truncnorm._moments", (0.0, 1.0, -40.0, 1.0),
         (mp.log(mp.ncdf(-40) - mp.ncdf(-41)), -40 + (mp.npdf(40) - mp.npdf(41)) / (mp.ncdf(-40) - mp.ncdf(-41)), None)),
        # points outside the interval, and the step at a for a = b
        ("truncnorm._cdf", (-50.0, -1.0, 1.0), mp.mpf(0)),
        ("truncnorm._cdf", (50.0, -1.0, 1.0), mp.mpf(1)),
        ("truncnorm._cdf", (1.0, 1.0, 1.0), mp.mpf(1)),
        ("truncnorm._sf", (1.0, 1.0, 1.0), mp.mpf(0)),
        ("truncnorm._log_cdf", (-1.0, 40.0, 41.0), -mp.inf),
        ("truncnorm._log_sf", (50.0, 40.0, 41.0), -mp.inf),
        # log sf near 1: -Phi(x), far below the doubles
        ("truncnorm._log_sf", (-50.0, -INF, INF), -mp.ncdf(-50)),
        ("truncnorm._log_cdf", (50.0, 40.0, INF), mp.log1p(-mp.ncdf(-50) / mp.ncdf(-40))),
        # the quantile: the bounds, the symmetric median, the normal's own
        ("truncnorm._ppf", (0.0, -2.0, 3.0), mp.mpf(-2)),
        ("truncnorm._ppf", (1.0, -2.0, 3.0), mp.mpf(3)),
        ("truncnorm._ppf", (0.3, 2.0, 2.0), mp.mpf(2)),
        ("truncnorm._ppf", (0.5, -1.0, 1.0), mp.mpf(0)),
        ("truncnorm._ppf", (1e-10, -INF, INF), mp.sqrt(2) * mp.erfinv(2 * mp.mpf(1e-10) - 1)),
        ("truncnorm._ppf", (0.75, -INF, INF), mp.sqrt(2) * mp.erfinv(mp.mpf(0.5))),
        # the forms in a normal's units: standardised exactly (scale a power of 2)
        ("truncnorm._cdf_loc", (2.0, 1.0, 3.0, 1.0, 0.5),
         (mp.ncdf(2) - mp.ncdf(0)) / (mp.ncdf(4) - mp.ncdf(0))),
        ("truncnorm._ppf_loc", (0.75, -INF, INF, 1.0, 0.5), 1 + mp.sqrt(2) * mp.erfinv(mp.mpf(0.5)) / 2),
    ]


@pytest.mark.parametrize("qualname, args, want", CASES, ids=[f"{c[0]}{c[1]}" for c in CASES])
def test_edges_against_independent_values(qualname, args, want):
    got = ref.REFERENCES[qualname](*args)
    got, want = (got, want) if isinstance(want, tuple) else ((got,), (want,))
    with mp.workdps(80):
        for g, w in zip(got, want):
            if w is None:
                continue
            w = mp.mpf(w.numerator) / w.denominator if isinstance(w, Fraction) else w
            if mp.isinf(w) or w == 0:
                assert g == w, (g, w)
            else:
                assert abs(g - w) <= 1e-45 * abs(w), (mp.nstr(g, 20), mp.nstr(w, 20))


@pytest.mark.parametrize("q, a, b", [
    (0.9, 40.0, INF), (1e-10, 40.0, INF), (0.3, -1e-3, 2e-3), (1e-300, -INF, INF), (1 - 2.0**-53, -INF, 41.0),
    (0.2, -41.0, -40.0), (0.6, 1e10, 1e10 + 1e-5),
])
def test_quantile_inverts_the_distribution_function(q, a, b):
    # cdf(ppf(q)) = q, or sf(ppf(q)) = 1 - q where q is near 1
    x = ref.truncnorm_ppf_value(q, a, b)
    c, s = ref.truncnorm_cdf_value(x, a, b)
    with mp.workdps(80):
        got, want = (c, mp.mpf(q)) if q <= 0.5 else (s, 1 - mp.mpf(q))
        assert abs(got - want) <= 1e-45 * want, (mp.nstr(got, 20), mp.nstr(want, 20))
