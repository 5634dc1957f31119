"""qarvel.numba: the list's functions inside njit code, bit for bit with the
ufuncs; the public functions over private rows (truncnorm.cdf with loc and
scale); the module functions' behaviour (float64, defaults, errors); a
cached njit function in a fresh process."""

import importlib
import subprocess
import sys
import textwrap

import numpy as np
import pytest

numba = pytest.importorskip("numba")

import framework_points as fp  # noqa: E402
import qarvel.numba as qn  # noqa: E402
from qarvel import truncnorm  # noqa: E402


def _loop(f, inputs, outputs):
    """An njit loop applying f to the elements of inputs arrays into outputs
    arrays, as a user writes one."""
    args = ", ".join(f"x{i}" for i in range(inputs))
    each = ", ".join(f"x{i}[j]" for i in range(inputs))
    if outputs == 1:
        body = f"        out0[j] = f({each})\n"
    else:
        body = (f"        r = f({each})\n" + "".join(f"        out{k}[j] = r[{k}]\n" for k in range(outputs)))
    outs = ", ".join(f"out{k}" for k in range(outputs))
    source = f"def loop({args}, {outs}):\n    for j in range(x0.shape[0]):\n{body}"
    scope = {"f": f}
    exec(source, scope)
    return numba.njit(scope["loop"])


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
@pytest.mark.parametrize("row", fp.ROWS, ids=fp.IDS)
def test_bits_of_the_ufunc_in_njit(row, dtype):
    # every row of the list, private ones included
    args = fp.arguments(row, dtype)
    with np.errstate(all="ignore"):
        want = fp.outputs(row.ufunc()(*args))
    outs = [np.empty(args[0].size, dtype) for _ in range(row.n_out)]
    _loop(getattr(getattr(qn, row.module), row.name), row.n_in, row.n_out)(*args, *outs)
    for g, w in zip(outs, want):
        assert fp.same_bits(g, w)


PUBLIC = fp.public_over_private("truncnorm")


@pytest.mark.parametrize("name, row, located", PUBLIC, ids=[p[0] for p in PUBLIC])
def test_public_functions_as_the_numpy_ones(name, row, located):
    # truncnorm.cdf(x, a, b, loc=, scale=) and the others, moments(lo, hi,
    # loc, scale), float64: the NumPy function's bits with the defaults
    # omitted and with loc and scale given
    f, python = getattr(qn.truncnorm, name), getattr(truncnorm, name)
    args = fp.arguments(row, np.float64)
    outs = [np.empty(args[0].size) for _ in range(row.n_out)]
    _loop(f, row.n_in, row.n_out)(*args, *outs)
    with np.errstate(all="ignore"):
        want = fp.outputs(python(*args))
    assert all(fp.same_bits(g, w) for g, w in zip(outs, want))
    if located is None:
        return
    *args, loc, scale = fp.arguments(located, np.float64)
    out = np.empty(args[0].size)

    @numba.njit
    def loop(x, lo, hi, loc, scale, out):
        for j in range(x.shape[0]):
            out[j] = f(x[j], lo[j], hi[j], loc=loc[j], scale=scale[j])

    loop(*args, loc, scale, out)
    with np.errstate(all="ignore"):
        want = python(*args, loc=loc, scale=scale)
    # where loc and scale are 0 and 1 the standardised form runs, as for
    # Python numbers in NumPy
    standard = (loc == 0) & (scale == 1)
    with np.errstate(all="ignore"):
        want[standard] = python(*(a[standard] for a in args))
    assert fp.same_bits(out, want)


MODULE_FUNCTIONS = [(m, r.name) for r in fp.ROWS if r.module == "ufuncs"
                    for m in ("mills", "symdiff", "relmeans") if hasattr(importlib.import_module(f"qarvel.{m}"), r.name)]


@pytest.mark.parametrize("module, name", MODULE_FUNCTIONS, ids=[f"{m}.{n}" for m, n in MODULE_FUNCTIONS])
def test_module_functions_in_float64(module, name):
    # a float32 argument computes in float64, as the module function does
    f = getattr(getattr(qn, module), name)
    python = getattr(importlib.import_module(f"qarvel.{module}"), name)
    row = [r for r in fp.ROWS if r.name == name][0]
    args = [a[::20] for a in fp.arguments(row, np.float32)]
    n = args[0].size
    int_input = row.int_inputs[0] if row.int_inputs else -1
    floats = [i for i in range(row.n_in) if i != int_input]
    keep = np.ones(n, bool)
    for i in floats[:1]:  # inside the domain, where the module function returns
        x = args[i].astype(np.float64)
        keep &= (x > -1) & (x <= 1) if name in ("millsratio_rel_below1", "logrel", "powrel") else True
        keep &= x >= 0 if name == "millsratio_rel_below1" else True
    if int_input >= 0:
        keep &= np.abs(args[int_input]) < 2**31
    call = numba.njit(lambda *v: f(*v))
    for point in zip(*(a[keep] for a in args)):
        assert fp.same_bits(np.float64(call(*point)), np.float64(python(*point)))


