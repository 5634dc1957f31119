"""qarvel.normal: log Phi, the inverse Mills ratio and its derivative delta,
against mpmath over the whole line, at their edges, and as ufuncs."""

import math

import mpmath as mp
import numpy as np
import pytest

import helpers as h
from qarvel import normal as nm
from qarvel._regimes import THRESHOLDS

INF, NAN = math.inf, math.nan
DBL_MIN, DBL_MAX = 2.0**-1022, 1.7976931348623157e308

FUNCS = {
    "log_cdf": (nm.log_cdf, h.log_cdf_ref),
    "inv_mills": (nm.inv_mills, h.inv_mills_ref),
    "inv_mills_delta": (nm.inv_mills_delta, h.inv_mills_delta_ref),
}
# Relative error allowed, in units of 2^-52 (float64) and 2^-23 (float32): the
# figures of tests/accuracy_figures.py, largest over each function's regimes.
TOL = {name: h.figure(f"normal.{name}") for name in ("log_cdf", "inv_mills", "inv_mills_delta")}
TOL32 = {name: h.figure(f"normal.{name}", "float32") for name in TOL}


def _regimes():
    """Points of every regime of the kernels: x <= 0, where each comes from
    R(-x) (central, tail, far tail, beyond the point where delta rounds to
    1), the positive side up to 30, the tail of delta beyond, and the edges
    between them."""
    rng = np.random.default_rng(19)
    nd = THRESHOLDS["Normal"]["float64"]
    edges = [0.0, -1.0, 1.0, 10.0, nd["delta_tail_from"], 37.62, 37.71, 38.5, nd["asymptotic_from"],
             -nd["asymptotic_from"], 6.7e7, -6.7e7]
    near = [float(np.nextafter(e, d)) for e in edges for d in (-INF, INF)] + edges
    return {
        "[-1, 1]": rng.uniform(-1, 1, 1500),
        "[-40, -1]": rng.uniform(-40, -1, 1000),
        "(1, 30)": rng.uniform(1, 30, 1000),
        "[30, 40]": rng.uniform(30, 40, 500),
        "far below 0": -np.exp(rng.uniform(np.log(40), np.log(1e300), 800)),
        "edges": np.array(near),
    }


REGIMES = _regimes()


def _err(got, ref, tiny=DBL_MIN):
    """Relative error in ulps of 1.0; a true value beyond the normal range
    asks only for the right neighbourhood (a subnormal within the smallest
    subnormal, or an infinity)."""
    if abs(ref) < tiny:
        return 0.0 if abs(mp.mpf(got) - ref) <= tiny * 2.0**-48 else math.inf
    if abs(ref) > DBL_MAX:
        return 0.0 if math.isinf(got) and (got > 0) == (ref > 0) else math.inf
    return h.rel_err(got, ref)


@pytest.mark.parametrize("regime", REGIMES)
@pytest.mark.parametrize("name", FUNCS)
def test_accuracy_against_mpmath(name, regime):
    f, ref = FUNCS[name]
    h.check_accuracy(f, ref, [float(x) for x in REGIMES[regime]], TOL[name], err=_err, vectorized=True)


@pytest.mark.parametrize("name", FUNCS)
def test_float32_accuracy_against_mpmath(name):
    f, ref = FUNCS[name]
    xs = np.concatenate([v for v in REGIMES.values()])
    xs = xs[np.abs(xs) < 3e38].astype(np.float32)[::3]
    assert f(xs).dtype == np.float32
    h.check_accuracy(lambda x: f(x.astype(np.float32)), ref, [float(x) for x in xs], TOL32[name], unit=23,
                     skip=lambda r: abs(r) < 2.0**-126 or abs(r) > 3.4e38, vectorized=True)


def test_no_spurious_zero_nan_or_inf():
    """Over the whole range of doubles: NaN only for NaN, 0 or inf only where
    the true value is below half the smallest subnormal or beyond range."""
    rng = np.random.default_rng(7)
    bits = rng.integers(0, 2**63 - 2**52, 4000, dtype=np.int64).view(np.float64)  # every finite magnitude
    xs = np.concatenate([bits, -bits, [0.0, -0.0, 5e-324, -5e-324, DBL_MAX, -DBL_MAX]])
    for name, (f, ref) in FUNCS.items():
        got = f(xs)
        assert not np.isnan(got).any(), name
        for g, x in zip(got, xs):
            if not (g == 0 or np.isinf(g)):
                continue
            if x > 40:   # each is below x phi(x) < 1e-345 there
                assert g == 0, (name, x, g)
            elif name == "log_cdf" and x < -1.9e154:   # -x^2/2 beyond range
                assert g == -INF, (name, x, g)
            else:
                r = ref(float(x))
                assert abs(r) < mp.mpf(2) ** -1075 or abs(r) > DBL_MAX, (name, x, g, r)


