"""A downstream extension module, built in a temporary directory against the
installed package only, cimports every C-level kernel of qarvel (every
declaration file: mills, symdiff, relmeans, normal, truncnorm), calls them
without the interpreter lock and gets the Python functions' and the
ufuncs' results bit for bit."""

import functools
import math
import operator
import os
import re
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

import numpy as np
import pytest

import helpers as h
import qarvel
from qarvel import mills, normal, relmeans, symdiff, truncnorm

pytestmark = pytest.mark.slow  # compiles a module

# the truncated normal's kernel sources, by concern
TRUNCNORM_SOURCES = ("truncnorm_moments.cpp", "truncnorm_dist.cpp", "truncnorm_ppf.cpp")

CONSUMER = """\
# cython: language_level=3, boundscheck=False, wraparound=False
from qarvel.mills cimport _R, _R1, _R3, _R013_CF, _Rrel_below1
from qarvel.symdiff cimport _R_DD, _R_DD_CF
from qarvel.relmeans cimport _logrel, _powrel
from qarvel.normal cimport _LOG_CDF, _INV_MILLS, _INV_MILLS_DELTA
from qarvel.truncnorm cimport (_TN_LOG_MASS, _TN_MEAN, _TN_VAR, _TN_LOG_MASS_GRAD, _TN_MOMENTS, _TN_CDF, _TN_SF,
                               _TN_LOG_CDF, _TN_LOG_SF, _TN_PPF, _TN_RVS)
from cpython.pycapsule cimport PyCapsule_GetPointer
from numpy.random cimport bitgen_t

ctypedef double (*next_double_t)(void*) noexcept nogil

KERNELS = ("_R", "_R1", "_R3", "_R013_CF", "_Rrel_below1", "_R_DD", "_R_DD_CF", "_logrel", "_powrel",
           "_LOG_CDF", "_INV_MILLS", "_INV_MILLS_DELTA")


def apply(str name, const double[::1] x, const double[::1] y, int k, int d):
    cdef int which = KERNELS.index(name)
    cdef Py_ssize_t i, n = x.shape[0]
    cdef double[::1] out = memoryview(bytearray(8 * n)).cast("d")
    with nogil:
        for i in range(n):
            if which == 0: out[i] = _R(x[i])
            elif which == 1: out[i] = _R1(x[i])
            elif which == 2: out[i] = _R3(x[i])
            elif which == 3: out[i] = _R013_CF(x[i], k, d)
            elif which == 4: out[i] = _Rrel_below1(x[i])
            elif which == 5: out[i] = _R_DD(x[i], y[i], k)
            elif which == 6: out[i] = _R_DD_CF(x[i], y[i], k)
            elif which == 7: out[i] = _logrel(x[i])
            elif which == 8: out[i] = _powrel(x[i], y[i])
            elif which == 9: out[i] = _LOG_CDF(x[i])
            elif which == 10: out[i] = _INV_MILLS(x[i])
            else: out[i] = _INV_MILLS_DELTA(x[i])
    return list(out)


# the truncated normal: log mass, mean, variance of [a, b]; the
# distribution functions at x and the quantile of q = x
def bounds(int which, const double[::1] a, const double[::1] b):
    cdef Py_ssize_t i, n = a.shape[0]
    cdef double[::1] out = memoryview(bytearray(8 * n)).cast("d")
    with nogil:
        for i in range(n):
            if which == 0: out[i] = _TN_LOG_MASS(a[i], b[i])
            elif which == 1: out[i] = _TN_MEAN(a[i], b[i])
            else: out[i] = _TN_VAR(a[i], b[i])
    return list(out)


def point(int which, const double[::1] x, const double[::1] a, const double[::1] b):
    cdef Py_ssize_t i, n = x.shape[0]
    cdef double[::1] out = memoryview(bytearray(8 * n)).cast("d")
    with nogil:
        for i in range(n):
            if which == 0: out[i] = _TN_CDF(x[i], a[i], b[i])
            elif which == 1: out[i] = _TN_SF(x[i], a[i], b[i])
            elif which == 2: out[i] = _TN_LOG_CDF(x[i], a[i], b[i])
            elif which == 3: out[i] = _TN_LOG_SF(x[i], a[i], b[i])
            else: out[i] = _TN_PPF(x[i], a[i], b[i])
    return list(out)


def grad(const double[::1] a, const double[::1] b):
    cdef Py_ssize_t i, n = a.shape[0]
    cdef double[::1] da = memoryview(bytearray(8 * n)).cast("d")
    cdef double[::1] db = memoryview(bytearray(8 * n)).cast("d")
    with nogil:
        for i in range(n):
            _TN_LOG_MASS_GRAD(a[i], b[i], &da[i], &db[i])
    return list(da), list(db)


def moments(const double[::1] lo, const double[::1] hi, double loc, double scale):
    cdef Py_ssize_t i, n = lo.shape[0]
    cdef double[::1] lm = memoryview(bytearray(8 * n)).cast("d")
    cdef double[::1] m = memoryview(bytearray(8 * n)).cast("d")
    cdef double[::1] v = memoryview(bytearray(8 * n)).cast("d")
    with nogil:
        for i in range(n):
            _TN_MOMENTS(lo[i], hi[i], loc, scale, &lm[i], &m[i], &v[i])
    return list(lm), list(m), list(v)


def draws(const double[::1] a, const double[::1] b, bit_generator):
    cdef Py_ssize_t n = a.shape[0]
    cdef double[::1] out = memoryview(bytearray(8 * n)).cast("d")
    cdef bitgen_t* g = <bitgen_t*>PyCapsule_GetPointer(bit_generator.capsule, "BitGenerator")
    with bit_generator.lock, nogil:
        _TN_RVS(n, &a[0], 1, &b[0], 1, &out[0], g.state, <next_double_t>g.next_double)
    return list(out)
"""


