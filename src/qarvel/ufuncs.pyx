# cython: language_level=3
"""The kernels of qarvel as NumPy ufuncs.

``millsratio``, ``millsratio_d1``, ``millsratio_d3``, ``millsratio_rel_below1``,
``millsratio_dd``, ``millsratio_dd_cf``, ``logrel`` and ``powrel`` compute what
the functions of the same names in qarvel.mills, qarvel.symdiff and
qarvel.relmeans compute, bit for bit in float64, through NumPy's ufunc
machinery: ``out=``, ``where=``, ``dtype=``, broadcasting without copies,
``__array_ufunc__`` dispatch (Dask, xarray, pandas), ``np.errstate`` and
ufunc methods such as ``outer`` work as they do for ``np.exp``, and the loops
run without the interpreter lock.  The arguments are positional, as those
of every ufunc are (``millsratio_dd(x, dx, theta)``, not ``dx=dx``: a
TypeError).

Loops: float32 and float64 for every function (float32 calls the kernels'
float instantiations, float64 the double ones).  NumPy takes the first loop
that the arguments cast to safely, as
it does for ``np.sin``: float16, bool, int8, uint8, int16 and uint16 arrays
take the float32 loop (float accuracy), like float32 ones; int32, uint32,
int64 and uint64 arrays, and Python ints and floats on their own, take the
float64 loop.  A Python float beside a float32 or float16 array takes the
float32 loop; beside an integer array, the float64 one.  ``dtype=np.float64``
asks for the float64 loop whatever the arguments.

Vector loops: on contiguous arrays, ``millsratio``, ``millsratio_d1`` and
``millsratio_d3`` run AVX-512 or AVX2 loops (vectors of four to sixteen
elements, two vectors at a time on AVX-512) where the processor has them, chosen at import, with results equal
bit for bit to those of the scalar kernels.  So do ``millsratio_dd`` (for a
theta of 0 or more, in its series and continued-fraction regimes) and
``millsratio_dd_cf`` (depths up to 64) where ``x`` and ``dx`` are each
contiguous or a single value and ``theta`` or ``n_terms`` is one value for
the call; the elements of other regimes go to the scalar kernel, one at a
time.  The environment variable ``QARVEL_DISPATCH`` forces a path:
``baseline`` (the scalar loop), ``avx2`` or ``avx512``; naming a path the
processor lacks makes the import fail with ImportError.
``qarvel.ufuncs._dispatch`` names the path taken: one choice for the
package, which the array calls of qarvel.mills and qarvel.symdiff take too.

Differences from the module functions:

* Domain.  Where a module function raises ValueError for an argument
  outside its domain (``millsratio_rel_below1`` outside [0, 1], ``logrel``
  and ``powrel`` for x <= -1), a ufunc gives NaN for that element and raises
  the invalid floating-point flag, as ``np.log(-1.0)`` does: NumPy warns
  ("invalid value encountered in logrel"), and ``np.errstate(invalid="raise")``
  turns it into FloatingPointError.
* Flags.  The one floating-point flag a ufunc reports is invalid, for a NaN
  from arguments none of which is NaN: an argument outside the domain, or
  an undefined value such as ``logrel(inf)`` (inf/inf).  Flags the kernels
  raise on the way to a correct result are not reported, and neither is
  overflow: ``millsratio(-40.0)`` is inf, as R(x) is for every x below
  -37.67, without a warning.
* Integer parameters.  ``theta`` of ``millsratio_dd`` and ``n_terms`` of
  ``millsratio_dd_cf`` are ufunc inputs like x and dx, with no default, and
  broadcast like them.  They are taken as int64: Python ints, bools and
  signed integer arrays (and unsigned ones up to 32 bits) are accepted, a
  float is a TypeError, and an element beyond the 32-bit int range gives NaN
  with the invalid flag (without it where x or dx is NaN).
* Methods.  ``powrel``, the one ufunc of two arguments, has ``reduce``,
  ``accumulate``, ``reduceat``, ``outer`` and ``at``: ``powrel.reduce(v)``
  is powrel(...powrel(powrel(v[0], v[1]), v[2])..., v[-1]).  With ``out=``
  overlapping an argument, each element reads its arguments as they are
  when its turn comes, as for NumPy's own ufuncs.
* Results are always arrays or NumPy scalars (``np.float64``, ``np.float32``),
  never Python floats, and a ufunc never copies a broadcast argument.
"""

cimport numpy as cnp

# The ufuncs of this module's entries of the list of functions, with their
# loops and kernels (_loops.pxd): the same float64 loops and kernels run the
# module functions of qarvel.mills, qarvel.symdiff and qarvel.relmeans.
from ._loops cimport name_module, path_in_force, share_vector_path, ufunc

