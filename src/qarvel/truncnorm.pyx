# cython: language_level=3
"""The standard normal truncated to [a, b], as NumPy ufuncs.

``log_mass(a, b)`` = log(Phi(b) - Phi(a)), ``mean(a, b)`` = E[X | a < X < b]
and ``var(a, b)`` = Var[X | a < X < b] for a standard normal X, Phi its
distribution function, element-wise, either bound possibly infinite.  They
stay accurate where the textbook formulas lose every digit: in the far
tails (log(ndtr(b) - ndtr(a)) is -inf from about a = 38), on narrow
intervals, and for the variance, whose textbook form
1 + (a phi(a) - b phi(b))/Z - mean**2 cancels to nothing in both.

The bounds are standardised, as those of scipy.stats.truncnorm: for a normal
with location loc and scale sigma > 0 truncated to [lo, hi], take
a = (lo - loc)/sigma and b = (hi - loc)/sigma; then the mean is
loc + sigma*mean(a, b), the variance sigma**2*var(a, b), and the log of the
mass P(lo < Y < hi) is log_mass(a, b) itself.

The ufuncs work as NumPy's own do: ``out=``, ``where=``, broadcasting,
``np.errstate`` and ``__array_ufunc__`` dispatch, and the loops run without
the interpreter lock.  float32 and float64 loops: float32 arguments run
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

cimport numpy as cnp
from numpy cimport NPY_DOUBLE, NPY_FLOAT, PyUFunc_FromFuncAndData, PyUFunc_None, PyUFuncGenericFunction, npy_intp

cnp.import_array()
cnp.import_ufunc()


cdef extern from "_kernels/truncnorm.hpp" nogil:
    float log_mass_f "qarvel::TruncNormLogMass<float>"(float, float) noexcept
    float mean_f "qarvel::TruncNormMean<float>"(float, float) noexcept
    float var_f "qarvel::TruncNormVar<float>"(float, float) noexcept
    double log_mass_d "qarvel::TruncNormLogMass<double>"(double, double) noexcept
    double mean_d "qarvel::TruncNormMean<double>"(double, double) noexcept
    double var_d "qarvel::TruncNormVar<double>"(double, double) noexcept
    void grad_f "qarvel::TruncNormLogMassGrad<float>"(float, float, float*, float*) noexcept
    void grad_d "qarvel::TruncNormLogMassGrad<double>"(double, double, double*, double*) noexcept
    void moments_f "qarvel::TruncNormMoments<float>"(
        float, float, float, float, float*, float*, float*) noexcept
    void moments_d "qarvel::TruncNormMoments<double>"(
        double, double, double, double, double*, double*, double*) noexcept

# The inner loop; the kernel comes as the loop's data pointer.
cdef extern from "_ufunc_loops.hpp" nogil:
    void bounds_f "qarvel::ufunc::Binary<float, qarvel::ufunc::Ordered<float>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void bounds_d "qarvel::ufunc::Binary<double, qarvel::ufunc::Ordered<double>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void grad_loop_f "qarvel::ufunc::BinaryTwoOut<float, qarvel::ufunc::Ordered<float>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void grad_loop_d "qarvel::ufunc::BinaryTwoOut<double, qarvel::ufunc::Ordered<double>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void moments_loop_f "qarvel::ufunc::QuaternaryThreeOut<float, qarvel::ufunc::NormalOnInterval<float>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void moments_loop_d "qarvel::ufunc::QuaternaryThreeOut<double, qarvel::ufunc::NormalOnInterval<double>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept


# Operand types of each loop, inputs then output, float32 loop first so that
# float32 arguments find it before the float64 one.
cdef char bounds_types[6]
bounds_types[:] = [NPY_FLOAT, NPY_FLOAT, NPY_FLOAT, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE]

# A ufunc keeps pointers into these tables (and to its name and docstring)
# for its whole life, so they are module-level statics.
cdef PyUFuncGenericFunction bounds_loops[2]
bounds_loops[:] = [bounds_f, bounds_d]
cdef void* log_mass_data[2]
log_mass_data[:] = [<void*>log_mass_f, <void*>log_mass_d]
cdef void* mean_data[2]
mean_data[:] = [<void*>mean_f, <void*>mean_d]
cdef void* var_data[2]
var_data[:] = [<void*>var_f, <void*>var_d]

cdef char grad_types[8]
grad_types[:] = [NPY_FLOAT, NPY_FLOAT, NPY_FLOAT, NPY_FLOAT, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE]
cdef PyUFuncGenericFunction grad_loops[2]
grad_loops[:] = [grad_loop_f, grad_loop_d]
cdef void* grad_data[2]
grad_data[:] = [<void*>grad_f, <void*>grad_d]

cdef char moments_types[14]
moments_types[:] = [NPY_FLOAT] * 7 + [NPY_DOUBLE] * 7
cdef PyUFuncGenericFunction moments_loops[2]
moments_loops[:] = [moments_loop_f, moments_loop_d]
cdef void* moments_data[2]
moments_data[:] = [<void*>moments_f, <void*>moments_d]


cdef object _ufunc(void** data, char* name, char* doc):
    return PyUFunc_FromFuncAndData(bounds_loops, data, bounds_types, 2, 2, 1, PyUFunc_None,
                                   name, doc, 0)


log_mass = _ufunc(log_mass_data, b"log_mass", b"""\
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
the README.

