"""qarvel.truncnorm: log mass, mean and variance of the standard normal
truncated to [a, b], against mpmath, at their edges, and as ufuncs."""

import math

import mpmath as mp
import numpy as np
import pytest

import helpers as h
from qarvel import truncnorm as tn
from qarvel._regimes import THRESHOLDS

TN = THRESHOLDS["TruncNorm"]["float64"]
DD = THRESHOLDS["MillsRatioDiff"]["float64"]

INF, NAN = math.inf, math.nan

# Documented accuracy, relative, in units of 2^-52: log_mass, mean, var (the
# largest over their regimes in tests/accuracy_figures.py).
TOL = {name: h.figure(f"truncnorm.{name}") for name in ("log_mass", "mean", "var")}
FUNCS = {"log_mass": tn.log_mass, "mean": tn.mean, "var": tn.var}


def _both_sides(pairs):
    """Each interval and its mirror image [-b, -a]."""
    return [p for a, b in pairs for p in ((a, b), (-b, -a))]


def _rng(seed):
    return np.random.default_rng(seed)


def far_tails():
    out = []
    for a in [5.0, 10.0, 30.0, 38.0, 40.0, 100.0, 1e3, 1e4, 1e5, 1e6]:
        out += [(a, INF)] + [(a, a + w * a) for w in (1e-12, 1e-9, 1e-6, 1e-3, 0.01, 0.1, 1.0, 10.0)]
    return _both_sides(out)


def narrow():
    rng = _rng(1)
    a = np.concatenate([rng.uniform(-2, 20, 150), np.exp(rng.uniform(0, np.log(1e6), 60))])
    w = np.exp(rng.uniform(np.log(1e-12), np.log(0.3), a.size)) * np.maximum(1, np.abs(a))
    return _both_sides(zip(a.tolist(), (a + w).tolist()))


def straddling():
    rng = _rng(2)
    a = -np.exp(rng.uniform(np.log(1e-3), np.log(40), 200))
    b = np.exp(rng.uniform(np.log(1e-3), np.log(40), 200))
    return _both_sides(zip(a.tolist(), b.tolist()))


def near_symmetric():
    out = []
    for c in [1e-10, 1e-3, 0.1, 0.5, 0.6745, 0.7, 1.0, 2.0, 5.0, 10.0, 40.0]:
        for d in [0.0, 1e-15, 1e-10, 1e-5, 1e-2, 0.5]:
            out += [(-c, c * (1 + d)), (-c * (1 + d), c)]
    return out


def one_sided():
    a = [0.0, 1e-300, 1e-8, 0.1, 0.6745, 1.0, 2.0, 5.0, THRESHOLDS["MillsRatio"]["float64"]["cf_from"],
         THRESHOLDS["MillsRatio"]["float64"]["depth10_from"], THRESHOLDS["MillsRatioDeriv3"]["float64"]["cf_from"],
         DD["cf_from"], 37.0, 50.0, 1e3, 1e6]
    return _both_sides([(v, INF) for v in a] + [(-v, INF) for v in a])


def regime_edges():
    """Where the kernels switch method: half-width 1 and x h = 1 (the midpoint
    series), (b^2 - a^2)/2 = log 2 (divided difference or two Mills ratios),
    an outside mass of 1/2 (|a| = 0.6745 on symmetric intervals), and the
    edges of the divided difference's own regimes."""
    rng = _rng(3)
    out = []
    for x in np.exp(rng.uniform(np.log(1e-2), np.log(1e3), 60)):
        for h_ in (0.5, TN["narrow_h"], TN["narrow_xh"] / x, TN["expm1_below"] / (2 * x)):
            for f in (0.97, 0.999, 1.0, 1.001, 1.03):
                out.append((x - h_ * f, x + h_ * f))
    for c in np.linspace(0.6, 0.75, 31):
        out.append((-c, c * 1.01))
    for x in [5.0, 11.0, DD["cf_from"], DD["depth6_from"], DD["depth4_from"]]:
        dx = DD["small_dx_slope"] * (x + DD["small_dx_offset"])
        out += [(x - dx * f, x + dx * f) for f in (0.99, 1.0, 1.01)]
    return _both_sides(out)