cnp.import_array()
cnp.import_ufunc()

# The vector loops of R, -R', -R''' and the divided differences take the
# package's one choice of path (qarvel._dispatch): the widest the processor
# runs, or the one QARVEL_DISPATCH forces.
from . import _dispatch as _paths

share_vector_path(_paths._path)
# the paths this processor runs, narrowest first
_dispatch_available = _paths.AVAILABLE


def __getattr__(name):
    # _dispatch: the name of the path this module's loops take
    if name == "_dispatch":
        return _paths.PATHS[path_in_force()]
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def _set_dispatch(name):
    # Switch the vector loops (of every module) to another path the
    # processor runs, for benchmarks that time the paths side by side in one
    # process.
    _paths.set_path(name)


millsratio = ufunc(b"ufuncs", b"millsratio", b"""\
Mills ratio R(x) = N(-x)/n(x), element-wise.

N is the standard normal distribution function and n its density, so
R(x) = sqrt(pi/2) erfc(x/sqrt(2)) exp(x**2/2), the upper tail divided by the
density, for every real x: R(-inf) = inf, R(inf) = 0.

Parameters
----------
x : array_like
    Argument, any real value.
out, where, dtype, ... :
    As for every ufunc.

Returns
-------
ndarray or scalar
    R(x), float32 for float32 (and smaller) arguments, otherwise float64.

Notes
-----
Within 2.4 units of 2**-52 relative for x >= -1 in float64 (2.2 units of
2**-23 in float32); for x < -1 the rounding of x**2/2 dominates, about
(x**2/4 + 3) units (float32: x**2/4 + 2).  R(x) exceeds the largest value
of the type below x = -37.65 (float32: -13.25): the result is inf there (no
flag is raised), and finite above.  From x = 6.7e7 on the result is 1/x,
subnormal where 1/x is.  Identical bit for bit to qarvel.mills.millsratio
in float64.

Examples
--------
>>> import numpy as np
>>> from qarvel.ufuncs import millsratio
>>> print(millsratio(np.array([-1.0, 0.0, 1.0, 30.0])))
[3.47705181 1.25331414 0.65567954 0.03329642]
>>> print(millsratio(np.float32(1.0)).dtype)
float32
""")


millsratio_d1 = ufunc(b"ufuncs", b"millsratio_d1", b"""\
-R'(x) = 1 - x R(x), element-wise, R the Mills ratio.

Parameters
----------
x : array_like
    Argument, any real value.
out, where, dtype, ... :
    As for every ufunc.

Returns
-------
ndarray or scalar
    -R'(x), float32 for float32 (and smaller) arguments, otherwise float64.

Notes
-----
1 - x R(x) cancels to nothing for large x (-R'(x) is about 1/x**2); the
kernel never forms that difference.  Within 3.8 units of 2**-52 relative
for x >= -1 in float64 (2.6 units of 2**-23 in float32), up to x = 6.7e153
(float32: 9.2e18), where 1/x**2 leaves the normal numbers; beyond, the
result is subnormal, within one unit of the smallest one, and 0 from
x = 6.4e161 (float32: 3.8e22).  For x < -1 the rounding of x**2/2
dominates, as for millsratio; inf below x = -37.56 (float32: -13.06).
Identical bit for bit to qarvel.mills.millsratio_d1 in float64.

Examples
--------
>>> import numpy as np
>>> from qarvel.ufuncs import millsratio_d1
>>> print(millsratio_d1(np.array([0.0, 1.0, 1e8])))
[1.00000000e+00 3.44320458e-01 1.00000000e-16]
""")


millsratio_d3 = ufunc(b"ufuncs", b"millsratio_d3", b"""\
-R'''(x) = (x**2 + 2) - x (x**2 + 3) R(x), element-wise, R the Mills ratio.

Parameters
----------
x : array_like
    Argument, any real value.
out, where, dtype, ... :
    As for every ufunc.

Returns
-------
ndarray or scalar
    -R'''(x), float32 for float32 (and smaller) arguments, otherwise float64.

Notes
-----
The defining formula cancels to nothing for large x (-R'''(x) is about
6/x**4); the kernel never forms that difference.  Within 3.5 units of
2**-52 relative for x >= -1 in float64 (3.8 units of 2**-23 in float32),
up to x = 1.28e77 (float32: 4.75e9), where 6/x**4 leaves the normal
numbers; beyond, the result is subnormal, within one unit of the smallest
one, and 0 from x = 1.25e81 (float32: 3.05e11).  For x < -1 the rounding of
x**2/2 dominates, as for millsratio; inf below x = -37.36 (float32:
-12.66).  Identical bit for bit to qarvel.mills.millsratio_d3 in float64.

Examples
--------
>>> import numpy as np
>>> from qarvel.ufuncs import millsratio_d3
>>> print(millsratio_d3(np.array([0.0, 5.0, 1e3])))
[2.00000000e+00 6.86533986e-03 5.99994000e-12]
""")


