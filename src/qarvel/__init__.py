"""qarvel: special functions of the Gaussian tail, to the last digits of a
double (within 3.8 units in the last place for the Mills ratio for x >= -1;
per function and regime in the documentation's accuracy pages).

Modules:
    qarvel.mills     Mills ratio R(x) = N(-x)/n(x), -R'(x), -R'''(x),
                     (sqrt(pi/2) - R(x))/x on [0, 1]
    qarvel.symdiff   symmetric divided differences of R
    qarvel.relmeans  log(1 + x)/x and ((1 + x)^a - 1)/(a x)
    qarvel.ufuncs    all of the above as NumPy ufuncs (float32 and float64
                     loops, out=, where=, no interpreter lock)
    qarvel.truncnorm log mass, mean, variance and the log mass's gradient
                     of the standard normal truncated to [a, b], as NumPy
                     ufuncs; moments() in a normal's own units
    qarvel.normal    log Phi(x), the inverse Mills ratio phi(x)/Phi(x) and
                     its derivative, as NumPy ufuncs

``import qarvel`` loads none of them; ``qarvel.mills`` and the like import
on first access.
"""

import importlib
import os

from ._version import __version__

__all__ = ["get_include", "mills", "symdiff", "relmeans", "ufuncs", "truncnorm", "normal"]

_SUBMODULES = ("mills", "symdiff", "relmeans", "ufuncs", "truncnorm", "normal")


def get_include():
    """Directory to put on the include path of an extension module that
    cimports from qarvel (the kernel headers are ``_kernels/*.hpp`` under it,
    the kernel sources ``_kernels/*.cpp`` beside them)."""
    return os.path.dirname(os.path.abspath(__file__))


def __getattr__(name):
    if name in _SUBMODULES:
        return importlib.import_module("." + name, __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