REGIMES = {
    "far tails": far_tails,
    "narrow": narrow,
    "straddling 0": straddling,
    "near-symmetric": near_symmetric,
    "one-sided": one_sided,
    "regime edges": regime_edges,
}


def _err(got, ref):
    """Relative error in units of 2^-52; a true value below the smallest
    normal double only asks for the right subnormal neighbourhood."""
    if abs(ref) < mp.mpf(2) ** -1022:
        return 0.0 if abs(mp.mpf(got) - ref) <= mp.mpf(2) ** -1070 else math.inf
    return h.rel_err(got, ref)


@pytest.mark.parametrize("regime", REGIMES)
def test_accuracy_against_mpmath(regime):
    pairs = [(a, b) for a, b in REGIMES[regime]() if a < b]
    # results in the order of FUNCS: log mass, mean, variance
    h.check_accuracy(lambda a, b: tuple(f(a, b) for f in FUNCS.values()), h.truncnorm_ref, pairs,
                     tuple(TOL.values()), err=_err, vectorized=True)


# Float32 loops (the float instantiations of the kernels): the same regimes
# at float bounds, widths from 1e-6 max(1, |a|) (narrower ones are below a
# float's resolution), in units of 2^-23, from the figures table.
TOL32 = {name: h.figure(f"truncnorm.{name}", "float32") for name in ("log_mass", "mean", "var")}


@pytest.mark.parametrize("regime", REGIMES)
def test_float32_accuracy_against_mpmath(regime):
    f32 = np.float32
    pairs = [(f32(a), f32(b)) for a, b in REGIMES[regime]()]
    pairs = [(a, b) for a, b in pairs
             if a < b and (not np.isfinite(b) or b - a >= 1e-6 * max(1.0, abs(float(a))))][::3]
    a = np.array([p[0] for p in pairs], dtype=f32)
    b = np.array([p[1] for p in pairs], dtype=f32)
    for name, f in FUNCS.items():
        got = f(a, b)
        assert got.dtype == f32
        for i in range(a.size):
            ref = h.truncnorm_ref(float(a[i]), float(b[i]))[list(FUNCS).index(name)]
            if abs(ref) < mp.mpf(2) ** -126:  # below the smallest normal float
                continue
            e = h.rel_err(float(got[i]), ref) / 2.0**29
            assert e <= TOL32[name], (name, e, float(a[i]), float(b[i]))


# Where the narrow regime meets the tail near a = 1: just beyond xh = 1 the
# moments about the lower bound lost up to 58 units of 2^-52 (40 of 2^-23 in
# float32) to the final subtraction and to F1(a) = 1 - a R(a); the variance
# takes the midpoint series on to xh <= 1.5.
VAR_BAND = [(0.9609186165848052, 2.229096621187754), (0.9825360964097325, 2.2288682635545123),
            (0.9056913580469872, 2.3319925683086504), (0.9669954864492418, 2.229696709578091)]
VAR_BAND32 = [(0.9945739507675171, 2.234940767288208), (0.9765657186508179, 2.2287771701812744),
              (0.8872727155685425, 2.1882455348968506)]


def test_variance_where_narrow_meets_tail():
    narrow = "narrow: h <= 1, xh <= 1.5"
    for t, pts, unit in ((np.float64, VAR_BAND, 1.0), (np.float32, VAR_BAND32, 2.0**-29)):
        tol = h.figure("truncnorm.var", np.dtype(t).name, narrow)
        for a, b in _both_sides(pts):
            got = float(tn.var(t(a), t(b)))
            assert h.rel_err(got, h.truncnorm_ref(a, b)[2]) * unit <= tol, (t, a, b)


