"""Derivatives of the JAX functions, from the library's own functions.

RULES[(module, name)](*primals, out) gives, per output, the partial
derivative in each input (None for none), arrays that broadcast to the
output; qarvel/jax/_core.py makes the custom JVP rule from them.  Each
partial calls the JAX functions themselves (through _core.FUNCTIONS), so
derivatives of every order follow.

Where the library computes the derivative itself, the partial is exact to
within that function's accuracy:

    d/dx log Phi(x) = lambda(x)              (normal.inv_mills)
    d/dx lambda(x)  = -delta(x)              (normal.inv_mills_delta)
    d/dx R(x)       = x R(x) - 1 = -(-R'(x)) (ufuncs.millsratio_d1)
    d/da log Z, d/db log Z                   (truncnorm.log_mass_grad)

and the truncated normal's other partials are products and quotients of
exact quantities (log_mass_grad, cdf, sf, mean_offset).  Where it does not,
the partial is composed of the library's functions by the identity named
beside it, and its accuracy is measured against mpmath in tests/test_jax.py
and stated in docs/user-guide/jax.md.
"""

import math

import jax.numpy as jnp
import numpy as np

from . import _core

def _f(module, name):
    return _core.FUNCTIONS[module, name]


# --- the Mills ratio and its derivatives ------------------------------------

def _R2(x):
    # R''(x) = R + x R' = R - x (-R') for x <= 1 (terms of one sign for
    # x <= 0); above 1, from R''' = 2 R' + x R'':  R'' = (2 (-R') - (-R'''))/x,
    # where neither term cancels the other (about 2/x**2 and 6/x**4)
    R, R1, R3 = _f("ufuncs", "millsratio"), _f("ufuncs", "millsratio_d1"), _f("ufuncs", "millsratio_d3")
    low = x <= 1
    safe = jnp.where(low, 2, x)
    return jnp.where(low, R(x) - x * R1(x), (2 * R1(safe) - R3(safe)) / safe)


def millsratio(x, out):
    return [-_f("ufuncs", "millsratio_d1")(x)]


def millsratio_d1(x, out):
    return [-_R2(x)]


def millsratio_d3(x, out):
    # -R'''' = x (-R''') - 3 R''  (from R^(n+1) = n R^(n-1) + x R^(n))
    return [x * out - 3 * _R2(x)]


# Taylor coefficients of R at 0: a0 = sqrt(pi/2), a1 = -1, a(n+1) = a(n-1)/(n+1).
_A = [math.sqrt(math.pi / 2), -1.0]
for _n in range(1, 40):
    _A.append(_A[_n - 1] / (_n + 1))
# (sqrt(pi/2) - R(x))/x = -sum a(n) x**(n-1), n >= 1: its derivative
# -sum (m + 1) a(m + 2) x**m, m >= 0, converging fast on [0, 1] (34 terms
# below 2**-60)
_RREL1 = [-(m + 1) * _A[m + 2] for m in range(34)]


def _horner(coefficients, x):
    r = jnp.zeros_like(x)
    for c in reversed(coefficients):
        r = r * x + jnp.asarray(c, x.dtype)
    return r


def millsratio_rel_below1(x, out):
    return [jnp.where((x < 0) | (x > 1), jnp.nan, _horner(_RREL1, x))]


def millsratio_dd(x, dx, theta, out):
    # theta >= 0: D = (R(x - dx) - R(x + dx))/(2 dx),
    #   dD/dx = ((-R')(x + dx) - (-R')(x - dx))/(2 dx),
    #   dD/ddx = (((-R')(x - dx) + (-R')(x + dx))/2 - D)/dx;
    # theta < 0: S = (R(dx - x) + R(x + dx))/(2 dx),
    #   dS/dx = ((-R')(dx - x) - (-R')(x + dx))/(2 dx),
    #   dS/ddx = (-((-R')(dx - x) + (-R')(x + dx))/2 - S)/dx.
    R1 = _f("ufuncs", "millsratio_d1")
    total = R1(x + dx)
    diff = jnp.asarray(theta) >= 0
    other = jnp.where(diff, R1(x - dx), R1(dx - x))
    d_x = jnp.where(diff, (total - other) / (2 * dx), (other - total) / (2 * dx))
    d_dx = jnp.where(diff, ((other + total) / 2 - out) / dx, (-(other + total) / 2 - out) / dx)
    return [d_x, d_dx, None]


