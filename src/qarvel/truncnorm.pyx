# cython: language_level=3
"""The standard normal truncated to [a, b], as NumPy ufuncs.

``log_mass(a, b)`` = log(Phi(b) - Phi(a)), ``mean(a, b)`` = E[X | a < X < b]
and ``var(a, b)`` = Var[X | a < X < b] for a standard normal X, Phi its
distribution function, element-wise, either bound possibly infinite.  They
stay accurate where the textbook formulas lose every digit: in the far
tails (log(ndtr(b) - ndtr(a)) is -inf from about a = 38), on narrow
intervals, and for the variance, whose textbook form
1 + (a phi(a) - b phi(b))/Z - mean**2 cancels to nothing in both.

The distribution itself: ``cdf(x, a, b)``, ``sf(x, a, b)``, their logs
``log_cdf`` and ``log_sf``, and the quantile function ``ppf(q, a, b)``,
ufuncs exact in the tails; and ``rvs(a, b, size, random_state)``, exact
draws with per-element bounds from a NumPy Generator.

The bounds are standardised, as those of scipy.stats.truncnorm: for a normal
with location loc and scale sigma > 0 truncated to [lo, hi], take
a = (lo - loc)/sigma and b = (hi - loc)/sigma; then the mean is
loc + sigma*mean(a, b), the variance sigma**2*var(a, b), and the log of the
mass P(lo < Y < hi) is log_mass(a, b) itself.  ``moments(lo, hi, loc,
scale)``, and cdf, sf, log_cdf, log_sf, ppf and rvs with the ``loc=`` and
``scale=`` keywords, take the normal's own units and measure from the bound
the mass lies toward, where the recipes above cancel (loc far beyond the
bounds).

The ufuncs work as NumPy's own do: ``out=``, ``where=``, broadcasting,
``np.errstate`` and ``__array_ufunc__`` dispatch, and the loops run without
the interpreter lock.  Their arguments are positional, as those of every
ufunc are: ``log_mass(0.0, 1.0)``, not ``log_mass(a=0.0, b=1.0)`` (a
TypeError); ``moments`` and ``rvs`` are Python functions and take names.
float32 and float64 loops: float32 arguments run
the kernels' float instantiations (float accuracy), and so do the types
NumPy casts safely to float32 (float16, bool, int8, uint8, int16, uint16),
as for ``np.sin``; int32, uint32, int64 and uint64 arguments run the float64
loop, as float64 ones do (``dtype=np.float64`` asks for it whatever the
arguments).  A Python float beside a float32 or float16 array takes the
float32 loop; beside an integer array, the float64 one.  For a = b the
mass is 0 (log_mass -inf), the mean
a and the variance 0.  For a > b the result is NaN and the invalid
floating-point flag is raised (NumPy warns, or raises under
``np.errstate(invalid="raise")``); a NaN bound gives NaN quietly.
"""

import sys

import numpy as np

cimport numpy as cnp
from cpython.pycapsule cimport PyCapsule_GetPointer
from numpy.random cimport bitgen_t

# The ufuncs of this module's entries of the list of functions (_loops.pxd).
from ._loops cimport name_module, ufunc

cnp.import_array()
cnp.import_ufunc()

ctypedef double (*next_double_t)(void*) noexcept nogil

# The draws, kernels of their own: not element-wise functions of their
# arguments, they take their uniform numbers from a bit generator.
cdef extern from "_kernels/truncnorm_rvs.hpp" nogil:
    int rvs_kernel "qarvel_TruncNormRvs"(Py_ssize_t n, const double* a, Py_ssize_t sa, const double* b,
                                         Py_ssize_t sb, double* out, void* state,
                                         next_double_t next_double) noexcept
    int rvs_loc_kernel "qarvel_TruncNormRvsLoc"(Py_ssize_t n, const double* lo, Py_ssize_t slo, const double* hi,
                                                Py_ssize_t shi, const double* loc, Py_ssize_t sloc,
                                                const double* scale, Py_ssize_t sscale, double* out, void* state,
                                                next_double_t next_double) noexcept


log_mass = ufunc(b"truncnorm", b"log_mass", b"""\
log(Phi(b) - Phi(a)), element-wise: the log of the mass of [a, b] under the
standard normal.

Parameters
----------
a, b : array_like
    Lower and upper bounds, standardised (see Notes), a <= b, either
    possibly infinite.  Broadcast together.
out, where, dtype, ... :
    As for every ufunc.

Returns
-------
ndarray or scalar
    float32 when a and b take the float32 loop (see the module
    docstring), otherwise float64.
    -inf for a = b; NaN with the invalid flag for a > b.

Notes
-----
For a normal with location loc and scale sigma truncated to [lo, hi], the
log mass is log_mass((lo - loc)/sigma, (hi - loc)/sigma).  The difference
Phi(b) - Phi(a) underflows or cancels in the tails and on narrow intervals;
here it is never formed.  After a reflection that puts the midpoint
x = (a + b)/2 at or above 0, the mass is phi(a) S with S a sum of positive
terms built from the Mills ratio and its divided difference; where the
interval holds at least half the mass, 1 - Q(-a) - Q(b) through log1p; and
on narrow intervals a series about the midpoint.  Largest relative error
found: 7.1 units of 2**-52 (float32: 5.7 units of 2**-23), over tails
to |a| = 1e6 and beyond, widths down to 1e-12 max(1, |a|); per regime in
the accuracy table of docs/user-guide/truncnorm.md.

Examples
--------
>>> import numpy as np
>>> from qarvel.truncnorm import log_mass
>>> print(log_mass(np.array([-1.0, 0.0, 40.0]), np.array([1.0, np.inf, 40.5])))
[-3.81715146e-01 -6.93147181e-01 -8.04608442e+02]
>>> float(log_mass(1e6, np.inf))
-500000000014.73444
""")


