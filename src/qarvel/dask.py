"""Draws over Dask arrays, reproducible for one seed.

The ufuncs of qarvel apply to Dask arrays directly, chunk by chunk, on any
scheduler, local threads or a ``dask.distributed`` cluster's worker
processes, with the same bits as on the whole NumPy array (see the user
guide).  Draws need one more thing: every chunk its own random stream, not
a copy of one generator's state in each worker process.  ``truncnorm_rvs``
gives each chunk a child of one ``numpy.random.SeedSequence``, spawned in
the chunks' C order, so the draws depend on the seed and the chunks alone:
the same on one worker or many, in whatever order the chunks run.

Importing this module imports Dask; the rest of qarvel never does.
"""

import numpy as np

from . import truncnorm as _truncnorm

__all__ = ["truncnorm_rvs"]


def _draw_block(a, b, block_id=None, grid=None, stream=None):
    # chunk k's stream: the k-th of the children spawned, rebuilt from the
    # parent's entropy and spawn key (what SeedSequence.spawn gives it), so
    # that a task carries a few numbers rather than every chunk's stream
    entropy, spawn_key, first, pool_size = stream
    k = int(np.ravel_multi_index(block_id, grid)) if grid else 0
    child = np.random.SeedSequence(entropy, spawn_key=spawn_key + (first + k,), pool_size=pool_size)
    shape = np.broadcast_shapes(np.shape(a), np.shape(b))
    return _truncnorm.rvs(a, b, size=shape, random_state=np.random.default_rng(child))


def truncnorm_rvs(a, b, seed=None, chunks="auto"):
    """Draws from the standard normal truncated to [a, b] over chunked arrays
    of bounds, one independent stream per chunk.

    Parameters
    ----------
    a, b : array_like or dask.array.Array
        Lower and upper bounds, standardised, a <= b, either possibly
        infinite; broadcast against each other (their chunks unified).
    seed : int, numpy.random.SeedSequence or None
        The seed of every chunk's stream: chunk k (in C order of the grid
        of chunks) draws with ``numpy.random.default_rng(s.spawn(n)[k])``,
        s the SeedSequence of `seed` and n the number of chunks.  None
        takes fresh entropy (``SeedSequence().entropy`` says which).
    chunks : optional
        The chunks of bounds given as NumPy arrays (as ``dask.array.asarray``
        takes them); Dask arrays keep theirs.

    Returns
    -------
    dask.array.Array
        float64 draws of the broadcast shape, chunked as the bounds, each
        from ``qarvel.truncnorm.rvs`` on its chunk: exact in every tail, a
        for a = b, NaN for a NaN bound or a > b.

    Notes
    -----
    The draws depend only on the seed, the bounds and the chunks: computed
    on one thread, on a cluster's worker processes or any number of them,
    they are the same.  Other chunks give other draws (the stream of a
    chunk is drawn over its elements in C order).

    Examples
    --------
    >>> import numpy as np
    >>> import dask.array as da
    >>> from qarvel.dask import truncnorm_rvs
    >>> a = da.from_array(np.array([0.0, 8.0, 40.0, -1.0]), chunks=2)
    >>> x = truncnorm_rvs(a, np.inf, seed=42)
    >>> bool(np.all(x.compute() >= a.compute()))
    True
    >>> bool(np.array_equal(x.compute(), truncnorm_rvs(a, np.inf, seed=42).compute()))
    True
    """
    import dask.array as da

    a = a if isinstance(a, da.Array) else da.asarray(np.asarray(a, dtype=np.float64), chunks=chunks)
    b = b if isinstance(b, da.Array) else da.asarray(np.asarray(b, dtype=np.float64), chunks=chunks)
    a, b = da.broadcast_arrays(a.astype(np.float64), b.astype(np.float64))
    index = "".join(chr(ord("a") + i) for i in range(a.ndim))
    _, (a, b) = da.core.unify_chunks(a, index, b, index)
    sequence = seed if isinstance(seed, np.random.SeedSequence) else np.random.SeedSequence(seed)
    numblocks = a.numblocks
    children = sequence.spawn(int(np.prod(numblocks, dtype=np.int64)))
    stream = (sequence.entropy, tuple(sequence.spawn_key), children[0].spawn_key[-1], sequence.pool_size)
    return da.map_blocks(_draw_block, a, b, dtype=np.float64, grid=numblocks, stream=stream,
                         meta=np.empty((0,) * a.ndim, dtype=np.float64))
