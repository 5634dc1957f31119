"""qarvel.truncnorm at its edges and in a normal's own units: the far-tail
and overflowing moments, quantiles of subnormal probabilities and at bounds
beyond 2^53, intervals a few subnormals wide, and cdf, sf, their logs, ppf
and rvs with loc and scale, against mpmath with the standardised values
taken exactly."""

import math

import mpmath as mp
import numpy as np
import pytest
from scipy import stats

import helpers as h
from qarvel import truncnorm as tn

INF = math.inf
EPS = 2.0**-52


def _mpf(v):
    return mp.mpf(float(v))


def _std(v, loc, scale):
    """(v - loc)/scale, exactly (as far as 400 digits go), as an mpf."""
    with mp.workdps(400):
        return (_mpf(v) - _mpf(loc)) / _mpf(scale) if math.isfinite(v) else _mpf(v)


# --- the moments: the far tail and standardised bounds beyond the doubles ---------------------

@pytest.mark.parametrize("dtype, lo, hi, loc, scale", [
    (np.float64, 0.0, INF, -1e10, 1.0),
    (np.float64, 0.0, INF, -1.0, 1e-10),
    (np.float64, 0.0, 1e300, -1e10, 1.0),
    (np.float64, -INF, 0.0, 1e10, 1.0),
    (np.float32, 47.67216, INF, -49.738247, 0.0020642348),
])
def test_far_tail_mean_is_not_nan(dtype, lo, hi, loc, scale):
    lo, hi, loc, scale = (dtype(v) for v in (lo, hi, loc, scale))
    with np.errstate(invalid="raise"):
        _, m, _ = tn.moments(lo, hi, loc, scale)
    a, b = _std(lo, loc, scale), _std(hi, loc, scale)
    with mp.workdps(400):
        mean = h.truncnorm_tail_ref(a, b)[1] if a >= 0 else -h.truncnorm_tail_ref(-b, -a)[1]
        ref = _mpf(loc) + _mpf(scale) * mean
    unit = 52 if dtype is np.float64 else 23
    assert h.rel_err(float(m), ref) * 2.0**(unit - 52) <= 4, (float(m), float(ref))


@pytest.mark.parametrize("lo, hi, loc, scale, mean", [
    # the standardised bounds overflow: the mass sits at the nearer bound
    (1e10, 2e10, 0.0, 1e-300, 1e10),
    (1e308, 1.5e308, -1e308, 1.0, 1e308),
    (1e308, INF, -1e308, 1.0, 1e308),
    (1.0, 2.0, 0.0, 1e-310, 1.0),
    (-2e10, -1e10, 0.0, 1e-300, -1e10),
    # (-inf, inf) after standardisation: the whole normal
    (0.0, INF, 1e300, 1e-300, 1e300),
    (-1e300, 1e300, 1e299, 1e-300, 1e299),
    # the excess scale^2/(lo - loc) is a subnormal above lo = 0
    (0.0, INF, -1e300, 1e-10, float(mp.mpf("1e-20") / mp.mpf(1e300))),
])
def test_moments_where_the_standardised_bounds_overflow(lo, hi, loc, scale, mean):
    with np.errstate(invalid="raise", over="ignore"):
        log_mass, m, var = tn.moments(lo, hi, loc, scale)
    assert float(m) == mean


# --- ppf: subnormal probabilities, bounds beyond 2^53 ------------------------------------------

@pytest.mark.parametrize("dtype", [np.float64, np.float32])
@pytest.mark.parametrize("b", [INF, 1.0])
def test_ppf_of_subnormal_probabilities(dtype, b):
    """Near a = 0, cdf(x) = x phi(0)/Z to within x^2: the quantile of a
    subnormal q is q Z/phi(0), within a unit of the last place (of the
    smallest subnormal where it is one)."""
    fi = np.finfo(dtype)
    nbits = fi.nmant
    ints = np.unique(np.concatenate([np.arange(1, 300), (2.0**np.linspace(0, nbits + 2, 400)).astype(np.int64)]))
    q = ints.astype(np.int64 if dtype is np.float64 else np.int32).view(dtype)
    x = tn.ppf(q, dtype(0), dtype(b))
    with mp.workdps(60):
        c = mp.npdf(0) / (mp.ncdf(b) - mp.mpf(0.5))
        worst = 0.0
        for qi, xi in zip(q.tolist(), x.tolist()):
            ref = mp.mpf(qi) / c
            unit = max(ref * mp.mpf(2)**-nbits, mp.mpf(float(fi.smallest_subnormal)))
            worst = max(worst, float(abs(mp.mpf(xi) - ref) / unit))
    assert worst <= 2, worst