mean = ufunc(b"truncnorm", b"mean", b"""\
E[X | a < X < b], element-wise, for a standard normal X.

Parameters
----------
a, b : array_like
    Lower and upper bounds, standardised (see Notes), a <= b, either
    possibly infinite.  Broadcast together.
out, where, dtype, ... :
    As for every ufunc.

Returns
-------
ndarray or scalar
    float32 when a and b take the float32 loop (see the module
    docstring), otherwise float64.
    a for a = b; NaN with the invalid flag for a > b.

Notes
-----
For a normal with location loc and scale sigma truncated to [lo, hi], the
mean is loc + sigma*mean((lo - loc)/sigma, (hi - loc)/sigma).  The textbook
(phi(a) - phi(b))/(Phi(b) - Phi(a)) is 0/0 in the far tails; here the mean
is (1 - e^{-(b^2 - a^2)/2})/S with the same positive sum S as log_mass, or a
midpoint series on narrow intervals.  Largest relative error found:
3.6 units of 2**-52 (float32: 3.6 units of 2**-23); per regime in the
accuracy table of docs/user-guide/truncnorm.md.

Examples
--------
>>> import numpy as np
>>> from qarvel.truncnorm import mean
>>> print(mean(np.array([-1.0, 0.0, 40.0]), np.array([1.0, np.inf, 40.5])))
[ 0.          0.79788456 40.02496885]
>>> float(mean(-np.inf, -50.0))
-50.019984031905636
>>> print(mean(np.float32(40.0), np.float32(np.inf)).dtype)
float32
""")


var = ufunc(b"truncnorm", b"var", b"""\
Var[X | a < X < b], element-wise, for a standard normal X.

Parameters
----------
a, b : array_like
    Lower and upper bounds, standardised (see Notes), a <= b, either
    possibly infinite.  Broadcast together.
out, where, dtype, ... :
    As for every ufunc.

Returns
-------
ndarray or scalar
    float32 when a and b take the float32 loop (see the module
    docstring), otherwise float64.
    0 for a = b; NaN with the invalid flag for a > b.

Notes
-----
For a normal with location loc and scale sigma truncated to [lo, hi], the
variance is sigma**2*var((lo - loc)/sigma, (hi - loc)/sigma).  The textbook
1 + (a phi(a) - b phi(b))/Z - mean**2 cancels catastrophically in the tails
and on narrow intervals.  Here the moments are taken about a point that
keeps the final subtraction small: about the midpoint on narrow intervals
(a series), about the lower bound elsewhere (from the Mills ratio and its
derivatives), about 0 where the interval holds at least half the mass.
Largest relative error found: 38 units of 2**-52 (float32: 25 units of
2**-23), where the regimes meet near a = 1; per regime in the accuracy
table of docs/user-guide/truncnorm.md.

Examples
--------
>>> import numpy as np
>>> from qarvel.truncnorm import var
>>> print(var(np.array([-1.0, 0.0, 40.0]), np.array([1.0, np.inf, 40.5])))
[0.29112509 0.36338023 0.00062267]
>>> float(var(10.0, 10.0 + 1e-6))    # about (1e-6)**2/12
8.333333320818049e-14
""")


log_mass_grad = ufunc(b"truncnorm", b"log_mass_grad", b"""\
The gradient of log(Phi(b) - Phi(a)) in (a, b), element-wise.

Parameters
----------
a, b : array_like
    Lower and upper bounds, standardised, a <= b, either possibly
    infinite.  Broadcast together.
out, where, dtype, ... :
    As for every ufunc (two outputs: ``out=(da, db)``).

Returns
-------
da, db : ndarray or scalar
    d/da log Z = -phi(a)/Z <= 0 and d/db log Z = phi(b)/Z >= 0, with
    Z = Phi(b) - Phi(a) and phi the standard normal density.  float32 when
    a and b take the float32 loop (see the module docstring), otherwise
    float64.  (-inf, +inf) for a = b; NaN with the invalid flag for a > b.

Notes
-----
The gradient every maximum-likelihood fit of a truncated or censored
normal model needs: for bounds a = (lo - mu)/sigma, b = (hi - mu)/sigma,
the chain rule gives d/dmu log Z = -(da + db)/sigma and
d/dsigma log Z = -(a da + b db)/sigma.  log_mass_grad(-inf, z)[1] is the
inverse Mills ratio phi(z)/Phi(z).

The textbook -phi(a)/(Phi(b) - Phi(a)) is 0/0 in the far tails and loses
digits on narrow intervals.  Here, in the regime log_mass takes, the two
come from the same positive sums: in a tail phi(a)/Z = 1/S and
phi(b)/Z = e^{-(b**2 - a**2)/2}/S (S = Z/phi(a), from the Mills ratio), with
the exponent taken from the exact squares of the bounds; on narrow
intervals from the series about the midpoint; where the interval holds
at least half the mass, from 1 - Q(-a) - Q(b).  Nothing overflows but
the true value (1/S <= max(a, 1) + 1).  Largest relative error found:
5.3 units of 2**-52 (float32: 4.3 units of 2**-23), each output; per
regime in the accuracy table of docs/user-guide/truncnorm.md.

Examples
--------
>>> import numpy as np
>>> from qarvel.truncnorm import log_mass_grad
>>> da, db = log_mass_grad(np.array([-1.0, 0.0, 40.0]), np.array([1.0, np.inf, 40.5]))
>>> print(da)
[ -0.35443745  -0.79788456 -40.02496892]
>>> print(db)
[3.54437453e-01 0.00000000e+00 7.28038850e-08]
""")


