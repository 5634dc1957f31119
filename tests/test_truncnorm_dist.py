"""qarvel.truncnorm's distribution: cdf, sf, their logs and ppf against
mpmath, and rvs by Kolmogorov-Smirnov tests against an independent CDF,
its bounds, its broadcasting and its documented stream."""

import math
import re
import warnings

import mpmath as mp
import numpy as np
import pytest
from scipy import stats

import helpers as h
from qarvel import truncnorm as tn

INF, NAN = math.inf, math.nan
EPS = 2.0**-52

# The intervals of the distribution tests, from near the centre to the far
# tails on both sides, narrow and wide.
INTERVALS = [(0.5, 2.0), (-1e-3, 1e-3), (8.0, INF), (40.0, INF), (40.0, 40.001), (-50.0, -45.0),
             (1e3, INF), (1e6, 1e6 + 1e-6), (-INF, -38.0), (-0.5, INF)]
# More for the accuracy tests: the whole line, straddling, one-sided near 0,
# a few subnormal-scale and wide ones.
ACCURACY_INTERVALS = INTERVALS + [(-INF, INF), (-3.0, 2.0), (0.0, 1e-10), (5.0, 5.5), (1e6, INF),
                                  (-INF, -1e6), (-2.0, 30.0), (0.3, 0.3 + 1e-9), (-40.0, 40.5)]
QS = [1e-300, 1e-100, 1e-20, 1e-10, 1e-5, 0.01, 0.1, 0.3, 0.5, 0.7, 0.9, 0.99, 1 - 1e-5, 1 - 1e-10, 1 - EPS]


# --- references ---------------------------------------------------------------------------

log_mass_ref, ppf_ref = h.truncnorm_log_mass_ref, h.truncnorm_ppf_ref


def cdf_ref(x, a, b):
    return h.truncnorm_cdf_ref(x, a, b)[0]


def sf_ref(x, a, b):
    return h.truncnorm_cdf_ref(x, a, b)[1]


def _points(a, b):
    """Points inside (a, b): the quantiles of QS (from ppf: only the points,
    the references at them are mpmath's), and the midpoint of a finite
    interval."""
    xs = [float(v) for v in tn.ppf(np.array(QS), a, b)]
    if math.isfinite(a) and math.isfinite(b):
        xs.append(0.5 * a + 0.5 * b)
    # subnormal points carry fewer digits than the results asked of them
    return sorted({x for x in xs if a < x < b and not 0 < abs(x) < 2.2250738585072014e-308})


# --- cdf, sf, log_cdf, log_sf -------------------------------------------------------------

@pytest.mark.parametrize("a, b", ACCURACY_INTERVALS)
def test_distribution_functions_against_mpmath(a, b):
    def refs(x):
        c, s = cdf_ref(x, a, b), sf_ref(x, a, b)
        with mp.workdps(h.DIGITS + 10):  # the log of a value near 1 from the other side
            log_c = mp.log1p(-s) if c > 0.5 else mp.log(c)
            log_s = mp.log1p(-c) if s > 0.5 else mp.log(s)
        return c, s, log_c, log_s

    # cdf and sf below the smallest normal double (the logs are negative):
    # no relative accuracy to ask for
    h.check_accuracy(lambda x: (tn.cdf(x, a, b), tn.sf(x, a, b), tn.log_cdf(x, a, b), tn.log_sf(x, a, b)),
                     refs, _points(a, b), 16, skip=lambda v: 0 <= v < 2.2250738585072014e-308)


def test_sf_is_exact_near_the_upper_bound():
    # 1 - cdf would keep 3 digits; sf keeps them all
    x = 2.0 - 1e-12
    assert h.rel_err(float(tn.sf(x, 0.0, 2.0)), sf_ref(x, 0.0, 2.0)) <= 4
    assert h.rel_err(float(1 - tn.cdf(x, 0.0, 2.0)), sf_ref(x, 0.0, 2.0)) > 1e10


# --- ppf ------------------------------------------------------------------------------------

