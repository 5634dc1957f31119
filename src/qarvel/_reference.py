"""True values and peer formulas: what qarvel's results are measured against.

Two kinds of function live here, each written once and used by the tests,
the accuracy report and sweep, the command line's true-value column and the
benchmarks:

* references in mpmath, at a working precision that keeps 50 significant
  digits after the cancellation each formula suffers and the size of
  exp(x^2/2) (the Mills ratio R, its derivatives, the nested continued
  fraction R_n, the truncated normal's mass and moments, the normal's log_cdf
  and inverse Mills ratio);
* peer formulas, what a user would write with NumPy and SciPy instead
  (``sqrt(pi/2) erfcx(x/sqrt 2)`` and the textbook expressions built on it).

mpmath and SciPy are imported on first use: neither is a dependency of the
package, and nothing here runs unless a reference or a peer is asked for.
"""

import math

DIGITS = 50  # significant digits of every reference value


def _mp():
    import mpmath

    return mpmath


# --- working precision ------------------------------------------------------------------

def work_digits(*values, cancel=0):
    """Working precision (decimal digits) for a formula at the given points:
    DIGITS, plus 10 guard digits, plus (2 + cancel) times the decimal exponent
    of the largest |value| above 1: exp(x^2/2) needs about 2 log10|x| digits
    for its integer part, and a result x^cancel times smaller than the terms
    that form it loses cancel log10|x| more."""
    big = max([abs(float(v)) for v in values] + [1.0])
    return DIGITS + 10 + int((2 + cancel) * math.log10(big))


# --- the Mills ratio --------------------------------------------------------------------

def mills(x):
    """R(x) at the caller's working precision, x an mpf.  From erfc below
    1e10; above, from the asymptotic series sum (-1)^k (2k-1)!! / x^(2k+1),
    whose first omitted term is below 1e-200 relative there (erfc overflows
    its own float estimates for such arguments)."""
    mp = _mp()
    if x >= 1e10:
        term, total = 1 / x, mp.mpf(0)
        for k in range(20):
            total += term
            term *= -(2 * k + 1) / (x * x)
        return total
    return mp.sqrt(mp.pi / 2) * mp.erfc(x / mp.sqrt(2)) * mp.exp(x * x / 2)


def continued_fraction(x, n):
    """R_n(x) = 1/(x + 1/(x + 2/(x + ... + n/x))), the depth-n nested
    fraction, in the arithmetic of x: exact for a Fraction, at the working
    precision for an mpf, rounded at each step for a float (a NumPy float
    gives inf for a division by 0, a Python float raises).  R_0(x) = 1/x."""
    t = x
    for k in range(n, 0, -1):
        t = x + k / t
    return 1 / t


def R(x):
    """Mills ratio R(x) = sqrt(pi/2) erfc(x/sqrt 2) exp(x^2/2), as an mpf."""
    mp = _mp()
    with mp.workdps(work_digits(x)):
        return +mills(mp.mpf(x))


def R1(x):
    """-R'(x) = 1 - x R(x), as an mpf."""
    mp = _mp()
    with mp.workdps(work_digits(x, cancel=2)):
        x = mp.mpf(x)
        return +(1 - x * mills(x))


def R3(x):
    """-R'''(x) = (x^2 + 2) - x (x^2 + 3) R(x), as an mpf."""
    mp = _mp()
    with mp.workdps(work_digits(x, cancel=6)):
        x = mp.mpf(x)
        return +((x * x + 2) - x * (x * x + 3) * mills(x))


def Rrel(x):
    """(sqrt(pi/2) - R(x))/x, with its limit 1 at x = 0, as an mpf."""
    mp = _mp()
    if x == 0:
        return mp.mpf(1)
    # sqrt(pi/2) - R(x) is about x: as many more digits as x is small
    small = max(0, int(-math.log10(abs(float(x)))))
    with mp.workdps(work_digits(x) + small):
        x = mp.mpf(x)
        return +((mp.sqrt(mp.pi / 2) - mills(x)) / x)


