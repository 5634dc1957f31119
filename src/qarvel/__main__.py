"""Command line: evaluate one qarvel function at the given points.

    python -m qarvel FUNCTION [--naive] [--OPTION VALUE ...] [--] [X ...]
    python -m qarvel --list

Prints a header row, then one line per point: the point (for the truncated
normal, both bounds, and loc and scale for truncnorm_moments) and the value
to 17 significant digits, or the values of a function with several; with
--naive, beside each value also the textbook formula (the defining
expression, such as erfc(x/sqrt 2)/2 over exp(-x^2/2)/sqrt(2 pi), evaluated
as written in double precision), the true value (mpmath at 50 significant
digits, rounded to the nearest double; beyond the range of doubles, where
the double is +-inf, the true value itself to 17 digits), and the errors of
the value and of the textbook formula against the true value, in units in
the last place: of 2^-52 relative (of 2^-1074 below the normal doubles),
"overflow" where the true value lies beyond the doubles and the value is
the infinity it rounds to.  "-" stands in a column that cannot be
computed: the true value (and the errors) at an infinite or NaN point or
option, and the textbook and true values of a continued fraction deeper
than 100000 terms.  For truncnorm_rvs the textbook column is the inversion
by hand, ndtri(Phi(a) + u (Phi(b) - Phi(a))), of u = cdf(x, a, b) of the
draw x beside it, which would give x back if it were exact, and the true
value is x.
Options are --name VALUE or --name=VALUE; any other token is a point, so
negative numbers need no quoting, and after "--" every token is a point.
With no points, whitespace-separated numbers are read from standard input.
Exit status 2 for a usage error (unknown function or option, a token that is
not a number, an integer option beyond the 32-bit int range, a --seed that
is not a non-negative integer) and when the output cannot be written
(standard output closed or full), with a message on standard error; 1 when
the function rejects a point (outside its domain).
When the reader of the output goes away (| head), it stops quietly, with the
status of a process ended by SIGPIPE.
"""

import importlib
import math
import os
import signal
import sys

import numpy as np

from qarvel._reference import continued_fraction

# The textbook and true columns of millsratio_dd_cf run the continued
# fraction term by term in Python; beyond this depth they show "-".
MAX_NAIVE_DEPTH = 100000
# The width of the error columns of --naive.
ERROR_WIDTH = 14


class Function:
    """A function of the command line: where it lives, what it computes, its
    scalar options (name, converter, default; default None = required) and
    the names of its results."""

    def __init__(self, module, name, summary, options=(), outputs=None):
        self.module = module
        self.name = name
        self.summary = summary
        self.options = options
        self.outputs = outputs or [name]

    def load(self):
        """The function of a list of points: a list of arrays, one per
        result."""
        f = getattr(importlib.import_module("qarvel." + self.module), self.name)
        return lambda xs, **options: [f(xs, **options)]

    def point_columns(self):
        """The names of the columns that describe a point."""
        return ["x"]

    def point(self, x, options):
        return [x]

    def naive_arguments(self, x, results, options):
        """The arguments of the textbook and true values at the point x,
        whose results are results."""
        return (x,), options


class BoundsFunction(Function):
    """A ufunc of qarvel.truncnorm on the command line, as truncnorm_NAME:
    the points are the lower bounds, an option the upper bound (default
    +inf), and each line shows both.  A point above the upper bound is
    refused, as the other functions refuse points outside their domain."""

    def __init__(self, ufunc_name, summary, outputs=None, lower="a", upper="b", options=()):
        super().__init__("truncnorm", "truncnorm_" + ufunc_name, summary,
                         ((upper, real, math.inf),) + tuple(options), outputs)
        self.ufunc_name = ufunc_name
        self.lower, self.upper = lower, upper

    def point_columns(self):
        return [self.lower, self.upper]

    def point(self, x, options):
        return [x, options[self.upper]]

    def check(self, lower, options):
        if np.any(lower > options[self.upper]):
            raise ValueError(f"{self.name} requires {self.lower} <= {self.upper}.")

    def load(self):
        f = getattr(importlib.import_module("qarvel.truncnorm"), self.ufunc_name)

        def call(xs, **options):
            lower = np.asarray(xs, dtype=np.float64)
            self.check(lower, options)
            with np.errstate(all="ignore"):   # a NaN shows in its column
                result = f(lower, *options.values())
            return list(result) if isinstance(result, tuple) else [result]
        return call