def test_reference_on_known_values():
    """The reference itself: the half line, the whole line minus tails, and
    the limits of a narrow interval and of the far tail."""
    with mp.workdps(80):
        lm, m, v = h.truncnorm_ref(0.0, INF)
        assert abs(lm - mp.log(0.5)) < 1e-45
        assert abs(m - mp.sqrt(2 / mp.pi)) < 1e-45
        assert abs(v - (1 - 2 / mp.pi)) < 1e-45
        # width w about 3: variance w^2/12 (1 - w^2 (3^2 - 1)/30 ...)
        lo, hi = 3.0 - 5e-7, 3.0 + 5e-7
        _, m, v = h.truncnorm_ref(lo, hi)
        w = mp.mpf(hi) - mp.mpf(lo)
        assert abs(v / (w**2 / 12) - 1) < 1e-11
        assert abs(m - 3) < 1e-12
        # [a, inf) for large a: mean a + 1/a - 2/a^3, variance 1/a^2 - 6/a^4
        a = mp.mpf(1e6)
        lm, m, v = h.truncnorm_ref(1e6, INF)
        assert abs(m - (a + 1 / a - 2 / a**3)) < 1e-28
        assert abs(v * a**2 - (1 - 6 / a**2)) < 1e-22
    # a second precision agrees on the hardest kind of interval
    with mp.workdps(250):
        a, b = mp.mpf(1e6), mp.mpf(1e6 + 1e-6)
        z = (mp.erfc(a / mp.sqrt(2)) - mp.erfc(b / mp.sqrt(2))) / 2
        ex = (mp.npdf(a) - mp.npdf(b)) / z
        var = 1 + (a * mp.npdf(a) - b * mp.npdf(b)) / z - ex**2
        lm2, m2, v2 = h.truncnorm_ref(1e6, float(b))
        assert abs(v2 / var - 1) < 1e-40 and abs(m2 / ex - 1) < 1e-40 and abs(lm2 / mp.log(z) - 1) < 1e-40


@pytest.mark.parametrize("a, b, log_mass, mean, var", [
    (1.5, 1.5, -INF, 1.5, 0.0),
    (0.0, -0.0, -INF, 0.0, 0.0),
    (-INF, -INF, -INF, -INF, 0.0),
    (INF, INF, -INF, INF, 0.0),
    (-INF, INF, 0.0, 0.0, 1.0),
    (-1e300, 1e300, -0.0, 0.0, 1.0),   # log of a mass just below 1
    (-3.0, 3.0, None, 0.0, None),
    (-INF, 0.0, -0.6931471805599453, None, None),
])
def test_exact_values(a, b, log_mass, mean, var):
    for name, want in (("log_mass", log_mass), ("mean", mean), ("var", var)):
        if want is not None:
            assert h.bits(float(FUNCS[name](a, b))) == h.bits(want), (name, a, b)


def test_far_beyond_the_tested_tails():
    """No NaN, 0 or inf where the true value is a finite normal double: bounds
    up to 1e150, against the truncated exponential that the normal tail
    becomes there (relative error 6/a^2 at most, far below the tolerances)."""
    for a in [1e8, 1e10, 1e12, 1e20, 1e50, 1e100, 1e150]:
        for rel in [1e-12, 1e-6, 1.0, INF]:
            b = a + a * rel
            with mp.workdps(60):
                A, W = mp.mpf(a), mp.mpf(b) - mp.mpf(a)
                t = A * W
                if b == INF:
                    m, v, s = A + 1 / A, 1 / A**2, 1 / A
                else:
                    m = A + 1 / A - W / mp.expm1(t)
                    v = 1 / A**2 - W**2 * mp.exp(t) / mp.expm1(t) ** 2
                    s = -mp.expm1(-(A + mp.mpf(b)) * W / 2) / A
                lm = -A * A / 2 - mp.log(mp.sqrt(2 * mp.pi)) + mp.log(s)
            for name, ref in (("log_mass", lm), ("mean", m), ("var", v)):
                got = float(FUNCS[name](a, b))
                assert math.isfinite(got) and got != 0, (name, a, b, got)
                assert h.rel_err(got, ref) <= TOL[name], (name, a, b, got, ref)