def divided_difference(a, b):
    """(R(a) - R(b))/(b - a) for a < b (doubles or mpfs), as an mpf; -R'(a)
    where they coincide.  Each R carries DIGITS + 10 digits or more, and the
    difference is taken at 300, far beyond what it cancels for any step a
    double can hold."""
    mp = _mp()
    if a == b:
        return R1(a)
    with mp.workdps(300):
        return (R(a) - R(b)) / (mp.mpf(b) - mp.mpf(a))


def rel_err(got, ref):
    """|got - ref| / |ref| in units of 2^-52.  Worked out at the precision of
    the references, whatever mpmath's current precision: at its default of
    53 bits, ref itself would be rounded to a double first."""
    mp = _mp()
    with mp.workdps(DIGITS + 10):
        ref = mp.mpf(ref)
        if ref == 0:
            return 0.0 if got == 0 else math.inf
        return float(abs(mp.mpf(got) - ref) / abs(ref)) * 2.0**52


# --- the relative functions -------------------------------------------------------------

def logrel_ref(x, dps=DIGITS + 10):
    """log(1 + x)/x for the exact double x, 1 at 0, as an mpf."""
    mp = _mp()
    if x == 0:
        return mp.mpf(1)
    with mp.workdps(dps):
        x = mp.mpf(x)
        return +(mp.log1p(x) / x)


def powrel_ref(x, a, dps=DIGITS + 10):
    """((1 + x)^a - 1)/(a x) for the exact doubles x and a, as an mpf: 1 at
    x = 0, log(1 + x)/x at a = 0 (at DIGITS + 10 digits: no exponential
    magnifies its rounding there)."""
    mp = _mp()
    if x == 0:
        return mp.mpf(1)
    if a == 0:
        return logrel_ref(x)
    with mp.workdps(dps):
        x, a = mp.mpf(x), mp.mpf(a)
        return +(mp.expm1(a * mp.log1p(x)) / (a * x))


# --- the standard normal truncated to [a, b] --------------------------------------------

def truncnorm_exact(a, b):
    """(log Z, mean, var, -phi(a)/Z, phi(b)/Z) of the standard normal
    truncated to [a, b], a < b (doubles or mpfs, either possibly infinite),
    as mpfs, from the closed forms Z = Phi(b) - Phi(a),
    mean = (phi(a) - phi(b))/Z and var = 1 + (a phi(a) - b phi(b))/Z - mean^2
    at a precision that absorbs their cancellation: the variance is down to
    (w/|a|)^2 times the terms it is formed from on an interval of width w,
    and the mass down to w |a| times the tails it is the difference of."""
    mp = _mp()
    finite = [abs(float(v)) for v in (a, b) if mp.isfinite(v)]
    lg = math.log10(max([1.0] + finite))
    with mp.workdps(DIGITS + 20):
        w = mp.mpf(b) - mp.mpf(a)
        nw = max(0.0, -float(mp.log10(w))) if mp.isfinite(w) and w > 0 else 0.0
    with mp.workdps(DIGITS + 20 + int(4 * lg + 3 * nw)):
        a, b = mp.mpf(a), mp.mpf(b)
        sign = 1
        if a + b < 0:  # reflect, so that the tails are upper tails
            a, b, sign = -b, -a, -1
        s2 = mp.sqrt(2)

        def Q(t):
            if t == mp.inf:
                return mp.mpf(0)
            # erfc overflows its own float estimates from about 1e10 on
            return mp.erfc(t / s2) / 2 if t < 1e10 else mp.npdf(t) * mills(t)

        def phi(t):
            return mp.exp(-t * t / 2) / mp.sqrt(2 * mp.pi) if abs(t) != mp.inf else mp.mpf(0)

        def tphi(t):
            return t * phi(t) if abs(t) != mp.inf else mp.mpf(0)

        if a < 0:
            p = Q(-a) + Q(b)  # the mass outside: log1p keeps it when tiny
            z, log_z = 1 - p, mp.log1p(-p)
        else:
            z = Q(a) - Q(b)
            log_z = mp.log(z)
        mean = (phi(a) - phi(b)) / z
        var = 1 + (tphi(a) - tphi(b)) / z - mean * mean
        da, db = -phi(a) / z, phi(b) / z
        if sign < 0:
            da, db = -db, -da
        return +log_z, +(sign * mean), +var, +da, +db