def logrel(x, out):
    # d/dx log(1 + x)/x = (1/(1 + x) - log(1 + x)/x)/x, which cancels near 0:
    # there its series -1/2 + 2x/3 - 3x**2/4 + ... (|x| <= 1/4, 40 terms)
    near = jnp.abs(x) <= 0.25
    safe = jnp.where(near, 1, x)
    series = _horner([(-1) ** k * k / (k + 1) for k in range(1, 41)], jnp.where(near, x, 0))
    return [jnp.where(x <= -1, jnp.nan, jnp.where(near, series, (1 / (1 + safe) - out) / safe))]


def powrel(x, a, out):
    # P = ((1 + x)**a - 1)/(a x):  dP/dx = ((1 + x)**(a - 1) - P)/x  ((a - 1)/2
    # at x = 0);  dP/da = (log(1 + x) (1 + x)**a/x - P)/a  (log(1 + x)**2/(2 x)
    # at a = 0, a/2 at x = 0)
    t = jnp.log1p(x)
    xs = jnp.where(x == 0, 1, x)
    as_ = jnp.where(a == 0, 1, a)
    d_x = jnp.where(x == 0, (a - 1) / 2, (jnp.exp((a - 1) * t) - out) / xs)
    d_a = jnp.where(x == 0, x * 0, jnp.where(a == 0, t * t / (2 * xs), (t * jnp.exp(a * t) / xs - out) / as_))
    return [jnp.where(x <= -1, jnp.nan, d_x), jnp.where(x <= -1, jnp.nan, d_a)]


# --- the standard normal ----------------------------------------------------

def log_cdf(x, out):
    return [_f("normal", "inv_mills")(x)]


def inv_mills(x, out):
    return [-_f("normal", "inv_mills_delta")(x)]


def inv_mills_delta(x, out):
    # delta' = lambda (1 - delta) - delta (lambda + x), lambda + x = delta/lambda,
    # for x >= -1.  Below, that difference cancels (like x**4); there, with
    # t = -x and R, -R', -R''' at t scaled to r = t R, f = t**2 (-R') and
    # d = t**4 (-R''') (about 1, 1 and 6),
    #   delta' = (2 f (2 f - d/t**2) - d r)/(r**3 t**3),
    # a difference that keeps a fixed share of its terms (about 2 of 6); from
    # t = 1e8 (float32: 1e4) on it is -2/t**3 to the last bit.
    lam = _f("normal", "inv_mills")(x)
    near = lam * (1 - out) - out * out / lam
    low = x < -1
    t = jnp.where(low, -x, 2)
    R = _f("ufuncs", "millsratio")(t)
    F1 = _f("ufuncs", "millsratio_d1")(t)
    D3 = _f("ufuncs", "millsratio_d3")(t)
    r, f, d = t * R, t * t * F1, (t * t * D3) * t * t
    tail = ((2 * f * (2 * f - d / (t * t)) - d * r) / (r * r * r)) / t / t / t
    far = -2 / t / t / t
    big = 1e8 if x.dtype == jnp.float64 else 1e4
    return [jnp.where(low, jnp.where(t > big, far, tail), near)]


# --- the truncated normal ---------------------------------------------------

def _grad(a, b):
    return _f("truncnorm", "log_mass_grad")(a, b)


def _offsets(a, b):
    # E[X] - a and b - E[X] without cancellation: mean_offset gives the one
    # measured from the bound the mass lies toward
    off = _f("truncnorm", "_mean_offset")(a, b)
    up = a + b >= 0
    w = b - a
    return jnp.where(up, off, w + off), jnp.where(up, w - off, -off)


def log_mass(a, b, out):
    da, db = _grad(a, b)
    return [da, db]


def log_mass_grad(a, b, out):
    # da = -phi(a)/Z, db = phi(b)/Z, E[X] = -da - db:
    #   d da/da = -da (a + da) = da ((E[X] - a) + db)
    #   d da/db = d db/da = -da db
    #   d db/db = -db (b + db) = -db ((b - E[X]) - da)
    da, db = out
    up, down = _offsets(a, b)
    cross = -da * db
    return [[jnp.where(da == 0, 0, da * (up + db)), cross],
            [cross, jnp.where(db == 0, 0, -db * (down - da))]]