@pytest.mark.parametrize("a, b", [(0.0, 5e-324), (-5e-324, 5e-324), (1.5e-323, 2e-323), (5e-324, 1e-323),
                                  (1e-315, 2e-315), (-2e-315, -1e-315), (-1e-310, 3e-310), (2.2e-308, 4.4e-308)])
def test_log_mass_of_intervals_a_few_subnormals_wide(a, b):
    """The half-bounds round in the subnormals; the width must not."""
    got = float(tn.log_mass(a, b))
    assert h.rel_err(got, h.truncnorm_ref(a, b)[0]) <= 1.0, (a, b, got)


def test_log_mass_of_the_narrowest_float32_interval():
    got = float(tn.log_mass(np.float32(0), np.float32(1.4e-45)))
    with mp.workdps(40):
        ref = mp.log(mp.mpf(np.float32(1.4e-45).item()) / mp.sqrt(2 * mp.pi))
    assert abs(got - ref) / abs(ref) <= 2 * 2.0**-23


@pytest.mark.parametrize("dtype", [np.float64, np.float32])
def test_mean_lies_within_the_bounds(dtype):
    """Far in a tail the mean is within an ulp of the nearer bound; the
    roundings on the way must not carry it past."""
    rng = _rng(5)
    top = 300 if dtype == np.float64 else 37
    a = (10.0 ** rng.uniform(0, top, 200_000)).astype(dtype)
    width = a * (10.0 ** rng.uniform(-16, 1, a.size)).astype(dtype)
    b = np.where(rng.random(a.size) < 0.5, dtype(np.inf), a + width).astype(dtype)
    for lo, hi in ((a, b), (-b, -a)):
        m = tn.mean(lo, hi)
        assert m.dtype == dtype
        assert np.all((lo <= m) & (m <= hi)), (lo[~((lo <= m) & (m <= hi))][:3])
    # the true mean of [a, inf) here, 119786032.21842140794, rounds to a
    assert float(tn.mean(119786032.2184214, INF)) == 119786032.2184214
    assert tn.mean(np.float32(4107.546), np.float32(INF)) >= np.float32(4107.546)
    assert 67044748.52332928 <= float(tn.mean(67044748.52332928, 67044748.52332948)) <= 67044748.52332948


def test_reflection_is_exact():
    rng = _rng(4)
    a = rng.normal(0, 10, 2000)
    b = a + np.exp(rng.uniform(-30, 4, a.size))
    assert h.bits_array(tn.log_mass(a, b)) == h.bits_array(tn.log_mass(-b, -a))
    assert h.bits_array(tn.mean(a, b)) == h.bits_array(-tn.mean(-b, -a))
    assert h.bits_array(tn.var(a, b)) == h.bits_array(tn.var(-b, -a))


@pytest.mark.parametrize("uf", FUNCS.values(), ids=FUNCS)
def test_domain_and_nan(uf):
    # a > b: NaN and the invalid flag
    with np.errstate(invalid="raise"):
        for a, b in [(2.0, 1.0), (INF, -INF), (0.0, -1e-300)]:
            with pytest.raises(FloatingPointError):
                uf(a, b)
        # a NaN bound: NaN, quietly, also beside elements that are fine
        out = uf(np.array([NAN, 1.0, -INF, 0.0]), np.array([1.0, NAN, NAN, 1.0]))
    assert np.isnan(out[:3]).all() and np.isfinite(out[3])
    with np.errstate(invalid="raise"):
        # a mixed array raises once for the element out of the domain
        with pytest.raises(FloatingPointError):
            uf(np.array([0.0, 3.0]), np.array([1.0, 2.0]))
    with np.errstate(invalid="ignore"):
        assert np.isnan(uf(np.array([0.0, 3.0]), np.array([1.0, 2.0]))[1])