class MomentsFunction(BoundsFunction):
    """truncnorm.moments: bounds lo and --hi in the units of N(loc, scale^2)."""

    def __init__(self):
        super().__init__("moments", "log mass, mean, variance of N(loc, scale^2) on [lo, hi], lo <= hi",
                         ["log_mass", "mean", "var"], "lo", "hi",
                         (("loc", real, 0.0), ("scale", real, 1.0)))

    def point_columns(self):
        return ["lo", "hi", "loc", "scale"]

    def point(self, x, options):
        return [x, options["hi"], options["loc"], options["scale"]]

    def check(self, lower, options):
        super().check(lower, options)
        if not (math.isfinite(options["loc"]) and 0 < options["scale"] < math.inf):
            raise ValueError(f"{self.name} requires a finite loc and 0 < scale < inf.")


# The textbook formulas, in double precision with IEEE overflow and 0/0
# (NumPy scalars, errors silenced): what a user would write without qarvel.

def _f(v):
    return np.float64(v)


def _R(x):
    # N(-x)/n(x) = (erfc(x/sqrt 2)/2) / (exp(-x^2/2)/sqrt(2 pi))
    return _f(0.5 * math.erfc(x / math.sqrt(2))) / (np.exp(_f(-x * x / 2)) / math.sqrt(2 * math.pi))


def _depth(n_terms):
    # the depth the kernel gives n_terms: 0 is 0, any other below 2 is 1
    return 0 if n_terms == 0 else max(n_terms, 1)


def _dd(x, dx, theta=1):
    if theta < 0:
        return (_R(dx - x) + _R(x + dx)) / _f(2 * dx)
    return (_R(x - dx) - _R(x + dx)) / _f(2 * dx)


def _dd_cf(x, dx, n_terms=4):
    n = _depth(n_terms)
    if n > MAX_NAIVE_DEPTH:
        return None
    # the depth-n continued fraction 1/(x + 1/(x + 2/(x + ... + n/x))) in doubles
    return (continued_fraction(_f(x - dx), n) - continued_fraction(_f(x + dx), n)) / _f(2 * dx)


def _Phi(t):
    return _f(0.5 * math.erfc(-t / math.sqrt(2)))


def _phi(t):
    return np.exp(_f(-t * t / 2)) / math.sqrt(2 * math.pi)


def _tn_mean(a, b):
    return (_phi(a) - _phi(b)) / (_Phi(b) - _Phi(a))


def _tn_var(a, b):
    return 1 + (_f(a) * _phi(a) - _f(b) * _phi(b)) / (_Phi(b) - _Phi(a)) - _tn_mean(a, b) ** 2


def _tn_moments(lo, hi, loc, scale):
    a, b = (_f(lo) - loc) / scale, (_f(hi) - loc) / scale
    return np.log(_Phi(b) - _Phi(a)), loc + scale * _tn_mean(a, b), scale**2 * _tn_var(a, b)


def _inv_mills(x):
    return _phi(x) / _Phi(x)


TEXTBOOK = {
    "millsratio": _R,
    "millsratio_d1": lambda x: 1 - x * _R(x),
    "millsratio_d3": lambda x: (x * x + 2) - x * (x * x + 3) * _R(x),
    "millsratio_rel_below1": lambda x: (math.sqrt(math.pi / 2) - _R(x)) / _f(x),
    "millsratio_dd": _dd,
    "millsratio_dd_cf": _dd_cf,
    "logrel": lambda x: np.log(_f(1 + x)) / _f(x),
    "powrel": lambda x, a: (_f(1 + x) ** a - 1) / _f(a * x),
    "log_cdf": lambda x: np.log(_Phi(x)),
    "inv_mills": _inv_mills,
    "inv_mills_delta": lambda x: _inv_mills(x) * (_inv_mills(x) + x),
    "truncnorm_log_mass": lambda a, b: np.log(_Phi(b) - _Phi(a)),
    "truncnorm_mean": _tn_mean,
    "truncnorm_var": _tn_var,
    "truncnorm_log_mass_grad": lambda a, b: (-_phi(a) / (_Phi(b) - _Phi(a)), _phi(b) / (_Phi(b) - _Phi(a))),
    "truncnorm_moments": _tn_moments,
}