def mean(a, b, out):
    # dE/da = -da (E - a), dE/db = db (b - E)
    da, db = _grad(a, b)
    up, down = _offsets(a, b)
    return [jnp.where(da == 0, 0, -da * up), jnp.where(db == 0, 0, db * down)]


def var(a, b, out):
    # dV/da = -da (V - (E - a)**2), dV/db = db ((b - E)**2 - V)
    da, db = _grad(a, b)
    up, down = _offsets(a, b)
    return [jnp.where(da == 0, 0, -da * (out - up * up)), jnp.where(db == 0, 0, db * (down * down - out))]


def _mean_offset(a, b, out):
    m_a, m_b = mean(a, b, None)
    up = a + b >= 0
    return [jnp.where(up, m_a - 1, m_a), jnp.where(up, m_b, m_b - 1)]


def _pdf(x, a, b, da, db):
    # the density of the truncated normal at x in [a, b]: phi(x)/Z =
    # exp(-(x - c)(x + c)/2) phi(c)/Z from the finite bound c nearer to x,
    # phi(c)/Z from log_mass_grad; phi(x) itself when both are infinite
    use_a = jnp.isfinite(a) & (~jnp.isfinite(b) | (jnp.abs(x - a) <= jnp.abs(x - b)))
    use_b = jnp.isfinite(b) & ~use_a
    c = jnp.where(use_a, a, jnp.where(use_b, b, 0))
    g = jnp.where(use_a, -da, jnp.where(use_b, db, 1 / math.sqrt(2 * math.pi)))
    inside = (x >= a) & (x <= b)
    return jnp.where(inside, jnp.exp(-((x - c) * (x + c)) / 2) * g, 0)


def _point(x, a, b):
    da, db = _grad(a, b)
    p = _pdf(x, a, b, da, db)
    inside = (x > a) & (x < b)
    return da, db, p, inside


def cdf(x, a, b, out):
    # d/dx = pdf, d/da = da sf, d/db = -db cdf (inside (a, b); 0 outside)
    da, db, p, inside = _point(x, a, b)
    sf_ = _f("truncnorm", "_sf")(x, a, b)
    return [p, jnp.where(inside, da * sf_, 0), jnp.where(inside, -db * out, 0)]


def sf(x, a, b, out):
    da, db, p, inside = _point(x, a, b)
    cdf_ = _f("truncnorm", "_cdf")(x, a, b)
    return [-p, jnp.where(inside, -da * out, 0), jnp.where(inside, db * cdf_, 0)]


def log_cdf_tn(x, a, b, out):
    da, db, p, inside = _point(x, a, b)
    cdf_ = _f("truncnorm", "_cdf")(x, a, b)
    sf_ = _f("truncnorm", "_sf")(x, a, b)
    safe = jnp.where(inside, cdf_, 1)
    return [jnp.where(inside, p / safe, 0), jnp.where(inside, da * sf_ / safe, 0), jnp.where(inside, -db, 0)]


def log_sf_tn(x, a, b, out):
    da, db, p, inside = _point(x, a, b)
    cdf_ = _f("truncnorm", "_cdf")(x, a, b)
    sf_ = _f("truncnorm", "_sf")(x, a, b)
    safe = jnp.where(inside, sf_, 1)
    return [jnp.where(inside, -p / safe, 0), jnp.where(inside, -da, 0), jnp.where(inside, db * cdf_ / safe, 0)]


def ppf(q, a, b, out):
    # from cdf(x; a, b) = q:  dx/dq = 1/pdf(x), dx/da = -da (1 - q)/pdf(x),
    # dx/db = db q/pdf(x)
    da, db = _grad(a, b)
    p = _pdf(out, a, b, da, db)
    return [1 / p, -da * (1 - q) / p, db * q / p]


