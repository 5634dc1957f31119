"""The standard normal truncated to [a, b], as NumPy ufuncs."""

from typing import Any

import numpy as np
import numpy.typing as npt

log_mass: np.ufunc
log_mass_grad: np.ufunc
mean: np.ufunc
var: np.ufunc

def moments(
    lo: npt.ArrayLike, hi: npt.ArrayLike, loc: npt.ArrayLike = ..., scale: npt.ArrayLike = ...
) -> tuple[Any, Any, Any]: ...

def cdf(
    x: npt.ArrayLike, a: npt.ArrayLike, b: npt.ArrayLike, /, *, loc: npt.ArrayLike = ...,
    scale: npt.ArrayLike = ..., **kwargs: Any
) -> Any: ...
def sf(
    x: npt.ArrayLike, a: npt.ArrayLike, b: npt.ArrayLike, /, *, loc: npt.ArrayLike = ...,
    scale: npt.ArrayLike = ..., **kwargs: Any
) -> Any: ...
def log_cdf(
    x: npt.ArrayLike, a: npt.ArrayLike, b: npt.ArrayLike, /, *, loc: npt.ArrayLike = ...,
    scale: npt.ArrayLike = ..., **kwargs: Any
) -> Any: ...
def log_sf(
    x: npt.ArrayLike, a: npt.ArrayLike, b: npt.ArrayLike, /, *, loc: npt.ArrayLike = ...,
    scale: npt.ArrayLike = ..., **kwargs: Any
) -> Any: ...
def ppf(
    q: npt.ArrayLike, a: npt.ArrayLike, b: npt.ArrayLike, /, *, loc: npt.ArrayLike = ...,
    scale: npt.ArrayLike = ..., **kwargs: Any
) -> Any: ...
def rvs(
    a: npt.ArrayLike,
    b: npt.ArrayLike,
    size: int | tuple[int, ...] | None = ...,
    random_state: np.random.Generator | np.random.BitGenerator | int | None = ...,
    *,
    loc: npt.ArrayLike = ...,
    scale: npt.ArrayLike = ...,
) -> Any: ...