# E[X] - a where a + b >= 0, otherwise E[X] - b, with no cancellation: the
# mean measured from the bound the mass lies toward, which the moments in a
# normal's own units and qarvel.jax's derivatives of the truncated normal
# are made from.
_mean_offset = ufunc(b"truncnorm", b"_mean_offset", b"""\
_mean_offset(a, b): the mean of N(0, 1) truncated to [a, b] less the bound
the mass lies toward (a where a + b >= 0, b otherwise).""")

_moments = ufunc(b"truncnorm", b"_moments", b"""\
(log mass, mean, variance) of N(loc, scale**2) truncated to [lo, hi], the
ufunc behind moments().""")


def moments(lo, hi, loc=0.0, scale=1.0):
    """Log mass, mean and variance of a normal truncated to [lo, hi].

    Parameters
    ----------
    lo, hi : array_like
        Bounds of the interval in the normal's own units, lo <= hi, either
        possibly infinite.
    loc, scale : array_like, optional
        Mean and standard deviation of the normal before truncation:
        finite, scale > 0.  Broadcast with lo and hi.

    Returns
    -------
    log_mass, mean, var : ndarray or scalar
        log P(lo < Y < hi) for Y ~ N(loc, scale**2), and the mean and
        variance of Y given lo < Y < hi, in Y's units.  float32 when the
        arguments take the float32 loop (see the module docstring; the
        default loc and scale are Python floats), otherwise float64.  For an
        element with scale <= 0, an infinite loc or scale, or lo > hi: NaN,
        and the invalid floating-point flag (NumPy warns, or raises under
        ``np.errstate(invalid="raise")``).  A NaN argument gives NaN
        quietly.

    Notes
    -----
    With a = (lo - loc)/scale and b = (hi - loc)/scale, the log mass is
    ``log_mass(a, b)`` and the variance ``scale**2 * var(a, b)``.  The mean
    is not formed as ``loc + scale*mean(a, b)``: where the interval lies in
    a far tail of the normal, the mean is the nearer bound plus a small
    excess, and that sum cancels (310 units of 2**-52 lost for loc = -40,
    scale = 1 on [0, 1]; nearly 2000 in an expectation-propagation step
    with cavity mean/sd of -50).  Here the kernel gives the excess E[Y] - lo
    (or hi - E[Y]) directly, from moments about the nearer bound, and the
    mean is that bound plus scale times the excess; of the two forms the
    one whose first term is smaller in magnitude is used.  Largest error
    found: 36 units of 2**-52 (float32: 4.2 units of 2**-23), on top of the
    rounding of a and b: the log mass and the variance relative (those of
    log_mass and var), the mean relative to the larger of itself and the
    first term of its sum (where the mean is small beside both loc and the
    nearer bound, that sum cancels, as any form in the user's units must);
    per regime in the user guide.

    Given a Dask array, moments returns three Dask arrays, computed chunk
    by chunk (Dask itself declines ufuncs of several results that it does
    not know, as the ufunc behind this function is).

    Examples
    --------
    >>> import numpy as np
    >>> from qarvel.truncnorm import moments
    >>> lm, m, v = moments(0.0, 1.0, loc=-40.0, scale=1.0)
    >>> print(float(lm), float(m), float(v))
    -804.6084420137538 0.02496884720726372 0.0006226683785913862

    The tilted distribution of an expectation-propagation step for a probit
    site, y f > 0 with cavity N(m, s**2) (here y = 1, m = -50, s = 1), and
    its moments:

    >>> lm, m, v = moments(0.0, np.inf, loc=-50.0, scale=1.0)
    >>> print(float(m), float(v))
    0.01998403190563981 0.00039904318680389963
    """
    da = sys.modules.get("dask.array")   # a Dask array implies dask.array is imported
    if da is not None and (isinstance(lo, da.Array) or isinstance(hi, da.Array) or isinstance(loc, da.Array)
                           or isinstance(scale, da.Array)):
        return _moments_dask(lo, hi, loc, scale)
    return _moments(lo, hi, loc, scale)


def _moments_dask(*args):
    """moments of Dask arrays, lazily, chunk by chunk: Dask applies the
    ufuncs it knows of several results (np.frexp, np.modf) and declines
    the others.  The scalar arguments reach the ufunc as they were given,
    so that each chunk takes the loop (float32 or float64) that the same
    call takes on NumPy arrays."""
    import dask.array as da
    args = [v if isinstance(v, da.Array) or np.ndim(v) == 0 else np.asarray(v) for v in args]
    arrays = [i for i, v in enumerate(args) if isinstance(v, da.Array) or np.ndim(v) > 0]

    def block(*blocks):
        given = list(args)
        for i, b in zip(arrays, blocks):
            given[i] = b
        return _moments(*given)

    with np.errstate(all="ignore"):
        meta = _moments(*[np.empty(0, dtype=v.dtype) if i in arrays else v for i, v in enumerate(args)])
    signature = ",".join(["()"] * len(arrays)) + "->(),(),()"
    return da.apply_gufunc(block, signature, *[args[i] for i in arrays],
                           output_dtypes=[m.dtype for m in meta])