@pytest.mark.parametrize("a, b", ACCURACY_INTERVALS)
def test_ppf_against_mpmath(a, b):
    """Within 16 units of 2^-52 of |x|, plus what an error of 2 units in q
    moves the quantile by (2^-51 min(q, 1 - q)/f(x), the conditioning of the
    quantile, which dominates only where x is near 0)."""
    for q in QS:
        x = float(tn.ppf(q, a, b))
        assert a <= x <= b
        ref, density = ppf_ref(q, a, b, x)
        tol = 16 * EPS * abs(ref) + 2 * EPS * min(q, 1 - q) / density
        assert abs(x - ref) <= tol, (a, b, q, x, float(ref), float(abs(x - ref) / tol))


def test_ppf_inverts_cdf():
    """ppf(cdf(x)) = x where cdf(x) <= 1/2, and -ppf(sf(x); -b, -a) = x
    where sf(x) < 1/2 (the side where the probability keeps its digits), to
    16 units of x plus what an error of 16 units in the probability (the
    documented accuracy of cdf and sf) moves x by (the density from
    log_mass)."""
    rng = np.random.default_rng(5)
    n = 4000
    a = np.concatenate([rng.uniform(-5, 5, n), rng.uniform(30, 1e4, n)])
    b = a + np.concatenate([rng.exponential(1, n), rng.exponential(1e-3, n)])
    b[::5] = INF
    x = a + (np.minimum(b, a + 3) - a) * rng.random(a.size)
    # the lower tail of the whole line and of (-inf, b]
    a = np.concatenate([a, np.full(n, -INF)])
    b = np.concatenate([b, np.where(rng.random(n) < 0.5, INF, rng.uniform(-40, 3, n))])
    x = np.concatenate([x, np.minimum(b[-n:], 0) - rng.exponential(3, n)])
    c, s = tn.cdf(x, a, b), tn.sf(x, a, b)
    keep = np.minimum(c, s) >= 1e-300  # a probability that is a double to go back from
    assert keep.mean() > 0.9
    a, b, x, c, s = a[keep], b[keep], x[keep], c[keep], s[keep]
    back = np.where(c <= 0.5, tn.ppf(c, a, b), -tn.ppf(s, -b, -a))
    log_f = -0.5 * x * x - 0.5 * np.log(2 * np.pi) - tn.log_mass(a, b)
    low = np.minimum(tn.log_cdf(x, a, b), tn.log_sf(x, a, b))
    tol = 16 * EPS * np.abs(x) + 16 * EPS * np.exp(low - log_f)
    bad = ~(np.abs(back - x) <= tol)
    assert not bad.any(), list(zip(a[bad][:3], b[bad][:3], x[bad][:3], back[bad][:3]))


@pytest.mark.parametrize("q, a, b, expected", [
    (0.0, -1.0, 2.0, -1.0), (1.0, -1.0, 2.0, 2.0), (0.3, 4.0, 4.0, 4.0), (0.0, -INF, INF, -INF),
    (1.0, 40.0, INF, INF), (1e-320, 40.0, INF, 40.0), (1 - 2**-53, 1e6, 1e6 + 1e-6, 1e6 + 1e-6),
])
def test_ppf_edges(q, a, b, expected):
    assert float(tn.ppf(q, a, b)) == expected


@pytest.mark.parametrize("a, b", [(-INF, INF), (-1.0, 1.0), (-3.0, 2.0), (40.0, 40.001), (-INF, -38.0)])
def test_ppf_mirror_image(a, b):
    # q > 1/2 is solved as the mirror image: exactly antisymmetric
    for q in (2.0**-10, 0.25, 0.375):
        assert h.bits(float(tn.ppf(1 - q, a, b))) == h.bits(-float(tn.ppf(q, -b, -a)))


@pytest.mark.parametrize("f, point", [(tn.cdf, 0.5), (tn.sf, 0.5), (tn.log_cdf, 0.5), (tn.log_sf, 0.5),
                                      (tn.ppf, 0.5)])
def test_domain_and_nan(f, point):
    with np.errstate(invalid="raise"):
        with pytest.raises(FloatingPointError):
            f(point, 2.0, 1.0)  # a > b
        for args in [(NAN, 0.0, 1.0), (point, NAN, 1.0), (point, 0.0, NAN)]:
            assert math.isnan(f(*args))  # quietly
    if f is tn.ppf:
        with np.errstate(invalid="raise"), pytest.raises(FloatingPointError):
            f(1.5, 0.0, 1.0)


