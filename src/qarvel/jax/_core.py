"""The JAX functions, made from the table of qarvel._foreign.

Each function of the table is an XLA custom call (the handler compiled with
the package, registered here under ``qarvel.<module>.<name>``) wrapped in a
``jax.custom_jvp`` whose rule (qarvel/jax/_rules.py) gives its derivatives
from the library's own functions.  Nothing here is per function: a row of
the table makes a function of its module.
"""

import jax
import jax.numpy as jnp
import numpy as np

from .. import _foreign
from . import _rules

ROWS = _foreign.rows()
TABLE = {(row[0], row[1]): row for row in ROWS}

for _target, _capsule in _foreign.xla_handlers().items():
    jax.ffi.register_ffi_target(_target, _capsule, platform="cpu")
del _target, _capsule

# the functions made so far, by (module, name); the rules call each other
# through it
FUNCTIONS = {}


def float_dtype(*args):
    """The type a call computes in: that of JAX's promotion of the floating
    arguments, an integer one taken as JAX's default float (float64 under
    jax_enable_x64, otherwise float32), float16 and bfloat16 as float32 (the
    kernels' smallest type)."""
    dtype = jnp.result_type(*args)
    if jnp.issubdtype(dtype, jnp.complexfloating):
        raise TypeError("qarvel.jax functions take real arguments, not complex ones")
    if not jnp.issubdtype(dtype, jnp.floating):
        dtype = jnp.result_type(float)
    if jnp.finfo(dtype).bits < 32:
        dtype = jnp.float32
    return jnp.dtype(dtype)


def _int_argument(name, k):
    # an integer parameter, as the ufunc takes it: any integer (or bool), a
    # float refused; kept as JAX's int32 or int64
    k = jnp.asarray(k)
    if k.dtype == jnp.bool_:
        k = k.astype(jnp.int32)
    if not jnp.issubdtype(k.dtype, jnp.integer):
        raise TypeError(f"{name}: the integer parameter must be an integer, not {k.dtype}")
    if k.dtype not in (jnp.int32, jnp.int64):
        k = k.astype(jnp.result_type(int))
    return k


def ffi(target, outputs, dtype, args, vmap_method="expand_dims"):
    """One custom call of target on args (arrays): each argument given the
    rank of the broadcast shape by leading 1s (a reshape), so that the
    handler broadcasts them, and so does vmap's "expand_dims", which gives
    an unbatched argument a leading 1."""
    rank = max(a.ndim for a in args)
    args = [a.reshape((1,) * (rank - a.ndim) + a.shape) for a in args]
    shape = jnp.broadcast_shapes(*(a.shape for a in args))
    results = [jax.ShapeDtypeStruct(shape, dtype)] * outputs
    out = jax.ffi.ffi_call(target, results, vmap_method=vmap_method)(*args)
    return tuple(out) if outputs > 1 else out[0]


def make(module, name):
    """The JAX function of table row (module, name)."""
    _, _, inputs, outputs, int_input, _, _ = TABLE[module, name]
    target = f"qarvel.{module}.{name}"
    rule = _rules.RULES.get((module, name))

    @jax.custom_jvp
    def primitive(*args):
        dtype = args[1 if int_input == 0 else 0].dtype
        return ffi(target, outputs, dtype, args)

    @primitive.defjvp
    def jvp(primals, tangents):
        out = primitive(*primals)
        if rule is None:
            raise NotImplementedError(_rules.WITHOUT_DERIVATIVE.get((module, name),
                                                                    f"{module}.{name} has no derivative"))
        if getattr(rule, "tangents", False):
            # a rule that forms the tangents itself
            return out, rule(primals, tangents, out)
        partials = rule(*primals, out)
        outs = out if outputs > 1 else (out,)
        if outputs == 1:
            partials = (partials,)
        tangent_out = []
        for k in range(outputs):
            t = jnp.zeros_like(outs[k])
            for i, p in enumerate(partials[k]):
                if p is None or i == int_input:
                    continue  # an integer parameter has no tangent
                t = t + p * tangents[i]
            tangent_out.append(t)
        return out, (tuple(tangent_out) if outputs > 1 else tangent_out[0])

    def function(*args):
        if len(args) != inputs:
            raise TypeError(f"{name}() takes {inputs} arguments ({len(args)} given)")
        floats = [a for i, a in enumerate(args) if i != int_input]
        dtype = float_dtype(*floats)
        converted = [_int_argument(name, a) if i == int_input else jnp.asarray(a, dtype)
                     for i, a in enumerate(args)]
        return primitive(*converted)

    function.__name__ = function.__qualname__ = name
    function.__module__ = f"qarvel.jax.{module}"
    function.__doc__ = _docstring(module, name, inputs, outputs)
    function.__signature__ = _parameters(module, name, inputs)
    FUNCTIONS[module, name] = function
    return function


def _ufunc_doc(module, name):
    import importlib

    ufunc = getattr(importlib.import_module(f"qarvel.{module}"), name.lstrip("_"), None)
    doc = (ufunc.__doc__ or "") if ufunc is not None else ""
    paragraphs = doc.split("\n\n")
    # NumPy puts the ufunc's signature line first
    if paragraphs and paragraphs[0].startswith(name.lstrip("_") + "("):
        paragraphs = paragraphs[1:]
    return paragraphs