# The true values, with mpmath: each formula at a working precision of 50
# significant digits plus those that its cancellation and exp(x^2/2) cost, so
# that 50 digits survive.  Imported only for --naive.

def _true_values():
    import mpmath as mp

    from qarvel._reference import continued_fraction as R_n
    from qarvel._reference import mills as R
    from qarvel._reference import work_digits as digits

    def lost(x, dx):
        # the decimal digits that a step dx at x cancels, however small dx is
        return max(0, int(math.log10(max(abs(x), 1.0)) - math.log10(abs(dx))) + 1)

    def Q(t):
        # the upper tail 1 - Phi(t) = phi(t) R(t), t >= 0, through R, whose
        # series serves where erfc would need a huge argument
        return mp.npdf(t) * R(t) if mp.isfinite(t) else mp.mpf(0)

    def at(dps, f):
        with mp.workdps(dps):
            return +f()

    def rel_below1(x):
        if x == 0:
            return mp.mpf(1)
        small = max(0, int(-math.log10(abs(x))))
        return at(digits(x) + small, lambda: (mp.sqrt(mp.pi / 2) - R(mp.mpf(x))) / x)

    def dd(x, dx, theta=1):
        if dx == 0 and theta < 0:   # a sum of two positive values over 0
            return mp.inf
        if dx == 0:   # the limit: -R'(x)
            return at(digits(x, cancel=2), lambda: 1 - x * R(mp.mpf(x)))
        if theta < 0:
            return at(digits(x, dx), lambda: (R(mp.mpf(dx) - x) + R(mp.mpf(x) + dx)) / (2 * mp.mpf(dx)))
        return at(digits(x, dx, cancel=2) + lost(x, dx),
                  lambda: (R(mp.mpf(x) - dx) - R(mp.mpf(x) + dx)) / (2 * mp.mpf(dx)))

    def dd_cf(x, dx, n_terms=4):
        n = _depth(n_terms)
        if n > MAX_NAIVE_DEPTH:
            return None
        if dx == 0:
            dx = 2.0**-600   # the limit, within far less than 50 digits
        return at(digits(x, dx, cancel=2) + lost(x, dx),
                  lambda: (R_n(mp.mpf(x) - dx, n) - R_n(mp.mpf(x) + dx, n)) / (2 * mp.mpf(dx)))

    def powrel(x, a):
        if x == 0:
            return mp.mpf(1)
        if a == 0:
            return at(60, lambda: mp.log1p(x) / x)
        return at(60, lambda: mp.expm1(a * mp.log1p(x)) / (mp.mpf(a) * x))

    def log_cdf(x):
        # log(1 - Q(x)) at and above 0; log phi(x) + log R(-x) below
        def f(x):
            if x >= 0:
                return mp.log1p(-Q(x))
            return -x * x / 2 - mp.log(mp.sqrt(2 * mp.pi)) + mp.log(R(-x))
        return at(digits(x), lambda: f(mp.mpf(x)))

    def inv_mills(x, delta=False):
        # lambda = 1/R(-x) below 0, phi(x)/(1 - Q(x)) at and above; delta
        # cancels in lambda + x below 0
        def f(x):
            lam = 1 / R(-x) if x < 0 else mp.npdf(x) / (1 - Q(x))
            return lam * (lam + x) if delta else lam
        return at(digits(x, cancel=2 if delta else 0), lambda: f(mp.mpf(x)))

    def truncnorm(a, b):
        # (log mass, mean, variance, d/da log mass, d/db log mass) on [a, b]
        # from Phi(b) - Phi(a), with the digits the mass and the variance
        # lose on a narrow interval added, reflected so that the tails are
        # upper tails; a and b floats or mpfs
        if a == b:
            return -mp.inf, mp.mpf(a), mp.mpf(0), -mp.inf, mp.inf
        width = float(mp.mpf(b) - a)
        narrow = max(0, int(-math.log10(width))) if math.isfinite(width) else 0
        with mp.workdps(digits(*[v for v in (a, b) if mp.isfinite(v)], cancel=2) + 3 * narrow):
            lo, hi = mp.mpf(a), mp.mpf(b)
            a, b, sign = (lo, hi, 1) if lo + hi >= 0 else (-hi, -lo, -1)

            def phi(t, k):   # t^k phi(t), 0 at the infinities
                return t**k * mp.npdf(t) if mp.isfinite(t) else mp.mpf(0)

            if a < 0:   # most of the mass: log1p of what lies outside
                p = Q(-a) + Q(b)
                z, log_z = 1 - p, mp.log1p(-p)
            else:
                z = Q(a) - Q(b)
                log_z = mp.log(z)
            mean = (phi(a, 0) - phi(b, 0)) / z
            var = 1 + (phi(a, 1) - phi(b, 1)) / z - mean * mean
            return +log_z, +(sign * mean), +var, -phi(lo, 0) / z, +phi(hi, 0) / z

    def moments(lo, hi, loc=0.0, scale=1.0):
        # the standardised bounds exactly, then the moments in the units of
        # N(loc, scale^2)
        with mp.workdps(digits(*[v for v in (lo, hi, loc, scale, 1 / scale) if math.isfinite(v)]) + 40):
            a = (mp.mpf(lo) - loc) / scale
            b = (mp.mpf(hi) - loc) / scale
            log_z, mean, var = truncnorm(a, b)[:3]
            return log_z, loc + scale * mean, scale**2 * var

    return {
        "millsratio": lambda x: at(digits(x), lambda: R(mp.mpf(x))),
        "millsratio_d1": lambda x: at(digits(x, cancel=2), lambda: 1 - x * R(mp.mpf(x))),
        "millsratio_d3": lambda x: at(digits(x, cancel=6),
                                      lambda: (mp.mpf(x) ** 2 + 2) - x * (mp.mpf(x) ** 2 + 3) * R(mp.mpf(x))),
        "millsratio_rel_below1": rel_below1,
        "millsratio_dd": dd,
        "millsratio_dd_cf": dd_cf,
        "logrel": lambda x: mp.mpf(1) if x == 0 else at(60, lambda: mp.log1p(x) / x),
        "powrel": powrel,
        "log_cdf": log_cdf,
        "inv_mills": inv_mills,
        "inv_mills_delta": lambda x: inv_mills(x, delta=True),
        "truncnorm_log_mass": lambda a, b: truncnorm(a, b)[0],
        "truncnorm_mean": lambda a, b: truncnorm(a, b)[1],
        "truncnorm_var": lambda a, b: truncnorm(a, b)[2],
        "truncnorm_log_mass_grad": lambda a, b: truncnorm(a, b)[3:],
        "truncnorm_moments": moments,
    }, mp