# The ufuncs behind cdf, sf, log_cdf, log_sf and ppf: of (x, a, b) with
# standardised bounds, and of (x, lo, hi, loc, scale) in a normal's own
# units.  The functions call the first for the default loc and scale (a
# Python 0.0 and 1.0), so that such calls are the ufunc calls they were,
# and the second otherwise.
_cdf = ufunc(b"truncnorm", b"_cdf", b"cdf(x, a, b): the ufunc behind cdf().")
_sf = ufunc(b"truncnorm", b"_sf", b"sf(x, a, b): the ufunc behind sf().")
_log_cdf = ufunc(b"truncnorm", b"_log_cdf", b"log_cdf(x, a, b): the ufunc behind log_cdf().")
_log_sf = ufunc(b"truncnorm", b"_log_sf", b"log_sf(x, a, b): the ufunc behind log_sf().")
_ppf = ufunc(b"truncnorm", b"_ppf", b"ppf(q, a, b): the ufunc behind ppf().")
_cdf_loc = ufunc(b"truncnorm", b"_cdf_loc",
                 b"cdf(x, lo, hi, loc, scale): the ufunc behind cdf() in a normal's own units.")
_sf_loc = ufunc(b"truncnorm", b"_sf_loc",
                b"sf(x, lo, hi, loc, scale): the ufunc behind sf() in a normal's own units.")
_log_cdf_loc = ufunc(b"truncnorm", b"_log_cdf_loc",
                     b"log_cdf(x, lo, hi, loc, scale): the ufunc behind log_cdf() in a normal's own units.")
_log_sf_loc = ufunc(b"truncnorm", b"_log_sf_loc",
                    b"log_sf(x, lo, hi, loc, scale): the ufunc behind log_sf() in a normal's own units.")
_ppf_loc = ufunc(b"truncnorm", b"_ppf_loc",
                 b"ppf(q, lo, hi, loc, scale): the ufunc behind ppf() in a normal's own units.")


cdef bint _standard(loc, scale):
    """Whether loc and scale are the defaults, as Python numbers (which take
    the loop of the other arguments, as no argument at all does)."""
    return (type(loc) is float or type(loc) is int) and loc == 0 and \
        (type(scale) is float or type(scale) is int) and scale == 1


def cdf(x, a, b, /, *, loc=0.0, scale=1.0, **kwargs):
    """P(X <= x | a < X < b), element-wise, for a standard normal X: the
    distribution function of the truncated normal.

    Parameters
    ----------
    x : array_like
        Points, in the units of the bounds.
    a, b : array_like
        Lower and upper bounds, a <= b, either possibly infinite:
        standardised, or in the units of loc and scale.  Broadcast with x.
    loc, scale : array_like, optional, keyword only
        Mean and standard deviation of the normal before truncation
        (finite, scale > 0), broadcast with the others: the distribution
        of N(loc, scale**2) truncated to [a, b], the point measured from
        the bound the mass lies toward, (x - a)/scale or (b - x)/scale, so
        that nothing cancels where loc lies far beyond the bounds (see
        Notes of `ppf`).  The defaults (Python 0.0 and 1.0) run the
        standardised ufunc itself, bit for bit.
    out, where, dtype, ... :
        As for every ufunc, by keyword.

    Returns
    -------
    ndarray or scalar
        0 for x <= a and 1 for x >= b (a step at a for a = b).  float32 when
        every argument is float32, otherwise float64.  NaN with the invalid
        flag for a > b; a NaN argument gives NaN quietly.

    See Also
    --------
    sf : 1 - cdf, exact where cdf is near 1.
    log_cdf, ppf

    Notes
    -----
    cdf(x; a, b) = Z(a, x)/Z(a, b), Z the mass of an interval.  Neither mass
    is formed as a difference of Phi: each is exp(-v**2/2) m with v a bound
    (or 0) and m a moderate factor from the Mills ratio, the exponents
    subtracted exactly, so that where the whole interval lies far in a tail
    the ratio is S(a, x)/S(a, b) with S = Z/phi(a), free of the common
    factor phi(a) (which underflows from a = 38.6).  Largest relative
    error found: 42 units of 2**-52 (float32: 0.5 units of 2**-23), on
    narrow intervals near 0; far less in the tails; per regime in the
    user guide.  The float32 loop evaluates the float64 kernel and rounds
    its result once, as do those of sf, their logs and ppf: the float32
    results are monotone (none fell over the floats of several intervals,
    [-1, 1] among them).  The float64 results are within those units but
    not rounded to the nearest, so where the cdf moves by less than a few
    ulps from one double to the next (consecutive doubles near the centre
    of an interval) it can step down by an ulp or a few (up to 5 found,
    in about one step in ten near x = 0.38 on [-1, 1]); so can sf, their
    logs and, in q, ppf (up to 7 ulps).

    Examples
    --------
    >>> import numpy as np
    >>> from qarvel.truncnorm import cdf
    >>> print(cdf(np.array([0.0, 1.0, 40.01]), np.array([-1.0, 0.0, 40.0]), np.inf))
    [0.40571329 0.68268949 0.32988079]
    >>> float(cdf(1e6 + 1e-7, 1e6, np.inf))      # X - a is exponential of rate a, far out
    0.0951632709517252
    >>> float(cdf(1e-10, 0.0, np.inf, loc=-1e10))   # N(-1e10, 1) on (0, inf): 1 - 1/e
    0.6321205588285577
    """
    if _standard(loc, scale):
        return _cdf(x, a, b, **kwargs)
    return _cdf_loc(x, a, b, loc, scale, **kwargs)