def truncnorm_ref(a, b):
    """(log mass, mean, variance) of the standard normal truncated to [a, b],
    a < b (doubles or mpfs, either possibly infinite), as mpfs."""
    return truncnorm_exact(a, b)[:3]


def truncnorm_tail_ref(a, b):
    """(S, mean) for 0 <= a < b: S = Z/phi(a) = R(a) - E R(b), E =
    exp(-(b^2 - a^2)/2), and the mean (1 - E)/S, from the Mills ratio, which
    holds far beyond where erfc does (a = 1e10 and more)."""
    mp = _mp()
    with mp.workdps(1000):  # the arguments as given (mpfs from exact standardisation)
        a, b = mp.mpf(a), mp.mpf(b)
        # S cancels to (b - a) out of R(a): the digits of a(b - a) below 1 more
        narrow = 0 if b == mp.inf else max(0, int(-mp.log10((b - a) * (1 + a))) + 1)
    with mp.workdps(DIGITS + 40 + narrow + int(2 * math.log10(1.0 + float(a)))):
        e = mp.exp(-(b - a) * (b + a) / 2) if b != mp.inf else mp.mpf(0)
        s = mills(a) - (e * mills(b) if b != mp.inf else 0)
        return +s, +((1 - e) / s + 0)


def truncnorm_cdf_ref(x, a, b):
    """(cdf, sf) of the standard normal truncated to [a, b] at x, a < x < b
    (doubles or mpfs, so that standardised values of a normal's own units
    can be given exactly), as mpfs: the ratios of the masses; far in a tail
    (a >= 1e3 after the reflection a + b >= 0) from truncnorm_tail_ref."""
    mp = _mp()
    with mp.workdps(1000):
        x, a, b = mp.mpf(x), mp.mpf(a), mp.mpf(b)
        if a + b < 0:
            c, s = truncnorm_cdf_ref(-x, -b, -a)
            return s, c
        if a >= 1e3:
            with mp.workdps(DIGITS + 40):
                whole = truncnorm_tail_ref(a, b)[0]
                lower = truncnorm_tail_ref(a, x)[0]
                upper = truncnorm_tail_ref(x, b)[0] * mp.exp(-(x - a) * (x + a) / 2)
                return +(lower / whole), +(upper / whole)
    lz = truncnorm_exact(a, b)[0]
    with mp.workdps(DIGITS + 10):
        return (+mp.exp(truncnorm_exact(a, x)[0] - lz), +mp.exp(truncnorm_exact(x, b)[0] - lz))


def truncnorm_grad_ref(a, b):
    """(d/da, d/db) of log(Phi(b) - Phi(a)) = (-phi(a)/Z, phi(b)/Z), as mpfs."""
    return truncnorm_exact(a, b)[3:]


def truncnorm_log_mass_ref(lo, hi):
    """log(Phi(hi) - Phi(lo)) as an mpf, -inf for an empty interval."""
    mp = _mp()
    if not lo < hi:
        return -mp.inf
    return truncnorm_exact(lo, hi)[0]


def truncnorm_log_cdf_ref(x, a, b):
    """log P(X <= x | a < X < b), a < x < b, as an mpf: log1p(-sf) where
    the cdf is above 1/2 (the log of a value near 1 from the other side)."""
    mp = _mp()
    c, s = truncnorm_cdf_ref(x, a, b)
    with mp.workdps(DIGITS + 10):
        return mp.log1p(-s) if c > 0.5 else mp.log(c)


def truncnorm_log_sf_ref(x, a, b):
    """log P(X > x | a < X < b), a < x < b, as an mpf."""
    mp = _mp()
    c, s = truncnorm_cdf_ref(x, a, b)
    with mp.workdps(DIGITS + 10):
        return mp.log1p(-c) if s > 0.5 else mp.log(s)