def _show_true(mp, v):
    """The double nearest to the true value, to 17 digits, comparable with
    the other columns; beyond the range of doubles, as it is."""
    d = float(v)
    if not mp.isfinite(v) or math.isfinite(d) and (d != 0 or v == 0):
        return f"{d:.17g}"
    return mp.nstr(v, 17)


def real(token):
    """A float option."""
    try:
        return float(token)
    except ValueError:
        raise ValueError("not a number") from None


def int32(token):
    """An int option, which the functions take as a C int."""
    try:
        value = int(token)
    except ValueError:
        raise ValueError("not an integer") from None
    if not -2**31 <= value < 2**31:
        raise ValueError("beyond the 32-bit int range")
    return value


def seed(token):
    """A seed of numpy.random.default_rng: a non-negative integer, of any
    size."""
    try:
        value = int(token)
    except ValueError:
        raise ValueError("not an integer") from None
    if value < 0:
        raise ValueError("a seed is a non-negative integer")
    return value


FUNCTIONS = {
    f.name: f
    for f in [
        Function("mills", "millsratio", "Mills ratio R(x) = N(-x)/n(x), any x"),
        Function("mills", "millsratio_d1", "-R'(x) = 1 - x R(x), any x"),
        Function("mills", "millsratio_d3", "-R'''(x), any x"),
        Function("mills", "millsratio_rel_below1", "(sqrt(pi/2) - R(x))/x, 0 <= x <= 1"),
        Function(
            "symdiff", "millsratio_dd",
            "(R(x-dx) - R(x+dx))/(2 dx); theta < 0: (R(dx-x) + R(x+dx))/(2 dx)",
            (("dx", real, None), ("theta", int32, 1)),
        ),
        Function(
            "symdiff", "millsratio_dd_cf",
            "divided difference of the depth-n_terms continued fraction of R",
            (("dx", real, None), ("n_terms", int32, 4)),
        ),
        Function("relmeans", "logrel", "log(1 + x)/x, x > -1"),
        Function("relmeans", "powrel", "((1 + x)^a - 1)/(a x), x > -1",
                 options=[("a", real, None)]),
        Function("normal", "log_cdf", "log Phi(x), standard normal, any x"),
        Function("normal", "inv_mills", "inverse Mills ratio lambda(x) = phi(x)/Phi(x), any x"),
        Function("normal", "inv_mills_delta", "lambda(x) (lambda(x) + x) = -lambda'(x), any x"),
        BoundsFunction("log_mass", "log(Phi(b) - Phi(a)), standard normal, a <= b"),
        BoundsFunction("mean", "E[X | a < X < b], standard normal X, a <= b"),
        BoundsFunction("var", "Var[X | a < X < b], standard normal X, a <= b"),
        BoundsFunction("log_mass_grad", "d/da and d/db of log(Phi(b) - Phi(a)), a <= b", ["da", "db"]),
        MomentsFunction(),
    ]
}