def sf(x, a, b, /, *, loc=0.0, scale=1.0, **kwargs):
    """P(X > x | a < X < b), element-wise, for a standard normal X: the
    survival function of the truncated normal, 1 - cdf without the
    subtraction.

    Parameters
    ----------
    x : array_like
        Points, in the units of the bounds.
    a, b : array_like
        Lower and upper bounds, a <= b, either possibly infinite:
        standardised, or in the units of loc and scale.  Broadcast with x.
    loc, scale : array_like, optional, keyword only
        Mean and standard deviation of the normal before truncation
        (finite, scale > 0), broadcast with the others: the distribution
        of N(loc, scale**2) truncated to [a, b], the point measured from
        the bound the mass lies toward, (x - a)/scale or (b - x)/scale, so
        that nothing cancels where loc lies far beyond the bounds (see
        Notes of `ppf`).  The defaults (Python 0.0 and 1.0) run the
        standardised ufunc itself, bit for bit.
    out, where, dtype, ... :
        As for every ufunc, by keyword.

    Returns
    -------
    ndarray or scalar
        1 for x <= a and 0 for x >= b (0 from x = a on for a = b).  float32
        when every argument is float32, otherwise float64.  NaN with the
        invalid flag for a > b; a NaN argument gives NaN quietly.

    See Also
    --------
    cdf, log_sf, ppf

    Notes
    -----
    sf(x; a, b) = Z(x, b)/Z(a, b) = cdf(-x; -b, -a), computed as the cdf of
    the mirror image, so it keeps its relative accuracy where it is tiny:
    near b, and far into the upper tail of a one-sided interval.  Largest
    relative error found: 33 units of 2**-52 (float32: 0.5 units of
    2**-23); per regime in the user guide.

    Examples
    --------
    >>> import numpy as np
    >>> from qarvel.truncnorm import sf, cdf
    >>> float(sf(50.0, 40.0, np.inf))           # P(X > 50 | X > 40)
    2.9557697308964165e-196
    >>> float(sf(2.0 - 1e-12, 0.0, 2.0))        # near b
    1.1313940549008856e-13
    >>> float(1 - cdf(2.0 - 1e-12, 0.0, 2.0))   # 1 - cdf there: 3 digits
    1.1324274851176597e-13
    """
    if _standard(loc, scale):
        return _sf(x, a, b, **kwargs)
    return _sf_loc(x, a, b, loc, scale, **kwargs)


def log_cdf(x, a, b, /, *, loc=0.0, scale=1.0, **kwargs):
    """log P(X <= x | a < X < b), element-wise, for a standard normal X.

    Parameters
    ----------
    x : array_like
        Points, in the units of the bounds.
    a, b : array_like
        Lower and upper bounds, a <= b, either possibly infinite:
        standardised, or in the units of loc and scale.  Broadcast with x.
    loc, scale : array_like, optional, keyword only
        Mean and standard deviation of the normal before truncation
        (finite, scale > 0), broadcast with the others: the distribution
        of N(loc, scale**2) truncated to [a, b], the point measured from
        the bound the mass lies toward, (x - a)/scale or (b - x)/scale, so
        that nothing cancels where loc lies far beyond the bounds (see
        Notes of `ppf`).  The defaults (Python 0.0 and 1.0) run the
        standardised ufunc itself, bit for bit.
    out, where, dtype, ... :
        As for every ufunc, by keyword.

    Returns
    -------
    ndarray or scalar
        -inf for x <= a and 0 for x >= b.  float32 when every argument is
        float32, otherwise float64.  NaN with the invalid flag for a > b; a
        NaN argument gives NaN quietly.

    Notes
    -----
    log1p(-sf) where the cdf exceeds 1/2; elsewhere the log of the ratio of
    masses of cdf, or, where the cdf leaves the doubles, the exact difference
    of the exponents plus the log of the ratio of the moderate factors, so
    that it stays finite and accurate long after the cdf underflows.
    Largest relative error found: 30 units of 2**-52 (float32: 0.5 units of
    2**-23); per regime in the user guide.

    Examples
    --------
    >>> import numpy as np
    >>> from qarvel.truncnorm import log_cdf
    >>> float(log_cdf(-60.0, -np.inf, np.inf))   # log Phi(-60)
    -1805.013560680567
    >>> float(log_cdf(-45.0, -50.0, -45.0))      # at b
    0.0
    >>> float(log_cdf(-46.0, -50.0, -45.0))
    -45.52195772047806
    """
    if _standard(loc, scale):
        return _log_cdf(x, a, b, **kwargs)
    return _log_cdf_loc(x, a, b, loc, scale, **kwargs)


