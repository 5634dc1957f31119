"""A real dask.distributed cluster, worker processes rather than threads:
the ufuncs and the module functions on chunked arrays give the NumPy
results bit for bit, and qarvel.dask.truncnorm_rvs gives the same draws for
one seed on one worker, on two, and without a cluster."""


import numpy as np
import pytest

distributed = pytest.importorskip("distributed")
da = pytest.importorskip("dask.array")

import framework_points as fp  # noqa: E402
import helpers as h  # noqa: E402
from qarvel import mills, relmeans, symdiff, truncnorm  # noqa: E402
from qarvel.dask import truncnorm_rvs  # noqa: E402

N = 4000  # points per function and type, in chunks of 700


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  worker_dashboard_address=None) as cluster, distributed.Client(cluster) as c:
        yield c


def _stack(f):
    # a ufunc of several outputs on a chunk: its outputs stacked on a new axis
    return lambda *args: np.stack(f(*args))


def test_ufuncs_on_worker_processes(client):
    pids = set(client.run(lambda: __import__("os").getpid()).values())
    assert len(pids) == 2 and __import__("os").getpid() not in pids
    lazy, want = [], []
    for row in fp.ROWS:
        f, outputs = row.ufunc(), row.n_out
        for dtype in (np.float32, np.float64):
            args = [a[:N] for a in fp.arguments(row, dtype)]
            with np.errstate(all="ignore"):
                w = f(*args)
            chunked = [da.from_array(a, chunks=700) for a in args]
            if outputs == 1:
                lazy.append(f(*chunked))  # the ufunc on Dask arrays, chunk by chunk
                want.append(w)
            else:
                lazy.append(da.map_blocks(_stack(f), *chunked, new_axis=0, dtype=dtype))
                want.append(np.stack(w))
    for got, w in zip(client.gather(client.compute(lazy)), want):
        assert fp.same_bits(got, w)


MODULE_FUNCTIONS = [(mills.millsratio, 1), (mills.millsratio_d1, 1), (mills.millsratio_d3, 1),
                    (symdiff.millsratio_dd, 2), (symdiff.millsratio_dd_cf, 2), (relmeans.powrel, 2)]


def test_module_functions_on_worker_processes(client):
    rng = np.random.default_rng(1)
    x = fp.reals(rng, N)
    y = np.abs(fp.reals(rng, N)) + 0.5  # inside every domain: dx, and x > -1 for powrel
    with np.errstate(all="ignore"):
        z = np.nan_to_num(x, posinf=7.0, neginf=-7.0) % 3
        want = [f(y) if n == 1 else f(y, z) for f, n in MODULE_FUNCTIONS]
    ys, zs = da.from_array(y, chunks=700), da.from_array(z, chunks=700)
    lazy = [da.map_blocks(f, *((ys,) if n == 1 else (ys, zs)), dtype=float) for f, n in MODULE_FUNCTIONS]
    for got, w in zip(client.gather(client.compute(lazy)), want):
        assert fp.same_bits(got, w)


def test_draws_the_same_on_any_number_of_workers(client):
    a = da.from_array(np.linspace(-3.0, 60.0, 3000), chunks=250)
    x = truncnorm_rvs(a, a + 2.0, seed=2024)
    on_two = client.compute(x).result()
    client.cluster.scale(1)
    client.wait_for_workers(1)
    on_one = client.compute(x).result()
    local = x.compute(scheduler="synchronous")
    assert np.array_equal(on_two, on_one) and np.array_equal(on_two, local)
    assert np.all((on_two >= a.compute()) & (on_two <= a.compute() + 2.0))
    # the stream of chunk k is the k-th child of the seed
    k = 5
    child = np.random.SeedSequence(2024).spawn(12)[k]
    block = truncnorm.rvs(a.blocks[k].compute(), a.blocks[k].compute() + 2.0,
                          random_state=np.random.default_rng(child))
    assert np.array_equal(on_two[250 * k:250 * (k + 1)], block)
    assert not np.array_equal(on_two, truncnorm_rvs(a, a + 2.0, seed=2025).compute())


def test_docstring():
    h.check_numpy_docstring(truncnorm_rvs)
