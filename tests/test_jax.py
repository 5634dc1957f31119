"""qarvel.jax: the ufuncs as XLA custom calls, bit for bit; jit, vmap and
broadcasting; derivatives against mpmath; the sampler; the vendored FFI
header against the installed jaxlib's."""

import importlib
import math
import pathlib
import re

import numpy as np
import pytest

jax = pytest.importorskip("jax")
jax.config.update("jax_enable_x64", True)
import jax.numpy as jnp  # noqa: E402

import framework_points as fp  # noqa: E402
import helpers as h  # noqa: E402
import qarvel.jax as qj  # noqa: E402
from qarvel import normal, truncnorm, ufuncs  # noqa: E402
from qarvel._kernel_table import find  # noqa: E402


def jax_function(module, name):
    return getattr(getattr(qj, module), name)


def n_out(module, name):
    # of a public function over a private row (truncnorm.cdf), that row's
    try:
        return find(module, name).n_out
    except KeyError:
        return find(module, "_" + name).n_out


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
@pytest.mark.parametrize("row", fp.ROWS, ids=fp.IDS)
def test_bits_of_the_ufunc(row, dtype):
    # every row of the list, private ones included, under jit
    args = fp.arguments(row, dtype)
    with np.errstate(all="ignore"):
        want = fp.outputs(row.ufunc()(*args))
    got = fp.outputs(jax.jit(jax_function(row.module, row.name))(*args))
    assert len(got) == len(want)
    for g, w in zip(got, want):
        assert fp.same_bits(np.asarray(g), w)


PUBLIC = fp.public_over_private("truncnorm")


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
@pytest.mark.parametrize("name, row, located", PUBLIC, ids=[p[0] for p in PUBLIC])
def test_public_functions_as_the_numpy_ones(name, row, located, dtype):
    # truncnorm.cdf(x, a, b, loc=, scale=) and the others, moments(lo, hi,
    # loc, scale): the NumPy function's bits, with the defaults and with
    # arrays of loc and scale
    f, python = jax_function("truncnorm", name), getattr(truncnorm, name)
    calls = [(fp.arguments(row, dtype), 0, lambda *v: f(*v))]
    if located is not None:
        calls.append((fp.arguments(located, dtype), 2, lambda *v: f(*v[:-2], loc=v[-2], scale=v[-1])))
    for args, keywords, call in calls:
        named = dict(zip(("loc", "scale"), args[len(args) - keywords:]))
        with np.errstate(all="ignore"):
            want = fp.outputs(python(*args[:len(args) - keywords], **named))
        for g, w in zip(fp.outputs(jax.jit(call)(*args)), want):
            assert fp.same_bits(np.asarray(g), w)


def test_large_calls_shared_with_xlas_threads():
    # beyond one block (16384 elements) the handler shares the blocks with
    # XLA's thread pool: the same bits, broadcast operands and an integer
    # parameter included, with the runs of the loop cut at the blocks' ends
    rng = np.random.default_rng(1)
    x = rng.uniform(-40.0, 40.0, (300, 700)).astype(np.float32)
    dx = np.abs(rng.standard_normal((1, 700))).astype(np.float32)
    theta = rng.integers(-1, 3, (300, 1))
    with np.errstate(all="ignore"):
        want = ufuncs.millsratio_dd(x, dx, theta)
    assert fp.same_bits(np.asarray(jax.jit(qj.ufuncs.millsratio_dd)(x, dx, theta)), want)
    lo = np.minimum(x, x.T[:300, :1])
    assert fp.same_bits(np.asarray(qj.truncnorm.cdf(x, lo, np.inf, loc=x[:1], scale=2.0)),
                        truncnorm.cdf(x, lo, np.inf, loc=x[:1], scale=2.0))