def log_sf(x, a, b, /, *, loc=0.0, scale=1.0, **kwargs):
    """log P(X > x | a < X < b), element-wise, for a standard normal X.

    Parameters
    ----------
    x : array_like
        Points, in the units of the bounds.
    a, b : array_like
        Lower and upper bounds, a <= b, either possibly infinite:
        standardised, or in the units of loc and scale.  Broadcast with x.
    loc, scale : array_like, optional, keyword only
        Mean and standard deviation of the normal before truncation
        (finite, scale > 0), broadcast with the others: the distribution
        of N(loc, scale**2) truncated to [a, b], the point measured from
        the bound the mass lies toward, (x - a)/scale or (b - x)/scale, so
        that nothing cancels where loc lies far beyond the bounds (see
        Notes of `ppf`).  The defaults (Python 0.0 and 1.0) run the
        standardised ufunc itself, bit for bit.
    out, where, dtype, ... :
        As for every ufunc, by keyword.

    Returns
    -------
    ndarray or scalar
        0 for x <= a and -inf for x >= b.  float32 when every argument is
        float32, otherwise float64.  NaN with the invalid flag for a > b; a
        NaN argument gives NaN quietly.

    Notes
    -----
    log_sf(x; a, b) = log_cdf(-x; -b, -a).  Largest relative error found:
    30 units of 2**-52 (float32: 0.5 units of 2**-23); per regime in the
    user guide.

    Examples
    --------
    >>> import numpy as np
    >>> from qarvel.truncnorm import log_sf
    >>> float(log_sf(60.0, 40.0, np.inf))        # sf underflows; its log does not
    -1000.4051186668133
    """
    if _standard(loc, scale):
        return _log_sf(x, a, b, **kwargs)
    return _log_sf_loc(x, a, b, loc, scale, **kwargs)


def ppf(q, a, b, /, *, loc=0.0, scale=1.0, **kwargs):
    """The quantile function of the standard normal truncated to [a, b],
    element-wise: the x in [a, b] with P(X <= x | a < X < b) = q.

    Parameters
    ----------
    q : array_like
        Probabilities, 0 <= q <= 1.
    a, b : array_like
        Lower and upper bounds, a <= b, either possibly infinite:
        standardised, or in the units of loc and scale.  Broadcast with q.
    loc, scale : array_like, optional, keyword only
        Mean and standard deviation of the normal before truncation
        (finite, scale > 0): the quantile of N(loc, scale**2) truncated to
        [a, b], in its units (see Notes).  The defaults (Python 0.0 and
        1.0) run the standardised ufunc itself, bit for bit.
    out, where, dtype, ... :
        As for every ufunc, by keyword.

    Returns
    -------
    ndarray or scalar
        a for q = 0 and for a = b, b for q = 1.  float32 when every argument
        is float32, otherwise float64.  NaN with the invalid flag for q
        outside [0, 1] or a > b; a NaN argument gives NaN quietly.

    Notes
    -----
    For q > 1/2 the quantile is -ppf(1 - q; -b, -a) (1 - q is exact there),
    so that the equation solved is always cdf(x) = q with q <= 1/2, on the
    side where the probability is small: tail quantiles keep their digits on
    both sides.  The root of log cdf(x) = log q is found by Newton's method,
    which converges monotonically on this concave function, from the
    exponential-and-quadratic law of X - a in a tail (exact as a grows) or
    from the mean; 3 to 6 steps typically.  Largest error found: 32 units
    of 2**-52 of max(|x|, min(q, 1 - q)/f(x)), f the density (float32:
    0.5 units of 2**-23, the float64 kernel's result rounded once, monotone
    in q): relative to x, but near x = 0 to what an error of one unit in q
    moves x by, the conditioning of the quantile; per regime in the user
    guide.  The float64 results can step down by a few ulps (up to 7
    found) from one q to the next double.

    With loc and scale, the quantile is solved for its excess t over the
    bound the mass lies toward (in standardised units; Newton's method on
    log cdf or log sf at that bound plus t, the exponents formed from t
    itself) and returned as that bound plus scale*t, or as
    loc + scale*x where |loc| is the smaller, as `moments` does for the
    mean: ``loc + scale*ppf(q, (lo - loc)/scale, (hi - loc)/scale)``
    cancels where loc lies far beyond the bounds (with lo = 0,
    loc = -1e10 every quantile rounds to 0).  The same holds for the
    points of cdf, sf and their logs; the accuracy is the standardised
    one on top of the rounding of (x - loc)/scale where the point is far
    from both bounds.

    Examples
    --------
    >>> import numpy as np
    >>> from qarvel.truncnorm import ppf, cdf
    >>> print(ppf(np.array([0.1, 0.5, 0.9]), 40.0, np.inf))
    [40.00263228 40.01731413 40.05748746]
    >>> float(ppf(1e-300, -np.inf, np.inf))     # the normal quantile, deep in its tail
    -37.0470962993612
    >>> float(ppf(0.5, 1e6, np.inf) - 1e6)      # about log(2)/a
    6.931368261575699e-07
    >>> float(ppf(0.5, 0.0, np.inf, loc=-1e10))  # in a normal's units: about log(2)/1e10
    6.931471805599453e-11
    """
    if _standard(loc, scale):
        return _ppf(q, a, b, **kwargs)
    return _ppf_loc(q, a, b, loc, scale, **kwargs)