def test_ufunc_mechanics():
    a = np.linspace(-5, 5, 12).reshape(3, 4)
    b = np.array([5.5, INF, 7.0, 6.0])
    want = tn.mean(a.copy(), np.broadcast_to(b, a.shape).copy())
    assert tn.mean(a, b).shape == (3, 4)
    assert h.bits_array(tn.mean(a, b)) == h.bits_array(want)
    # in place, through out=; strided and where= views
    c = a.copy()
    tn.mean(c, b, out=c)
    assert h.bits_array(c) == h.bits_array(want)
    out = np.zeros((3, 8))
    tn.mean(a, b, out=out[:, ::2], where=a > 0)
    assert h.bits_array(out[:, ::2][a > 0]) == h.bits_array(want[a > 0])
    assert (out[:, ::2][a <= 0] == 0).all() and (out[:, 1::2] == 0).all()
    # a float32 loop; float64 for int and Python arguments
    assert tn.var(np.float32(1.0), np.float32(2.0)).dtype == np.float32
    assert tn.var(np.float32([1.0]), 2.0).dtype == np.float32
    assert type(tn.log_mass(0, 1)) is np.float64
    assert tn.var(np.array([]), 1.0).shape == (0,)
    for uf in FUNCS.values():
        assert uf.nin == 2 and uf.nout == 1 and uf.types == ["ff->f", "dd->d"]


@pytest.mark.parametrize("uf", FUNCS.values(), ids=FUNCS)
def test_docstring_examples(uf):
    h.check_numpy_docstring(uf)


# --- the gradient of the log mass ---------------------------------------------------------

# units of 2^-52 (2^-23 for float32), each output, from the figures table
GRAD_TOL, GRAD_TOL32 = h.figure("truncnorm.log_mass_grad"), h.figure("truncnorm.log_mass_grad", "float32")


@pytest.mark.parametrize("regime", REGIMES)
def test_log_mass_grad_against_mpmath(regime):
    pairs = [(a, b) for a, b in REGIMES[regime]() if a < b]
    h.check_accuracy(tn.log_mass_grad, h.truncnorm_grad_ref, pairs, GRAD_TOL, err=_err, vectorized=True)


def test_log_mass_grad_float32_far_tail_few_ulps_wide():
    """b a few float ulps above a ~ 2e4: phi(b)/Z = e^{-(b^2 - a^2)/2}/S with
    the exponent split as d + c, c up to about 100 in float; e^{-d/2} e^{-c/2}
    passed through the subnormals (111 units of 2^-23 lost at a = 24166)."""
    f32 = np.float32
    pts = [(24165.728515625, 24165.732421875), (23403.240234375, 23403.244140625)]
    rng = _rng(23)
    for a in rng.uniform(1.5e4, 2.9e4, 40):
        a = f32(a)
        b = a
        for _ in range(int(rng.integers(1, 4))):
            b = np.nextafter(b, f32(INF))
        pts.append((float(a), float(b)))
    for a, b in _both_sides(pts):
        got = tn.log_mass_grad(f32(a), f32(b))
        for g, ref in zip(got, h.truncnorm_grad_ref(a, b)):
            if abs(ref) >= 2.0**-126:
                assert h.rel_err(float(g), ref) / 2.0**29 <= GRAD_TOL32, (a, b, float(g), ref)


