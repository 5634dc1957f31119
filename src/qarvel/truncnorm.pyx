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
the kernels' float instantiations (float accuracy), integer arguments are
converted to float64.  For a = b the mass is 0 (log_mass -inf), the mean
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

# The inner loop; the kernel comes as the loop's data pointer.
cdef extern from "_ufunc_loops.hpp" nogil:
    void bounds_f "qarvel::ufunc::Binary<float, qarvel::ufunc::Ordered<float>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void bounds_d "qarvel::ufunc::Binary<double, qarvel::ufunc::Ordered<double>>"(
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
    float32 when a and b are float32 (a Python float counts as either),
    otherwise float64.  -inf for a = b; NaN with the invalid flag for a > b.

Notes
-----
For a normal with location loc and scale sigma truncated to [lo, hi], the
log mass is log_mass((lo - loc)/sigma, (hi - loc)/sigma).  The difference
Phi(b) - Phi(a) underflows or cancels in the tails and on narrow intervals;
here it is never formed.  After a reflection that puts the midpoint
x = (a + b)/2 at or above 0, the mass is phi(a) S with S a sum of positive
terms built from the Mills ratio and its divided difference; where the
interval holds at least half the mass, 1 - Q(-a) - Q(b) through log1p; and
on narrow intervals a series about the midpoint.  Within 8 units of 2**-52
relative (about 4 measured) over tails to |a| = 1e6 and widths down to
1e-12 max(1, |a|); in float32, about 3 units of 2**-23.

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
    float32 when a and b are float32 (a Python float counts as either),
    otherwise float64.  a for a = b; NaN with the invalid flag for a > b.

Notes
-----
For a normal with location loc and scale sigma truncated to [lo, hi], the
mean is loc + sigma*mean((lo - loc)/sigma, (hi - loc)/sigma).  The textbook
(phi(a) - phi(b))/(Phi(b) - Phi(a)) is 0/0 in the far tails; here the mean
is (1 - e^{-(b^2 - a^2)/2})/S with the same positive sum S as log_mass, or a
midpoint series on narrow intervals.  Within 16 units of 2**-52 relative
(about 3 measured); in float32, about 3 units of 2**-23.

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
    float32 when a and b are float32 (a Python float counts as either),
    otherwise float64.  0 for a = b; NaN with the invalid flag for a > b.

Notes
-----
For a normal with location loc and scale sigma truncated to [lo, hi], the
variance is sigma**2*var((lo - loc)/sigma, (hi - loc)/sigma).  The textbook
1 + (a phi(a) - b phi(b))/Z - mean**2 cancels catastrophically in the tails
and on narrow intervals.  Here the moments are taken about a point that
keeps the final subtraction small: about the midpoint on narrow intervals
(a series), about the lower bound elsewhere (from the Mills ratio and its
derivatives), about 0 where the interval holds at least half the mass.
Within 1e-13 relative (about 25 units of 2**-52 measured); in float32,
about 20 units of 2**-23.

Examples
--------
>>> import numpy as np
>>> from qarvel.truncnorm import var
>>> print(var(np.array([-1.0, 0.0, 40.0]), np.array([1.0, np.inf, 40.5])))
[0.29112509 0.36338023 0.00062267]
>>> float(var(10.0, 10.0 + 1e-6))    # about (1e-6)**2/12
8.333333320818049e-14
""")