@pytest.mark.parametrize("x, a, b, cdf, sf", [
    (-1.0, 0.0, 1.0, 0.0, 1.0), (0.0, 0.0, 1.0, 0.0, 1.0), (1.0, 0.0, 1.0, 1.0, 0.0), (5.0, 0.0, 1.0, 1.0, 0.0),
    (3.0, 3.0, 3.0, 1.0, 0.0), (2.0, 3.0, 3.0, 0.0, 1.0), (-INF, -INF, INF, 0.0, 1.0), (INF, 40.0, INF, 1.0, 0.0),
])
def test_distribution_outside_and_on_the_bounds(x, a, b, cdf, sf):
    assert (tn.cdf(x, a, b), tn.sf(x, a, b)) == (cdf, sf)
    with np.errstate(divide="ignore"):
        assert (tn.log_cdf(x, a, b), tn.log_sf(x, a, b)) == (np.log(cdf), np.log(sf))


def test_float32_loops():
    a, b = np.float32([-1, 0.5, 8, 40]), np.float32([1, 2, np.inf, 40.5])
    x = (a + np.minimum(b, a + 1)) / 2
    for f in (tn.cdf, tn.sf, tn.log_cdf, tn.log_sf):
        r = f(x, a, b)
        assert r.dtype == np.float32
        ref = f(x.astype(np.float64), a.astype(np.float64), b.astype(np.float64))
        # the float64 kernel's result rounded once: within half a unit
        np.testing.assert_allclose(r, ref, rtol=0.5 * 2.0**-23 * (1 + 2.0**-20), atol=0)
    q = np.float32([1e-30, 0.25, 0.5, 0.999])
    r = tn.ppf(q, a, b)
    assert r.dtype == np.float32 and np.all((r >= a) & (r <= b))
    np.testing.assert_allclose(r, tn.ppf(q.astype(np.float64), a.astype(np.float64), b.astype(np.float64)),
                               rtol=0.5 * 2.0**-23 * (1 + 2.0**-20), atol=0)


def _consecutive_floats(start, n):
    """n consecutive float32 values rising from start (not crossing 0)."""
    s = np.float32(start)
    mag, k = np.abs(s).view(np.int32), np.arange(n, dtype=np.int32)
    return (mag + k).view(np.float32) if s >= 0 else -(mag - k).view(np.float32)


# (a, b, first x, the functions whose float32 form used to fall there):
# windows of 2^16 consecutive floats where the float32 forms, evaluated in
# float, fell by up to 3.5 units of 2^-23, and tails and a narrow interval
# where nothing may start to.
MONOTONE_X = [(-1.0, 1.0, 0.3798, "cdf"), (-1.0, 1.0, -0.3876, "sf"), (-3.0, 2.0, -0.99, "all four"),
              (0.0, INF, 0.6142, "cdf, log_cdf, log_sf"), (0.5, 0.51, 0.5, "none"), (40.0, INF, 40.0, "none"),
              (30000.0, 30000.5, 30000.0, "none"), (-8.0, -7.9, -8.0, "none")]
# (a, b, first q): the quantile fell by up to 5 units on the first three
MONOTONE_Q = [(-1.0, 1.0, 0.3), (-1.0, 1.0, 0.7), (-3.0, 2.0, 0.3), (0.0, INF, 1e-6), (40.0, INF, 0.25)]


@pytest.mark.parametrize("a, b, start, fell", MONOTONE_X)
def test_float32_distribution_functions_are_monotone(a, b, start, fell):
    x = _consecutive_floats(start, 2**16)
    x = x[(x > a) & (x < b)]
    a32, b32 = np.float32(a), np.float32(b)
    for f, sign in ((tn.cdf, 1), (tn.log_cdf, 1), (tn.sf, -1), (tn.log_sf, -1)):
        v = f(x, a32, b32)
        assert v.dtype == np.float32
        steps = sign * np.diff(v)
        assert steps.min() >= 0, (f.__name__, x[np.argmin(steps)])
    # in a normal's own units too: the same interval and points shifted
    v = tn.cdf(x * np.float32(2) + np.float32(1), a32 * np.float32(2) + np.float32(1),
               b32 * np.float32(2) + np.float32(1), loc=np.float32(1), scale=np.float32(2))
    assert v.dtype == np.float32 and np.diff(v).min() >= 0