def test_log_mass_grad_float32_against_mpmath():
    f32 = np.float32
    pairs = [(f32(a), f32(b)) for regime in REGIMES.values() for a, b in regime()]
    pairs = [(a, b) for a, b in pairs
             if a < b and (not np.isfinite(b) or b - a >= 1e-6 * max(1.0, abs(float(a))))][::4]
    a = np.array([p[0] for p in pairs], dtype=f32)
    b = np.array([p[1] for p in pairs], dtype=f32)
    da, db = tn.log_mass_grad(a, b)
    assert da.dtype == db.dtype == f32
    for i in range(a.size):
        for got, ref in zip((da[i], db[i]), h.truncnorm_grad_ref(float(a[i]), float(b[i]))):
            if 2.0**-126 <= abs(ref) <= 3.4e38:
                assert h.rel_err(float(got), ref) / 2.0**29 <= GRAD_TOL32, (float(a[i]), float(b[i]), got, ref)


def test_log_mass_grad_edges():
    from qarvel import normal
    g = lambda a, b: tuple(float(v) for v in tn.log_mass_grad(a, b))
    assert g(1.0, 1.0) == (-INF, INF)                 # an empty interval, approached from inside
    assert g(-INF, INF) == (0.0, 0.0)
    for z in [-50.0, -3.0, 0.0, 2.0, 30.0]:          # one-sided: the inverse Mills ratio
        assert h.rel_err(g(-INF, z)[1], h.inv_mills_ref(z)) <= 4
        assert h.rel_err(-g(-z, INF)[0], h.inv_mills_ref(z)) <= 4
        assert h.rel_err(g(-INF, z)[1], float(normal.inv_mills(z))) <= 8
    # far beyond the tested tails, where phi(a) and Z underflow: -1/S and
    # E/S, S = Z/phi(a) = R(a) - E R(b), E = e^{-(b^2 - a^2)/2}
    nxt = lambda v: float(np.nextafter(v, INF))
    for a, b in [(1e5, 1e5 + 1e-6), (1e8, nxt(1e8)), (1e8, nxt(nxt(nxt(1e8)))), (1e150, nxt(1e150)), (1e3, 1e3 + 0.7)]:
        da, db = g(a, b)
        with mp.workdps(80):
            A, B = mp.mpf(a), mp.mpf(b)
            e = mp.exp(-(B - A) * (B + A) / 2)
            s = h._R(A) - e * h._R(B)
            assert _err(da, -1 / s) <= GRAD_TOL and _err(db, e / s) <= GRAD_TOL, (a, b)
    with np.errstate(invalid="raise"):
        with pytest.raises(FloatingPointError):
            tn.log_mass_grad(2.0, 1.0)
        da, db = tn.log_mass_grad(np.array([NAN, 0.0]), np.array([1.0, NAN]))   # quietly
    assert np.isnan(da).all() and np.isnan(db).all()


def test_log_mass_grad_mechanics():
    a = np.linspace(-5, 5, 12).reshape(3, 4)
    b = np.array([5.5, INF, 7.0, 6.0])
    assert tn.log_mass_grad.nin == 2 and tn.log_mass_grad.nout == 2
    assert tn.log_mass_grad.types == ["ff->ff", "dd->dd"]
    da, db = tn.log_mass_grad(a, b)
    assert da.shape == db.shape == (3, 4)
    # in place over both arguments, and into given outputs
    x, y = a.copy(), np.broadcast_to(b, a.shape).copy()
    tn.log_mass_grad(x, y, out=(x, y))
    assert h.bits_array(x) == h.bits_array(da) and h.bits_array(y) == h.bits_array(db)
    o1, o2 = np.empty((3, 4)), np.empty((3, 4))
    r = tn.log_mass_grad(a, b, out=(o1, o2))
    assert r[0] is o1 and h.bits_array(o2) == h.bits_array(db)
    h.check_numpy_docstring(tn.log_mass_grad)


# --- moments in a normal's own units ------------------------------------------------------

MEAN_TOL = 16.0   # units of 2^-52, relative, on top of the rounding of the standardised bounds


_moments_ref = h.truncnorm_moments_ref


