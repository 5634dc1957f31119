"""qarvel's scalar functions inside ``numba.njit`` code (the extra ``qarvel[numba]``).

``qarvel.numba.mills``, ``.symdiff``, ``.relmeans``, ``.normal`` and
``.truncnorm`` mirror the modules of the same names, one function per
function of the library's table of kernels: called inside ``numba.njit``
code on scalars, each compiles to a direct call of the kernel's C entry
point (no object mode, no Python call per element), with the same bits as
the NumPy path.  Called from Python, each is the module function or ufunc
of its name.

* ``mills``, ``symdiff``, ``relmeans``: as the module functions of those
  modules, in float64, raising ValueError for an argument outside the
  domain with the module function's message, with the same defaults
  (``millsratio_dd(x, dx, theta=1)``, ``millsratio_dd_cf(x, dx, n_terms=4)``).
* ``normal``, ``truncnorm`` (and ``ufuncs``): as one element of the ufunc,
  float32 for float32 arguments (and those NumPy casts safely to float32),
  float64 otherwise, NaN for an argument outside the domain (no warning:
  compiled code has no floating-point error state to consult);
  ``truncnorm.log_mass_grad`` returns a tuple (da, db) and
  ``truncnorm.moments(lo, hi, loc=0.0, scale=1.0)`` a tuple of three.

Importing this module imports Numba; the rest of qarvel never does.
"""

import sys
import types as _types

try:
    import numba as _numba
except ImportError as error:  # pragma: no cover - the extra is missing
    raise ImportError("qarvel.numba needs Numba: pip install 'qarvel[numba]'") from error

import importlib
import inspect

from . import _core

# The specified modules' functions: each row of the ufuncs module whose
# name a module function of mills, symdiff or relmeans has.
_MODULE_FUNCTIONS = ("mills", "symdiff", "relmeans")


@_numba.njit
def _outside_unit_interval(x):
    return x < 0.0 or x > 1.0


@_numba.njit
def _not_above_minus_one(x, *rest):
    return x <= -1.0


# The domain checks of the module functions that raise, with their messages.
_CHECKS = {
    "millsratio_rel_below1": (_outside_unit_interval, "millsratio_rel_below1 requires 0 <= x <= 1."),
    "logrel": (_not_above_minus_one, "x must be greater than -1."),
    "powrel": (_not_above_minus_one, "x must be greater than -1."),
}


def _namespace(module):
    namespace = _types.ModuleType(f"{__name__}.{module}",
                                  f"The functions of qarvel.{module} inside numba.njit code (see qarvel.numba).")
    namespace.__all__ = []
    sys.modules[namespace.__name__] = namespace
    globals()[module] = namespace
    return namespace


def _defaults(python):
    try:
        parameters = inspect.signature(python).parameters.values()
    except (TypeError, ValueError):
        return ()
    return tuple(p.default for p in parameters if p.default is not inspect.Parameter.empty)


def _build():
    specified = {m: importlib.import_module(f"qarvel.{m}") for m in _MODULE_FUNCTIONS}
    for row in _core.ROWS:
        module, name = row.module, row.name
        python = row.ufunc()
        targets = [(module, python, False, ())]
        if module == "ufuncs":
            for m, mod in specified.items():
                if hasattr(mod, name):
                    f = getattr(mod, name)
                    targets.append((m, f, True, _defaults(f)))
        for target, python, float64, defaults in targets:
            namespace = sys.modules.get(f"{__name__}.{target}") or _namespace(target)
            check = _CHECKS.get(name) if target in _MODULE_FUNCTIONS else None
            f = _core.function(module, name, python, float64=float64, defaults=defaults, check=check)
            f.__module__ = namespace.__name__
            setattr(namespace, name, f)
            if not name.startswith("_"):
                namespace.__all__.append(name)
    # the public functions over private rows: a row _name that the module
    # function qarvel.<module>.<name> stands on (truncnorm.moments over
    # _moments, with its defaults; truncnorm.cdf over _cdf and _cdf_loc,
    # with loc= and scale=)
    for row in _core.ROWS:
        module, name = row.module, row.name[1:]
        if not row.name.startswith("_") or row.function != f"{module}.{name}":
            continue
        namespace = sys.modules[f"{__name__}.{module}"]
        python = row.module_function()
        standard = getattr(namespace, row.name)
        if (module, f"_{name}_loc") in _core.TABLE:
            f = _core.located(name, python, row.n_in, standard, getattr(namespace, f"_{name}_loc"))
        else:
            f = _core.function(module, row.name, python, defaults=_defaults(python))
            f.__name__ = f.__qualname__ = name
        f.__module__ = namespace.__name__
        f.__doc__ = python.__doc__
        setattr(namespace, name, f)
        namespace.__all__.append(name)


_build()
truncnorm.rvs = _core.rvs(importlib.import_module("qarvel.truncnorm").rvs)  # noqa: F821 - made by _build
truncnorm.rvs.__module__ = truncnorm.__name__  # noqa: F821
truncnorm.__all__.append("rvs")  # noqa: F821
__all__ = ["mills", "symdiff", "relmeans", "normal", "truncnorm", "ufuncs"]