def test_shapes_broadcasting_and_vmap():
    a = np.linspace(-3.0, 3.0, 12).reshape(3, 4)
    b = np.array([0.5, 1.0, 2.0, np.inf])
    x = np.linspace(-1.0, 1.0, 3).reshape(3, 1, 1)
    # broadcast inside the handler, inputs of every rank
    got = qj.truncnorm.cdf(x, a, np.maximum(a, b))
    assert fp.same_bits(np.asarray(got), truncnorm.cdf(x, a, np.maximum(a, b)))
    # vmap over one argument of another rank than the others, and over two
    f = jax.vmap(qj.truncnorm.cdf, in_axes=(0, None, None))
    assert fp.same_bits(np.asarray(f(x[:, 0], a, np.maximum(a, b))), truncnorm.cdf(x, a, np.maximum(a, b)))
    g = jax.vmap(jax.vmap(qj.truncnorm.log_mass_grad, in_axes=(0, None)), in_axes=(None, 0))
    da, db = g(a[0], b + 4.0)
    wda, wdb = truncnorm.log_mass_grad(a[0], b[:, None] + 4.0)
    assert fp.same_bits(np.asarray(da), wda) and fp.same_bits(np.asarray(db), wdb)
    # an empty array, and a 0-d result
    assert qj.normal.log_cdf(jnp.zeros((0, 3))).shape == (0, 3)
    assert qj.normal.log_cdf(1.0).shape == ()


@pytest.mark.parametrize("x, dtype", [(-1e3, np.float32), (-1e3, np.float64), (-40.0, np.float32),
                                      (3.0, np.float64)])
def test_grad_log_cdf_is_inv_mills_exactly(x, dtype):
    from qarvel import normal
    x = dtype(x)
    g = jax.grad(qj.normal.log_cdf)(x)
    assert g.dtype == dtype and fp.same_bits(np.asarray(g), normal.inv_mills(x))
    g2 = jax.grad(jax.grad(qj.normal.log_cdf))(x)
    assert fp.same_bits(np.asarray(g2), -normal.inv_mills_delta(x))


# (function, its derivative in the library, as NumPy functions of the same
# arguments): the JAX derivative is that function's result, bit for bit
EXACT = [
    (("normal", "log_cdf"), lambda x: normal.inv_mills(x)),
    (("normal", "inv_mills"), lambda x: -normal.inv_mills_delta(x)),
    (("ufuncs", "millsratio"), lambda x: -ufuncs.millsratio_d1(x)),
    (("truncnorm", "log_mass"), lambda a, b: truncnorm.log_mass_grad(a, b)),
]


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
@pytest.mark.parametrize("which, derivative", EXACT, ids=[f"{m}.{n}" for (m, n), _ in EXACT])
def test_exact_derivatives_bit_for_bit(which, derivative, dtype):
    row = find(*which)
    args = fp.arguments(row, dtype)
    f = jax_function(*which)
    nargs = len(args)
    got = jax.jit(jax.vmap(jax.grad(f, argnums=tuple(range(nargs)))))(*args)
    with np.errstate(all="ignore"):
        want = derivative(*args)
    want = want if isinstance(want, tuple) else (want,)
    tiny = np.finfo(dtype).tiny
    for g, w in zip(got, want):
        # equal values (a zero of either sign); a subnormal may be flushed to
        # zero by JAX's own product of a partial with its tangent
        g = np.asarray(g)
        same = (g == w) | (np.isnan(g) & np.isnan(w)) | ((np.abs(w) < tiny) & (g == 0))
        assert g.dtype == dtype and bool(same.all())


def test_integer_parameter_and_functions_without_derivative():
    x = jnp.float64(2.0)
    # theta has no tangent: grad in x only
    assert np.isfinite(jax.grad(qj.ufuncs.millsratio_dd)(x, 0.5, 1))
    with pytest.raises(TypeError):
        qj.ufuncs.millsratio_dd(x, 0.5, 1.0)  # an integer parameter, as the ufunc's
    with pytest.raises(NotImplementedError, match="continued fraction"):
        jax.grad(qj.ufuncs.millsratio_dd_cf)(x, 0.5, 4)


def test_jacobians_agree():
    a, b = jnp.array([-1.0, 2.0, 40.0]), jnp.array([1.0, 3.0, jnp.inf])
    f = lambda v: jnp.stack(qj.truncnorm.log_mass_grad(v[:3], v[3:]))  # noqa: E731
    v = jnp.concatenate([a, b])
    fwd, rev = jax.jacfwd(f)(v), jax.jacrev(f)(v)
    assert np.array_equal(np.nan_to_num(fwd), np.nan_to_num(rev))
    # the Hessian of log_mass is the Jacobian of log_mass_grad
    hess = jax.hessian(lambda v: qj.truncnorm.log_mass(v[0], v[1]))(jnp.array([0.5, 2.0]))
    jac = jax.jacfwd(lambda v: jnp.stack(qj.truncnorm.log_mass_grad(v[0], v[1])))(jnp.array([0.5, 2.0]))
    np.testing.assert_allclose(hess, jac, rtol=1e-15)