# --- the distribution functions in a normal's own units -------------------
#
# F(x, lo, hi, loc, scale) = f(z, a, b) with z = (x - loc)/scale, a = (lo -
# loc)/scale, b = (hi - loc)/scale, f the standardised function.  The
# partials in x, lo and hi are those of f in z, a and b over scale, the
# density formed from the distance to the nearer bound in the user's units,
# (x - lo)/scale or (x - hi)/scale, so that it does not cancel where loc
# lies far beyond the bounds; those in loc and scale follow by the chain
# rule, -(f_z + f_a + f_b)/scale and -(z f_z + a f_a + b f_b)/scale, and
# cancel where f_z and f_a (or f_b) nearly balance (loc far from the
# bounds).

def _standardised(lo, hi, loc, scale):
    return (lo - loc) / scale, (hi - loc) / scale


def _pdf_loc(x, lo, hi, loc, scale, a, b, da, db):
    # the standardised density phi(z)/Z at z = (x - loc)/scale, as _pdf, the
    # difference z - c from the user's units
    use_a = jnp.isfinite(a) & (~jnp.isfinite(b) | (jnp.abs(x - lo) <= jnp.abs(x - hi)))
    use_b = jnp.isfinite(b) & ~use_a
    c = jnp.where(use_a, a, jnp.where(use_b, b, 0))
    w = jnp.where(use_a, (x - lo) / scale, jnp.where(use_b, (x - hi) / scale, (x - loc) / scale))
    g = jnp.where(use_a, -da, jnp.where(use_b, db, 1 / math.sqrt(2 * math.pi)))
    inside = (x >= lo) & (x <= hi)
    return jnp.where(inside, jnp.exp(-(w * (w + 2 * c)) / 2) * g, 0)


def _chain(z, a, b, scale, f_z, f_a, f_b):
    # the five partials from those of the standardised function
    fin_a, fin_b = jnp.isfinite(a), jnp.isfinite(b)
    f_a = jnp.where(fin_a, f_a, 0)
    f_b = jnp.where(fin_b, f_b, 0)
    za = jnp.where(fin_a, a * f_a, 0)
    zb = jnp.where(fin_b, b * f_b, 0)
    return [f_z / scale, f_a / scale, f_b / scale, -(f_z + f_a + f_b) / scale,
            -(jnp.where(f_z == 0, 0, z * f_z) + za + zb) / scale]


def _point_loc(x, lo, hi, loc, scale):
    a, b = _standardised(lo, hi, loc, scale)
    da, db = _grad(a, b)
    p = _pdf_loc(x, lo, hi, loc, scale, a, b, da, db)
    inside = (x > lo) & (x < hi)
    return (x - loc) / scale, a, b, da, db, p, inside


def cdf_loc(x, lo, hi, loc, scale, out):
    z, a, b, da, db, p, inside = _point_loc(x, lo, hi, loc, scale)
    sf_ = _f("truncnorm", "_sf_loc")(x, lo, hi, loc, scale)
    return _chain(z, a, b, scale, p, jnp.where(inside, da * sf_, 0), jnp.where(inside, -db * out, 0))


def sf_loc(x, lo, hi, loc, scale, out):
    z, a, b, da, db, p, inside = _point_loc(x, lo, hi, loc, scale)
    cdf_ = _f("truncnorm", "_cdf_loc")(x, lo, hi, loc, scale)
    return _chain(z, a, b, scale, -p, jnp.where(inside, -da * out, 0), jnp.where(inside, db * cdf_, 0))


def log_cdf_loc(x, lo, hi, loc, scale, out):
    z, a, b, da, db, p, inside = _point_loc(x, lo, hi, loc, scale)
    cdf_ = _f("truncnorm", "_cdf_loc")(x, lo, hi, loc, scale)
    sf_ = _f("truncnorm", "_sf_loc")(x, lo, hi, loc, scale)
    safe = jnp.where(inside, cdf_, 1)
    return _chain(z, a, b, scale, jnp.where(inside, p / safe, 0), jnp.where(inside, da * sf_ / safe, 0),
                  jnp.where(inside, -db, 0))