def rvs(a, b, size=None, random_state=None, *, loc=0.0, scale=1.0):
    """Draws from the standard normal truncated to [a, b].

    Parameters
    ----------
    a, b : array_like
        Lower and upper bounds, standardised, a <= b, either possibly
        infinite: real numbers (a string, None or a complex number raises
        TypeError, as it does in the ufuncs).  Broadcast against each other
        and against `size`, as the methods of `numpy.random.Generator` do;
        two pandas Series are aligned on their index first, as a ufunc
        aligns them.
    size : int or tuple of ints, optional
        Shape of the output, refused as NumPy refuses it (a float or a
        string raises TypeError, a negative length ValueError).  By default
        the broadcast shape of a and b.
    random_state : numpy.random.Generator, BitGenerator, int or None
        The source of randomness: a Generator (or BitGenerator) is used as
        it is, advancing its state; a seed or None makes
        ``numpy.random.default_rng(random_state)``.
    loc, scale : array_like, optional, keyword only
        Mean and standard deviation of the normal before truncation
        (finite, scale > 0), broadcast with a and b: draws of
        N(loc, scale**2) truncated to [a, b], a and b in its units.  Each
        is drawn from the standardised interval with the same uniforms
        and returned as the bound the mass lies toward plus scale times
        the draw's excess over it (or loc + scale*x where |loc| is the
        smaller), so that draws far beyond loc keep their digits:
        ``m + rvs(lo - m, hi - m)`` adds the excess to m and cancels.  The
        defaults (Python 0.0 and 1.0) give the standardised stream.

    Returns
    -------
    ndarray, Series or float
        Draws of the given shape, each inside its own [a, b]; a float when
        `size` is None and a, b are scalars; a pandas Series on the bounds'
        index when `size` is None and a bound is a Series.  a for a = b; NaN for a NaN
        bound, and for a > b with the invalid floating-point warning (as
        ``np.errstate(invalid=...)`` says: warn by default, raise
        FloatingPointError under "raise").

    Notes
    -----
    Exact rejection samplers, chosen per element from the bounds alone:
    uniform proposals on narrow intervals (accepted with the ratio of the
    density to its maximum), the normal itself on wide intervals around 0,
    and in a tail an exponential proposal of rate
    (a + sqrt(a**2 + 4))/2, truncated to [a, b] by inversion and written in
    the excess x - a, so that draws far in a tail (a = 1e6, 1e300) are as
    exact as near 0.  Every regime accepts at least 49.4% of its
    proposals (at most 2.03 proposals per draw on average).

    The stream is reproducible: the draws depend only on the bounds and on
    the doubles taken, in order, from the bit generator's ``next_double``
    -- two per proposal (on the wide central intervals, two per attempt of
    the polar method, whose two normals are proposed in turn), none for
    a = b, a > b or a NaN bound, the elements in C order of the output
    (the kernel's comment in _kernels/truncnorm_rvs.cpp spells out each
    regime's arithmetic, and the tests re-derive the stream from it bit
    for bit, so that a change to it cannot pass unnoticed).  The loop runs
    in C++ without the interpreter lock, holding the bit generator's lock
    as NumPy's own methods do.

    As with NumPy's own distributions, a seed's draws are reproducible for
    a given version of qarvel on the same class of platform: the same C
    mathematics library and the same class of processor.  The draws are
    formed and tested with ``exp``, ``log``, ``log1p`` and ``expm1``,
    whose last bit is the C library's, and glibc picks among its builds of
    them by the processor (with fused multiply-add or without).  Across
    platforms a draw can differ in its last bits and, rarely, an
    acceptance test that turns on a last bit of ``exp`` decides otherwise:
    that draw takes another proposal, and the later draws of the call
    differ.  Switching glibc's builds for processors with FMA to those
    without (x86-64, glibc 2.36) changed 21 of 10**6 draws of one seed,
    over intervals of every regime, each by one or two units in the last
    place, and no acceptance test.

    Examples
    --------
    >>> import numpy as np
    >>> from qarvel.truncnorm import rvs
    >>> rng = np.random.default_rng(42)
    >>> x = rvs([0.5, -1e-3, 40.0, -np.inf], [2.0, 1e-3, np.inf, -38.0], random_state=rng)
    >>> print(x)
    [ 1.34373597e+00  7.17195840e-04  4.00024712e+01 -3.80376549e+01]
    >>> bool(np.all((x >= [0.5, -1e-3, 40.0, -np.inf]) & (x <= [2.0, 1e-3, np.inf, -38.0])))
    True
    >>> print(rvs(1e6, np.inf, size=3, random_state=1) - 1e6)   # excess about 1e-6
    [7.17118382e-07 1.55647285e-07 3.73693183e-07]
    >>> rvs(np.zeros((2, 1)), [1.0, 2.0, 3.0], random_state=0).shape
    (2, 3)
    >>> z = rvs(0.0, np.inf, size=3, random_state=1, loc=-1e10)  # N(-1e10, 1) on (0, inf)
    >>> bool(np.all(z > 0)), bool(np.all(z < 1e-9))
    (True, True)
    """
    series = _series_of(a, b) if size is None else None
    if series is not None:
        a, b = series.align(a, b)
    rng = np.random.default_rng(random_state)
    if not _standard(loc, scale):
        return _rvs_units(a, b, loc, scale, size, rng, series)
    a = _bounds_array(a)
    b = _bounds_array(b)
    if size is None:
        shape = np.broadcast_shapes(a.shape, b.shape)
    else:
        # the shapes NumPy takes, with its errors (an empty record dtype
        # allocates nothing)
        shape = np.empty(size, dtype=[]).shape
        if np.broadcast_shapes(a.shape, b.shape, shape) != shape:
            raise ValueError(f"shape mismatch: bounds of shapes {a.shape} and {b.shape} "
                             f"cannot be broadcast to size {shape}")
    out = np.empty(shape, dtype=np.float64)
    cdef Py_ssize_t n = out.size
    if n == 0:
        return series.wrap(out) if series is not None else out
    cdef Py_ssize_t sa = 0, sb = 0
    if a.ndim:
        a = np.ascontiguousarray(np.broadcast_to(a, shape)).reshape(-1)
        sa = 1
    if b.ndim:
        b = np.ascontiguousarray(np.broadcast_to(b, shape)).reshape(-1)
        sb = 1
    cdef const double[::1] av = a.reshape(-1)
    cdef const double[::1] bv = b.reshape(-1)
    cdef double[::1] ov = out.reshape(-1)
    cdef const double* pa = &av[0]
    cdef const double* pb = &bv[0]
    cdef double* po = &ov[0]
    bit_generator = rng.bit_generator
    cdef bitgen_t* bitgen = <bitgen_t*>PyCapsule_GetPointer(bit_generator.capsule, "BitGenerator")
    cdef int invalid = 0
    with bit_generator.lock, nogil:
        invalid = rvs_kernel(n, pa, sa, pb, sb, po, bitgen.state, <next_double_t>bitgen.next_double)
    if invalid:
        _invalid("rvs")
    if size is None and out.ndim == 0:
        return float(out[()])
    if series is not None:
        return series.wrap(out)
    return out


