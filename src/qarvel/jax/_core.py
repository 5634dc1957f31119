"""The JAX functions, made from the list of functions (qarvel._kernel_table).

Each function of the list is an XLA custom call (the handler compiled with
the package into qarvel._foreign, registered here under
``qarvel.<module>.<name>``) wrapped in a ``jax.custom_jvp`` whose rule
(qarvel/jax/_rules.py) gives its derivatives from the library's own
functions.  Nothing here is per function: a row of the list makes a function
of its module.  A private row ``_name`` that a module function ``name``
stands on (its row's ``function``) makes the public ``name`` too, with that
function's defaults, and with its ``loc=``/``scale=`` keywords where the
row ``_name_loc`` exists (qarvel.truncnorm's distribution functions).
"""

import inspect

import jax
import jax.numpy as jnp
import numpy as np

from .. import _foreign, _kernel_table
from . import _rules

ROWS = _kernel_table.FUNCTIONS
TABLE = {(row.module, row.name): row for row in ROWS}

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
    """The JAX function of the list's row (module, name)."""
    row = TABLE[module, name]
    inputs, outputs = row.n_in, row.n_out
    # the list's integer parameters: one at most so far (millsratio_dd's)
    assert len(row.int_inputs) <= 1, row
    int_input = row.int_inputs[0] if row.int_inputs else -1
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
    function.__signature__ = inspect.Signature(
        [inspect.Parameter(n, inspect.Parameter.POSITIONAL_ONLY) for n in row.inputs])
    FUNCTIONS[module, name] = function
    return function


def _standard(loc, scale):
    # the rule of qarvel.truncnorm's functions: the defaults, as Python
    # numbers, run the standardised function itself, bit for bit; anything
    # else (an array, a traced value under jit) the form in loc and scale
    return (type(loc) in (int, float) and loc == 0 and type(scale) in (int, float) and scale == 1)


def public(module, name):
    """The public function that the private row (module, "_" + name)
    stands on, as the module function qarvel.<module>.<name> is called:
    its defaults, and loc=/scale= keywords choosing between the rows
    _name and _name_loc as the module function does; or None."""
    row = TABLE.get((module, "_" + name))
    if row is None or row.function != f"{module}.{name}":
        return None
    python = row.module_function()
    standard = FUNCTIONS[module, "_" + name]
    located = FUNCTIONS.get((module, f"_{name}_loc"))
    P = inspect.Parameter
    if located is not None:
        def function(*args, loc=0.0, scale=1.0):
            if len(args) != row.n_in:
                raise TypeError(f"{name}() takes {row.n_in} positional arguments ({len(args)} given)")
            if _standard(loc, scale):
                return standard(*args)
            return located(*args, loc, scale)

        parameters = [P(n, P.POSITIONAL_ONLY) for n in row.inputs] + [
            P("loc", P.KEYWORD_ONLY, default=0.0), P("scale", P.KEYWORD_ONLY, default=1.0)]
    else:
        signature = inspect.signature(python)
        parameters = [p.replace(kind=P.POSITIONAL_OR_KEYWORD) for p in signature.parameters.values()
                      if p.kind in (P.POSITIONAL_ONLY, P.POSITIONAL_OR_KEYWORD)]
        bind = inspect.Signature(parameters)

        def function(*args, **kwargs):
            bound = bind.bind(*args, **kwargs)
            bound.apply_defaults()
            return standard(*bound.args)

    function.__name__ = function.__qualname__ = name
    function.__module__ = f"qarvel.jax.{module}"
    function.__signature__ = inspect.Signature(parameters)
    summary = (python.__doc__ or "").split("\n\n")[0]
    rule = _rules.DOCS.get((module, "_" + name), "")
    rule_loc = _rules.DOCS.get((module, f"_{name}_loc"), "")
    function.__doc__ = (
        f"{summary}\n\nThe JAX function of ``qarvel.{module}.{name}``, with its arguments and "
        f"defaults: XLA custom calls of the same kernels on CPU, so that its results are those of "
        f"the NumPy function bit for bit, in float32 and float64; it works under jax.jit, jax.vmap "
        f"and jax.grad.  {rule}  {rule_loc}\n")
    return function


def _ufunc_doc(module, name):
    ufunc = TABLE[module, name].ufunc()
    paragraphs = (ufunc.__doc__ or "").split("\n\n")
    # NumPy puts the ufunc's signature line first
    if paragraphs and paragraphs[0].startswith(name + "("):
        paragraphs = paragraphs[1:]
    return paragraphs


def _docstring(module, name, inputs, outputs):
    paragraphs = _ufunc_doc(module, name)
    summary = paragraphs[0] if paragraphs else ""
    derivative = _rules.DOCS.get((module, name), "")
    return (f"{summary}\n\nThe JAX function of ``qarvel.{module}.{name}``: an XLA custom call of the same "
            f"kernel on CPU, so that its results are those of the ufunc bit for bit, in float32 and "
            f"float64; it works under jax.jit, jax.vmap and jax.grad.  {derivative}\n")


def sample(key, a, b, shape=(), dtype=None, *, loc=0.0, scale=1.0):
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
    loc, scale : array_like, optional, keyword only
        Mean and standard deviation of the normal before truncation
        (finite, scale > 0), broadcast to `shape`: draws of N(loc,
        scale**2) truncated to [a, b] in its own units, measured from the
        bound the mass lies toward, as ``qarvel.truncnorm.rvs`` with the same
        keywords (NaN for an infinite loc or a scale <= 0).  The defaults
        (Python 0.0 and 1.0) draw from the standardised bounds; with the
        same key, loc = 0 and scale = 1 give the same draws either way.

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
    params = [a, b] if _standard(loc, scale) else [a, b, loc, scale]
    params = [jnp.asarray(p, dtype) for p in params]
    if jnp.broadcast_shapes(*(p.shape for p in params), shape) != shape:
        raise ValueError(f"sample: arguments of shapes {[p.shape for p in params]} do not broadcast to {shape}")
    # each argument of the draws' rank (leading 1s), broadcast by the handler
    params = [p.reshape((1,) * (len(shape) - p.ndim) + p.shape) for p in params]
    bits = jax.random.bits(key, (2,), jnp.uint32)
    target = "qarvel.truncnorm._sample" if len(params) == 2 else "qarvel.truncnorm._sample_loc"
    draws = jax.ffi.ffi_call(target, jax.ShapeDtypeStruct(shape, dtype), vmap_method="broadcast_all")
    return jax.lax.stop_gradient(draws(bits, *params))


EXTRAS = {"truncnorm": {"sample": sample}}
