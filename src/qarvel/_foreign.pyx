# cython: language_level=3
"""The XLA FFI handlers of the list of functions (private).

``xla_handlers()`` maps each function of the list (``_kernels/functions.hpp``,
read from Python as ``qarvel._kernel_table``) to its handler, under its
custom-call target name ``qarvel.<module>.<name>``, each in a PyCapsule for
``jax.ffi.register_ffi_target``, and ``qarvel.truncnorm._sample`` (and
``_sample_loc``) to the sampler's.  ``draw_entries()`` gives the addresses of
the truncated normal's draws from a NumPy bit generator, for qarvel.numba.  A handler runs the function's ufunc loop over its buffers (the
vector path of ``qarvel._dispatch``'s choice where there is one), so its
results are the ufunc's bit for bit.  The handlers are compiled with the
package, against XLA's FFI C API; nothing here imports JAX.
"""

from cpython.pycapsule cimport PyCapsule_New
from libc.stdint cimport uintptr_t

from ._loops cimport share_vector_path

from . import _dispatch

share_vector_path(_dispatch._path)


cdef extern from "_xla_handlers.hpp":
    ctypedef struct XLA_FFI_CallFrame:
        pass
    ctypedef struct XLA_FFI_Error:
        pass
    ctypedef XLA_FFI_Error* (*handler_t)(XLA_FFI_CallFrame*)

cdef extern from "_xla_handlers.hpp" namespace "qarvel::foreign":
    ctypedef struct Handler:
        const char* module
        const char* name
        handler_t handler
    const Handler* kHandlers
    const int kNumHandlers

cdef extern from "_xla_handlers.hpp" namespace "qarvel::xla":
    XLA_FFI_Error* HandleSample(XLA_FFI_CallFrame*)
    XLA_FFI_Error* HandleSampleLoc(XLA_FFI_CallFrame*)


def xla_handlers():
    """{"qarvel.<module>.<name>": PyCapsule of the function's XLA FFI handler}."""
    cdef int i
    return {f"qarvel.{kHandlers[i].module.decode()}.{kHandlers[i].name.decode()}":
            PyCapsule_New(<void*>kHandlers[i].handler, NULL, NULL) for i in range(kNumHandlers)} | {
            "qarvel.truncnorm._sample": PyCapsule_New(<void*>HandleSample, NULL, NULL),
            "qarvel.truncnorm._sample_loc": PyCapsule_New(<void*>HandleSampleLoc, NULL, NULL)}


cdef extern from "_kernels/truncnorm_rvs.hpp":
    int qarvel_TruncNormRvs(Py_ssize_t, const double*, Py_ssize_t, const double*, Py_ssize_t, double*, void*,
                            double (*)(void*) noexcept nogil)
    int qarvel_TruncNormRvsLoc(Py_ssize_t, const double*, Py_ssize_t, const double*, Py_ssize_t, const double*,
                               Py_ssize_t, const double*, Py_ssize_t, double*, void*,
                               double (*)(void*) noexcept nogil)


def draw_entries():
    """{"rvs": address, "rvs_loc": address} of the C entries behind
    qarvel.truncnorm.rvs (truncnorm_rvs.hpp: n draws over strided bounds
    from a bit generator's state and next_double), as ints."""
    return {"rvs": <uintptr_t>&qarvel_TruncNormRvs, "rvs_loc": <uintptr_t>&qarvel_TruncNormRvsLoc}
