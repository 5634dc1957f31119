# cython: language_level=3
"""The kernels as other frameworks reach them (private).

``rows()`` lists, for each function of the list the bindings are built on
(_foreign_list.hpp), its module, name, numbers of inputs and outputs, the
position of its integer parameter (-1 for none) and the addresses of its
checked float and double entry points: plain C functions, ``T f(T...)`` for
one output and ``void f(T..., T*...)`` for several (an integer parameter
an int64), which give what one element of the ufunc's loop gives.
qarvel.numba calls them.

``xla_handlers()`` maps each function's custom-call target name,
``qarvel.<module>.<name>``, to its XLA FFI handler in a PyCapsule (and
``qarvel.truncnorm._sample`` to the sampler's), for
``jax.ffi.register_ffi_target``; qarvel.jax registers them.  The handlers
are compiled with the package, against XLA's FFI C API; nothing here imports
JAX.
"""

from cpython.pycapsule cimport PyCapsule_New
from libc.stdint cimport uintptr_t


cdef extern from "_xla_handlers.hpp":
    ctypedef struct XLA_FFI_CallFrame:
        pass
    ctypedef struct XLA_FFI_Error:
        pass
    ctypedef XLA_FFI_Error* (*handler_t)(XLA_FFI_CallFrame*)

cdef extern from "_xla_handlers.hpp" namespace "qarvel::foreign":
    ctypedef struct Row:
        const char* module
        const char* name
        int inputs
        int outputs
        int int_input
        void* float_entry
        void* double_entry
        handler_t handler
    const Row* kRows
    const int kNumRows

cdef extern from "_xla_handlers.hpp" namespace "qarvel::xla":
    XLA_FFI_Error* HandleSample(XLA_FFI_CallFrame*)


def rows():
    """The table of functions: one tuple (module, name, inputs, outputs,
    int_input, float_entry, double_entry) per function, addresses as ints."""
    cdef int i
    return [(kRows[i].module.decode(), kRows[i].name.decode(), kRows[i].inputs, kRows[i].outputs,
             kRows[i].int_input, <uintptr_t>kRows[i].float_entry, <uintptr_t>kRows[i].double_entry)
            for i in range(kNumRows)]


def xla_handlers():
    """{"qarvel.<module>.<name>": PyCapsule of the function's XLA FFI handler}."""
    cdef int i
    return {f"qarvel.{kRows[i].module.decode()}.{kRows[i].name.decode()}":
            PyCapsule_New(<void*>kRows[i].handler, NULL, NULL) for i in range(kNumRows)} | {
            "qarvel.truncnorm._sample": PyCapsule_New(<void*>HandleSample, NULL, NULL)}
