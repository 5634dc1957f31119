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
            return mp.erfc(t / s2) / 2 if t != mp.inf else mp.mpf(0)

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