@pytest.fixture(scope="module")
def consumer(tmp_path_factory):
    tmp = tmp_path_factory.mktemp("consumer")
    site = os.path.dirname(qarvel.get_include())   # where the installed package lives
    inc = qarvel.get_include()
    (tmp / "consumer.pyx").write_text(CONSUMER)
    cython = shutil.which("cython", path=os.path.dirname(sys.executable))
    subprocess.run([cython, "--cplus", "-I", site, "-I", os.path.dirname(np.get_include()), "consumer.pyx",
                    "-o", "consumer.cpp"], cwd=tmp, check=True)
    so = "consumer" + sysconfig.get_config_var("EXT_SUFFIX")
    # the kernels are compiled into the consumer, with the rounding flags of qarvel's own build
    subprocess.run([os.environ.get("CXX", "g++"), "-std=c++17", "-O2", "-ffp-contract=off", "-shared",
                    "-fPIC", f"-I{inc}", f"-I{np.get_include()}", f"-I{sysconfig.get_paths()['include']}",
                    "consumer.cpp",
                    *[os.path.join(inc, "_kernels", f)
                      for f in ("mills.cpp", "symdiff.cpp", "normal.cpp", *TRUNCNORM_SOURCES, "truncnorm_rvs.cpp")],
                    "-o", so], cwd=tmp, check=True)
    sys.path.insert(0, str(tmp))
    try:
        import consumer
    finally:
        sys.path.remove(str(tmp))
    return consumer


ANY_X = [0.0, -0.0, 0.3, 1.0, 1.0000000000000002, 5.0, 9.5, 30.0, 700.0, 6.7e7, 1e300,
         -0.5, -5.0, -37.0, -40.0, math.inf, -math.inf, math.nan]
UNIT_X = [0.0, 0.1, 0.5, 1 / 12, 0.99, 1.0]
REL_X = [-0.999, -0.5, 0.0, 1e-300, 1e-10, 0.5, 3.0, 1e10, math.inf, math.nan]