def truncnorm_ppf_ref(q, a, b, x0):
    """The quantile x of q on [a, b] and the density phi(x)/Z there, as
    mpfs: the root of cdf(x) = q (sf(x) = 1 - q for q > 1/2) by six steps of
    Newton's method from x0 (a point near it inside (a, b): the steps
    converge quadratically from there)."""
    mp = _mp()
    with mp.workdps(DIGITS + 10):
        log_z = truncnorm_log_mass_ref(a, b)
        x = mp.mpf(x0)
        for _ in range(6):
            f = mp.exp(-x * x / 2 - log_z) / mp.sqrt(2 * mp.pi)
            c, s = truncnorm_cdf_ref(x, a, b) if a < x < b else ((0, 1) if not x > a else (1, 0))
            step = (c - q) / f if q <= 0.5 else -(s - (1 - mp.mpf(q))) / f
            x -= step
        return x, f


def truncnorm_moments_ref(lo, hi, loc, scale, standardise=lambda v, loc, scale: (v - loc) / scale):
    """(log mass, mean, var) of N(loc, scale^2) on [lo, hi] (doubles, lo <
    hi, loc finite, scale > 0), exactly standardised, as mpfs; and the error
    in the mean that the rounding of the standardised bounds alone causes
    (standardise(v, loc, scale): a bound as the kernel rounds it, in double
    by default): moving a and b by their rounding moves E[X] by
    lambda_a (m - a) da + lambda_b (b - m) db (lambda = phi/Z at each
    bound); a mean anchored at loc, at lo or at hi has each term less 1
    where that bound is its anchor, and the best of the three is what any
    formula must allow."""
    mp = _mp()
    with mp.workdps(120):
        A = (mp.mpf(lo) - loc) / scale if lo != -math.inf else -mp.inf
        B = (mp.mpf(hi) - loc) / scale if hi != math.inf else mp.inf
        lm, m, v, ga, gb = truncnorm_exact(A, B)
        da = abs(mp.mpf(float(standardise(lo, loc, scale))) - A) if lo != -math.inf else 0
        db = abs(mp.mpf(float(standardise(hi, loc, scale))) - B) if hi != math.inf else 0
        sa = -ga * (m - A) if A != -mp.inf else 0
        sb = gb * (B - m) if B != mp.inf else 0
        slack = scale * min(abs(sa) * da + abs(sb) * db, abs(sa - 1) * da + abs(sb) * db,
                            abs(sa) * da + abs(sb - 1) * db)
        return lm, loc + scale * m, scale**2 * v, slack


# --- the standard normal ------------------------------------------------------------------

def _normal_dps(x):
    a = abs(float(x))
    return DIGITS + 20 + (int(4 * math.log10(a)) if a > 1 else 0)


def log_cdf_ref(x):
    """log Phi(x), as an mpf: from erfc, or from the Mills ratio's asymptotic
    series where erfc's own estimates overflow (|x| >= 1e10)."""
    mp = _mp()
    with mp.workdps(_normal_dps(x)):
        x = mp.mpf(x)
        if x > 0:
            return +mp.log1p(-mp.exp(-x * x / 2) / mp.sqrt(2 * mp.pi) * mills(x))
        return +(-x * x / 2 - mp.log(mp.sqrt(2 * mp.pi)) + mp.log(mills(-x)))


def inv_mills_ref(x):
    """phi(x)/Phi(x), as an mpf."""
    mp = _mp()
    with mp.workdps(_normal_dps(x)):
        x = mp.mpf(x)
        if x > 0:
            p = mp.exp(-x * x / 2) / mp.sqrt(2 * mp.pi)
            return +(p / (1 - p * mills(x)))
        return +(1 / mills(-x))


def inv_mills_delta_ref(x):
    """lambda(x) (lambda(x) + x), as an mpf, at twice the precision that
    absorbs the cancellation of lambda + x for x far below 0."""
    mp = _mp()
    with mp.workdps(2 * _normal_dps(x)):
        lam = inv_mills_ref(x)
        return +(lam * (lam + mp.mpf(x)))


