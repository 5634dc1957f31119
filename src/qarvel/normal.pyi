"""The standard normal distribution as statistical models use it, as NumPy ufuncs."""

import numpy as np

log_cdf: np.ufunc
inv_mills: np.ufunc
inv_mills_delta: np.ufunc