CASES = [
    ("_R", ANY_X, None, mills.millsratio),
    ("_R1", ANY_X, None, mills.millsratio_d1),
    ("_R3", ANY_X, None, mills.millsratio_d3),
    ("_Rrel_below1", UNIT_X, None, mills.millsratio_rel_below1),
    ("_R_DD", ANY_X, 1e-3, lambda x, y, k: symdiff.millsratio_dd(x, y, k)),
    ("_R_DD", ANY_X, 2.5, lambda x, y, k: symdiff.millsratio_dd(x, y, k)),
    ("_R_DD_CF", ANY_X, 0.1, lambda x, y, k: symdiff.millsratio_dd_cf(x, y, k)),
    ("_logrel", REL_X, None, relmeans.logrel),
    ("_powrel", REL_X, 2.5, relmeans.powrel),
    ("_powrel", REL_X, -0.5, relmeans.powrel),
    ("_LOG_CDF", ANY_X, None, normal.log_cdf),
    ("_INV_MILLS", ANY_X, None, normal.inv_mills),
    ("_INV_MILLS_DELTA", ANY_X, None, normal.inv_mills_delta),
]


@pytest.mark.parametrize("name, xs, y, python", CASES, ids=[f"{c[0]}-{c[2]}" for c in CASES])
def test_kernel_matches_python_function(consumer, name, xs, y, python):
    x = np.array(xs)
    ys = np.full_like(x, y if y is not None else 0.0)
    params = [(-1, 0), (1, 0), (8, 0)] if name in ("_R_DD", "_R_DD_CF") else [(0, 0)]
    for k, _ in params:
        got = consumer.apply(name, x, ys, k, 0)
        if name in ("_R_DD", "_R_DD_CF"):
            want = python(x, ys, k)
        elif y is not None:
            want = python(x, ys)
        else:
            want = python(x)
        assert h.bits_array(got) == h.bits_array(want)


def _truncnorm_arguments(name):
    # the golden bits' arguments of a function of qarvel.truncnorm, in
    # float64: every regime of its kernel
    import runpy
    from pathlib import Path

    from qarvel._kernel_table import find
    golden = runpy.run_path(str(Path(__file__).resolve().parent.parent / "tools" / "golden_bits.py"))
    return golden["arguments"](find("truncnorm", name), np.dtype(np.float64))


def test_truncnorm_kernels_match_the_ufuncs(consumer):
    with np.errstate(all="ignore"):
        a, b = _truncnorm_arguments("log_mass")
        for which, uf in enumerate([truncnorm.log_mass, truncnorm.mean, truncnorm.var]):
            assert h.bits_array(consumer.bounds(which, a, b)) == h.bits_array(uf(a, b))
        for got, want in zip(consumer.grad(a, b), truncnorm.log_mass_grad(a, b)):
            assert h.bits_array(got) == h.bits_array(want)
        for loc, scale in [(0.0, 1.0), (-40.0, 1.0), (3.0, 0.25), (0.0, 0.0)]:
            for got, want in zip(consumer.moments(a, b, loc, scale), truncnorm.moments(a, b, loc, scale)):
                assert h.bits_array(got) == h.bits_array(want)
        for which, uf in enumerate([truncnorm.cdf, truncnorm.sf, truncnorm.log_cdf, truncnorm.log_sf,
                                    truncnorm.ppf]):
            # the standard forms' entries of the list (the functions themselves add loc and scale)
            x, a, b = _truncnorm_arguments("_" + uf.__name__)
            assert h.bits_array(consumer.point(which, x, a, b)) == h.bits_array(uf(x, a, b))
    a = np.array([0.5, -1e-3, 8.0, 40.0, 40.0, -50.0, -1.0, 1e6])
    b = np.array([2.0, 1e-3, np.inf, np.inf, 40.001, -45.0, 1.0, np.inf])
    a, b = np.repeat(a, 50), np.repeat(b, 50)
    assert h.bits_array(consumer.draws(a, b, np.random.PCG64(9))) == \
        h.bits_array(truncnorm.rvs(a, b, random_state=np.random.PCG64(9)))