# --- the truncated normal's distribution and draws -------------------------------
#
# truncnorm_cdf, _sf, _log_cdf, _log_sf and _ppf take the points x (q for
# ppf) and the bounds as --a and --b (default the whole line); truncnorm_rvs
# takes the points a, --b (default +inf) and --seed, one draw per point from
# numpy.random.default_rng(seed).  With --naive, the textbook column of the
# distribution functions is the ratio of differences of Phi as written (and
# for ppf the inversion by hand, ndtri(Phi(a) + q Z)); the true value is
# mpmath's.  A draw x has no other true value than itself: its textbook
# column is the inversion by hand of the u = cdf(x, a, b) that an inversion
# sampler would have needed to give x.


class TruncNormPointFunction(Function):
    """A three-argument ufunc of qarvel.truncnorm, f(x, a, b), with the
    bounds as options; a bound pair a > b is refused."""

    def __init__(self, ufunc_name, summary):
        super().__init__("truncnorm", "truncnorm_" + ufunc_name, summary,
                         (("a", real, -math.inf), ("b", real, math.inf)))
        self.ufunc_name = ufunc_name

    def point_columns(self):
        return ["q" if self.ufunc_name == "ppf" else "x", "a", "b"]

    def point(self, x, options):
        return [x, options["a"], options["b"]]

    def load(self):
        ufunc = getattr(importlib.import_module("qarvel.truncnorm"), self.ufunc_name)
        name = self.name

        def call(xs, a, b):
            if a > b:
                raise ValueError(f"{name} requires a <= b.")
            if name == "truncnorm_ppf" and any(not 0 <= q <= 1 and not math.isnan(q) for q in xs):
                raise ValueError(f"{name} requires 0 <= q <= 1.")
            with np.errstate(all="ignore"):   # a NaN shows in its column
                return [ufunc(np.asarray(xs, dtype=np.float64), a, b)]
        return call


class TruncNormRvsFunction(Function):
    """qarvel.truncnorm.rvs on the command line: one draw per lower bound."""

    def __init__(self):
        super().__init__("truncnorm", "truncnorm_rvs",
                         "a draw of X | a < X < b, standard normal X, one per a (numpy default_rng(seed))",
                         (("b", real, math.inf), ("seed", seed, 0)))

    def point_columns(self):
        return ["a", "b"]

    def point(self, x, options):
        return [x, options["b"]]

    def naive_arguments(self, x, results, options):
        # the textbook and true columns are about the draw beside them
        return (results[0], x), {"b": options["b"]}

    def load(self):
        from qarvel.truncnorm import rvs

        def call(xs, b, seed):
            a = np.asarray(xs, dtype=np.float64)
            if np.any(a > b):
                raise ValueError("truncnorm_rvs requires a <= b.")
            return [rvs(a, b, random_state=seed)]
        return call


