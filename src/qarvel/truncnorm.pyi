"""The standard normal truncated to [a, b], as NumPy ufuncs."""

import numpy as np

log_mass: np.ufunc
mean: np.ufunc
var: np.ufunc
