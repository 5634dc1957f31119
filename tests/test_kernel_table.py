"""The list of functions (_kernels/functions.hpp) as qarvel._kernel_table
shows it: every ufunc of the package is one row and every row one ufunc;
the C-level entries, called through their addresses with the documented
calling convention, give the ufuncs' results bit for bit; the domain's test
refuses exactly what the ufuncs refuse; the module functions of a row give
its float64 results."""

import ctypes
import runpy
from pathlib import Path

import numpy as np
import pytest

import helpers as h
from qarvel import normal, truncnorm, ufuncs
from qarvel._kernel_table import FUNCTIONS, TABLE, find, in_domain

GOLDEN = runpy.run_path(str(Path(__file__).resolve().parent.parent / "tools" / "golden_bits.py"))
IDS = [row.qualname for row in FUNCTIONS]
CTYPE = {np.float32: ctypes.c_float, np.float64: ctypes.c_double}


def _args(row, dtype, n=600):
    # a spread of the golden bits' arguments: every regime, both sides of
    # every domain
    args = GOLDEN["arguments"](row, np.dtype(dtype))
    pick = np.linspace(0, args[0].size - 1, n).astype(int)
    return [a[pick] for a in args]


def test_every_ufunc_is_a_row_and_every_row_a_ufunc():
    ufunc_names = {f"{m.__name__.split('.')[1]}.{name}" for m in (ufuncs, normal, truncnorm)
                   for name, v in vars(m).items() if isinstance(v, np.ufunc)}
    assert ufunc_names == set(IDS)
    assert len(set(IDS)) == len(IDS)


@pytest.mark.parametrize("row", FUNCTIONS, ids=IDS)
def test_row_describes_its_ufunc(row):
    u = row.ufunc()
    assert (u.__name__, u.nin, u.nout) == (row.name, row.n_in, row.n_out)
    sig = "".join("l" if j in row.int_inputs else "{t}" for j in range(row.n_in)) + "->" + "{t}" * row.n_out
    assert u.types == [sig.format(t="f"), sig.format(t="d")]


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
@pytest.mark.parametrize("row", FUNCTIONS, ids=IDS)
def test_entries_give_the_ufuncs_results(row, dtype):
    # T K(T...) for one result, void K(T..., T*...) for several, an int in
    # the place of an integer parameter; the ufunc on the same arguments,
    # where they lie in the domain
    T = CTYPE[dtype]
    argtypes = [ctypes.c_int if j in row.int_inputs else T for j in range(row.n_in)]
    if row.n_out == 1:
        K = ctypes.CFUNCTYPE(T, *argtypes)(row.float_entry if dtype is np.float32 else row.double_entry)
    else:
        argtypes += [ctypes.POINTER(T)] * row.n_out
        K = ctypes.CFUNCTYPE(None, *argtypes)(row.float_entry if dtype is np.float32 else row.double_entry)
    args = _args(row, dtype, 200)
    floats = [a for j, a in enumerate(args) if j not in row.int_inputs]
    inside = np.asarray(in_domain(row, *[a.astype(np.float64) for a in floats]))
    with np.errstate(all="ignore"):
        want = row.ufunc()(*args)
    want = want if isinstance(want, tuple) else (want,)
    for i in np.flatnonzero(inside):
        point = [int(a[i]) if j in row.int_inputs else a[i].item() for j, a in enumerate(args)]
        if row.n_out == 1:
            got = [K(*point)]
        else:
            out = [T() for _ in range(row.n_out)]
            K(*point, *[ctypes.byref(o) for o in out])
            got = [o.value for o in out]
        for g, w in zip(got, want):
            assert np.array(g, dtype=dtype).tobytes() == w[i].tobytes(), (row.qualname, point)


@pytest.mark.parametrize("row", FUNCTIONS, ids=IDS)
def test_domain_is_what_the_ufunc_refuses(row):
    # outside the domain: NaN for every result, with the invalid flag; inside
    # no refusal (a result may still be NaN from a NaN argument)
    args = _args(row, np.float64)
    floats = [a for j, a in enumerate(args) if j not in row.int_inputs]
    inside = np.asarray(in_domain(row, *floats))
    if row.domain == "AnyReal":
        assert inside.all()
        return
    assert (~inside).any() and inside.any()
    with np.errstate(all="ignore"):
        out = row.ufunc()(*args)
    for o in (out if isinstance(out, tuple) else (out,)):
        assert np.isnan(o[~inside]).all()
    outside = [a[~inside][:1] for a in args]
    with np.errstate(invalid="raise"), pytest.raises(FloatingPointError):
        row.ufunc()(*outside)


@pytest.mark.parametrize("row", [r for r in FUNCTIONS if r.function], ids=[r.qualname for r in FUNCTIONS
                                                                          if r.function])
def test_module_function_gives_the_float64_results(row):
    args = _args(row, np.float64)
    floats = [j for j in range(row.n_in) if j not in row.int_inputs]
    inside = np.asarray(in_domain(row, *[args[j] for j in floats]))
    args = [a[inside] for a in args]
    f = row.module_function()
    if row.int_inputs:
        # one integer parameter for the whole call
        for k in (1, -1, 4):
            call = [a if j not in row.int_inputs else k for j, a in enumerate(args)]
            assert h.bits_array(f(*call)) == h.bits_array(row.ufunc()(*call))
        return
    with np.errstate(all="ignore"):
        got, want = f(*args), row.ufunc()(*args)
    for g, w in zip(*(r if isinstance(r, tuple) else (r,) for r in (got, want))):
        assert h.bits_array(g) == h.bits_array(w)


def test_table_capsule():
    name = ctypes.pythonapi.PyCapsule_GetName
    name.restype, name.argtypes = ctypes.c_char_p, [ctypes.py_object]
    assert name(TABLE) == b"qarvel._kernel_table.TABLE"
    assert find("ufuncs", "millsratio_dd").int_inputs == (2,)
    with pytest.raises(KeyError):
        find("ufuncs", "no_such_function")
