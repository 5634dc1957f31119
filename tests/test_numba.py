"""qarvel.numba: the table's functions inside njit code, bit for bit with the
ufuncs; the module functions' behaviour (float64, defaults, errors); a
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
from qarvel import _foreign  # noqa: E402

N = 20000  # points per function and type
ROWS = fp.public_rows()
IDS = [f"{r[0]}.{r[1]}" for r in ROWS]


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
@pytest.mark.parametrize("row", ROWS, ids=IDS)
def test_bits_of_the_ufunc_in_njit(row, dtype):
    module, name, inputs, outputs, int_input, _, _ = row
    args = fp.arguments(row, N, dtype)
    with np.errstate(all="ignore"):
        want = getattr(importlib.import_module(f"qarvel.{module}"), name)(*args)
    wants = want if outputs > 1 else (want,)
    outs = [np.empty(N, dtype) for _ in range(outputs)]
    _loop(getattr(getattr(qn, module), name), inputs, outputs)(*args, *outs)
    for g, w in zip(outs, wants):
        assert fp.same_bits(g, w)


MODULE_FUNCTIONS = [(m, r[1]) for r in ROWS if r[0] == "ufuncs"
                    for m in ("mills", "symdiff", "relmeans") if hasattr(importlib.import_module(f"qarvel.{m}"), r[1])]


@pytest.mark.parametrize("module, name", MODULE_FUNCTIONS, ids=[f"{m}.{n}" for m, n in MODULE_FUNCTIONS])
def test_module_functions_in_float64(module, name):
    # a float32 argument computes in float64, as the module function does
    f = getattr(getattr(qn, module), name)
    python = getattr(importlib.import_module(f"qarvel.{module}"), name)
    row = [r for r in ROWS if r[1] == name][0]
    args = [a[:200] for a in fp.arguments(row, 2000, np.float32)]
    floats = [i for i in range(row[2]) if i != row[4]]
    keep = np.ones(200, bool)
    for i in floats[:1]:  # inside the domain, where the module function returns
        x = args[i].astype(np.float64)
        keep &= (x > -1) & (x <= 1) if name in ("millsratio_rel_below1", "logrel", "powrel") else True
        keep &= x >= 0 if name == "millsratio_rel_below1" else True
    if row[4] >= 0:
        keep &= np.abs(args[row[4]]) < 2**31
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


def test_table_entries_are_the_ufuncs_kernels():
    # every row of the table is a function of its module here
    for module, name, *_ in _foreign.rows():
        if not name.startswith("_"):
            assert callable(getattr(getattr(qn, module), name))