Examples
--------
>>> import numpy as np
>>> from qarvel.truncnorm import log_mass
>>> print(log_mass(np.array([-1.0, 0.0, 40.0]), np.array([1.0, np.inf, 40.5])))
[-3.81715146e-01 -6.93147181e-01 -8.04608442e+02]
>>> float(log_mass(1e6, np.inf))
-500000000014.73444
""")


mean = _ufunc(mean_data, b"mean", b"""\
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
3.6 units of 2**-52 (float32: 3.6 units of 2**-23); per regime in the README.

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


var = _ufunc(var_data, b"var", b"""\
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
2**-23), where the regimes meet near a = 1; per regime in the README.

Examples
--------
>>> import numpy as np
>>> from qarvel.truncnorm import var
>>> print(var(np.array([-1.0, 0.0, 40.0]), np.array([1.0, np.inf, 40.5])))
[0.29112509 0.36338023 0.00062267]
>>> float(var(10.0, 10.0 + 1e-6))    # about (1e-6)**2/12
8.333333320818049e-14
""")


log_mass_grad = PyUFunc_FromFuncAndData(grad_loops, grad_data, grad_types, 2, 2, 2, PyUFunc_None,
                                        b"log_mass_grad", b"""\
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
regime in the README.

Examples
--------
>>> import numpy as np
>>> from qarvel.truncnorm import log_mass_grad
>>> da, db = log_mass_grad(np.array([-1.0, 0.0, 40.0]), np.array([1.0, np.inf, 40.5]))
>>> print(da)
[ -0.35443745  -0.79788456 -40.02496892]
>>> print(db)
[3.54437453e-01 0.00000000e+00 7.28038850e-08]
""", 0)


_moments = PyUFunc_FromFuncAndData(moments_loops, moments_data, moments_types, 2, 4, 3, PyUFunc_None,
                                   b"_moments", b"""\
(log mass, mean, variance) of N(loc, scale**2) truncated to [lo, hi], the
ufunc behind moments().""", 0)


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
    one whose first term is smaller in magnitude is used.  Within 16 units
    of 2**-52 relative on top of the rounding of a and b (see the accuracy
    report).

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
    return _moments(lo, hi, loc, scale)


# Each ufunc names its module for pickle, which otherwise searches every
# imported module for the name (see qarvel.ufuncs; NumPy 2 only).
for _u in (log_mass, mean, var, log_mass_grad, _moments):
    if hasattr(_u, "__dict__"):
        _u.__module__ = __name__
del _u