# --- every function of the list, over its whole domain ----------------------------------
#
# One reference per row of qarvel._kernel_table.FUNCTIONS, keyed by
# "<module>.<name>", taking the row's inputs in their order (an int where
# the row has an integer parameter) and giving its result, or the tuple of
# its results, as mpfs: at the edges of the domain too (an empty interval,
# a point outside the bounds, a zero step), where the references above
# assume the interior.  Arguments outside the domain are the caller's to
# refuse.

def _lost_digits(x, dx):
    """The decimal digits that a step dx at x cancels, however small dx is."""
    return max(0, int(math.log10(max(abs(x), 1.0)) - math.log10(abs(dx))) + 1)


def millsratio_dd_ref(x, dx, theta=1):
    """The divided difference of R with step dx (doubles) as the ufunc
    defines it, as an mpf: (R(x - dx) - R(x + dx))/(2 dx), and for theta < 0
    the sum (R(dx - x) + R(x + dx))/(2 dx); at dx = 0 the limits -R'(x) and
    +inf.  Each R at the digits its difference cancels, down to a subnormal
    step."""
    mp = _mp()
    if dx == 0:
        return mp.inf if theta < 0 else R1(x)
    if theta < 0:
        with mp.workdps(work_digits(x, dx)):
            return +((mills(mp.mpf(dx) - x) + mills(mp.mpf(x) + dx)) / (2 * mp.mpf(dx)))
    with mp.workdps(work_digits(x, dx, cancel=2) + _lost_digits(x, dx)):
        return +((mills(mp.mpf(x) - dx) - mills(mp.mpf(x) + dx)) / (2 * mp.mpf(dx)))


def cf_depth(n_terms):
    """The depth of the continued fraction that n_terms asks for: 0 for 0,
    1 for any other value below 2."""
    return 0 if n_terms == 0 else max(n_terms, 1)


def millsratio_dd_cf_ref(x, dx, n_terms=4):
    """(R_n(x - dx) - R_n(x + dx))/(2 dx), n = cf_depth(n_terms), the depth-n
    fraction at the exact points (doubles), as an mpf; its limit -R_n'(x) at
    dx = 0 (a step of 2^-600, far below what 50 digits see).  Runs every
    term: a depth of millions takes seconds."""
    mp = _mp()
    n = cf_depth(n_terms)
    if dx == 0:
        dx = 2.0**-600
    with mp.workdps(work_digits(x, dx, cancel=2) + _lost_digits(x, dx)):
        x, dx = mp.mpf(x), mp.mpf(dx)
        return +((continued_fraction(x - dx, n) - continued_fraction(x + dx, n)) / (2 * dx))


def _truncnorm_all(a, b):
    """truncnorm_exact, and at a = b the limits of a point mass: log mass
    -inf, mean a, variance 0, gradient (-inf, +inf)."""
    mp = _mp()
    if a == b:
        return -mp.inf, mp.mpf(a), mp.mpf(0), -mp.inf, mp.inf
    return truncnorm_exact(a, b)


def _standardised(v, loc, scale):
    """(v - loc)/scale for doubles, exact but for the division, kept infinite."""
    mp = _mp()
    if math.isinf(v):
        return mp.mpf(v)
    with mp.workdps(700):   # any two doubles' difference, exactly
        return (mp.mpf(v) - loc) / scale


def truncnorm_moments_value(lo, hi, loc=0.0, scale=1.0):
    """(log mass, mean, var) of N(loc, scale^2) on [lo, hi], lo <= hi
    (doubles), as mpfs; at lo = hi, (-inf, lo, 0)."""
    mp = _mp()
    if lo == hi:
        return -mp.inf, mp.mpf(lo), mp.mpf(0)
    return truncnorm_moments_ref(lo, hi, loc, scale)[:3]


