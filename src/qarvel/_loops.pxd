# The one loop layer of the binding modules, declared once: the ufuncs of
# the list of functions (_kernels/functions.hpp) with their inner loops
# (_ufunc_loops.hpp) and kernels, the domains, the choice of vector path,
# and the run of a loop over the flattened arrays of a module function.
#
# qarvel.ufuncs, qarvel.normal and qarvel.truncnorm make their ufuncs from
# the rows of the list (ufunc below).  The module functions of qarvel.mills,
# qarvel.symdiff and qarvel.relmeans run the same float64 loops with the
# same kernels over their flattened arrays (run below), and call the same
# kernels directly on a Python float or int.  What a module function adds is
# only what a ufunc does not do: the conversion of its arguments, its
# ValueError for an argument outside the domain (the domain's own test,
# _kernels/domains.hpp), and a Python float for a zero-dimensional argument.
# A function that checks a domain runs the loop without one (any_real_d,
# any_real_pair_d): every element is inside by then, and the loops give the
# same results either way.
#
# A loop takes one pointer and one byte stride per operand (the inputs, then
# the output), the element count, and the kernel as its data pointer; it
# touches no Python object and may run without the interpreter lock.

cimport numpy as cnp
from cpython.pycapsule cimport PyCapsule_GetPointer
from libc.stdint cimport int64_t
from libcpp cimport bool
from numpy cimport PyUFunc_FromFuncAndData, PyUFunc_None, npy_intp

# NumPy's type of an inner loop, which Cython's declaration of NumPy does not
# mark as callable without the interpreter lock.
cdef extern from "numpy/ufuncobject.h":
    ctypedef void (*loop_t "PyUFuncGenericFunction")(char**, npy_intp*, npy_intp*, void*) noexcept nogil

# The row of a ufunc of the list: its float32 and float64 loops, their
# kernels, the operand types.
cdef extern from "_ufunc_table.hpp" namespace "qarvel::ufunc" nogil:
    cdef struct UfuncEntry:
        const char* module
        const char* name
        int nin
        int nout
        loop_t loops[2]
        void* data[2]
        const char* types

    UfuncEntry* FindUfunc(const char* module, const char* name)

# The loops of the module functions that have checked their domain.
cdef extern from "_ufunc_loops.hpp" nogil:
    void any_real_d "qarvel::ufunc::Elementwise<double, 1, 1, qarvel::domain::AnyReal>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void any_real_pair_d "qarvel::ufunc::Elementwise<double, 2, 1, qarvel::domain::AnyReal>"(
        char**, npy_intp*, npy_intp*, void*) noexcept

# The domains the module functions check, on one double and on n of them.
cdef extern from "_kernels/domains.hpp" nogil:
    bool in_unit_interval "qarvel::domain::UnitInterval::In<double>"(double) noexcept
    bool all_in_unit_interval "qarvel::domain::AllIn<qarvel::domain::UnitInterval, double>"(
        const double*, npy_intp) noexcept
    bool above_minus_one "qarvel::domain::AboveMinusOne::In<double>"(double) noexcept
    bool all_above_minus_one "qarvel::domain::AllIn<qarvel::domain::AboveMinusOne, double>"(
        const double*, npy_intp) noexcept

# The choice of vector path, one for the package (mills_simd.hpp):
# qarvel._dispatch makes it and publishes where it lives; every module with
# vector loops reads that one (share_vector_path).
cdef extern from "_kernels/mills_simd.hpp" namespace "qarvel::simd" nogil:
    void simd_share "qarvel::simd::Share"(void*) noexcept
    int path_in_force "qarvel::simd::Current"() noexcept


cdef inline UfuncEntry* row(const char* module, const char* name) except NULL:
    cdef UfuncEntry* e = FindUfunc(module, name)
    if e == NULL:
        raise ImportError(f"{module.decode()}.{name.decode()} is not in the list of functions")
    return e


cdef inline object ufunc(const char* module, const char* name, const char* doc):
    # The ufunc of a row, with its docstring.  NumPy keeps the pointers to
    # the row's loops, data, types and name, and to the docstring (a
    # constant of the calling module), for the ufunc's life.
    cdef UfuncEntry* e = row(module, name)
    return PyUFunc_FromFuncAndData(<cnp.PyUFuncGenericFunction*>e.loops, e.data, <char*>e.types, 2, e.nin,
                                   e.nout, PyUFunc_None, <char*>e.name, <char*>doc, 0)


cdef inline void name_module(dict namespace, str module) except *:
    # pickle (and so multiprocessing and Dask) stores a ufunc as its name,
    # and finds the module by the ufunc's __module__.  Without one it
    # searches every imported module for the name, reading an attribute of
    # each: slow, and a warning from any module that warns when read
    # (deprecated modules do).  NumPy 2 ufuncs take attributes, so each
    # ufunc of the namespace names its module; NumPy 1.x ones take none, and
    # there the search remains.
    for key, value in namespace.items():
        if isinstance(value, cnp.ufunc) and value.__name__ == key and hasattr(value, "__dict__"):
            value.__module__ = module


cdef inline void share_vector_path(object capsule) except *:
    simd_share(PyCapsule_GetPointer(capsule, b"qarvel._dispatch.path"))


ctypedef bool (*all_in_t)(const double*, npy_intp) noexcept nogil


# The run of a module function: the float64 loop over its arguments x and,
# unless None, y, already converted to float64 and broadcast to one shape,
# each flattened in row-major order (a copy only where an argument is not
# C-contiguous float64 of that shape; it is only read, so a read-only
# argument is used as it is), one output, and the divided differences'
# integer parameter k, one int64 for every element (stride 0), after them
# when with_k.  Without the interpreter lock where release says so; a Python
# float for a zero-dimensional shape, else the output of that shape.  Given
# all_in (else NULL), the elements of x are tested against that domain
# first, and ValueError(message) raised if one lies outside, before
# anything is computed.  NumPy is the calling module's np (its attribute,
# which tests may replace).

cdef inline object run(object np, loop_t loop, void* kernel, object x, object y, tuple shape, bint with_k,
                       int k, bint release, all_in_t all_in, str message):
    cdef cnp.ndarray fx = np.ascontiguousarray(x.ravel())
    cdef cnp.ndarray fy
    cdef npy_intp n = cnp.PyArray_SIZE(fx)
    if all_in != NULL and not all_in(<const double*>cnp.PyArray_DATA(fx), n):
        raise ValueError(message)
    cdef char* args[4]              # x, y, k and the output at most
    cdef npy_intp steps[4]
    cdef int m = 1
    cdef int64_t k64 = k
    args[0] = <char*>cnp.PyArray_DATA(fx)
    steps[0] = sizeof(double)
    if y is not None:
        fy = np.ascontiguousarray(y.ravel())
        args[1] = <char*>cnp.PyArray_DATA(fy)
        steps[1] = sizeof(double)
        m = 2
    if with_k:
        args[m] = <char*>&k64
        steps[m] = 0
        m += 1
    cdef cnp.ndarray out = np.empty_like(fx)
    args[m] = <char*>cnp.PyArray_DATA(out)
    steps[m] = sizeof(double)
    if len(shape) == 0:
        loop(args, &n, steps, kernel)
        return (<double*>args[m])[0]
    if release:
        with nogil:
            loop(args, &n, steps, kernel)
    else:
        loop(args, &n, steps, kernel)
    return out.reshape(shape)