_FLOAT64 = np.dtype(np.float64)


def _bounds_array(v):
    """A bound as a float64 array; a string, None or a complex number is
    refused, as the ufuncs refuse them."""
    arr = np.asarray(v)
    if arr.dtype is _FLOAT64:   # the common case, at the cost of one test
        return arr
    if arr.dtype.kind not in "biuf":
        what = type(v).__name__ if arr.ndim == 0 and not isinstance(v, np.ndarray) else f"an array of {arr.dtype}"
        raise TypeError(f"rvs: the bounds must be real numbers, not {what}")
    return arr.astype(np.float64)


class _Series:
    """pandas Series among the bounds: aligned on their index as a ufunc
    aligns them, and the draws returned as a Series on that index."""

    def __init__(self, pd, series):
        self.pd = pd
        names = {s.name for s in series}
        self.name = names.pop() if len(names) == 1 else None
        self.index = None

    def align(self, a, b):
        if isinstance(a, self.pd.Series) and isinstance(b, self.pd.Series) and not a.index.equals(b.index):
            a, b = a.align(b)
        self.index = (a if isinstance(a, self.pd.Series) else b).index
        return a, b

    def wrap(self, out):
        if out.shape != (len(self.index),):   # broadcast beyond the Series
            return out
        return self.pd.Series(out, index=self.index, name=self.name)


def _series_of(a, b):
    pd = sys.modules.get("pandas")   # a Series implies pandas is imported
    if pd is None:
        return None
    series = [v for v in (a, b) if isinstance(v, pd.Series)]
    return _Series(pd, series) if series else None


def _rvs_units(lo, hi, loc, scale, size, rng, series):
    """rvs in a normal's own units: the four arguments checked and broadcast
    as the bounds are, drawn by the kernel of the standardised interval."""
    args = [_bounds_array(v) for v in (lo, hi, loc, scale)]
    shapes = [v.shape for v in args]
    if size is None:
        shape = np.broadcast_shapes(*shapes)
    else:
        shape = np.empty(size, dtype=[]).shape
        if np.broadcast_shapes(*shapes, shape) != shape:
            raise ValueError(f"shape mismatch: arguments of shapes {', '.join(map(str, shapes))} "
                             f"cannot be broadcast to size {shape}")
    out = np.empty(shape, dtype=np.float64)
    cdef Py_ssize_t n = out.size
    if n == 0:
        return series.wrap(out) if series is not None else out
    cdef Py_ssize_t st[4]
    for k in range(4):
        st[k] = 0
        if args[k].ndim:
            args[k] = np.ascontiguousarray(np.broadcast_to(args[k], shape)).reshape(-1)
            st[k] = 1
    cdef const double[::1] v0 = args[0].reshape(-1)
    cdef const double[::1] v1 = args[1].reshape(-1)
    cdef const double[::1] v2 = args[2].reshape(-1)
    cdef const double[::1] v3 = args[3].reshape(-1)
    cdef double[::1] ov = out.reshape(-1)
    cdef const double* p0 = &v0[0]
    cdef const double* p1 = &v1[0]
    cdef const double* p2 = &v2[0]
    cdef const double* p3 = &v3[0]
    cdef double* po = &ov[0]
    bit_generator = rng.bit_generator
    cdef bitgen_t* bitgen = <bitgen_t*>PyCapsule_GetPointer(bit_generator.capsule, "BitGenerator")
    cdef int invalid = 0
    with bit_generator.lock, nogil:
        invalid = rvs_loc_kernel(n, p0, st[0], p1, st[1], p2, st[2], p3, st[3], po, bitgen.state,
                                 <next_double_t>bitgen.next_double)
    if invalid:
        _invalid("rvs")
    if size is None and out.ndim == 0:
        return float(out[()])
    if series is not None:
        return series.wrap(out)
    return out


def _invalid(name):
    """Report an invalid value as NumPy's floating-point error handling says."""
    mode = np.geterr()["invalid"]
    message = f"invalid value encountered in {name}"
    if mode == "raise":
        raise FloatingPointError(message)
    if mode in ("warn", "print", "log"):
        import warnings
        warnings.warn(message, RuntimeWarning, stacklevel=3)
    elif mode == "call":
        np.geterrcall()(message, 8)


# Each ufunc names its module, for pickle (_loops.pxd).
name_module(globals(), __name__)