millsratio_rel_below1 = ufunc(b"ufuncs", b"millsratio_rel_below1", b"""\
(sqrt(pi/2) - R(x))/x on [0, 1], element-wise, R the Mills ratio.

Parameters
----------
x : array_like
    Argument, 0 <= x <= 1.
out, where, dtype, ... :
    As for every ufunc.

Returns
-------
ndarray or scalar
    (sqrt(pi/2) - R(x))/x, with its limit 1 at x = 0; float32 for float32
    (and smaller) arguments, otherwise float64.  NaN, with the invalid
    floating-point flag, for x outside [0, 1] (where
    qarvel.mills.millsratio_rel_below1 raises ValueError).

Notes
-----
The difference sqrt(pi/2) - R(x) loses every digit as x -> 0; the kernel
evaluates the quotient directly.  Within 0.94 units of 2**-52 relative in
float64 (0.9 units of 2**-23 in float32).  Identical bit for bit to
qarvel.mills.millsratio_rel_below1 in float64 on [0, 1].

Examples
--------
>>> import numpy as np
>>> from qarvel.ufuncs import millsratio_rel_below1
>>> print(millsratio_rel_below1(np.array([0.0, 1e-9, 0.5, 1.0])))
[1.         1.         0.75389936 0.59763459]
>>> with np.errstate(invalid="raise"):
...     millsratio_rel_below1(2.0)
Traceback (most recent call last):
    ...
FloatingPointError: invalid value encountered in millsratio_rel_below1
""")


millsratio_dd = ufunc(b"ufuncs", b"millsratio_dd", b"""\
Symmetric divided difference (or reflected sum) of the Mills ratio R.

For a midpoint x and a half-step dx, element-wise:

    theta >= 0:  (R(x - dx) - R(x + dx)) / (2 dx)   difference branch
    theta < 0:   (R(dx - x) + R(x + dx)) / (2 dx)   sum branch

The sum branch reflects its first argument, so that both evaluations of R
land on positive arguments when x < 0; it is not a divided difference.

Parameters
----------
x, dx : array_like
    Midpoint and half-step, any real values.  The difference branch is even
    in dx.
theta : array_like of int
    Branch selector, broadcast with x and dx.  There is no default: pass 1
    (or -1), ``millsratio_dd(x, dx, 1)``.  Any signed integer type; an
    element beyond the 32-bit int range gives NaN with the invalid flag.
out, where, dtype, ... :
    As for every ufunc.

Returns
-------
ndarray or scalar
    float32 when x and dx are float32 (a Python float counts as either),
    otherwise float64.

Notes
-----
The plain difference of two values of R loses the digits the two share;
for small dx the difference branch uses a Taylor series seeded by -R'''
or, far out, a continued fraction, and the direct difference only once dx
is large enough for it to be accurate.  For x >= 0, in float64: within 8
units of 2**-52 relative in the continued-fraction regime, 67 at the
edge of the series regime and 37 in the direct one (x - dx >= -1);
in float32 within 9.7, 6.9 and 33 units of 2**-23.  For x < 0 and small dx the reflection
R(t) = sqrt(2 pi) exp(t**2/2) - R(-t) gives a form without cancellation,
whose error is the rounding of the exponent (x**2 + dx**2)/2, up to about
1.3 (x**2/2 + 1) units.
A true value beyond the largest value of the type is +inf, one below the
smallest subnormal 0 (x = +inf gives 0); where R(x - dx) or dx + dx
overflows but the quotient does not, the quotient is formed term by term.
NaN comes only from NaN or from inf - inf (x and dx both infinite).
Identical bit for bit to qarvel.symdiff.millsratio_dd in float64.

Examples
--------
>>> import numpy as np
>>> from qarvel.ufuncs import millsratio_dd
>>> print(millsratio_dd(np.array([0.5, 5.0, 30.0]), 1e-6, 1))
[0.56181777 0.03595948 0.00110743]
>>> print(millsratio_dd(2.0, 0.5, np.array([1, -1])))
[0.16155053 7.55940812]
""")