@pytest.mark.parametrize("a, b, start", MONOTONE_Q)
def test_float32_quantile_is_monotone(a, b, start):
    q = _consecutive_floats(start, 2**16)
    x = tn.ppf(q, np.float32(a), np.float32(b))
    assert x.dtype == np.float32 and np.diff(x).min() >= 0, q[np.argmin(np.diff(x))]


@pytest.mark.parametrize("uf", [tn.cdf, tn.sf, tn.log_cdf, tn.log_sf, tn.ppf])
def test_distribution_docstrings(uf):
    h.check_numpy_docstring(uf)


# --- rvs: the distribution -------------------------------------------------------------------

ALPHA = 1e-4  # per interval: with ten intervals, one spurious failure in a thousand seeds


def exact_cdf(a, b):
    """The CDF of the truncated normal from log_mass (not from cdf), taken
    from the side the mass lies toward, so that it keeps its digits there:
    Z(a, x)/Z(a, b) where a + b < 0, 1 - Z(x, b)/Z(a, b) otherwise."""
    log_z = tn.log_mass(a, b)
    if a + b < 0 or (a == -INF and b == INF):
        return lambda x: np.exp(tn.log_mass(a, np.clip(x, a, b)) - log_z)
    return lambda x: -np.expm1(tn.log_mass(np.clip(x, a, b), b) - log_z)


@pytest.mark.parametrize("seed, ab", list(enumerate(INTERVALS)))
def test_draws_pass_kolmogorov_smirnov(seed, ab):
    a, b = ab
    x = tn.rvs(a, b, size=10**5, random_state=seed)
    assert np.all((x >= a) & (x <= b))
    assert stats.kstest(x, exact_cdf(a, b)).pvalue > ALPHA


@pytest.mark.parametrize("a, b, wrong", [
    # the exponential approximation of the tail, X - a ~ Exp(a): off by 1/a^2
    (8.0, INF, lambda rng, n: 8.0 + rng.exponential(1 / 8.0, n)),
    # uniform on the interval
    (0.5, 2.0, lambda rng, n: rng.uniform(0.5, 2.0, n)),
    # a sampler that forgets to reflect: the mirror image of the right law
    (-50.0, -45.0, lambda rng, n: -tn.rvs(45.0, 50.0, size=n, random_state=rng) - 95.0),
    # the right law on a slightly wrong interval
    (40.0, 40.001, lambda rng, n: tn.rvs(40.0, 40.0011, size=n, random_state=rng)),
])
def test_a_wrong_sampler_fails(a, b, wrong):
    x = np.clip(wrong(np.random.default_rng(0), 10**5), a, b)
    assert stats.kstest(x, exact_cdf(a, b)).pvalue < ALPHA


def test_draws_inside_their_bounds():
    rng = np.random.default_rng(11)
    n = 200_000
    scale = 10.0 ** rng.uniform(-15, 6, n)
    a = rng.choice([-1, 1], n) * 10.0 ** rng.uniform(-3, 6, n)
    b = a + scale * np.maximum(1, np.abs(a)) * rng.random(n)
    b[::7] = INF
    a[::11] = -INF
    extremes_a = np.array([1e300, -1e300, 0.0, -0.0, 5e-324, -INF, 1e154, 1.7e308])
    extremes_b = np.array([INF, -1e300 + 1e285, 5e-324, 1e-300, 1e-323, -1e308, INF, INF])
    a, b = np.concatenate([a, extremes_a]), np.concatenate([b, extremes_b])
    x = tn.rvs(a, b, random_state=rng)
    assert np.all((x >= a) & (x <= b))