def _parameters(module, name, inputs):
    """The argument names of the ufunc's docstring ("a, b : array_like"), or
    x1, x2, ..."""
    import inspect
    import re

    names = []
    doc = "\n\n".join(_ufunc_doc(module, name))
    section = doc.split("Parameters\n----------\n", 1)[-1].split("\n\nReturns", 1)[0] if "Parameters" in doc else ""
    for line in section.splitlines():
        m = re.match(r"^(\w+(?:, \w+)*) :", line)
        if m and not line.startswith("out"):
            names += m.group(1).split(", ")
    if len(names) != inputs:
        names = [f"x{i + 1}" for i in range(inputs)]
    return inspect.Signature([inspect.Parameter(n, inspect.Parameter.POSITIONAL_ONLY) for n in names])


def _docstring(module, name, inputs, outputs):
    paragraphs = _ufunc_doc(module, name)
    summary = paragraphs[0] if paragraphs else ""
    derivative = _rules.DOCS.get((module, name), "")
    return (f"{summary}\n\nThe JAX function of ``qarvel.{module}.{name}``: an XLA custom call of the same "
            f"kernel on CPU, so that its results are those of the ufunc bit for bit, in float32 and "
            f"float64; it works under jax.jit, jax.vmap and jax.grad.  {derivative}\n")


def sample(key, a, b, shape=(), dtype=None):
    """Draws from the standard normal truncated to [a, b], from a JAX key.

    Parameters
    ----------
    key : jax.Array
        A key of ``jax.random`` (``jax.random.key`` or ``PRNGKey``).
    a, b : array_like
        Lower and upper bounds, standardised, a <= b, either possibly
        infinite, broadcast to `shape`.
    shape : tuple of ints, optional
        Shape of the draws; () by default.
    dtype : float32 or float64, optional
        By default JAX's default float (float64 under jax_enable_x64).

    Returns
    -------
    jax.Array
        Draws of `shape`, each in its own [a, b]: a for a = b, NaN for
        a > b or a NaN bound.

    Notes
    -----
    The library's exact sampler (that of ``qarvel.truncnorm.rvs``) in an XLA
    custom call, each draw from a uniform source of its own: the seed is
    ``jax.random.bits(key, (2,), uint32)``, and draw i (in C order) runs
    SplitMix64 from the i-th output of SplitMix64 from that seed, doubles of
    its top 53 bits.  So every draw is exact in every tail, the float32
    draws are the float64 ones rounded (which keeps them inside [a, b]), and
    a draw depends on the key, its index and its bounds alone: the same under
    jit, under vmap (as a call per key) and however XLA's threads share the
    elements.  No derivative (the draws of a rejection method are not
    differentiable in the bounds).

    Examples
    --------
    >>> import jax
    >>> from qarvel.jax.truncnorm import sample
    >>> x = sample(jax.random.key(0), 8.0, float("inf"), shape=(4,), dtype="float32")
    >>> bool((x > 8).all() & (x < 9).all())
    True
    """
    dtype = jnp.dtype(dtype) if dtype is not None else jnp.dtype(jnp.result_type(float))
    if dtype not in (jnp.float32, jnp.float64):
        raise TypeError(f"sample: dtype must be float32 or float64, not {dtype}")
    shape = (int(shape),) if np.ndim(shape) == 0 else tuple(int(n) for n in shape)
    a = jnp.asarray(a, dtype)
    b = jnp.asarray(b, dtype)
    if jnp.broadcast_shapes(a.shape, b.shape, shape) != shape:
        raise ValueError(f"sample: bounds of shapes {a.shape} and {b.shape} do not broadcast to {shape}")
    # each bound of the draws' rank (leading 1s), broadcast by the handler
    a = a.reshape((1,) * (len(shape) - a.ndim) + a.shape)
    b = b.reshape((1,) * (len(shape) - b.ndim) + b.shape)
    bits = jax.random.bits(key, (2,), jnp.uint32)
    draws = jax.ffi.ffi_call("qarvel.truncnorm._sample", jax.ShapeDtypeStruct(shape, dtype),
                             vmap_method="broadcast_all")
    return jax.lax.stop_gradient(draws(bits, a, b))


def moments(lo, hi, loc=0.0, scale=1.0):
    """Log mass, mean and variance of a normal truncated to [lo, hi].

    Parameters
    ----------
    lo, hi : array_like
        Bounds in the normal's own units, lo <= hi, either possibly infinite.
    loc, scale : array_like, optional
        Mean and standard deviation of the normal before truncation: finite,
        scale > 0.

    Returns
    -------
    log_mass, mean, var : jax.Array
        As ``qarvel.truncnorm.moments``: the same kernel in an XLA custom
        call, the same bits, float32 and float64; NaN for an element outside
        the domain.

    Notes
    -----
    Differentiable in every argument: the tangents are those of
    log_mass(a, b), loc + scale mean(a, b) and scale**2 var(a, b) in the
    standardised bounds a = (lo - loc)/scale, b = (hi - loc)/scale, from the
    partials of log_mass, mean and var (see the user guide), the partial of
    the mean in loc being var(a, b) itself.

    Examples
    --------
    >>> from qarvel.jax.truncnorm import moments
    >>> [float(m) for m in moments(0.0, 1.0, -40.0, 1.0)]
    [-804.6084420137538, 0.02496884720726372, 0.0006226683785913862]
    """
    return FUNCTIONS["truncnorm", "_moments"](lo, hi, loc, scale)


EXTRAS = {"truncnorm": {"sample": sample, "moments": moments}}