millsratio_dd_cf = ufunc(b"ufuncs", b"millsratio_dd_cf", b"""\
Divided difference of a continued-fraction approximant of the Mills ratio.

Element-wise (R_n(x - dx) - R_n(x + dx)) / (2 dx), where R_n is the depth-n
continued fraction 1/(x + 1/(x + 2/(x + ... + n/x))), computed by a
recurrence free of the cancellation of the difference.  For large x, R_n
approximates R closely and this is a cheap divided difference of R.

Parameters
----------
x, dx : array_like
    Midpoint and half-step, any real values.
n_terms : array_like of int
    Depth n >= 0, broadcast with x and dx.  There is no default (the module
    function's is 4): ``millsratio_dd_cf(x, dx, 4)``.  0 is depth 0, any
    other value below 2 depth 1.  Any signed integer type; an element
    beyond the 32-bit int range gives NaN with the invalid flag.
out, where, dtype, ... :
    As for every ufunc.

Returns
-------
ndarray or scalar
    float32 when x and dx are float32 (a Python float counts as either),
    otherwise float64.

Notes
-----
Within 9.7 units of 2**-52 relative of the exact divided difference
of R_n, in float64, at depths 2 to 8 (50 at depth 160).  The recurrence
is rescaled by powers of two where its terms would overflow, so every
depth gives a finite result where the true one is; once the
approximants have converged, to within 8 units, the loop stops, and
where they have not within 2**22 steps (points within about 0.005 of 0)
a deeper depth gives NaN.  Points beyond about 3e152 in magnitude give
1/((x - dx)(x + dx)), or NaN if the other point lies below 2**32.
Identical bit for bit to qarvel.symdiff.millsratio_dd_cf in float64.

Examples
--------
>>> import numpy as np
>>> from qarvel.ufuncs import millsratio_dd, millsratio_dd_cf
>>> print(millsratio_dd_cf(5.0, 0.5, np.array([2, 4, 8, 12])))
[0.03631431 0.03624955 0.0362476  0.03624759]
>>> print(millsratio_dd(5.0, 0.5, 1))
0.03624759468492911
""")


logrel = ufunc(b"ufuncs", b"logrel", b"""\
log(1 + x)/x, element-wise.

The average of 1/t over [1, 1 + x].

Parameters
----------
x : array_like
    Argument, x > -1.
out, where, dtype, ... :
    As for every ufunc.

Returns
-------
ndarray or scalar
    log(1 + x)/x, with its limit 1 at x = 0; float32 for float32 (and
    smaller) arguments, otherwise float64.  NaN, with the invalid
    floating-point flag, for x <= -1 (where qarvel.relmeans.logrel raises
    ValueError).

Notes
-----
log1p(x)/x, which keeps full relative accuracy as x -> 0: within 1 units
of 2**-52 relative in float64 (1.1 units of 2**-23 in float32, log1pf(x)/x,
the largest over every float).
Identical bit for bit to qarvel.relmeans.logrel in float64 for x > -1.

Examples
--------
>>> import numpy as np
>>> from qarvel.ufuncs import logrel
>>> print(logrel(np.array([0.0, 1e-17, 1.0])))
[1.         1.         0.69314718]
>>> print(logrel(np.float32([1e-30, 1.0])))
[1.        0.6931472]
""")


powrel = ufunc(b"ufuncs", b"powrel", b"""\
((1 + x)**a - 1)/(a x), element-wise.

The average of t**(a - 1) over [1, 1 + x]; logrel(x) at a = 0.

Parameters
----------
x : array_like
    Argument, x > -1.
a : array_like
    Exponent, any real value, broadcast with x.
out, where, dtype, ... :
    As for every ufunc.

Returns
-------
ndarray or scalar
    ((1 + x)**a - 1)/(a x), with its limit 1 at x = 0 for every a; float32
    when x and a are float32 (a Python float counts as either), otherwise
    float64.  NaN, with the invalid floating-point flag, for x <= -1 (where
    qarvel.relmeans.powrel raises ValueError); without the flag when a is
    NaN, which makes the result NaN anyway.

Notes
-----
expm1(a log1p(x))/(a x): within 1.9 units of 2**-52 relative where
|a log1p(x)| < 1 in float64 (2.1 units of 2**-23 in float32); for large
positive a log1p(x) the exponential magnifies the rounding of log1p(x), to
about 475 units at a log1p(x) = 700 (in float32 about 80 units near
a log1p(x) = 88, beyond which the exponential overflows).  Identical bit for bit to
qarvel.relmeans.powrel in float64 for x > -1.

Examples
--------
>>> import numpy as np
>>> from qarvel.ufuncs import powrel
>>> print(powrel(np.array([1e-12, 1.0]), 2.5))
[1.        1.8627417]
""")


# Each ufunc names its module, for pickle (_loops.pxd).
name_module(globals(), __name__)
