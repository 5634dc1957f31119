# cython: language_level=3
"""The list of public functions, as the compiled kernels hold it.

Every ufunc of qarvel is one entry of a list in the C++ header
``_kernels/functions.hpp``: its module and name, its kernel, its inputs and
outputs, which inputs are integer parameters, its domain and the module
function that runs the same kernel on Python numbers.  The binding modules
make their ufuncs from that list; this module reads the same list, so that
tests, tools, benchmarks and other bindings walk it instead of restating it.

Attributes
----------
FUNCTIONS : tuple of Function
    One row per entry, in the order of the list.
TABLE : capsule
    The C-level table itself (``const qarvel_Function*``, named
    ``"qarvel._kernel_table.TABLE"``), ``len(FUNCTIONS)`` rows: for compiled
    code that walks it, and for a JIT that calls the entries through their
    addresses.

Notes
-----
The entries are the kernels' float and double instantiations, plain C
functions (``functions.hpp`` gives the calling convention): ``T K(T...)``
for one result, ``void K(T..., T*...)`` for several, an ``int`` in the
place of an integer parameter.  They check no domain; ``in_domain`` and the
rows' ``in_domain_f``/``in_domain_d`` addresses
(``int test(const T* args)``, over the floating inputs in order) say what
the ufuncs refuse.

Examples
--------
>>> from qarvel._kernel_table import FUNCTIONS, find
>>> row = find("truncnorm", "log_mass_grad")
>>> row.inputs, row.outputs, row.domain
(('a', 'b'), ('da', 'db'), 'Ordered')
>>> find("ufuncs", "millsratio_dd").int_inputs
(2,)
>>> import ctypes
>>> R = ctypes.CFUNCTYPE(ctypes.c_double, ctypes.c_double)(find("ufuncs", "millsratio").double_entry)
>>> R(0.0)
1.2533141373155003
"""

import importlib
from collections import namedtuple

import numpy as np

cimport numpy as cnp
from cpython.pycapsule cimport PyCapsule_New
from libc.stdint cimport uintptr_t

cnp.import_array()

cdef extern from "_kernels/functions.hpp" nogil:
    ctypedef struct qarvel_Function:
        const char* module
        const char* name
        const char* kernel
        int n_in
        int n_out
        unsigned int_inputs
        const char* inputs
        const char* outputs
        const char* domain
        const char* function
        void* float_entry
        void* double_entry
        int (*in_domain_f)(const float*) noexcept
        int (*in_domain_d)(const double*) noexcept

    const qarvel_Function* qarvel_Functions(int* count)


class Function(namedtuple("Function", ["module", "name", "kernel", "inputs", "outputs", "int_inputs", "domain",
                                       "function", "float_entry", "double_entry", "in_domain_f",
                                       "in_domain_d"])):
    """One function of the list.

    module, name : the ufunc ``qarvel.<module>.<name>``;
    kernel : the C++ template, ``qarvel::<kernel><T>``;
    inputs, outputs : their names (one output: the function's own name);
    int_inputs : the positions of the integer parameters among the inputs;
    domain : the name of its domain's test in ``_kernels/domains.hpp``;
    function : the module function computing the same in float64
    (``"mills.millsratio"``), or None;
    float_entry, double_entry, in_domain_f, in_domain_d : addresses of the
    kernel's instantiations and of the domain's tests.
    """

    __slots__ = ()

    @property
    def n_in(self):
        return len(self.inputs)

    @property
    def n_out(self):
        return len(self.outputs)

    @property
    def qualname(self):
        """``"<module>.<name>"``, as the tools name the function."""
        return f"{self.module}.{self.name}"

    def ufunc(self):
        """The ufunc object (imports its module)."""
        return getattr(importlib.import_module("qarvel." + self.module), self.name)

    def module_function(self):
        """The module function of the same kernel, or None."""
        if self.function is None:
            return None
        module, name = self.function.split(".")
        return getattr(importlib.import_module("qarvel." + module), name)


cdef tuple _names(const char* s):
    return tuple(v.strip() for v in s.decode().split(",")) if s[0] != 0 else ()


cdef int _count = 0
cdef const qarvel_Function* _table = qarvel_Functions(&_count)


cdef tuple _read():
    rows = []
    cdef const qarvel_Function* f
    for i in range(_count):
        f = &_table[i]
        name = f.name.decode()
        rows.append(Function(
            f.module.decode(), name, f.kernel.decode(), _names(f.inputs), _names(f.outputs) or (name,),
            tuple(j for j in range(f.n_in) if f.int_inputs >> j & 1), f.domain.decode(),
            f.function.decode() or None, <uintptr_t>f.float_entry, <uintptr_t>f.double_entry,
            <uintptr_t>f.in_domain_f, <uintptr_t>f.in_domain_d))
    return tuple(rows)


FUNCTIONS = _read()
TABLE = PyCapsule_New(<void*>_table, b"qarvel._kernel_table.TABLE", NULL)


def find(module, name):
    """The row of ``qarvel.<module>.<name>``; KeyError if there is none."""
    for row in FUNCTIONS:
        if row.module == module and row.name == name:
            return row
    raise KeyError(f"{module}.{name}")


def in_domain(row, *args):
    """Whether the floating arguments ``args`` (broadcast together, in the
    order of the row's floating inputs) lie in the row's domain, element by
    element, by the kernels' own test: a boolean array, or a bool for
    scalars.

    Examples
    --------
    >>> from qarvel._kernel_table import find, in_domain
    >>> in_domain(find("truncnorm", "ppf"), [0.5, 2.0, 0.5], 0.0, [1.0, 1.0, -1.0])
    array([ True, False, False])
    """
    cdef const qarvel_Function* f = NULL
    for i in range(_count):
        if _table[i].module.decode() == row.module and _table[i].name.decode() == row.name:
            f = &_table[i]
    if f == NULL:
        raise KeyError(row.qualname)
    cdef int nf = f.n_in - len(row.int_inputs)
    if len(args) != nf:
        raise TypeError(f"{row.qualname} has {nf} floating inputs, {len(args)} given")
    arrays = np.broadcast_arrays(*[np.asarray(a, dtype=np.float64) for a in args])
    flat = [np.ascontiguousarray(a.ravel()) for a in arrays]
    cdef cnp.npy_intp n = flat[0].size, k
    cdef cnp.ndarray out = np.empty(n, dtype=np.bool_)
    cdef cnp.npy_bool* o = <cnp.npy_bool*>cnp.PyArray_DATA(out)
    cdef const double* columns[16]
    cdef double x[16]
    cdef int j
    for j in range(nf):
        columns[j] = <const double*>cnp.PyArray_DATA(<cnp.ndarray>flat[j])
    for k in range(n):
        for j in range(nf):
            x[j] = columns[j][k]
        o[k] = f.in_domain_d(x) != 0
    result = out.reshape(arrays[0].shape)
    return bool(result) if result.ndim == 0 else result
