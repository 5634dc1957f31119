"""qarvel's functions as JAX functions (the extra ``qarvel[jax]``).

``qarvel.jax.normal``, ``qarvel.jax.truncnorm`` and ``qarvel.jax.ufuncs``
mirror the ufunc modules of the same names, one JAX function per ufunc,
made from the library's list of functions (every module of the list has
its namespace here): XLA custom calls on CPU of the same kernels as the
ufuncs', compiled with the package against XLA's FFI C API, so that the
results are the ufuncs' bit for bit, float32 and float64 (under
``jax_enable_x64``).  They work under ``jax.jit``, ``jax.vmap`` (batched
in one call) and ``jax.grad``, ``jax.jacfwd``, ``jax.jacrev``, through
custom JVP rules built from the library's own derivatives (d/dx log Phi is
inv_mills exactly, for instance).  ``qarvel.jax.truncnorm.sample`` draws
from the truncated normal with a JAX key, exactly in every tail.

Importing this module imports JAX (and registers the custom calls); the
rest of qarvel never does.
"""

import sys
import types

try:
    import jax as _jax  # noqa: F401
except ImportError as error:  # pragma: no cover - the extra is missing
    raise ImportError("qarvel.jax needs JAX: pip install 'qarvel[jax]'") from error

from . import _core


def _module(module):
    namespace = types.ModuleType(f"{__name__}.{module}",
                                 f"The functions of qarvel.{module} as JAX functions (see qarvel.jax).")
    names = []
    rows = [row for row in _core.ROWS if row.module == module]
    for row in rows:
        function = _core.make(module, row.name)
        setattr(namespace, row.name, function)
        if not row.name.startswith("_"):
            names.append(row.name)
    # the public functions over private rows (truncnorm.cdf over _cdf and
    # _cdf_loc, truncnorm.moments over _moments)
    for row in rows:
        function = _core.public(module, row.name[1:]) if row.name.startswith("_") else None
        if function is not None:
            setattr(namespace, function.__name__, function)
            names.append(function.__name__)
    for name, function in _core.EXTRAS.get(module, {}).items():
        function.__module__ = namespace.__name__
        setattr(namespace, name, function)
        names.append(name)
    namespace.__all__ = names
    sys.modules[namespace.__name__] = namespace
    return namespace


_modules = {}
for _row in _core.ROWS:
    if _row.module not in _modules:
        _modules[_row.module] = _module(_row.module)
globals().update(_modules)
__all__ = sorted(_modules)
del _row