def test_continued_fraction_entry(consumer):
    cf = h.Kernels("qarvel.mills").entry("qarvel_MillsRatio_CF", 1, ints=2)
    x = np.array([0.5, 9.5, 30.0, 1e4])
    for n, d in [(2, 0), (4, 1), (12, 3), (7, 0)]:
        arg = x if d == 0 else x * x + 3
        got = consumer.apply("_R013_CF", arg, arg, n, d)
        assert got == [cf(v, n, d) for v in arg]


# --- the examples of the compiled-code page, built as the page builds them ---------------

PAGE = Path(__file__).resolve().parent.parent / "docs" / "user-guide" / "compiled-code.md"


def _blocks(lang):
    return re.findall(rf"^```{lang}\n(.*?)^```", PAGE.read_text(), re.S | re.M)


@pytest.fixture(scope="module")
def page_modules(tmp_path_factory):
    """The page's Cython files, hazard.pyx built by its compiler lines and
    the other two by its meson.build, run as written (python and cython
    those of the interpreter running the tests)."""
    tmp = tmp_path_factory.mktemp("page")
    names = []
    for block in _blocks("cython"):
        name = block.splitlines()[0].removeprefix("# ").strip()
        (tmp / name).write_text(block)
        names.append(name)
    assert names == ["hazard.pyx", "probit.pyx", "latent.pyx"]
    env = {**os.environ, "PATH": os.path.dirname(sys.executable) + os.pathsep + os.environ["PATH"]}
    [shell] = _blocks("bash")
    subprocess.run(["bash", "-euc", shell], cwd=tmp, env=env, check=True, capture_output=True)
    [meson_build] = _blocks("meson")
    (tmp / "meson.build").write_text(meson_build)
    meson = shutil.which("meson", path=os.path.dirname(sys.executable))
    for args in (["setup", "build"], ["compile", "-C", "build"]):
        done = subprocess.run([meson, *args], cwd=tmp, env=env, capture_output=True, text=True)
        assert done.returncode == 0, done.stdout + done.stderr
    sys.path[:0] = [str(tmp), str(tmp / "build")]
    try:
        import hazard
        import latent
        import probit
    finally:
        del sys.path[:2]
    return hazard, probit, latent


def test_page_examples_give_qarvels_results(page_modules):
    from qarvel import truncnorm
    hazard, probit, latent = page_modules
    x = np.array(ANY_X[:-3] + [math.inf, -math.inf])
    out = np.empty_like(x)
    hazard.hazard(x, out)
    with np.errstate(divide="ignore"):
        assert h.bits_array(out) == h.bits_array(1.0 / mills.millsratio(x))
    # the probit log-likelihood (summed in order, as the loop sums) and its score
    eta = np.array([-50.0, -3.0, -0.5, 0.0, 0.7, 9.0, 40.0])
    y = np.array([1, 0, 1, 1, 0, 1, 0], dtype=np.uint8)
    q = np.where(y == 1, 1.0, -1.0)
    score = np.empty_like(eta)
    total = probit.loglik_score(eta, y, score)
    in_order = lambda v: functools.reduce(operator.add, v.tolist(), 0.0)   # sum() compensates from 3.12
    assert h.bits(total) == h.bits(in_order(normal.log_cdf(q * eta)))
    assert h.bits_array(score) == h.bits_array(q * normal.inv_mills(q * eta))
    # tilted moments of an expectation-propagation step
    m, s = np.array([-50.0, -5.0, 0.0, 2.0]), np.array([1.0, 2.0, 1.0, 0.5])
    mean, var = np.empty_like(m), np.empty_like(m)
    log_z = probit.tilted(m, s, mean, var)
    want = truncnorm.moments(0.0, np.inf, m, s)
    assert [h.bits_array(v) for v in (mean, var)] == [h.bits_array(v) for v in want[1:]]
    assert h.bits(log_z) == h.bits(in_order(want[0]))
    # draws: rvs's stream from the same generator, and the error of a > b
    a = np.array([-1.0, 0.0, 40.0, 1e6, -np.inf, 2.0])
    b = np.array([1.0, np.inf, 40.5, np.inf, -38.0, 2.0])
    draws = np.empty_like(a)
    rng, again = np.random.default_rng(11), np.random.default_rng(11)
    for _ in range(2):   # the stream goes on as rvs's does
        latent.draw(a, b, draws, rng)
        assert h.bits_array(draws) == h.bits_array(truncnorm.rvs(a, b, random_state=again))
    with pytest.raises(ValueError, match="a > b"):
        latent.draw(np.array([1.0]), np.array([0.0]), np.empty(1), rng)


