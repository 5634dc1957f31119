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

import math
import os
import signal
import sys

import numpy as np

from qarvel import _reference
from qarvel._kernel_table import FUNCTIONS as LIST
from qarvel._kernel_table import in_domain

# The textbook and true columns of millsratio_dd_cf run the continued
# fraction term by term in Python; beyond this depth they show "-".
MAX_NAIVE_DEPTH = 100000
# The width of the error columns of --naive.
ERROR_WIDTH = 14


# --- the textbook formulas ---------------------------------------------------------
#
# What a user would write without qarvel, in double precision with IEEE
# overflow and 0/0 (NumPy scalars, errors silenced), each taking the inputs
# of its function in their order.

def _f(v):
    return np.float64(v)


def _R(x):
    # N(-x)/n(x) = (erfc(x/sqrt 2)/2) / (exp(-x^2/2)/sqrt(2 pi))
    return _f(0.5 * math.erfc(x / math.sqrt(2))) / (np.exp(_f(-x * x / 2)) / math.sqrt(2 * math.pi))


def _dd(x, dx, theta):
    if theta < 0:
        return (_R(dx - x) + _R(x + dx)) / _f(2 * dx)
    return (_R(x - dx) - _R(x + dx)) / _f(2 * dx)


def _dd_cf(x, dx, n_terms):
    # the depth-n continued fraction 1/(x + 1/(x + 2/(x + ... + n/x))) in doubles
    n, R_n = _reference.cf_depth(n_terms), _reference.continued_fraction
    return (R_n(_f(x - dx), n) - R_n(_f(x + dx), n)) / _f(2 * dx)


def _Phi(t):
    return _f(0.5 * math.erfc(-t / math.sqrt(2)))


def _phi(t):
    return np.exp(_f(-t * t / 2)) / math.sqrt(2 * math.pi)


def _mass(lo, hi):
    return _Phi(hi) - _Phi(lo)


def _tn_mean(a, b):
    return (_phi(a) - _phi(b)) / _mass(a, b)


def _tn_var(a, b):
    return 1 + (_f(a) * _phi(a) - _f(b) * _phi(b)) / _mass(a, b) - _tn_mean(a, b) ** 2


def _tn_moments(lo, hi, loc, scale):
    a, b = (_f(lo) - loc) / scale, (_f(hi) - loc) / scale
    return np.log(_mass(a, b)), loc + scale * _tn_mean(a, b), scale**2 * _tn_var(a, b)


def _inv_mills(x):
    return _phi(x) / _Phi(x)


def _tn_ppf(q, a, b):
    # the inversion by hand, ndtri(Phi(a) + q (Phi(b) - Phi(a)))
    from statistics import NormalDist
    p = float(_Phi(a) + q * _mass(a, b))
    if math.isnan(p):
        return math.nan
    return NormalDist().inv_cdf(p) if 0 < p < 1 else (-math.inf if p <= 0 else math.inf)


def _tn_rvs(draw, a, b):
    # the inversion by hand of the draw's own probability u = cdf(draw)
    from qarvel.truncnorm import cdf
    return _tn_ppf(float(cdf(draw, a, b)), a, b)


# --- the options ---------------------------------------------------------------------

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


# --- the commands --------------------------------------------------------------------
#
# What a point outside its function's domain is told, per domain of the
# list (_kernels/domains.hpp): each part of the domain, in the order they
# are tried, as the floating inputs it concerns (by position) and the
# message, with the inputs' names.  The test is the list's own (in_domain);
# a point fails a part where the test fails with every other input NaN,
# which lies in every domain.

DOMAIN_MESSAGES = {
    "UnitInterval": [((0,), "{name} requires 0 <= {0} <= 1.")],
    "AboveMinusOne": [((0,), "{0} must be greater than -1.")],
    "FirstAboveMinusOne": [((0,), "{0} must be greater than -1.")],
    "Ordered": [((0, 1), "{name} requires {0} <= {1}.")],
    "OrderedLast": [((1, 2), "{name} requires {1} <= {2}.")],
    "ProbabilityOrdered": [((1, 2), "{name} requires {1} <= {2}."), ((0,), "{name} requires 0 <= {0} <= 1.")],
    "NormalOnInterval": [((0, 1), "{name} requires {0} <= {1}."),
                         ((2, 3), "{name} requires a finite {2} and 0 < {3} < inf.")],
}