def truncnorm_cdf_value(x, a, b):
    """(cdf, sf) of the standard normal truncated to [a, b] at any x, as
    mpfs: (1, 0) for x >= b, (0, 1) for x <= a (the step at a for a = b)."""
    mp = _mp()
    if x >= b:
        return mp.mpf(1), mp.mpf(0)
    if x <= a:
        return mp.mpf(0), mp.mpf(1)
    return truncnorm_cdf_ref(x, a, b)


def _log_or_log1p(p, complement):
    # log p, from log1p(-complement) where p is near 1
    mp = _mp()
    with mp.workdps(DIGITS + 10):
        return mp.log1p(-complement) if p > 0.5 else mp.log(p)


def truncnorm_log_cdf_value(x, a, b):
    """log cdf at any x, as an mpf (-inf for x <= a)."""
    c, s = truncnorm_cdf_value(x, a, b)
    return _log_or_log1p(c, s)


def truncnorm_log_sf_value(x, a, b):
    """log sf at any x, as an mpf (-inf for x >= b)."""
    c, s = truncnorm_cdf_value(x, a, b)
    return _log_or_log1p(s, c)


def _normal_quantile(log_p):
    """The x <= 0 with log Phi(x) = log_p <= log(1/2), at the working
    precision: Newton's method on log Phi, increasing and concave, so that
    from the first step on the iterates rise to the root."""
    mp = _mp()

    def log_phi_and_slope(x):   # log Phi(x) and its derivative 1/R(-x)
        r = mills(-x)
        return -x * x / 2 - mp.log(mp.sqrt(2 * mp.pi)) + mp.log(r), 1 / r

    x = -mp.sqrt(-2 * log_p) if log_p < -1 else mp.mpf(0)
    for _ in range(200):
        f, slope = log_phi_and_slope(x)
        step = (f - log_p) / slope
        x -= step
        if abs(step) <= mp.eps * 16 * max(1, abs(x)):
            return x
    raise mp.mp.NoConvergence(f"normal quantile of exp({log_p})")


def truncnorm_ppf_value(q, a, b):
    """The quantile x of q of the standard normal truncated to [a, b]
    (doubles, 0 <= q <= 1, a <= b), as an mpf: Phi(x) = Phi(a) + q Z, solved
    as Phi(x) = p or 1 - Phi(x) = s, s = Q(b) + (1 - q) Z, whichever of p
    and s is smaller (both sums of positive terms); a for q = 0 and for
    a = b, b for q = 1, 0 for q = 1/2 on an interval symmetric about 0."""
    mp = _mp()
    if q == 0 or a == b:
        return mp.mpf(a)
    if q == 1:
        return mp.mpf(b)
    if q == 0.5 and a == -b:
        return mp.mpf(0)
    log_z = truncnorm_exact(a, b)[0]
    finite = [v for v in (a, b) if math.isfinite(v)]
    with mp.workdps(work_digits(*finite) + 20):
        def lower(t):   # Phi(t)
            return mp.npdf(t) * mills(-mp.mpf(t)) if mp.isfinite(t) else mp.mpf(0 if t < 0 else 1)

        z = mp.exp(log_z)
        p = lower(a) + q * z
        s = lower(-b) + (1 - mp.mpf(q)) * z
        x = _normal_quantile(mp.log(p)) if p <= s else -_normal_quantile(mp.log(s))
        return +min(max(x, mp.mpf(a)), mp.mpf(b))


def _on_normal(f, quantile=False):
    """A reference of standardised arguments (x, a, b) as one of (x, lo, hi,
    loc, scale) in a normal's own units (a quantile given back in them)."""
    def in_units(x, lo, hi, loc, scale):
        mp = _mp()
        a, b = _standardised(lo, loc, scale), _standardised(hi, loc, scale)
        if not quantile:
            return f(_standardised(x, loc, scale), a, b)
        with mp.workdps(DIGITS + 20):
            return loc + scale * f(x, a, b)
    return in_units


def _first(f):
    return lambda *args: f(*args)[0]