@pytest.mark.parametrize("dtype, q, a, b, expected", [
    (np.float64, 0.3, -INF, -1e16, -1e16), (np.float64, 0.7, 1e16, INF, 1e16),
    (np.float64, 1e-300, -INF, -1e16, -1e16), (np.float64, 0.999, -INF, -2.0**60, -2.0**60),
    (np.float64, 0.5, 2.0**53 + 2, INF, 2.0**53 + 2),
    (np.float32, 0.3, -INF, -1e8, -1e8), (np.float32, 0.7, 1e8, INF, 1e8),
])
def test_ppf_at_a_bound_beyond_the_integers(dtype, q, a, b, expected):
    # all the mass lies within 1/|bound| of the bound, far below its ulp
    assert tn.ppf(dtype(q), dtype(a), dtype(b)) == dtype(expected)


# --- intervals a few subnormals wide ---------------------------------------------------------------

@pytest.mark.parametrize("x, a, b", [
    (0.0, -5e-324, 5e-324), (1e-320, 0.0, 2e-320), (5e-324, 0.0, 1.0), (5e-324, 0.0, 1e-323),
    (-1e-321, -2e-321, 2e-321), (1e-310, 0.0, 1.0), (2e-323, 1e-323, 4e-323),
])
def test_distribution_functions_on_subnormal_scales(x, a, b):
    """cdf and sf as the nearest doubles to the truth (they may be
    subnormal), and their logs to 16 units."""
    c, s = h.truncnorm_cdf_ref(x, a, b)
    assert float(tn.cdf(x, a, b)) == float(c)
    assert float(tn.sf(x, a, b)) == float(s)
    with mp.workdps(70):
        for got, ref in [(tn.log_cdf(x, a, b), mp.log(c) if c < 0.5 else mp.log1p(-s)),
                         (tn.log_sf(x, a, b), mp.log(s) if s < 0.5 else mp.log1p(-c))]:
            assert abs(float(got) - ref) <= 16 * EPS * abs(ref) + 5e-324


# --- cdf, sf, their logs and ppf in a normal's own units ------------------------------------------

# (lo, hi, loc, scale): far beyond either bound, tiny and large scales, the
# two-sided central case, narrow intervals, either orientation
UNITS = [(0.0, INF, -1e10, 1.0), (-INF, 0.0, 1e10, 1.0), (0.0, INF, -1.0, 1e-10), (0.0, 1e300, -1e10, 1.0),
         (2.0, 3.0, -40.0, 1.0), (-3.0, -2.0, 40.0, 1.0), (1e6, 1e6 + 1e-4, 0.0, 1e-3), (-1.0, 2.0, 0.25, 3.0),
         (10.0, 12.0, 11.0, 1e5), (0.0, 1.0, -1e6, 1e-3), (-5.0, INF, 100.0, 7.0), (1e-300, 3e-300, 0.0, 1e-300)]
QS = [1e-300, 1e-30, 1e-8, 0.01, 0.3, 0.5, 0.7, 0.99, 1 - 1e-8]


def _ref_cdf_sf(x, lo, hi, loc, scale):
    return h.truncnorm_cdf_ref(_std(x, loc, scale), _std(lo, loc, scale), _std(hi, loc, scale))


def _log_mass(a, b):
    if a + b < 0:
        a, b = -b, -a
    if a < 1e3:
        return h.truncnorm_exact(a, b)[0]
    with mp.workdps(70):
        return -a * a / 2 - mp.log(mp.sqrt(2 * mp.pi)) + mp.log(h.truncnorm_tail_ref(a, b)[0])