# --- derivatives against mpmath ----------------------------------------------

mp = h.mp
INF = math.inf


def _Q(t):
    if t == INF:
        return mp.mpf(0)
    if t == -INF:
        return mp.mpf(1)
    return mp.erfc(t / mp.sqrt(2)) / 2


def _phi(t):
    return mp.npdf(t) if abs(t) != INF else mp.mpf(0)


def _mass(a, b):
    # Q(a) - Q(b) on the side where both are small
    if a + b >= 0:
        return _Q(a) - _Q(b)
    return _Q(-b) - _Q(-a)


def _tn_mean(a, b):
    return (_phi(a) - _phi(b)) / _mass(a, b)


def _tn_var(a, b):
    ta = a * _phi(a) if abs(a) != INF else 0
    tb = b * _phi(b) if abs(b) != INF else 0
    m = _tn_mean(a, b)
    return 1 + (ta - tb) / _mass(a, b) - m * m


def _tn_cdf(x, a, b):
    if a + b >= 0:
        return (_Q(a) - _Q(x)) / _mass(a, b)
    return (_Q(-x) - _Q(-a)) / _mass(a, b)


def _tn_sf(x, a, b):
    if a + b >= 0:
        return (_Q(x) - _Q(b)) / _mass(a, b)
    return (_Q(-b) - _Q(-x)) / _mass(a, b)


def _R(x):
    return mp.sqrt(mp.pi / 2) * mp.erfc(x / mp.sqrt(2)) * mp.exp(x * x / 2)


def _lam(x):
    return _phi(x) / _Q(-x)


LOC_POINTS = [(0.3, -1.0, 1.0, 0.2, 2.0), (0.5, 0.0, 3.0, 1.0, 0.5), (41.0, 40.0, INF, 0.5, 1.0),
              (2.0, 1.0, 2.5, -3.0, 1.5), (-1.0, -INF, 0.0, 1.0, 3.0)]
LOC_TOL = (3, 3, 3, 28, 40)  # x, lo, hi; loc and scale, by the chain rule