def test_module_function_errors_and_defaults():
    @numba.njit
    def below1(x):
        return qn.mills.millsratio_rel_below1(x)

    @numba.njit
    def log_rel(x):
        return qn.relmeans.logrel(x)

    @numba.njit
    def dd(x, dx):
        return qn.symdiff.millsratio_dd(x, dx), qn.symdiff.millsratio_dd_cf(x, dx)

    @numba.njit
    def dd_theta(x, dx, k):
        return qn.symdiff.millsratio_dd(x, dx, k)

    from qarvel import symdiff
    with pytest.raises(ValueError, match=r"millsratio_rel_below1 requires 0 <= x <= 1\."):
        below1(1.5)
    with pytest.raises(ValueError, match=r"x must be greater than -1\."):
        log_rel(-1.0)
    assert np.isnan(below1(np.nan))  # NaN passes, as in the module function
    assert dd(3.0, 0.25) == (symdiff.millsratio_dd(3.0, 0.25), symdiff.millsratio_dd_cf(3.0, 0.25))
    assert dd_theta(3.0, 0.25, -1) == symdiff.millsratio_dd(3.0, 0.25, -1)
    with pytest.raises(OverflowError):
        dd_theta(3.0, 0.25, 2**40)


def test_ufunc_outside_domain_and_tuples():
    from qarvel import truncnorm

    @numba.njit
    def f(a, b):
        return qn.truncnorm.log_mass(a, b), qn.truncnorm.log_mass_grad(a, b), qn.truncnorm.moments(a, b)

    lm, (da, db), (m0, m1, m2) = f(2.0, 1.0)  # a > b: NaN, no error
    assert np.isnan([lm, da, db, m0, m1, m2]).all()
    got = f(np.float32(40.0), np.float32(np.inf))
    assert isinstance(got[0], float) or got[0].dtype == np.float32
    assert fp.same_bits(np.float32(got[0]), truncnorm.log_mass(np.float32(40.0), np.float32(np.inf)))
    assert f(0.0, 1.0)[2] == tuple(truncnorm.moments(0.0, 1.0))


def test_cached_function_in_a_fresh_process(tmp_path):
    # the cached machine code names the kernels by symbol, not by address,
    # so a second process, whose addresses differ, runs it correctly
    (tmp_path / "cached.py").write_text(textwrap.dedent("""
        import numba
        from qarvel.numba import normal

        @numba.njit(cache=True)
        def f(x):
            return normal.log_cdf(x)

        print(repr(f(-40.0)))
    """))
    runs = [subprocess.run([sys.executable, "cached.py"], cwd=tmp_path, capture_output=True, text=True,
                           timeout=300) for _ in range(2)]
    assert [r.returncode for r in runs] == [0, 0], runs[0].stderr + runs[1].stderr
    from qarvel import normal
    assert runs[0].stdout == runs[1].stdout == repr(float(normal.log_cdf(-40.0))) + "\n"
    assert any(p.suffix == ".nbc" for p in (tmp_path / "__pycache__").iterdir())


def test_integer_parameter_beyond_an_int():
    # the ufunc gives NaN for an int64 beyond the int range; so does njit code
    @numba.njit
    def f(k):
        return qn.ufuncs.millsratio_dd(1.0, 0.5, k)

    from qarvel import ufuncs
    with np.errstate(invalid="ignore"):
        assert np.isnan(f(2**40)) and np.isnan(ufuncs.millsratio_dd(1.0, 0.5, 2**40))
    assert f(-(2**31)) == ufuncs.millsratio_dd(1.0, 0.5, -(2**31))


def test_rvs_draws_those_of_truncnorm_rvs():
    # from the same Generator state, njit code draws what truncnorm.rvs
    # draws, bit for bit, and leaves the Generator where it leaves it;
    # standardised and in a normal's own units (loc far beyond the bound)
    @numba.njit
    def draws(rng, a, b, n):
        return qn.truncnorm.rvs(a, b, n, rng), qn.truncnorm.rvs(a, b, random_state=rng)

    @numba.njit
    def draws_loc(rng, lo, hi, loc, scale, n):
        return qn.truncnorm.rvs(lo, hi, n, rng, loc=loc, scale=scale)

    for a, b in [(-1.0, 1.0), (8.0, np.inf), (-np.inf, -40.0), (0.5, 0.5 + 1e-9)]:
        mine, theirs = np.random.default_rng(3), np.random.default_rng(3)
        got = draws(mine, a, b, 1000)
        want = truncnorm.rvs(a, b, 1000, theirs), truncnorm.rvs(a, b, random_state=theirs)
        assert fp.same_bits(got[0], want[0]) and got[1] == want[1]
        assert mine.random() == theirs.random()
    mine, theirs = np.random.default_rng(4), np.random.default_rng(4)
    got = draws_loc(mine, 0.0, np.inf, -1e10, 1.0, 500)
    assert fp.same_bits(got, truncnorm.rvs(0.0, np.inf, 500, theirs, loc=-1e10, scale=1.0))
    assert (got > 0).all() and mine.random() == theirs.random()