class Command:
    """A command: one function of the list (its row "<module>.<name>"),
    and what the list cannot know: the summary that --list shows, the
    textbook formula of --naive, the defaults of the options (an option
    without one is required) and whether a line shows the options beside
    the point (the bounds of the truncated normal).  The point is the first
    input, each other input an option of its name, in the list's order; the
    value is the ufunc's, the true value qarvel._reference's."""

    def __init__(self, name, qualname, summary, textbook, defaults=None, show_options=False):
        self.name = name
        self.row = next(row for row in LIST if row.qualname == qualname)
        self.summary = summary
        self.textbook = textbook
        self.options = tuple((arg, int32 if k in self.row.int_inputs else real, (defaults or {}).get(arg))
                             for k, arg in enumerate(self.row.inputs) if k > 0)
        self.outputs = list(self.row.outputs) if self.row.n_out > 1 else [name]
        self.show_options = show_options

    def point_columns(self):
        """The names of the columns that describe a point."""
        return list(self.row.inputs) if self.show_options else [self.row.inputs[0]]

    def arguments(self, x, options):
        """The function's arguments at the point (or points) x."""
        return [x] + [options[name] for name, _, _ in self.options]

    def check(self, xs, options):
        """ValueError, with the message of the first part of the domain that
        a point fails, if any fails."""
        row = self.row
        args = [v for k, v in enumerate(self.arguments(np.asarray(xs, dtype=np.float64), options))
                if k not in row.int_inputs]
        if np.all(in_domain(row, *args)):
            return
        names = [v for k, v in enumerate(row.inputs) if k not in row.int_inputs]
        whole = [(range(len(args)), "{name} requires its arguments in " + row.domain + ".")]
        for part, message in DOMAIN_MESSAGES.get(row.domain, whole):
            if not np.all(in_domain(row, *[v if k in part else math.nan for k, v in enumerate(args)])):
                raise ValueError(message.format(*names, name=self.name))

    def values(self, xs, options):
        """The results at the points xs, one array each."""
        self.check(xs, options)
        with np.errstate(all="ignore"):   # a NaN shows in its column
            result = self.row.ufunc()(*self.arguments(np.asarray(xs, dtype=np.float64), options))
        return list(result) if isinstance(result, tuple) else [result]

    def naive_arguments(self, x, results, options):
        """The arguments of the textbook and true values at the point x,
        whose results are results."""
        return self.arguments(x, options)

    def naive_columns(self, args):
        """Whether the textbook and true columns are computed at args."""
        return True

    def true_value(self, args):
        return _reference.REFERENCES[self.row.qualname](*args)


class DeepCommand(Command):
    """millsratio_dd_cf: the textbook and true columns only up to a depth
    that Python runs term by term in a moment."""

    def naive_columns(self, args):
        return _reference.cf_depth(args[2]) <= MAX_NAIVE_DEPTH


class DrawCommand(Command):
    """qarvel.truncnorm.rvs, one draw per lower bound a, from
    numpy.random.default_rng(seed), on the domain of the list's
    truncnorm.log_mass.  A draw x has no true value but itself; its
    textbook column is the inversion by hand of u = cdf(x, a, b)."""

    def __init__(self, name, summary):
        super().__init__(name, "truncnorm.log_mass", summary, _tn_rvs, {"b": math.inf}, True)
        self.options += (("seed", seed, 0),)

    def values(self, xs, options):
        from qarvel.truncnorm import rvs
        self.check(xs, options)
        return [rvs(np.asarray(xs, dtype=np.float64), options["b"], random_state=options["seed"])]

    def arguments(self, x, options):
        return [x, options["b"]]

    def naive_arguments(self, x, results, options):
        return [results[0], x, options["b"]]

    def true_value(self, args):
        return _reference._mp().mpf(args[0])


TRUNCNORM_BOUNDS = {"a": -math.inf, "b": math.inf}