# (module, name, mpmath function of the differentiable arguments (the
# others fixed), points, tolerance in units of 2^-52 per partial); the
# tolerances are the largest errors measured over these points, rounded up
DERIVATIVES = [
    ("normal", "log_cdf", lambda x: mp.log1p(-_Q(x)) if x > 0 else mp.log(_Q(-x)), [-1e8, -1e3, -40.0, -5.0, -1.0, 0.0, 1.0, 5.0, 30.0], 2),
    ("normal", "inv_mills", _lam, [-1e3, -40.0, -5.0, -1.0, 0.0, 1.0, 5.0, 30.0], 4),
    ("normal", "inv_mills_delta", "delta'",
     [-1e12, -1e6, -1e3, -30.0, -6.0, -3.0, -1.5, -1.0, -0.5, 0.0, 1.0, 5.0, 20.0], 64),
    ("ufuncs", "millsratio", _R, [-30.0, -5.0, -1.0, 0.0, 1.0, 5.0, 1e3, 1e8], 2),
    ("ufuncs", "millsratio_d1", lambda x: 1 - x * _R(x), [-30.0, -5.0, -1.0, 0.0, 0.5, 1.0, 2.0, 5.0, 1e3, 1e8], 4),
    ("ufuncs", "millsratio_d3", lambda x: (x * x + 2) - x * (x * x + 3) * _R(x), [-10.0, -1.0, 0.0, 0.5, 1.0, 2.0], 8),
    ("ufuncs", "millsratio_rel_below1", lambda x: (mp.sqrt(mp.pi / 2) - _R(x)) / x,
     [1e-8, 1e-3, 0.1, 0.5, 0.9, 1.0], 2),
    ("ufuncs", "logrel", lambda x: mp.log1p(x) / x, [-0.9, -0.3, -0.2, -1e-5, 1e-8, 0.2, 0.3, 10.0, 1e10], 12),
    ("truncnorm", "log_mass", lambda a, b: mp.log(_mass(a, b)),
     [(-1.0, 1.0), (0.0, INF), (40.0, INF), (-INF, -50.0), (10.0, 10.5), (-3.0, 5.0), (1e3, 1e3 + 1e-3)], 2),
    ("truncnorm", "mean", _tn_mean, [(-1.0, 1.0), (0.0, INF), (40.0, INF), (-INF, -50.0), (10.0, 10.5), (-3.0, 5.0)], 2),
    ("truncnorm", "var", _tn_var, [(-1.0, 1.0), (0.0, INF), (5.0, INF), (-3.0, 5.0), (1.0, 1.5)], 48),
    ("truncnorm", "log_mass_grad", lambda a, b: (-_phi(a) / _mass(a, b), _phi(b) / _mass(a, b)),
     [(-1.0, 1.0), (0.0, INF), (40.0, INF), (-INF, -50.0), (10.0, 10.5), (-3.0, 5.0)], 2),
    ("truncnorm", "ppf", None, [(0.3, -1.0, 1.0), (0.5, 40.0, INF), (1e-5, -INF, -50.0), (0.9, -3.0, 5.0)], 4),
    ("ufuncs", "powrel", lambda x, a: mp.expm1(a * mp.log1p(x)) / (a * x),
     [(0.5, 2.0), (-0.5, 3.0), (10.0, -0.5), (0.3, 0.3), (2.0, 10.0)], 16),
    ("ufuncs", "millsratio_dd", lambda x, dx: (_R(x - dx) - _R(x + dx)) / (2 * dx),
     [(1.0, 0.5), (5.0, 1.0), (-2.0, 0.5), (0.0, 2.0)], 24),
    ("truncnorm", "cdf", _tn_cdf, [(0.3, -1.0, 1.0), (41.0, 40.0, INF), (-50.5, -INF, -50.0), (1.0, -3.0, 5.0)], 4),
    ("truncnorm", "sf", _tn_sf, [(0.3, -1.0, 1.0), (41.0, 40.0, INF), (-50.5, -INF, -50.0), (1.0, -3.0, 5.0)], 4),
    ("truncnorm", "log_cdf", lambda x, a, b: mp.log(_tn_cdf(x, a, b)),
     [(0.3, -1.0, 1.0), (41.0, 40.0, INF), (-50.5, -INF, -50.0), (1.0, -3.0, 5.0)], 3),
    ("truncnorm", "log_sf", lambda x, a, b: mp.log(_tn_sf(x, a, b)),
     [(0.3, -1.0, 1.0), (41.0, 40.0, INF), (-50.5, -INF, -50.0), (1.0, -3.0, 5.0)], 3),
    # in a normal's own units, (x, lo, hi, loc, scale): all five partials,
    # loc near the interval (those in loc and scale cancel far from it)
    ("truncnorm", "_cdf_loc", lambda x, lo, hi, loc, s: _tn_cdf((x - loc) / s, (lo - loc) / s, (hi - loc) / s),
     LOC_POINTS, LOC_TOL),
    ("truncnorm", "_sf_loc", lambda x, lo, hi, loc, s: _tn_sf((x - loc) / s, (lo - loc) / s, (hi - loc) / s),
     LOC_POINTS, LOC_TOL),
    ("truncnorm", "_log_cdf_loc",
     lambda x, lo, hi, loc, s: mp.log(_tn_cdf((x - loc) / s, (lo - loc) / s, (hi - loc) / s)), LOC_POINTS, LOC_TOL),
    ("truncnorm", "_log_sf_loc",
     lambda x, lo, hi, loc, s: mp.log(_tn_sf((x - loc) / s, (lo - loc) / s, (hi - loc) / s)), LOC_POINTS, LOC_TOL),
    # (the quantile's partials in loc and scale cancel in a far tail: 1447
    # units at q = 0.9 on (40, inf) with loc 0.5, where those in q, lo and hi
    # stay within 3)
    ("truncnorm", "_ppf_loc", None, [(0.3, -1.0, 1.0, 0.2, 2.0), (0.5, 0.0, 3.0, 1.0, 0.5), (0.9, 4.0, INF, 0.5, 1.0),
                                     (1e-5, -INF, 0.0, 1.0, 3.0)], LOC_TOL),
]