def log_sf_loc(x, lo, hi, loc, scale, out):
    z, a, b, da, db, p, inside = _point_loc(x, lo, hi, loc, scale)
    cdf_ = _f("truncnorm", "_cdf_loc")(x, lo, hi, loc, scale)
    sf_ = _f("truncnorm", "_sf_loc")(x, lo, hi, loc, scale)
    safe = jnp.where(inside, sf_, 1)
    return _chain(z, a, b, scale, jnp.where(inside, -p / safe, 0), jnp.where(inside, -da, 0),
                  jnp.where(inside, db * cdf_ / safe, 0))


def ppf_loc(q, lo, hi, loc, scale, out):
    # x = loc + scale z(q, a, b): dx/dq = scale/pdf, dx/dlo = dz/da, dx/dhi =
    # dz/db, dx/dloc = 1 - dz/da - dz/db, dx/dscale = z - a dz/da - b dz/db
    a, b = _standardised(lo, hi, loc, scale)
    da, db = _grad(a, b)
    p = _pdf_loc(out, lo, hi, loc, scale, a, b, da, db)
    z_a = jnp.where(jnp.isfinite(a), -da * (1 - q) / p, 0)
    z_b = jnp.where(jnp.isfinite(b), db * q / p, 0)
    z = (out - loc) / scale
    return [scale / p, z_a, z_b, 1 - z_a - z_b,
            z - jnp.where(z_a == 0, 0, a * z_a) - jnp.where(z_b == 0, 0, b * z_b)]


def _moments(primals, tangents, out):
    # of the standardised bounds a = (lo - loc)/scale, b = (hi - loc)/scale:
    # log mass L(a, b), mean loc + scale m(a, b), variance scale**2 v(a, b).
    # The mean's partials in loc and scale are not formed as the chain rule
    # gives them (1 - m_a - m_b, m - a m_a - b m_b), which cancel in a tail,
    # but from the identity 1 - m_a - m_b = v: d/dloc = v, and d/dscale =
    # (m - a) + a v - (b - a) m_b, or (m - b) + b v + (b - a) m_a where the
    # mass lies toward b, terms of one sign in the tail.
    lo, hi, loc, scale = primals
    tlo, thi, tloc, tscale = tangents
    a = (lo - loc) / scale
    b = (hi - loc) / scale
    da, db = _grad(a, b)
    m = _f("truncnorm", "mean")(a, b)
    v = _f("truncnorm", "var")(a, b)
    m_a, m_b = mean(a, b, m)
    v_a, v_b = var(a, b, v)
    finite_a, finite_b = jnp.isfinite(a), jnp.isfinite(b)
    up, down = _offsets(a, b)
    width = b - a
    m_s = jnp.where(a + b >= 0,
                    up + jnp.where(finite_a, a * v, 0) - jnp.where(m_b == 0, 0, width * m_b),
                    -down + jnp.where(finite_b, b * v, 0) + jnp.where(m_a == 0, 0, width * m_a))
    # the bounds' tangents, 0 for an infinite bound
    ta = jnp.where(finite_a, (tlo - tloc - a * tscale) / scale, 0)
    tb = jnp.where(finite_b, (thi - tloc - b * tscale) / scale, 0)
    t_log_mass = da * ta + db * tb
    t_mean = m_a * tlo + m_b * thi + v * tloc + m_s * tscale
    t_var = 2 * scale * tscale * v + scale * scale * (v_a * ta + v_b * tb)
    return t_log_mass, t_mean, t_var


_moments.tangents = True


RULES = {
    ("ufuncs", "millsratio"): millsratio,
    ("ufuncs", "millsratio_d1"): millsratio_d1,
    ("ufuncs", "millsratio_d3"): millsratio_d3,
    ("ufuncs", "millsratio_rel_below1"): millsratio_rel_below1,
    ("ufuncs", "millsratio_dd"): millsratio_dd,
    ("ufuncs", "logrel"): logrel,
    ("ufuncs", "powrel"): powrel,
    ("normal", "log_cdf"): log_cdf,
    ("normal", "inv_mills"): inv_mills,
    ("normal", "inv_mills_delta"): inv_mills_delta,
    ("truncnorm", "log_mass"): log_mass,
    ("truncnorm", "log_mass_grad"): log_mass_grad,
    ("truncnorm", "mean"): mean,
    ("truncnorm", "var"): var,
    ("truncnorm", "_mean_offset"): _mean_offset,
    ("truncnorm", "_cdf"): cdf,
    ("truncnorm", "_sf"): sf,
    ("truncnorm", "_log_cdf"): log_cdf_tn,
    ("truncnorm", "_log_sf"): log_sf_tn,
    ("truncnorm", "_ppf"): ppf,
    ("truncnorm", "_moments"): _moments,
    ("truncnorm", "_cdf_loc"): cdf_loc,
    ("truncnorm", "_sf_loc"): sf_loc,
    ("truncnorm", "_log_cdf_loc"): log_cdf_loc,
    ("truncnorm", "_log_sf_loc"): log_sf_loc,
    ("truncnorm", "_ppf_loc"): ppf_loc,
}