STATIC_INIT = r"""
#include <cstdio>
#include <cstring>
#include "_kernels/mills.hpp"
#include "_kernels/symdiff.hpp"
#include "_kernels/truncnorm.hpp"

// Every float kernel, called once from this file's static initialiser
// (before main, and before the kernels' own file-scope objects would be
// constructed, since this object is linked first) and once from main.
static void all(float* v) {
    v[0] = qarvel::MillsRatio(3.0f);
    v[1] = qarvel::MillsRatioDeriv1(3.0f);
    v[2] = qarvel::MillsRatioDeriv3(3.0f);
    v[3] = qarvel::MillsRatioRel_below1(0.5f);
    v[4] = qarvel::MillsRatio_CF(30.0f, 8, 0);
    v[5] = qarvel::MillsRatioDiff(3.0f, 0.01f, 1);
    v[6] = qarvel::MillsRatioDiff_CF(30.0f, 0.01f, 8);
    v[7] = qarvel::TruncNormLogMass(3.0f, 3.5f);
    v[8] = qarvel::TruncNormMean(3.0f, 3.5f);
    v[9] = qarvel::TruncNormVar(3.0f, 3.5f);
    v[10] = qarvel::MillsRatio(1.5f);
    v[11] = qarvel::MillsRatioDeriv1(12.0f);
}
static float early[12];
static const int filled = (all(early), 1);

int main() {
    float late[12];
    all(late);
    for (int i = 0; i < 12; ++i) std::printf("%d %.9g %.9g\n", i, early[i], late[i]);
    return std::memcmp(early, late, sizeof early) != 0 || !filled;
}
"""


def test_float_kernels_from_a_static_initialiser(tmp_path):
    """A C++ program whose own static initialiser calls every float kernel,
    its object linked before the kernel sources, gets the values it gets in
    main: the kernels' tables are in place before any code runs."""
    inc = qarvel.get_include()
    (tmp_path / "early.cpp").write_text(STATIC_INIT)
    srcs = [os.path.join(inc, "_kernels", f) for f in ("mills.cpp", "symdiff.cpp", *TRUNCNORM_SOURCES)]
    subprocess.run([os.environ.get("CXX", "g++"), "-std=c++17", "-O2", "-ffp-contract=off", f"-I{inc}",
                    "early.cpp", *srcs, "-o", "early"], cwd=tmp_path, check=True)
    run = subprocess.run([str(tmp_path / "early")], capture_output=True, text=True)
    assert run.returncode == 0, run.stdout
    early = [np.float32(line.split()[1]) for line in run.stdout.splitlines()]
    from qarvel import truncnorm, ufuncs
    f = np.float32
    want = [ufuncs.millsratio(f(3)), ufuncs.millsratio_d1(f(3)), ufuncs.millsratio_d3(f(3)),
            ufuncs.millsratio_rel_below1(f(0.5)), None, ufuncs.millsratio_dd(f(3), f(0.01), 1),
            ufuncs.millsratio_dd_cf(f(30), f(0.01), 8), truncnorm.log_mass(f(3), f(3.5)),
            truncnorm.mean(f(3), f(3.5)), truncnorm.var(f(3), f(3.5)), ufuncs.millsratio(f(1.5)),
            ufuncs.millsratio_d1(f(12))]
    for i, (got, w) in enumerate(zip(early, want)):
        if w is not None:
            assert got == w, (i, got, w)