def _mean_offset_value(a, b):
    """E[X] - a where a + b >= 0, E[X] - b otherwise (0 for a = b), the
    mean from truncnorm_exact at its precision, the bound subtracted
    exactly."""
    mp = _mp()
    mean = _truncnorm_all(a, b)[1]
    with mp.workdps(DIGITS + 40):
        return +(mean - mp.mpf(a if a + b >= 0 else b))


REFERENCES = {
    "ufuncs.millsratio": R,
    "ufuncs.millsratio_d1": R1,
    "ufuncs.millsratio_d3": R3,
    "ufuncs.millsratio_rel_below1": Rrel,
    "ufuncs.millsratio_dd": millsratio_dd_ref,
    "ufuncs.millsratio_dd_cf": millsratio_dd_cf_ref,
    "ufuncs.logrel": logrel_ref,
    "ufuncs.powrel": powrel_ref,
    "normal.log_cdf": log_cdf_ref,
    "normal.inv_mills": inv_mills_ref,
    "normal.inv_mills_delta": inv_mills_delta_ref,
    "truncnorm.log_mass": lambda a, b: _truncnorm_all(a, b)[0],
    "truncnorm.mean": lambda a, b: _truncnorm_all(a, b)[1],
    "truncnorm.var": lambda a, b: _truncnorm_all(a, b)[2],
    "truncnorm.log_mass_grad": lambda a, b: _truncnorm_all(a, b)[3:],
    "truncnorm._mean_offset": _mean_offset_value,
    "truncnorm._moments": truncnorm_moments_value,
    "truncnorm._cdf": _first(truncnorm_cdf_value),
    "truncnorm._sf": lambda x, a, b: truncnorm_cdf_value(x, a, b)[1],
    "truncnorm._log_cdf": truncnorm_log_cdf_value,
    "truncnorm._log_sf": truncnorm_log_sf_value,
    "truncnorm._ppf": truncnorm_ppf_value,
    "truncnorm._cdf_loc": _on_normal(_first(truncnorm_cdf_value)),
    "truncnorm._sf_loc": _on_normal(lambda x, a, b: truncnorm_cdf_value(x, a, b)[1]),
    "truncnorm._log_cdf_loc": _on_normal(truncnorm_log_cdf_value),
    "truncnorm._log_sf_loc": _on_normal(truncnorm_log_sf_value),
    "truncnorm._ppf_loc": _on_normal(truncnorm_ppf_value, quantile=True),
}


# --- the peer formulas: what a user would write with NumPy and SciPy ---------------------

SQRT_PI_2 = math.sqrt(math.pi / 2)


def R_peer(x):
    """sqrt(pi/2) erfcx(x/sqrt 2), SciPy's scaled complementary error
    function in the type of x."""
    from scipy.special import erfcx

    return SQRT_PI_2 * erfcx(x / math.sqrt(2.0))


def R1_peer(x):
    return 1.0 - x * R_peer(x)


def R3_peer(x):
    return (x * x + 2.0) - x * (x * x + 3.0) * R_peer(x)


def Rrel_peer(x):
    return (SQRT_PI_2 - R_peer(x)) / x


def dd_peer(x, dx):
    """(R(x - dx) - R(x + dx))/(2 dx) by the peer R."""
    return (R_peer(x - dx) - R_peer(x + dx)) / (2.0 * dx)


def dd_sum_peer(x, dx):
    """(R(dx - x) + R(x + dx))/(2 dx) by the peer R."""
    return (R_peer(dx - x) + R_peer(x + dx)) / (2.0 * dx)


def dd_cf_peer(x, dx, n):
    """(R_n(x - dx) - R_n(x + dx))/(2 dx), the depth-n fraction at each
    point in the arithmetic of x."""
    return (continued_fraction(x - dx, n) - continued_fraction(x + dx, n)) / (2.0 * dx)


def logrel_peer(x):
    """log1p(x)/x on an array, 1 where x is 0."""
    import numpy as np

    r = np.log1p(x) / x
    r[x == 0] = 1.0
    return r


def powrel_peer(x, a):
    """expm1(a log1p(x))/(a x)."""
    import numpy as np

    return np.expm1(a * np.log1p(x)) / (a * x)