def _tn_mass_textbook(lo, hi):
    return _Phi(hi) - _Phi(lo)


def _tn_ppf_textbook(q, a=-math.inf, b=math.inf):
    from statistics import NormalDist
    p = float(_Phi(a) + q * _tn_mass_textbook(a, b))
    if math.isnan(p):
        return math.nan
    return NormalDist().inv_cdf(p) if 0 < p < 1 else (-math.inf if p <= 0 else math.inf)


def _tn_rvs_textbook(draw, a, b=math.inf):
    # the inversion by hand of the draw's own probability
    from qarvel.truncnorm import cdf
    return _tn_ppf_textbook(float(cdf(draw, a, b)), a, b)


TEXTBOOK.update({
    "truncnorm_cdf": lambda x, a=-math.inf, b=math.inf: _tn_mass_textbook(a, x) / _tn_mass_textbook(a, b),
    "truncnorm_sf": lambda x, a=-math.inf, b=math.inf: _tn_mass_textbook(x, b) / _tn_mass_textbook(a, b),
    "truncnorm_log_cdf": lambda x, a=-math.inf, b=math.inf: np.log(_tn_mass_textbook(a, x) / _tn_mass_textbook(a, b)),
    "truncnorm_log_sf": lambda x, a=-math.inf, b=math.inf: np.log(_tn_mass_textbook(x, b) / _tn_mass_textbook(a, b)),
    "truncnorm_ppf": _tn_ppf_textbook,
    "truncnorm_rvs": _tn_rvs_textbook,
})


def _tn_dist_true_values():
    """mpmath's values of the functions above, at a precision that absorbs
    the cancellation of the masses of narrow intervals and the size of the
    bounds."""
    import mpmath as mp

    from qarvel._reference import work_digits

    def dps(*values):
        return work_digits(*[v for v in values if math.isfinite(v)])

    def mass(lo, hi):
        lo, hi = mp.mpf(lo), mp.mpf(hi)
        if lo >= hi:
            return mp.mpf(0)
        if lo + hi < 0:
            lo, hi = -hi, -lo
        q = lambda t: mp.erfc(t / mp.sqrt(2)) / 2 if mp.isfinite(t) else mp.mpf(0 if t > 0 else 1)
        return q(lo) - q(hi)

    def ratio(lo, hi, a, b, log=False):
        if not a <= b or not lo <= hi:
            return mp.nan
        narrow = [hi - lo, b - a]
        extra = sum(max(0, int(-math.log10(w))) for w in narrow if 0 < w < 1)
        with mp.workdps(dps(lo, hi, a, b) + 2 * extra):
            r = mass(lo, hi) / mass(a, b)
            return +(mp.log(r) if log else r)

    def ppf(q, a=-math.inf, b=math.inf, seed=None):
        if not 0 <= q <= 1 or not a <= b:
            return mp.nan
        if q in (0, 1) or a == b:
            return mp.mpf(a if q == 0 or a == b else b)
        with mp.workdps(dps(a, b) + 20):
            z = mass(a, b)
            start = _tn_ppf_textbook(q, a, b)
            if not math.isfinite(start):
                from qarvel.truncnorm import ppf as ours
                start = float(ours(q, a, b))
            f = lambda x: (mass(a, x) / z - q) if q <= 0.5 else (mp.mpf(1) - q - mass(x, b) / z)
            return +mp.findroot(f, mp.mpf(start), solver="newton",
                                df=lambda x: mp.npdf(x) / z)

    def rvs(draw, a, b=math.inf):
        return mp.mpf(draw)

    return {
        "truncnorm_cdf": lambda x, a=-math.inf, b=math.inf: ratio(a, min(x, b), a, b),
        "truncnorm_sf": lambda x, a=-math.inf, b=math.inf: ratio(max(x, a), b, a, b),
        "truncnorm_log_cdf": lambda x, a=-math.inf, b=math.inf: ratio(a, min(x, b), a, b, log=True),
        "truncnorm_log_sf": lambda x, a=-math.inf, b=math.inf: ratio(max(x, a), b, a, b, log=True),
        "truncnorm_ppf": ppf,
        "truncnorm_rvs": rvs,
    }


