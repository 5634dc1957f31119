"""Arrays that other libraries hand out: pandas columns and read-only memory
maps (read-only views, which the functions only read), and masked arrays
(the module functions drop the mask, the ufuncs keep it)."""

import contextlib

import numpy as np
import pandas as pd
import pytest

import helpers as h
from qarvel import mills, relmeans, symdiff
from qarvel import ufuncs as u

X = [0.0, 0.25, 0.5, 1.0]          # inside every domain, [0, 1] included
A = [0.1, 2.0, 1e-3, 0.5]          # dx, or the exponent a

# module function, number of float arguments
FUNCTIONS = [
    (mills.millsratio, 1), (mills.millsratio_d1, 1), (mills.millsratio_d3, 1),
    (mills.millsratio_rel_below1, 1), (symdiff.millsratio_dd, 2), (symdiff.millsratio_dd_cf, 2),
    (relmeans.logrel, 1), (relmeans.powrel, 2),
]
IDS = [f.__name__ for f, _ in FUNCTIONS]


def elementwise(f, nargs):
    """f at each point, one Python float at a time."""
    return np.array([f(x, a) if nargs == 2 else f(x) for x, a in zip(X, A)])


def copy_on_write():
    """pandas 3 hands NumPy read-only views of its columns; pandas 2 does so
    under copy-on-write."""
    if int(pd.__version__.split(".")[0]) >= 3:
        return contextlib.nullcontext()
    return pd.option_context("mode.copy_on_write", True)


@pytest.mark.parametrize("f, nargs", FUNCTIONS, ids=IDS)
def test_pandas_columns(f, nargs):
    with copy_on_write():
        df = pd.DataFrame({"x": X, "a": A})
        assert not np.asarray(df["x"]).flags.writeable
        got = f(df["x"], df["a"]) if nargs == 2 else f(df["x"])
        assert h.bits_array(got) == h.bits_array(elementwise(f, nargs))
        assert df["x"].tolist() == X


@pytest.mark.parametrize("f, nargs", FUNCTIONS, ids=IDS)
def test_read_only_memory_map(f, nargs, tmp_path):
    np.save(tmp_path / "x.npy", np.array(X))
    np.save(tmp_path / "a.npy", np.array(A))
    x = np.load(tmp_path / "x.npy", mmap_mode="r")
    a = np.load(tmp_path / "a.npy", mmap_mode="r")
    assert not x.flags.writeable
    got = f(x, a) if nargs == 2 else f(x)
    assert h.bits_array(got) == h.bits_array(elementwise(f, nargs))


def test_masked_arrays():
    # -3.0 is masked: the module functions compute it all the same (and
    # logrel refuses it), the ufuncs return a masked array with the mask
    data, mask = [0.5, -3.0, 2.0], [False, True, False]
    m = np.ma.masked_array(data, mask=mask)
    got = mills.millsratio(m)
    assert type(got) is np.ndarray and h.bits_array(got) == h.bits_array([mills.millsratio(v) for v in data])
    with pytest.raises(ValueError):
        relmeans.logrel(m)
    for uf, f, args in [(u.millsratio, mills.millsratio, ()), (u.millsratio_dd, symdiff.millsratio_dd, (0.1, 1)),
                        (u.logrel, relmeans.logrel, ()), (u.powrel, relmeans.powrel, (2.0,))]:
        with np.errstate(invalid="ignore"):
            got = uf(m, *args)
        assert type(got) is np.ma.MaskedArray and got.mask.tolist() == mask, uf.__name__
        kept = [v for v, hidden in zip(data, mask) if not hidden]
        assert h.bits_array(got.compressed()) == h.bits_array([f(v, *args[:1]) for v in kept])


# --- Dask: the ufuncs of several results --------------------------------------------------

# Dask names the functions of its graphs; with NumPy 1.x a ufunc has no
# __module__, and pickle finds it by reading its name from every imported
# module, mpmath's deprecated ones among them, which warn when read.
@pytest.mark.filterwarnings("ignore:the (rational private|math2) module is deprecated:DeprecationWarning")
def test_dask_arrays_through_moments_and_log_mass_grad():
    """Dask declines the ufuncs of several results that it does not know:
    moments takes Dask arrays itself, and log_mass_grad goes through
    dask.array.apply_gufunc, as the large-arrays page shows; both lazily,
    chunk by chunk, in the dtype the same call has on NumPy arrays, and
    equal bit for bit to the NumPy results."""
    da = pytest.importorskip("dask.array")
    from qarvel import truncnorm as tn
    lo = np.array([-1.0, 0.0, 38.0, 40.0, -50.0, 1e10, np.nan])
    hi = np.array([1.0, np.inf, 39.0, 40.5, -45.0, np.inf, 1.0])
    loc = np.array([0.0, -40.0, 0.0, 1.0, 2.0, 0.0, 0.0])
    dlo, dhi, dloc = (da.from_array(v, chunks=3) for v in (lo, hi, loc))
    for args, eager in [((dlo, dhi), (lo, hi)), ((dlo, dhi, dloc, 2.0), (lo, hi, loc, 2.0)),
                        ((dlo, 41.0), (lo, 41.0)), ((0.0, dhi, dloc), (0.0, hi, loc)),
                        ((dlo.astype(np.float32), np.inf, -1.0), (lo.astype(np.float32), np.inf, -1.0))]:
        with np.errstate(invalid="ignore"):
            got, want = tn.moments(*args), tn.moments(*eager)
            assert all(isinstance(g, da.Array) and g.dtype == w.dtype for g, w in zip(got, want))
            computed = da.compute(*got, scheduler="synchronous")   # in this thread, under errstate
        for g, w in zip(computed, want):
            assert g.dtype == w.dtype and h.bits_array(g.astype(np.float64)) == h.bits_array(w.astype(np.float64))
    # a 0-d Dask array is a Dask array too
    assert isinstance(tn.moments(da.from_array(np.float64(1.0)), 2.0)[1], da.Array)
    # the gradient of the log mass, through apply_gufunc
    with pytest.raises(TypeError):
        tn.log_mass_grad(dlo, dhi)
    d_a, d_b = da.apply_gufunc(tn.log_mass_grad, "(),()->(),()", dlo, dhi)
    with np.errstate(invalid="ignore"):
        want = tn.log_mass_grad(lo, hi)
    assert [h.bits_array(v.compute()) for v in (d_a, d_b)] == [h.bits_array(v) for v in want]