def test_degenerate_and_invalid_bounds():
    rng = np.random.default_rng(3)
    state = rng.bit_generator.state
    x = tn.rvs([1.5, -INF, INF, NAN, 0.0], [1.5, -INF, INF, 1.0, NAN], random_state=rng)
    assert h.bits_array(x[:3]) == h.bits_array([1.5, -INF, INF]) and np.isnan(x[3:]).all()
    assert rng.bit_generator.state == state  # nothing consumed
    with pytest.warns(RuntimeWarning, match="invalid value encountered in rvs"):
        assert math.isnan(tn.rvs(2.0, 1.0, random_state=rng))
    with np.errstate(invalid="raise"), pytest.raises(FloatingPointError):
        tn.rvs([0.0, 2.0], [1.0, 1.0], random_state=rng)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with np.errstate(invalid="ignore"):
            assert math.isnan(tn.rvs(2.0, 1.0, random_state=rng))


# --- rvs: shapes, generators, the stream -----------------------------------------------------

@pytest.mark.parametrize("a, b, size, shape", [
    (0.0, 1.0, None, ()), ([0.0, 1.0], 2.0, None, (2,)), (np.zeros((3, 1)), [1.0, 2.0], None, (3, 2)),
    (0.0, 1.0, 5, (5,)), ([0.0, 1.0], 2.0, (4, 2), (4, 2)), (0.0, [[1.0], [2.0]], (2, 3), (2, 3)),
    (0.0, 1.0, (), ()), ([], 1.0, None, (0,)),
])
def test_shapes_broadcast_as_generator_methods_do(a, b, size, shape):
    x = tn.rvs(a, b, size=size, random_state=0)
    assert np.shape(x) == shape
    if size is None and shape == ():
        assert type(x) is float
    np.testing.assert_array_less(np.broadcast_to(a, shape) - 1e-300, np.asarray(x) + 1e-300)


def test_size_that_does_not_fit_the_bounds():
    with pytest.raises(ValueError, match="shape mismatch"):
        tn.rvs([0.0, 1.0], 2.0, size=3, random_state=0)


@pytest.mark.parametrize("size", [2.7, "3", (2.5, 2), True, np.float64(2.0), -1, (2, -1)])
def test_size_refused_as_generator_methods_refuse_it(size):
    rng = np.random.default_rng(0)
    with pytest.raises((TypeError, ValueError)) as numpy_error:
        rng.uniform(0.0, 1.0, size=size)
    with pytest.raises(numpy_error.type, match=re.escape(str(numpy_error.value))):
        tn.rvs(0.0, 1.0, size=size, random_state=rng)


@pytest.mark.parametrize("a, b", [("0.5", "2"), (None, 2.0), (0.0, None), (np.array(["1"]), 2.0),
                                  ([0.0, None], 1.0), (1 + 2j, 3.0)])
def test_bounds_that_are_not_real_numbers_are_refused(a, b):
    with np.errstate(invalid="ignore"), pytest.raises(TypeError):
        tn.log_mass(a, b)   # as the ufuncs refuse them
    rng = np.random.default_rng(0)
    state = rng.bit_generator.state
    with pytest.raises(TypeError, match="rvs: the bounds must be real numbers"):
        tn.rvs(a, b, random_state=rng)
    assert rng.bit_generator.state == state


def test_pandas_series_kept_as_the_ufuncs_keep_it():
    pd = pytest.importorskip("pandas")
    a = pd.Series([0.0, 1.0, 40.0], index=["x", "y", "z"], name="lo")
    x = tn.rvs(a, np.inf, random_state=0)
    assert isinstance(tn.log_mass(a, np.inf), pd.Series)
    assert isinstance(x, pd.Series) and list(x.index) == ["x", "y", "z"] and x.name == "lo"
    assert h.bits_array(x.to_numpy()) == h.bits_array(tn.rvs(a.to_numpy(), np.inf, random_state=0))
    # two Series on different indexes: aligned as a ufunc aligns them, NaN where a bound is missing
    b = pd.Series([2.0, 41.0], index=["y", "z"])
    x = tn.rvs(a, b, random_state=0)
    assert list(x.index) == list(tn.log_mass(a, b).index) == ["x", "y", "z"]
    assert math.isnan(x["x"]) and 1.0 <= x["y"] <= 2.0 and 40.0 <= x["z"] <= 41.0
    assert type(tn.rvs(a, 1e3, size=3, random_state=0)) is np.ndarray   # size given: an array
    assert isinstance(tn.rvs(a[:0], 1.0, random_state=0), pd.Series)