_true_values_without_distribution = _true_values


def _true_values():
    true, show = _true_values_without_distribution()
    true.update(_tn_dist_true_values())
    return true, show


FUNCTIONS.update({f.name: f for f in [
    TruncNormPointFunction("cdf", "P(X <= x | a < X < b), standard normal X, a <= b"),
    TruncNormPointFunction("sf", "P(X > x | a < X < b), standard normal X, a <= b"),
    TruncNormPointFunction("log_cdf", "log P(X <= x | a < X < b), standard normal X, a <= b"),
    TruncNormPointFunction("log_sf", "log P(X > x | a < X < b), standard normal X, a <= b"),
    TruncNormPointFunction("ppf", "the x with P(X <= x | a < X < b) = q, 0 <= q <= 1, a <= b"),
    TruncNormRvsFunction(),
]})


class UsageError(Exception):
    pass


def parse_number(token):
    try:
        return float(token)
    except ValueError:
        raise UsageError(f"not a number: {token!r}") from None


def parse_args(fn, args):
    """Split args into --naive, option values (by name, in the order of
    fn.options) and point tokens.  Options are spelled --name VALUE or
    --name=VALUE; anything else is a point, so that negative numbers need
    no quoting; after "--" every token is a point."""
    known = {name: (conv, default) for name, conv, default in fn.options}
    values, points, naive = {}, [], False
    i = 0
    while i < len(args):
        tok = args[i]
        if tok == "--":
            points.extend(args[i + 1:])
            break
        if tok == "--naive":
            naive = True
        elif tok.startswith("--"):
            name, eq, value = tok[2:].partition("=")
            name = name.replace("-", "_")
            if name not in known:
                raise UsageError(f"{fn.name} has no option --{name}")
            if not eq:
                i += 1
                if i == len(args):
                    raise UsageError(f"option --{name} needs a value")
                value = args[i]
            conv = known[name][0]
            try:
                values[name] = conv(value)
            except ValueError as e:
                raise UsageError(f"bad value for --{name}: {value!r} ({e})") from None
        else:
            points.append(tok)
        i += 1
    options = {}
    for name, (conv, default) in known.items():
        if name not in values and default is None:
            raise UsageError(f"{fn.name} needs --{name}")
        options[name] = values.get(name, default)
    return naive, options, points


def listing():
    width = max(map(len, FUNCTIONS))
    lines = []
    for f in FUNCTIONS.values():
        opts = "".join(
            f" --{n} V" if d is None else f" [--{n} {d}]" for n, _, d in f.options
        )
        lines.append(f"{f.name:<{width}}  {f.summary}{'  (' + opts.strip() + ')' if opts else ''}")
    return "\n".join(lines)


def read_points():
    """The tokens of standard input, whatever its bytes: bytes that are not
    UTF-8 end up in a token that is not a number."""
    if sys.stdin is None:
        raise UsageError("no points given, and standard input is closed")
    return sys.stdin.buffer.read().decode("utf-8", "surrogateescape").split()


def _cell(v):
    return "-" if v is None else f"{float(v):.17g}"


def _error(mp, value, true):
    """|value - true| in units of 2^-52 |true|, or of the smallest subnormal
    2^-1074 where |true| is below the normal doubles (so that a correctly
    rounded subnormal or 0 is within half a unit), to two digits;
    "overflow" where the true value lies beyond the doubles and value is
    the infinity it rounds to."""
    if value is None or true is None:
        return "-"
    value = float(value)
    if mp.isinf(true) or mp.isnan(true) or math.isnan(value):
        same = value == true or math.isnan(value) and mp.isnan(true)
        return "0" if same else ("nan" if math.isnan(value) else "inf")
    if math.isinf(value):
        return "overflow" if float(true) == value else "inf"
    with mp.workdps(60):
        unit = max(abs(true) * mp.mpf(2)**-52, mp.mpf(2)**-1074)
        e = float(abs(mp.mpf(value) - true) / unit)
    return "0" if e < 0.005 else f"{e:.2g}"