def _ppf_partials(q, a, b):
    # cdf(x(q, a, b); a, b) = q gives dx/dq = 1/pdf(x), dx/da = -(dcdf/da)/pdf
    # and dx/db = -(dcdf/db)/pdf with the cdf's partials at probability q:
    # (phi(a)/Z)(1 - q) and -(phi(b)/Z) q.  Evaluated at the quantile x
    # returned, in mpmath: at the true quantile the partials differ by the
    # density's slope times x's rounding (1e3 units of 2^-52 at x = -50).
    x = mp.mpf(float(truncnorm.ppf(float(q), float(a), float(b))))
    pdf = _phi(x) / _mass(a, b)
    return (1 / pdf, _phi(a) / _mass(a, b) * (1 - q) / pdf, _phi(b) / _mass(a, b) * q / pdf)


def _ppf_loc_partials(q, lo, hi, loc, scale):
    # x = loc + scale z(q, a, b), a = (lo - loc)/scale, b = (hi - loc)/scale:
    # dx/dq = scale/pdf(z), dx/dlo = dz/da, dx/dhi = dz/db, dx/dloc = 1 -
    # dz/da - dz/db, dx/dscale = z - a dz/da - b dz/db, at the x returned
    x = mp.mpf(float(truncnorm.ppf(float(q), float(lo), float(hi), loc=float(loc), scale=float(scale))))
    a, b, z = (lo - loc) / scale, (hi - loc) / scale, (x - loc) / scale
    pdf = _phi(z) / _mass(a, b)
    z_a, z_b = _phi(a) / _mass(a, b) * (1 - q) / pdf, _phi(b) / _mass(a, b) * q / pdf
    return (scale / pdf, z_a, z_b, 1 - z_a - z_b,
            z - (a * z_a if z_a else 0) - (b * z_b if z_b else 0))


def _delta_prime(x):
    # lambda (1 - delta) - delta**2/lambda, at a precision far beyond its
    # cancellation (numerical differentiation fails in the far tail)
    with mp.workdps(400):
        x = mp.mpf(x)
        lam = mp.npdf(x) / mp.ncdf(x)
        delta = lam * (lam + x)
        return lam * (1 - delta) - delta * delta / lam


def _partial(f, point, i, k=None):
    # d f/d point[i] (of output k) at high precision; 0 in an infinite argument
    if f == "delta'":
        return _delta_prime(point[0])
    if not mp.isfinite(point[i]):
        return mp.mpf(0)
    with mp.workdps(60):
        args = [mp.mpf(v) if mp.isfinite(v) else v for v in point]

        def g(t):
            r = f(*(args[:i] + [t] + args[i + 1:]))
            return r if k is None else r[k]

        return mp.diff(g, args[i])


@pytest.mark.parametrize("module, name, ref, points, tol", DERIVATIVES, ids=[f"{m}.{n}" for m, n, *_ in DERIVATIVES])
def test_derivatives_against_mpmath(module, name, ref, points, tol):
    f = jax_function(module, name)
    points = [p if isinstance(p, tuple) else (p,) for p in points]
    nargs = len(points[0])
    outputs = n_out(module, name)
    extra = (1,) if name == "millsratio_dd" else ()  # theta, no tangent

    def got(*point):
        jac = jax.jacfwd(lambda *v: f(*v, *extra), argnums=tuple(range(nargs)))(*map(jnp.float64, point))
        jac = jac if outputs > 1 else (jac,)
        return tuple(float(jac[k][i]) for k in range(outputs) for i in range(nargs))

    def want(*point):
        if name in ("ppf", "_ppf_loc"):
            with mp.workdps(60):
                return (_ppf_partials if name == "ppf" else _ppf_loc_partials)(*(mp.mpf(v) for v in point))
        return tuple(_partial(ref, point, i, k if outputs > 1 else None)
                     for k in range(outputs) for i in range(nargs))

    def err(g, w):
        return 0.0 if (w == 0 and abs(g) < 1e-300) else h.rel_err(g, w)

    h.check_accuracy(got, want, points, tol, err=err)


# --- the sampler -------------------------------------------------------------