@pytest.mark.parametrize("lo, hi, loc, scale", UNITS)
def test_units_against_mpmath(lo, hi, loc, scale):
    """The point measured from the nearer bound: within 16 units of 2^-52
    on top of the rounding of the standardised point (z**2 2^-53 relative
    in the probability, z = (x - loc)/scale); the quantile y where the
    reference probability at y is q to within what that and an error of 16
    units in y allow."""
    kw = dict(loc=loc, scale=scale)
    a, b = _std(lo, loc, scale), _std(hi, loc, scale)
    for q in QS:
        y = float(tn.ppf(q, lo, hi, **kw))
        assert lo <= y <= hi
        if not lo < y < hi:
            continue
        zz = _std(y, loc, scale)
        c, s = h.truncnorm_cdf_ref(zz, a, b)
        with mp.workdps(70):
            p = min(c, s)
            slack = 16 + float(zz * zz) / 2
            for got, ref in [(tn.cdf(y, lo, hi, **kw), c), (tn.sf(y, lo, hi, **kw), s),
                             (tn.log_cdf(y, lo, hi, **kw), mp.log(c) if c < 0.5 else mp.log1p(-s)),
                             (tn.log_sf(y, lo, hi, **kw), mp.log(s) if s < 0.5 else mp.log1p(-c))]:
                assert h.rel_err(float(got), ref) <= slack * (1 + abs(float(mp.log(p)))), (q, y, float(got))
            # d log p/dy at y, the density over the probability
            dens = mp.exp(-zz * zz / 2 - _log_mass(a, b)) / mp.sqrt(2 * mp.pi) / _mpf(scale)
            target = q if q <= 0.5 else 1 - mp.mpf(q)
            got_p = c if q <= 0.5 else s
            err = abs(mp.log(got_p / target))
            tol = slack * EPS * (1 + abs(float(mp.log(p)))) + 16 * EPS * abs(y) * dens / got_p
            assert err <= tol, (q, y, float(err), float(tol))


@pytest.mark.parametrize("lo, hi, loc, x, cdf", [
    # X - lo is exponential of rate |loc| to 1/loc^2: cdf = 1 - e^{-|loc| (x - lo)}
    (0.0, INF, -1e10, 1e-10, 1 - math.exp(-1)),
    (0.0, INF, -1e10, 3e-10, -math.expm1(-3)),
    (-INF, 0.0, 1e10, -1e-10, math.exp(-1)),
    (0.0, INF, -1e12, 1e-12, -math.expm1(-1.0)),
])
def test_units_far_tail_excess(lo, hi, loc, x, cdf):
    got = float(tn.cdf(x, lo, hi, loc=loc))
    assert abs(got - cdf) <= 4 * EPS * cdf, got
    assert abs(float(tn.sf(x, lo, hi, loc=loc)) - (1 - cdf)) <= 4 * EPS * max(cdf, 1 - cdf)
    # the standardised recipe loses it: the point rounds to the bound
    assert tn.cdf((x - loc), lo - loc, hi - loc) in (0.0, 1.0)


def test_units_defaults_are_the_standardised_calls():
    rng = np.random.default_rng(4)
    a = rng.uniform(-5, 5, 300)
    b = a + rng.exponential(2, 300)
    x = a + (b - a) * rng.random(300)
    q = rng.random(300)
    for name in ("cdf", "sf", "log_cdf", "log_sf", "ppf"):
        f, uf = getattr(tn, name), getattr(tn, "_" + name)
        arg = q if name == "ppf" else x
        want = h.bits_array(uf(arg, a, b))
        assert h.bits_array(f(arg, a, b)) == want
        # loc = 0 and scale = 1 as arrays run the kernels of the 3-argument calls
        assert h.bits_array(f(arg, a, b, loc=np.zeros(300), scale=np.ones(300))) == want
        out = np.empty(300)
        assert f(arg, a, b, loc=0.5, scale=2.0, out=out) is out
        assert f(arg.astype(np.float32), a.astype(np.float32), b.astype(np.float32), loc=0.5).dtype == np.float32


@pytest.mark.parametrize("name", ["cdf", "sf", "log_cdf", "log_sf", "ppf"])
def test_units_domain(name):
    f = getattr(tn, name)
    with np.errstate(invalid="raise"):
        for loc, scale in [(0.0, -1.0), (0.0, 0.0), (INF, 1.0), (0.0, INF)]:
            with pytest.raises(FloatingPointError):
                f(0.5, 0.0, 1.0, loc=loc, scale=scale)
        assert math.isnan(f(0.5, 0.0, 1.0, loc=math.nan, scale=-1.0))   # quietly


# --- rvs in a normal's own units ----------------------------------------------------------------