def test_random_state_forms_and_reproducibility():
    a, b = np.array([-1.0, 8.0, 40.0, -50.0]), np.array([1.0, INF, 40.001, -45.0])
    x = tn.rvs(a, b, random_state=123)
    assert h.bits_array(x) == h.bits_array(tn.rvs(a, b, random_state=np.random.default_rng(123)))
    assert h.bits_array(x) == h.bits_array(tn.rvs(a, b, random_state=np.random.PCG64(123)))
    rng = np.random.default_rng(123)
    first, second = tn.rvs(a, b, random_state=rng), tn.rvs(a, b, random_state=rng)
    assert h.bits_array(first) == h.bits_array(x) and h.bits_array(second) != h.bits_array(x)
    # element by element or all at once: the same stream
    rng = np.random.default_rng(123)
    one_by_one = [tn.rvs(lo, hi, random_state=rng) for lo, hi in zip(a, b)]
    assert h.bits_array(one_by_one) == h.bits_array(x)


class _Stream:
    """next_double of PCG64 as its C code forms it: the top 53 bits of the
    next 64-bit output, times 2^-53."""

    def __init__(self, seed):
        self.bg = np.random.PCG64(seed)

    def u(self):
        return (int(self.bg.random_raw()) >> 11) * 2.0**-53


def _documented_draw(a, b, s):
    """One draw as the documentation of rvs says, in Python (the C library's
    exp, log, log1p and expm1 through math)."""
    if not a <= b:
        return NAN
    if a == b:
        return a
    reflected = a + b < 0
    if reflected:
        a, b = -b, -a
    w = b - a

    def accept(u, s_):
        return u <= 1.0 - s_ or u <= math.exp(-s_)

    if a < 0 and w <= math.sqrt(2 * math.pi):
        while True:
            x = min(a + w * s.u(), b)
            if accept(s.u(), (0.5 * x) * x):
                break
    elif a < 0:
        x = None
        while x is None:
            u, v = 2.0 * s.u() - 1.0, 2.0 * s.u() - 1.0
            r = u * u + v * v
            if 0.0 < r < 1.0:
                f = math.sqrt(-2.0 * math.log(r) / r)
                x = next((z for z in (u * f, v * f) if a <= z <= b), None)
    elif w * (a + 0.5 * w) <= 1.0:
        while True:
            t = w * s.u()
            if accept(s.u(), t * (a + 0.5 * t)):
                x = min(a + t, b)
                break
    else:
        root = math.sqrt(a * a + 4.0) if a < 1e150 else a
        d = 2.0 / (a + root)
        lam = a + d
        while True:
            if lam * w >= 4.0:
                t = -math.log(1.0 - s.u()) / lam
                z = t - d
                if accept(s.u(), (0.5 * z) * z) and t <= w:
                    break
            else:
                t = -math.log1p(-(s.u() * -math.expm1(-(lam * w)))) / lam
                z = t - d
                if accept(s.u(), (0.5 * z) * z):
                    break
        x = min(a + t, b)
    return -x if reflected else x


def test_stream_is_the_documented_one():
    # every regime, both orientations, the far tail
    a = [-0.5, -1e-3, -1.0, -0.1, 0.0, 0.5, 1e6, 8.0, 40.0, 1e300, -INF, -50.0, 3.0, 0.2, 2.0, 2.0, 0.5]
    b = [0.5, 1e-3, 2.0, INF, INF, 0.9, 1e6 + 1e-7, INF, 40.001, INF, -38.0, -45.0, 3.0, 0.1, 1.0, 4.0, 2.0]
    a, b = np.repeat(a, 40), np.repeat(b, 40)
    s = _Stream(2024)
    with np.errstate(invalid="ignore"):
        got = tn.rvs(a, b, random_state=np.random.PCG64(2024))
        want = [_documented_draw(lo, hi, s) for lo, hi in zip(a.tolist(), b.tolist())]
    assert h.bits_array(got) == h.bits_array(want)


def test_rvs_docstring():
    h.check_numpy_docstring(tn.rvs)
