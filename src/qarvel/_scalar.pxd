# The scalar fast path of the module functions.
#
# A call on a Python float costs the array path about 0.6 us of NumPy calls
# (asarray, ravel, ascontiguousarray, empty_like, the buffer requests) around
# a kernel of a few nanoseconds.  For an argument whose type is exactly float
# or int, the functions call the kernel on the double directly and return a
# float: the value the array path gives, bit for bit, after the same domain
# check with the same message.  Anything else takes the array path, so NumPy
# keeps deciding every conversion, error and result type there:
#
#     cdef double v
#     if number(x, &v):
#         return K(v)
#     ... the array path ...

from cpython.float cimport PyFloat_AS_DOUBLE
from cpython.long cimport PyLong_AsLongLongAndOverflow


cdef inline bint number(object x, double* v) except -1:
    # True, with v[0] the double asarray(x, dtype=float64) holds, when x is
    # exactly a float, or exactly an int within the 64-bit range: there both
    # NumPy and the C conversion below round to nearest, ties to even.
    # Subclasses (bool, NumPy's float64, IntEnum) and larger ints, including
    # those too large for a double, whose error NumPy words, take the array
    # path.
    cdef int overflow
    cdef long long n
    if type(x) is float:
        v[0] = PyFloat_AS_DOUBLE(x)
        return True
    if type(x) is int:
        n = PyLong_AsLongLongAndOverflow(x, &overflow)
        if overflow == 0:
            v[0] = <double>n
            return True
    return False