def test_rvs_units_far_beyond_the_bound():
    """Drawn as the bound plus the excess: inside the open interval,
    distinct, and exponential of rate |loc| about it."""
    for loc in (-1e6, -1e10):
        z = tn.rvs(0.0, INF, size=200_000, random_state=7, loc=loc)
        assert np.all(z > 0) and len(np.unique(z)) == z.size
        assert stats.kstest(z * -loc, "expon").pvalue > 1e-4
        # the recipe cancels
        assert np.mean(loc + tn.rvs(-loc, INF, size=200_000, random_state=7) == 0) > 0


def test_rvs_units_stream():
    """The same uniforms as the standardised draws: the same generator state
    afterwards, draws equal to loc + scale x where that is exact, and the
    default loc and scale give the standardised stream bit for bit."""
    lo = np.array([-1.0, 0.0, 3.0, -np.inf, 2.0])
    hi = np.array([1.0, np.inf, 3.5, 0.0, 2.0])
    g1, g2 = np.random.default_rng(5), np.random.default_rng(5)
    y = tn.rvs(lo, hi, random_state=g1, loc=0.5, scale=2.0)
    x = tn.rvs((lo - 0.5) / 2.0, (hi - 0.5) / 2.0, random_state=g2)
    assert g1.bit_generator.state == g2.bit_generator.state
    np.testing.assert_allclose(y, 0.5 + 2.0 * x, rtol=4 * EPS, atol=4 * EPS)
    assert h.bits_array(tn.rvs(lo, hi, random_state=1, loc=0.0, scale=1.0)) == \
        h.bits_array(tn.rvs(lo, hi, random_state=1))
    with np.errstate(invalid="raise"), pytest.raises(FloatingPointError):
        tn.rvs(0.0, 1.0, random_state=1, loc=0.0, scale=-1.0)
    assert math.isnan(tn.rvs(0.0, 1.0, random_state=1, loc=math.nan))


def test_rvs_units_broadcast():
    z = tn.rvs(0.0, INF, size=(3, 4), random_state=0, loc=np.array([-1.0, 0.0, 1.0, 2.0]), scale=[[1.0], [2.0], [3.0]])
    assert z.shape == (3, 4) and np.all(z >= 0)
    with pytest.raises(ValueError, match="shape mismatch"):
        tn.rvs(0.0, 1.0, size=3, random_state=0, loc=[0.0, 1.0])


def test_dask_arrays_keep_dispatching():
    """The functions call single-output ufuncs, which Dask takes through
    __array_ufunc__: lazily, with and without loc and scale."""
    da = pytest.importorskip("dask.array")
    x = da.from_array(np.linspace(0.1, 3.0, 40), chunks=10)
    for name in ("cdf", "sf", "log_cdf", "log_sf"):
        f = getattr(tn, name)
        for kw in ({}, {"loc": -1.0, "scale": 2.0}):
            got = f(x, 0.0, 4.0, **kw)
            assert type(got).__name__ == "Array"
            assert h.bits_array(got.compute()) == h.bits_array(f(x.compute(), 0.0, 4.0, **kw))
    q = da.from_array(np.linspace(0.05, 0.95, 40), chunks=10)
    got = tn.ppf(q, 0.0, 4.0, loc=-1.0)
    assert type(got).__name__ == "Array"
    assert h.bits_array(got.compute()) == h.bits_array(tn.ppf(q.compute(), 0.0, 4.0, loc=-1.0))


MEAN_OFFSET_POINTS = [(0.0, 1.0), (-1.0, 1.0), (-3.0, 5.0), (-5.0, 3.0), (10.0, 10.5), (40.0, math.inf),
                      (-math.inf, -50.0), (1e3, 1e3 + 1e-3), (-2.0, math.inf), (0.5, 0.5 + 1e-6)]


@pytest.mark.parametrize("dtype, tol", [(np.float64, 1), (np.float32, 1)])  # measured: 0.63, 0.53
def test_mean_offset_against_mpmath(dtype, tol):
    # the list's private entry behind the moments' mean (and qarvel.jax's
    # derivatives): E[X] - a where a + b >= 0, E[X] - b otherwise, with no
    # cancellation, in units of the type's last place
    from qarvel._reference import REFERENCES
    ref = REFERENCES["truncnorm._mean_offset"]

    points = [tuple(float(dtype(v)) for v in p) for p in MEAN_OFFSET_POINTS]
    unit = 52 if dtype == np.float64 else 23
    h.check_accuracy(lambda a, b: float(tn._mean_offset(dtype(a), dtype(b))), ref, points, tol, unit=unit)