def _moment_cases():
    rng = _rng(6)
    cases = [(0.0, 1.0, -40.0, 1.0), (0.0, 1.0, 40.0, 1.0), (-1.0, 2.0, 0.0, 1.0)]
    # expectation-propagation steps for probit sites: y f > 0 with cavity
    # N(m, s^2), m/s from -50 to 50, y = +1 and -1
    for r in np.linspace(-50, 50, 201):
        s = float(np.exp(rng.uniform(-5, 5)))
        cases += [(0.0, INF, r * s, s), (-INF, 0.0, r * s, s)]
    for _ in range(300):
        loc, s = rng.uniform(-100, 100), float(np.exp(rng.uniform(-4, 4)))
        lo = rng.uniform(-100, 100)
        cases.append((lo, lo + float(np.exp(rng.uniform(-8, 6))), loc, s))
    return cases


def test_moments_mean_in_the_users_units():
    cases = _moment_cases()
    lo, hi, loc, s = (np.array(c) for c in zip(*cases))
    lm, m, v = tn.moments(lo, hi, loc, s)
    worst = (0.0, None)
    for i, c in enumerate(cases):
        ref_lm, ref_m, ref_v, slack = _moments_ref(*c)
        e = float(max(0, abs(mp.mpf(float(m[i])) - ref_m) - slack) / abs(ref_m)) * 2.0**52
        worst = max(worst, (e, c), key=lambda t: t[0])
    assert worst[0] <= MEAN_TOL, worst
    # the truncated-normal page's example, whose loc + scale*mean(a, b) lost 310 units
    assert float(tn.moments(0.0, 1.0, -40.0, 1.0)[1]) == 0.02496884720726372


def test_moments_log_mass_and_variance_are_the_standardised_ones():
    cases = _moment_cases()
    lo, hi, loc, s = (np.array(c) for c in zip(*cases))
    lm, m, v = tn.moments(lo, hi, loc, s)
    a, b = (lo - loc) / s, (hi - loc) / s
    assert h.bits_array(lm) == h.bits_array(tn.log_mass(a, b))
    assert np.allclose(v, s**2 * tn.var(a, b), rtol=4 * 2.0**-52, atol=0)
    assert ((lo <= m) & (m <= hi)).all()
    # the defaults are the standard normal
    assert tn.moments(-1.0, 2.0)[1] == tn.mean(-1.0, 2.0)


def test_moments_domain_and_types():
    with np.errstate(invalid="raise"):
        for bad in [(0.0, 1.0, 0.0, 0.0), (0.0, 1.0, 0.0, -1.0), (2.0, 1.0, 0.0, 1.0), (0.0, 1.0, INF, 1.0),
                    (0.0, 1.0, 0.0, INF)]:
            with pytest.raises(FloatingPointError):
                tn.moments(*bad)
        out = tn.moments(np.array([NAN, 0.0, 0.0]), 1.0, np.array([0.0, NAN, 0.0]), np.array([1.0, 1.0, NAN]))
    assert all(np.isnan(o).all() for o in out)
    with np.errstate(invalid="ignore"):
        lm, m, v = tn.moments(np.array([0.0, 3.0]), 1.0, 0.0, np.array([1.0, -1.0]))
    assert np.isfinite(m[0]) and np.isnan([lm[1], m[1], v[1]]).all()
    f32 = np.float32
    lm, m, v = tn.moments(f32(0.0), f32(1.0), f32(-10.0), f32(1.0))
    assert m.dtype == f32 and abs(float(m) - float(tn.moments(0.0, 1.0, -10.0, 1.0)[1])) <= 4 * 2.0**-23 * float(m)
    assert tn.moments(np.zeros((2, 1)), np.ones(3), 0.0, 1.0)[1].shape == (2, 3)
    assert float(tn.moments(0.0, 1.0, scale=2.0, loc=1.0)[1]) == float(tn.moments(0.0, 1.0, 1.0, 2.0)[1])


def test_moments_docstring():
    h.check_numpy_docstring(tn.moments)