def test_sample_exact_in_the_tails_where_jax_random_is_not():
    key = jax.random.key(7)
    x = qj.truncnorm.sample(key, 8.0, jnp.inf, shape=(10000,), dtype=jnp.float32)
    assert x.dtype == jnp.float32 and bool((x >= 8).all()) and len(np.unique(np.asarray(x))) > 1000
    # the excess over a is close to exponential with rate a: mean about 1/8
    assert abs(float(np.mean(np.asarray(x, np.float64) - 8)) - 0.1209) < 0.01
    y = qj.truncnorm.sample(key, 1e6, jnp.inf, shape=(1000,), dtype=jnp.float64)
    assert bool(((y > 1e6) & (y < 1e6 + 1e-4)).all())


@pytest.mark.parametrize("a, b", [(-0.5, 0.7), (2.0, 4.0), (-np.inf, -3.0)])
def test_sample_follows_the_truncated_law(a, b):
    from scipy import stats
    x = np.asarray(qj.truncnorm.sample(jax.random.key(3), a, b, shape=(20000,)))
    assert stats.kstest(x, lambda t: truncnorm.cdf(t, a, b)).pvalue > 1e-4


def test_sample_per_element_bounds_jit_and_vmap():
    key = jax.random.key(0)
    a = jnp.array([[0.0], [40.0]])
    b = jnp.array([1.0, 2.0, jnp.inf]) + a
    x = qj.truncnorm.sample(key, a, b, shape=(2, 3))
    assert bool(((x >= a) & (x <= b)).all())
    assert np.array_equal(x, jax.jit(qj.truncnorm.sample, static_argnames="shape")(key, a, b, shape=(2, 3)))
    keys = jax.random.split(key, 4)
    batched = jax.vmap(lambda k: qj.truncnorm.sample(k, a, b, shape=(2, 3)))(keys)
    for i in range(4):
        assert np.array_equal(batched[i], qj.truncnorm.sample(keys[i], a, b, shape=(2, 3)))
    assert np.isnan(qj.truncnorm.sample(key, 1.0, 0.0))
    assert float(qj.truncnorm.sample(key, 2.0, 2.0)) == 2.0


def test_sample_in_a_normals_own_units():
    from scipy import stats
    key = jax.random.key(5)
    lo, hi = jnp.array([0.0, -1.0, 2.0, -jnp.inf]), jnp.array([jnp.inf, 1.0, 2.5, 0.0])
    # loc 0 and scale 1 as arrays: the standardised draws, bit for bit
    std = qj.truncnorm.sample(key, lo, hi, shape=(4,))
    own = jax.jit(lambda k, l, s: qj.truncnorm.sample(k, lo, hi, shape=(4,), loc=l, scale=s))(key, 0.0, 1.0)
    assert fp.same_bits(np.asarray(own), np.asarray(std))
    # N(-1e10, 1) on (0, inf), loc far beyond the bound: exponential of rate
    # 1e10 (to within 1e-20), where -1e10 + a standard draw gives 0
    x = np.asarray(qj.truncnorm.sample(key, 0.0, jnp.inf, shape=(20000,), loc=-1e10, scale=1.0))
    assert (x > 0).all() and stats.kstest(x * 1e10, "expon").pvalue > 1e-4
    # N(3, 2**2) on [1, 4], float32: the law of truncnorm.cdf in those units
    y = np.asarray(qj.truncnorm.sample(key, 1.0, 4.0, shape=(20000,), dtype="float32", loc=3.0, scale=2.0))
    assert y.dtype == np.float32 and ((y >= 1) & (y <= 4)).all()
    assert stats.kstest(y, lambda t: truncnorm.cdf(t, 1.0, 4.0, loc=3.0, scale=2.0)).pvalue > 1e-4
    bad = qj.truncnorm.sample(key, 0.0, 1.0, shape=(3,), loc=jnp.array([0.0, jnp.inf, 0.0]),
                              scale=jnp.array([-1.0, 1.0, 0.0]))
    assert np.isnan(np.asarray(bad)).all()


@pytest.mark.parametrize("f", [qj.truncnorm.sample])
def test_docstrings(f):
    h.check_numpy_docstring(f)