def rows(fn, xs, values, options, naive):
    """The lines of the table: the header, then one per point."""
    described = fn.point_columns()
    header = [f"{c:>24}" for c in described]
    for name in fn.outputs:
        # the textbook and true columns of the only result, or of each, and
        # the errors of the value and of the textbook
        prefix = "" if len(fn.outputs) == 1 else name + "_"
        header.append(f"{name:<24}")
        if naive:
            header += [f"{prefix + c:<24}" for c in ("textbook", "true")]
            header += [f"{prefix + c:<{ERROR_WIDTH}}" for c in ("error", "textbook_error")]
    yield "  ".join(header).rstrip()
    if naive:
        textbook = TEXTBOOK[fn.name]
        try:
            true, mp = _true_values()
        except ImportError:
            print("qarvel: the true-value column needs mpmath (pip install mpmath)", file=sys.stderr)
            true = mp = None
        # the true value needs a finite point and finite options; a bound
        # (a column of the point) may be infinite, not NaN
        finite = all(not math.isnan(v) if n in described else math.isfinite(v) for n, v in options.items())
    for i, x in enumerate(xs):
        cells = [f"{v!r:>24}" for v in fn.point(x, options)]
        if naive:
            args, kwargs = fn.naive_arguments(x, [out[i] for out in values], options)
            with np.errstate(all="ignore"):
                try:
                    book = textbook(*args, **kwargs)
                except (ArithmeticError, ValueError):
                    book = None
            exact = None
            if true and finite and all(math.isfinite(v) for v in args):
                try:
                    exact = true[fn.name](*args, **kwargs)
                except (ArithmeticError, ValueError, mp.mp.NoConvergence):
                    pass   # beyond what mpmath computes here: "-"
            if len(fn.outputs) == 1:
                book, exact = [book], [exact]
            book = book or [None] * len(fn.outputs)
            exact = exact or [None] * len(fn.outputs)
        for k, out in enumerate(values):
            cells.append(f"{_cell(out[i]):<24}")
            if naive:
                shown = None if exact[k] is None else _show_true(mp, exact[k])
                cells += [f"{_cell(book[k]):<24}", f"{shown or '-':<24}"]
                cells += [f"{_error(mp, v, exact[k]):<{ERROR_WIDTH}}" for v in (out[i], book[k])]
        yield "  ".join(cells).rstrip()


def run(argv):
    """The command, but for a failed write: returns the exit status."""
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__.strip())
        print()
        print(listing())
        return 0 if argv else 2
    if argv[0] == "--list":
        print(listing())
        return 0
    try:
        fn = FUNCTIONS.get(argv[0])
        if fn is None:
            raise UsageError(f"unknown function {argv[0]!r} (python -m qarvel --list)")
        naive, options, tokens = parse_args(fn, argv[1:])
        if not tokens:
            tokens = read_points()
        xs = [parse_number(t) for t in tokens]
    except UsageError as e:
        print(f"qarvel: {e}", file=sys.stderr)
        return 2
    func = fn.load()
    try:
        values = func(xs, **options) if xs else [[]] * len(fn.outputs)
    except ValueError as e:
        # named once: most messages begin with the function's name, not all
        message = str(e) if str(e).startswith(fn.name + " ") else f"{fn.name}: {e}"
        print(f"qarvel: {message}", file=sys.stderr)
        return 1
    for line in rows(fn, xs, values, options, naive):
        print(line)
    sys.stdout.flush()
    return 0


def _drop_stdout():
    # What is still buffered goes nowhere, rather than into a second error
    # when Python flushes standard output at exit.
    os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if sys.stdout is None:   # closed from the start (>&-): print would write nowhere
        print("qarvel: standard output is closed", file=sys.stderr)
        return 2
    try:
        return run(argv)
    except BrokenPipeError:
        # The reader has gone (| head): stop quietly, as Unix tools do.
        _drop_stdout()
        return 128 + signal.SIGPIPE
    except OSError as e:
        # the output cannot be written (a full disk, /dev/full)
        print(f"qarvel: cannot write the output: {e.strerror or e}", file=sys.stderr)
        _drop_stdout()
        return 2
    except KeyboardInterrupt:
        return 128 + signal.SIGINT


if __name__ == "__main__":
    sys.exit(main())
