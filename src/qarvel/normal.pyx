# cython: language_level=3
"""The standard normal distribution as statistical models use it, as NumPy
ufuncs.

``log_cdf(x)`` = log Phi(x), ``inv_mills(x)`` = phi(x)/Phi(x) (the inverse
Mills ratio, Heckman's lambda) and ``inv_mills_delta(x)`` =
lambda(x)(lambda(x) + x) = -lambda'(x), element-wise, with phi the standard
normal density and Phi its distribution function.  They stay accurate on the
whole real line, where the textbook formulas underflow (log(ndtr(x)) is -inf
below x = -38.5), divide 0 by 0 (pdf/cdf) or cancel (lambda + x for x far
below 0).

The ufuncs work as NumPy's own do: ``out=``, ``where=``, broadcasting,
``np.errstate`` and ``__array_ufunc__`` dispatch, and the loops run without
the interpreter lock.  Their arguments are positional, as those of every
ufunc are (``log_cdf(x=1.0)`` raises TypeError).  float32 and float64 loops: float32 arguments (and
those NumPy casts safely to float32: float16, bool, int8, uint8, int16,
uint16) run the kernels' float instantiations, at float accuracy; other
integer arguments run the float64 loop.  No argument is outside the
domain; a NaN argument gives NaN quietly.
"""

cimport numpy as cnp

# The ufuncs of this module's entries of the list of functions (_loops.pxd).
from ._loops cimport name_module, ufunc

cnp.import_array()
cnp.import_ufunc()


log_cdf = ufunc(b"normal", b"log_cdf", b"""\
log Phi(x), element-wise: the log of the standard normal distribution
function.

Parameters
----------
x : array_like
    Any real numbers.
out, where, dtype, ... :
    As for every ufunc.

Returns
-------
ndarray or scalar
    float32 for float32 (and smaller) x, otherwise float64.  -inf at
    x = -inf, 0 at x = +inf.

Notes
-----
The log-likelihood of a probit observation y = 1 is log_cdf(x @ beta), of
y = 0 log_cdf(-(x @ beta)); a Tobit model's censored observations
contribute the same.  log(scipy.special.ndtr(x)) is -inf from x = -38.5
on, where Phi(x) underflows; log Phi(x) itself is about -x**2/2 there.
scipy.special.log_ndtr avoids that and is as accurate for x <= 0; for
x > 0, where log Phi(x) is about -Q(x), it loses up to 33 units of 2**-52
at x = 9 (128 at x = 20).

For x <= 0, Phi(x) = phi(x) R(-x) with R the Mills ratio, so
log Phi(x) = -x**2/2 - log sqrt(2 pi) + log R(-x), three terms of one sign
below x = -1.  For x > 0, log1p(-Q(x)) with Q(x) = phi(x) R(x) <= 1/2 the
upper tail, where phi(x) is taken from the exact split of x**2: for large
x the result is -Q(x) with Q's relative accuracy.  Largest relative error
found: 3.3 units of 2**-52 (float32: 2.9 units of 2**-23), on the whole
line; per regime in the accuracy report.

Examples
--------
>>> import numpy as np
>>> from qarvel.normal import log_cdf
>>> print(log_cdf(np.array([-40.0, 0.0, 5.0])))
[-8.04608442e+02 -6.93147181e-01 -2.86651613e-07]
>>> float(log_cdf(-1e10))              # about -x**2/2
-5e+19
""")


inv_mills = ufunc(b"normal", b"inv_mills", b"""\
lambda(x) = phi(x)/Phi(x), element-wise: the inverse Mills ratio.

Parameters
----------
x : array_like
    Any real numbers.
out, where, dtype, ... :
    As for every ufunc.

Returns
-------
ndarray or scalar
    float32 for float32 (and smaller) x, otherwise float64.  +inf at
    x = -inf, 0 at x = +inf.

Notes
-----
Heckman's lambda: E[Y | Y > c] = mu + sigma inv_mills((mu - c)/sigma) for
Y ~ N(mu, sigma**2), and E[X | X < z] = -inv_mills(z) for standard X.
The hazard (failure rate) of the standard normal, phi(x)/(1 - Phi(x)), is
inv_mills(-x).  The textbook norm.pdf(x)/norm.cdf(x) is 0/0 from x = -38.5
on (the true value is about -x there); exp(norm.logpdf(x) -
norm.logcdf(x)) loses digits to the rounding of two large logs, about
x**2/2 units of 2**-52 (290 at x = -39, 46000 at x = -1000).

For x <= 0, lambda(x) = 1/R(-x) with R the Mills ratio; for x > 0,
phi(x)/(1 - Q(x)) with Q(x) = phi(x) R(x) <= 1/2 and phi(x) from the exact
split of x**2.  Largest relative error found: 3.1 units of 2**-52
(float32: 2.9 units of 2**-23), on the whole line; per regime in the
accuracy report.

Examples
--------
>>> import numpy as np
>>> from qarvel.normal import inv_mills
>>> print(inv_mills(np.array([-40.0, 0.0, 5.0])))
[4.00249688e+01 7.97884561e-01 1.48671994e-06]
>>> float(inv_mills(-5.0))             # the hazard at 5: phi(5)/Q(5)
5.186503967125843
""")


inv_mills_delta = ufunc(b"normal", b"inv_mills_delta", b"""\
delta(x) = lambda(x) (lambda(x) + x) = -lambda'(x), element-wise, lambda
the inverse Mills ratio.

Parameters
----------
x : array_like
    Any real numbers.
out, where, dtype, ... :
    As for every ufunc.

Returns
-------
ndarray or scalar
    float32 for float32 (and smaller) x, otherwise float64, in [0, 1]: 1
    at x = -inf (and where 1 - delta is below half an ulp of 1), 0 at
    x = +inf.

Notes
-----
Heckman's delta, the second ingredient of the two-step estimator's
standard errors, and of every probit Hessian: -d**2/dx**2 log Phi(x) =
delta(x).  For standard normal X, Var[X | X < x] = 1 - delta(x).  From
SciPy's log-space lambda, exp(norm.logpdf(x) - norm.logcdf(x)), that
variance is -0.61 at x = -1e4 (true 1.0e-8): lambda + x cancels the
rounding of lambda.

For x <= 0 the textbook lambda (lambda + x) cancels: lambda(x) + x tends
to 0 like -1/x.  With t = -x it is F1(t)/R(t), F1 = -R' = 1 - t R, so
delta = F1(t)/R(t)**2, a quotient of accurate factors (1 - 1/t**2 + ...,
never formed by a subtraction).  For x > 0 both factors are positive;
from x = 30 on delta is x phi(x), formed so that it stays accurate where
phi(x) is already subnormal.  Largest relative error found: 7.3 units
of 2**-52 (float32: 6 units of 2**-23), on the whole line; per
regime in the accuracy report.

Examples
--------
>>> import numpy as np
>>> from qarvel.normal import inv_mills_delta
>>> print(inv_mills_delta(np.array([-40.0, 0.0, 5.0])))
[9.99377332e-01 6.36619772e-01 7.43360191e-06]
>>> float(inv_mills_delta(-1e4))       # 1 - 1/x**2 + ...
0.9999999900000006
""")


# Each ufunc names its module, for pickle (_loops.pxd).
name_module(globals(), __name__)