def test_moments_tangents():
    # d/dloc of the mean is the variance of the standardised law; d/dscale
    # of the log mass is -(a da + b db)/scale; against the ufuncs
    lo, hi, loc, scale = 0.0, 1.0, -40.0, 2.0
    a, b = (lo - loc) / scale, (hi - loc) / scale
    jac = jax.jacfwd(lambda v: jnp.stack(qj.truncnorm.moments(*v)))(jnp.array([lo, hi, loc, scale]))
    da, db = truncnorm.log_mass_grad(a, b)
    np.testing.assert_allclose(jac[1, 2], truncnorm.var(a, b), rtol=1e-15)
    np.testing.assert_allclose(jac[0, 3], -(a * da + b * db) / scale, rtol=1e-14)
    np.testing.assert_allclose(jac[0, :2], [da / scale, db / scale], rtol=1e-15)


# --- the vendored header -----------------------------------------------------

VENDORED = pathlib.Path(__file__).parents[1] / "src/qarvel/_vendor/xla/ffi/api/c_api.h"
# what the handlers read or write
USED = ["XLA_FFI_InternalExtension", "XLA_FFI_Api_Version", "XLA_FFI_Error_Create_Args", "XLA_FFI_Buffer",
        "XLA_FFI_Args", "XLA_FFI_Rets", "XLA_FFI_Attrs", "XLA_FFI_CallFrame", "XLA_FFI_Metadata",
        "XLA_FFI_Metadata_Extension"]


def _declarations(text):
    text = re.sub(r"//[^\n]*", "", text)
    found = {}
    for name in USED:
        m = re.search(r"(typedef )?struct %s \{(.*?)\}" % name, text, re.S)
        found[name] = " ".join(m.group(2).split()) if m else None
    enums = {k: v for k, v in re.findall(r"(XLA_FFI_\w+) = (\d+)", text)}
    major = re.search(r"#define XLA_FFI_API_MAJOR (\d+)", text).group(1)
    minor = int(re.search(r"#define XLA_FFI_API_MINOR (\d+)", text).group(1))
    return found, enums, major, minor


@pytest.mark.skipif(not VENDORED.exists(), reason="run from a source tree")
def test_vendored_ffi_header_matches_jaxlib():
    installed = pathlib.Path(jax.ffi.include_dir()) / "xla/ffi/api/c_api.h"
    ours, our_enums, our_major, our_minor = _declarations(VENDORED.read_text())
    theirs, their_enums, their_major, their_minor = _declarations(installed.read_text())
    # the same major version, a minor version at least ours, the structs the
    # handlers read laid out the same, and every enumerator we know unchanged
    assert their_major == our_major and their_minor >= our_minor
    for name in USED:
        assert ours[name] is not None and theirs[name] is not None
        assert theirs[name].startswith(ours[name].rstrip(";")), name
    assert all(their_enums.get(k, v) == v for k, v in our_enums.items())


def test_integer_parameters_as_int32_without_x64():
    # without jax_enable_x64 JAX gives an integer parameter as int32, which
    # the handler widens to the ufunc loop's int64: the same bits, in a
    # process of its own (x64 is a global switch)
    code = """if True:
        import sys
        sys.path.insert(0, {tests!r})
        import numpy as np, jax
        import framework_points as fp
        import qarvel.jax as qj
        for row in fp.ROWS:
            if not row.int_inputs:
                continue
            args = fp.arguments(row, np.float32)
            with np.errstate(all="ignore"):
                want = row.ufunc()(*args)
            k = row.int_inputs[0]
            given = [a.astype(np.int32) if i == k else a for i, a in enumerate(args)]
            got = jax.jit(getattr(getattr(qj, row.module), row.name))(*given)
            assert np.asarray(given[k]).dtype == np.int32 and fp.same_bits(np.asarray(got), want), row.name
            # a scalar parameter, broadcast
            three = [3 if i == k else a for i, a in enumerate(args)]
            with np.errstate(all="ignore"):
                want = row.ufunc()(*three)
            assert fp.same_bits(np.asarray(getattr(getattr(qj, row.module), row.name)(*three)), want)
        print("ok")
    """.format(tests=str(pathlib.Path(__file__).parent))
    import subprocess
    import sys
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=600)
    assert out.returncode == 0 and out.stdout.strip() == "ok", out.stderr[-2000:]