# (x, log_cdf, inv_mills, inv_mills_delta): the limits and the values the
# formulas give exactly.
EXACT = [
    (-INF, -INF, INF, 1.0),
    (INF, 0.0, 0.0, 0.0),
    (-(2.0**30), -5.764607523034235e17, 2.0**30, 1.0),   # lambda = t (1 + 2^-60 ...), delta 1 - 2^-60
    (-DBL_MAX, -INF, DBL_MAX, 1.0),
    (0.0, None, None, None),
]


@pytest.mark.parametrize("x, log_cdf, inv_mills, delta", EXACT)
def test_exact_values(x, log_cdf, inv_mills, delta):
    for name, want in (("log_cdf", log_cdf), ("inv_mills", inv_mills), ("inv_mills_delta", delta)):
        if want is not None:
            assert float(FUNCS[name][0](x)) == want, (name, x)
    for f, _ in FUNCS.values():
        assert np.isnan(f(NAN))
        assert h.bits(float(f(0.0))) == h.bits(float(f(-0.0)))


def test_against_the_textbook_formulas_where_they_hold():
    """Where the textbook forms keep their digits (|x| < 3), they agree;
    beyond, they fail and these do not: the reason the module exists."""
    from scipy import special, stats
    x = np.linspace(-3, 3, 61)
    assert np.allclose(nm.log_cdf(x), special.log_ndtr(x), rtol=1e-14, atol=0)
    lam = stats.norm.pdf(x) / stats.norm.cdf(x)
    assert np.allclose(nm.inv_mills(x), lam, rtol=1e-13, atol=0)
    assert np.allclose(nm.inv_mills_delta(x), lam * (lam + x), rtol=1e-12, atol=0)
    with np.errstate(all="ignore"):
        assert np.isnan(stats.norm.pdf(-40.0) / stats.norm.cdf(-40.0))
    assert float(nm.inv_mills(-40.0)) == pytest.approx(40.02496885, rel=1e-9)


def test_delta_is_within_zero_and_one():
    x = np.concatenate([-np.exp(np.linspace(0, 700, 2000)), np.linspace(-50, 50, 2001)])
    d = nm.inv_mills_delta(x)
    assert ((d >= 0) & (d <= 1)).all()
    with np.errstate(over="ignore"):   # beyond float32's range: -inf, where delta is 1
        x32 = x.astype(np.float32)
    d32 = nm.inv_mills_delta(x32)
    assert ((d32 >= 0) & (d32 <= 1)).all()


def test_hazard_is_inv_mills_of_minus_x():
    """phi(x)/(1 - Phi(x)), the hazard, as the docstring says."""
    for x in [-3.0, 0.0, 2.5, 10.0, 40.0, 1e5]:
        with mp.workdps(60):
            ref = mp.npdf(x) / (mp.ncdf(-x)) if x < 30 else 1 / h._R(mp.mpf(x))
        assert h.rel_err(float(nm.inv_mills(-x)), ref) <= TOL["inv_mills"], x


def test_ufunc_mechanics():
    x = np.linspace(-50, 50, 12).reshape(3, 4)
    for f, _ in FUNCS.values():
        assert f.nin == 1 and f.nout == 1 and f.types == ["f->f", "d->d"]
        want = f(x.copy())
        out = np.empty_like(x)
        assert f(x, out=out) is out and h.bits_array(out) == h.bits_array(want)
        y = x.copy()
        f(y, out=y)
        assert h.bits_array(y) == h.bits_array(want)
        assert h.bits_array(f(x.T)) == h.bits_array(want.T)
        assert f(np.float32(1.0)).dtype == np.float32
        assert type(f(1)) is np.float64
        with np.errstate(invalid="raise"):   # no argument is outside the domain
            f(np.array([NAN, -INF, INF, 0.0]))


@pytest.mark.parametrize("name", FUNCS)
def test_docstring_examples(name):
    h.check_numpy_docstring(FUNCS[name][0])