COMMANDS = {c.name: c for c in [
    Command("millsratio", "ufuncs.millsratio", "Mills ratio R(x) = N(-x)/n(x), any x", _R),
    Command("millsratio_d1", "ufuncs.millsratio_d1", "-R'(x) = 1 - x R(x), any x", lambda x: 1 - x * _R(x)),
    Command("millsratio_d3", "ufuncs.millsratio_d3", "-R'''(x), any x",
            lambda x: (x * x + 2) - x * (x * x + 3) * _R(x)),
    Command("millsratio_rel_below1", "ufuncs.millsratio_rel_below1", "(sqrt(pi/2) - R(x))/x, 0 <= x <= 1",
            lambda x: (math.sqrt(math.pi / 2) - _R(x)) / _f(x)),
    Command("millsratio_dd", "ufuncs.millsratio_dd",
            "(R(x-dx) - R(x+dx))/(2 dx); theta < 0: (R(dx-x) + R(x+dx))/(2 dx)", _dd, {"theta": 1}),
    DeepCommand("millsratio_dd_cf", "ufuncs.millsratio_dd_cf",
                "divided difference of the depth-n_terms continued fraction of R", _dd_cf, {"n_terms": 4}),
    Command("logrel", "ufuncs.logrel", "log(1 + x)/x, x > -1", lambda x: np.log(_f(1 + x)) / _f(x)),
    Command("powrel", "ufuncs.powrel", "((1 + x)^a - 1)/(a x), x > -1",
            lambda x, a: (_f(1 + x) ** a - 1) / _f(a * x)),
    Command("log_cdf", "normal.log_cdf", "log Phi(x), standard normal, any x", lambda x: np.log(_Phi(x))),
    Command("inv_mills", "normal.inv_mills", "inverse Mills ratio lambda(x) = phi(x)/Phi(x), any x", _inv_mills),
    Command("inv_mills_delta", "normal.inv_mills_delta", "lambda(x) (lambda(x) + x) = -lambda'(x), any x",
            lambda x: _inv_mills(x) * (_inv_mills(x) + x)),
    # the truncated normal: the points are the lower bounds, --b the upper
    Command("truncnorm_log_mass", "truncnorm.log_mass", "log(Phi(b) - Phi(a)), standard normal, a <= b",
            lambda a, b: np.log(_mass(a, b)), TRUNCNORM_BOUNDS, True),
    Command("truncnorm_mean", "truncnorm.mean", "E[X | a < X < b], standard normal X, a <= b",
            _tn_mean, TRUNCNORM_BOUNDS, True),
    Command("truncnorm_var", "truncnorm.var", "Var[X | a < X < b], standard normal X, a <= b",
            _tn_var, TRUNCNORM_BOUNDS, True),
    Command("truncnorm_log_mass_grad", "truncnorm.log_mass_grad", "d/da and d/db of log(Phi(b) - Phi(a)), a <= b",
            lambda a, b: (-_phi(a) / _mass(a, b), _phi(b) / _mass(a, b)), TRUNCNORM_BOUNDS, True),
    Command("truncnorm_moments", "truncnorm._moments",
            "log mass, mean, variance of N(loc, scale^2) on [lo, hi], lo <= hi",
            _tn_moments, {"hi": math.inf, "loc": 0.0, "scale": 1.0}, True),
    # the points x (q), the bounds --a and --b; the textbook, the ratio of
    # differences of Phi as written (for ppf the inversion by hand)
    Command("truncnorm_cdf", "truncnorm._cdf", "P(X <= x | a < X < b), standard normal X, a <= b",
            lambda x, a, b: _mass(a, x) / _mass(a, b), TRUNCNORM_BOUNDS, True),
    Command("truncnorm_sf", "truncnorm._sf", "P(X > x | a < X < b), standard normal X, a <= b",
            lambda x, a, b: _mass(x, b) / _mass(a, b), TRUNCNORM_BOUNDS, True),
    Command("truncnorm_log_cdf", "truncnorm._log_cdf", "log P(X <= x | a < X < b), standard normal X, a <= b",
            lambda x, a, b: np.log(_mass(a, x) / _mass(a, b)), TRUNCNORM_BOUNDS, True),
    Command("truncnorm_log_sf", "truncnorm._log_sf", "log P(X > x | a < X < b), standard normal X, a <= b",
            lambda x, a, b: np.log(_mass(x, b) / _mass(a, b)), TRUNCNORM_BOUNDS, True),
    Command("truncnorm_ppf", "truncnorm._ppf", "the x with P(X <= x | a < X < b) = q, 0 <= q <= 1, a <= b",
            _tn_ppf, TRUNCNORM_BOUNDS, True),
    DrawCommand("truncnorm_rvs", "a draw of X | a < X < b, standard normal X, one per a (numpy default_rng(seed))"),
]}


def _show_true(mp, v):
    """The double nearest to the true value, to 17 digits, comparable with
    the other columns; beyond the range of doubles, as it is."""
    d = float(v)
    if not mp.isfinite(v) or math.isfinite(d) and (d != 0 or v == 0):
        return f"{d:.17g}"
    return mp.nstr(v, 17)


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
    width = max(map(len, COMMANDS))
    lines = []
    for f in COMMANDS.values():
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
        try:
            import mpmath as mp
        except ImportError:
            print("qarvel: the true-value column needs mpmath (pip install mpmath)", file=sys.stderr)
            mp = None
        # the true value needs a finite point and finite options; a bound
        # (a column of the point) may be infinite, not NaN
        finite = all(not math.isnan(v) if n in described else math.isfinite(v) for n, v in options.items())
    for i, x in enumerate(xs):
        cells = [f"{v!r:>24}" for v in fn.arguments(x, options)[:len(described)]]
        if naive:
            args = fn.naive_arguments(x, [out[i] for out in values], options)
            book = exact = None
            if fn.naive_columns(args):
                with np.errstate(all="ignore"):
                    try:
                        book = fn.textbook(*args)
                    except (ArithmeticError, ValueError):
                        pass
                if mp and finite and math.isfinite(x) and math.isfinite(args[0]):
                    try:
                        exact = fn.true_value(args)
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
        fn = COMMANDS.get(argv[0])
        if fn is None:
            raise UsageError(f"unknown function {argv[0]!r} (python -m qarvel --list)")
        naive, options, tokens = parse_args(fn, argv[1:])
        if not tokens:
            tokens = read_points()
        xs = [parse_number(t) for t in tokens]
    except UsageError as e:
        print(f"qarvel: {e}", file=sys.stderr)
        return 2
    try:
        values = fn.values(xs, options) if xs else [[]] * len(fn.outputs)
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