WITHOUT_DERIVATIVE = {
    ("ufuncs", "millsratio_dd_cf"):
        "millsratio_dd_cf has no derivative: it is a continued fraction truncated at a given depth, "
        "whose derivative is not that of the divided difference it approximates; differentiate "
        "millsratio_dd instead",
}

# How each function's derivative is formed, for its docstring.
LOC = ("With loc and scale, its partials in x (or q), a and b are the standardised function's over scale, "
       "the density from the distance to the nearer bound in the user's units; those in loc and scale follow "
       "by the chain rule and cancel where loc lies far beyond the bounds.")
EXACT = "Its derivative is the library's own exact function: "
DOCS = {
    ("ufuncs", "millsratio"): EXACT + "R'(x) = -millsratio_d1(x).",
    ("ufuncs", "millsratio_d1"): "Its derivative -R''(x) is R - x (-R') for x <= 1 and (2 (-R') - (-R'''))/x above.",
    ("ufuncs", "millsratio_d3"): "Its derivative is x (-R''') - 3 R'', which cancels for large x (see the user guide).",
    ("ufuncs", "millsratio_rel_below1"): "Its derivative is the Taylor series of R at 0, differentiated.",
    ("ufuncs", "millsratio_dd"): "Its derivatives are divided differences of -R' (they cancel for small dx).",
    ("ufuncs", "millsratio_dd_cf"): "It has no derivative (see the user guide).",
    ("ufuncs", "logrel"): "Its derivative is (1/(1 + x) - logrel(x))/x, a series for |x| <= 1/4.",
    ("ufuncs", "powrel"): "Its derivatives are composed (see the user guide); they cancel near x = 0 and a = 0.",
    ("normal", "log_cdf"): EXACT + "d/dx log Phi(x) = inv_mills(x).",
    ("normal", "inv_mills"): EXACT + "d/dx lambda(x) = -inv_mills_delta(x).",
    ("normal", "inv_mills_delta"): "Its derivative is composed of lambda and delta, below -1 of the Mills ratio and its derivatives (see the user guide).",
    ("truncnorm", "log_mass"): EXACT + "the gradient is log_mass_grad(a, b).",
    ("truncnorm", "log_mass_grad"): "Its derivatives are products of log_mass_grad and the offsets of the mean from the bounds.",
    ("truncnorm", "mean"): "Its derivatives are log_mass_grad times the offsets of the mean from the bounds.",
    ("truncnorm", "var"): "Its derivatives are log_mass_grad times differences of the variance and squared offsets.",
    ("truncnorm", "_cdf"): "Its derivatives are the density and log_mass_grad times cdf or sf.",
    ("truncnorm", "_sf"): "Its derivatives are the density and log_mass_grad times cdf or sf.",
    ("truncnorm", "_log_cdf"): "Its derivatives are those of cdf over cdf.",
    ("truncnorm", "_log_sf"): "Its derivatives are those of sf over sf.",
    ("truncnorm", "_ppf"): "Its derivatives are those of the inverse function: 1/pdf(x) and the cdf's over pdf(x).",
    ("truncnorm", "_moments"): "Its derivatives are those of log_mass, mean and var in the standardised bounds, the mean's in loc and scale from the identity 1 - m_a - m_b = var (see the user guide).",
    ("truncnorm", "_cdf_loc"): LOC,
    ("truncnorm", "_sf_loc"): LOC,
    ("truncnorm", "_log_cdf_loc"): LOC,
    ("truncnorm", "_log_sf_loc"): LOC,
    ("truncnorm", "_ppf_loc"): LOC,
}
