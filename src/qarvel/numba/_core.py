"""The Numba functions, made from the list of functions (qarvel._kernel_table).

Each row of the list gives the addresses of its kernel's float and double
instantiations (plain C functions: ``T f(T...)`` for one output, ``void
f(T..., T*...)`` for several, an int for an integer parameter) and of its
domain's tests (``int in_domain(const T* args)`` over the floating inputs in
order).  The addresses are made known to Numba's JIT under symbol names of
their own (llvmlite's add_symbol), and an intrinsic per row calls them as
one element of the ufunc's loop does: the kernel's result where the domain's
test holds, NaN otherwise (an integer parameter beyond the range of an int
gives NaN too), a direct call from the compiled loop, no Python object in
it, the outputs of a kernel with several read back from stack slots.  A
symbol rather than an address in the code keeps ``njit(cache=True)``
working: the cached code names the symbol, which this module defines again
in every process before any cached function runs.

The public functions are Python functions (calling the ufunc or module
function of the same name when called from Python) with a Numba overload
that calls the intrinsic inside ``numba.njit`` code.
"""

import numpy as np
from llvmlite import binding as _llvm
from llvmlite import ir
from numba import typeof, types
from numba.core import cgutils
from numba.extending import intrinsic, overload
from numba.np.numpy_support import as_dtype

from .. import _kernel_table

ROWS = _kernel_table.FUNCTIONS
TABLE = {(row.module, row.name): row for row in ROWS}


def _symbol(module, name, what, bits):
    return f"qarvel_numba_{module}_{name}_{what}{bits}"


for _row in ROWS:
    _llvm.add_symbol(_symbol(_row.module, _row.name, "f", 32), _row.float_entry)
    _llvm.add_symbol(_symbol(_row.module, _row.name, "f", 64), _row.double_entry)
    _llvm.add_symbol(_symbol(_row.module, _row.name, "in", 32), _row.in_domain_f)
    _llvm.add_symbol(_symbol(_row.module, _row.name, "in", 64), _row.in_domain_d)
del _row

_INT_MIN, _INT_MAX = -2**31, 2**31 - 1


def _make_intrinsic(module, name):
    """An intrinsic giving what one element of row (module, name)'s ufunc
    loop gives, in the type of its float arguments (all of one type, float32
    or float64; an integer parameter an int64): T for one output, a tuple of
    T for several."""
    row = TABLE[module, name]
    inputs, outputs, ints = row.n_in, row.n_out, set(row.int_inputs)
    floats_at = [i for i in range(inputs) if i not in ints]

    def typer(typingctx, *args):
        floats = [args[i] for i in floats_at]
        if not floats or any(t != floats[0] for t in floats) or floats[0] not in (types.float32, types.float64):
            return None
        T = floats[0]
        if any(args[i] != types.int64 for i in ints):
            return None
        result = T if outputs == 1 else types.UniTuple(T, outputs)
        signature = result(*args)

        def codegen(context, builder, sig, llargs):
            lt = context.get_value_type(T)
            i32 = ir.IntType(32)
            # the domain's test on the floating arguments, stored in order
            # (an array of at least one element: a function of integer
            # parameters alone would test none)
            array = cgutils.alloca_once(builder, lt, size=max(len(floats_at), 1))
            for k, i in enumerate(floats_at):
                builder.store(llargs[i], builder.gep(array, [ir.Constant(i32, k)]))
            test = cgutils.get_or_insert_function(
                builder.module, ir.FunctionType(i32, [lt.as_pointer()]), _symbol(module, name, "in", T.bitwidth))
            inside = builder.icmp_signed("!=", builder.call(test, [array]), ir.Constant(i32, 0))
            for i in ints:
                k = llargs[i]
                inside = builder.and_(inside, builder.and_(
                    builder.icmp_signed(">=", k, ir.Constant(k.type, _INT_MIN)),
                    builder.icmp_signed("<=", k, ir.Constant(k.type, _INT_MAX))))
            slots = [cgutils.alloca_once(builder, lt) for _ in range(outputs)]
            nan = context.get_constant(T, float("nan"))
            intype = [i32 if i in ints else lt for i in range(inputs)]
            call_args = [builder.trunc(llargs[i], i32) if i in ints else llargs[i] for i in range(inputs)]
            symbol = _symbol(module, name, "f", T.bitwidth)
            with builder.if_else(inside) as (then, otherwise):
                with then:
                    if outputs == 1:
                        fn = cgutils.get_or_insert_function(builder.module, ir.FunctionType(lt, intype), symbol)
                        builder.store(builder.call(fn, call_args), slots[0])
                    else:
                        fnty = ir.FunctionType(ir.VoidType(), intype + [lt.as_pointer()] * outputs)
                        fn = cgutils.get_or_insert_function(builder.module, fnty, symbol)
                        builder.call(fn, call_args + slots)
                with otherwise:
                    for slot in slots:
                        builder.store(nan, slot)
            values = [builder.load(s) for s in slots]
            return values[0] if outputs == 1 else context.make_tuple(builder, sig.return_type, values)

        return signature, codegen

    # intrinsic reads the formal arguments off the function: spell them out
    params = ", ".join(f"a{i}" for i in range(inputs))
    scope = {"typer": typer}
    exec(f"def call(typingctx, {params}):\n    return typer(typingctx, {params})\n", scope)
    scope["call"].__name__ = f"_{module}_{name}"
    return intrinsic(scope["call"])


def loop_type(*arg_types):
    """The type the ufunc's loop would compute in for scalars of these Numba
    types: float32 when NumPy casts every one of them to float32 safely,
    float64 otherwise."""
    dtypes = [as_dtype(t) for t in arg_types]
    common = np.result_type(*dtypes)
    return types.float32 if np.can_cast(common, np.float32, "safe") else types.float64


def _real_type(t):
    # an omitted argument comes as its default value, or as Omitted(value)
    if isinstance(t, types.Omitted):
        return typeof(t.value)
    return t if isinstance(t, types.Type) else typeof(t)


def _is_real(t):
    return isinstance(_real_type(t), (types.Float, types.Integer, types.Boolean))


def function(module, name, python, *, float64=False, defaults=(), check=None):
    """The Numba function of row (module, name), called as python is from
    Python.  Inside njit code: the ufunc's element (NaN outside the domain),
    in float32 for float32 arguments as the ufunc's loop; with float64, in
    float64 whatever the arguments, as a module function of qarvel.mills,
    qarvel.symdiff and qarvel.relmeans is; check, a jitted predicate and a
    message, raises ValueError with that message where the predicate holds,
    as that module function does; an integer parameter outside the range of
    a C int raises OverflowError, as there."""
    row = TABLE[module, name]
    inputs = row.n_in
    assert len(row.int_inputs) <= 1, row  # one integer parameter at most so far
    int_input = row.int_inputs[0] if row.int_inputs else -1
    call = _make_intrinsic(module, name)

    def typer(*args):
        if len(args) != inputs or not all(_is_real(t) for t in args):
            return None
        args = [_real_type(t) for t in args]
        if int_input >= 0 and not isinstance(args[int_input], (types.Integer, types.Boolean)) and not float64:
            return None
        T = types.float64 if float64 else loop_type(*[t for i, t in enumerate(args) if i != int_input])
        convert = [(types.int64 if i == int_input else T) for i in range(inputs)]
        return _implementation(call, convert, int_input, defaults, check, raise_overflow=float64)

    def overloaded(*args):
        return python(*args)

    overloaded.__name__ = overloaded.__qualname__ = name
    overloaded.__doc__ = python.__doc__
    _overload(overloaded, typer, inputs, defaults)
    return overloaded


def _parameters(inputs, defaults):
    params = [f"a{i}" for i in range(inputs)]
    for j, value in enumerate(defaults):
        params[inputs - len(defaults) + j] += f"={value!r}"
    return ", ".join(params)


def _implementation(call, convert, int_input, defaults, check, raise_overflow):
    # the overload's implementation: the checks, each argument converted to
    # its type, the call
    n = len(convert)
    lines = [f"def impl({_parameters(n, defaults)}):"]
    if check is not None:
        predicate, message = check
        lines.append(f"    if predicate({', '.join(f'a{i}' for i in range(n))}):")
        lines.append(f"        raise ValueError({message!r})")
    if int_input >= 0:
        lines.append(f"    k = int64(a{int_input})")
        if raise_overflow:
            lines.append("    if k < -2147483648 or k > 2147483647:")
            lines.append("        raise OverflowError('value too large to convert to int')")
    converted = ", ".join("k" if i == int_input else f"t{i}(a{i})" for i in range(n))
    lines.append(f"    return call({converted})")
    scope = {"call": call, "int64": types.int64, **{f"t{i}": t for i, t in enumerate(convert)}}
    if check is not None:
        scope["predicate"] = check[0]
    exec("\n".join(lines) + "\n", scope)
    return scope["impl"]


def _overload(function, typer, inputs, defaults):
    # overload reads the formal arguments (and defaults) off the function
    scope = {"typer": typer}
    exec(f"def typing({_parameters(inputs, defaults)}):\n"
         f"    return typer({', '.join(f'a{i}' for i in range(inputs))})\n", scope)
    overload(function)(scope["typing"])


def located(name, python, inputs, standard, located_form):
    """The function name(x, a, b, loc=0.0, scale=1.0) over two Numba
    functions, the standardised one and the one in loc and scale (truncnorm
    .cdf over _cdf and _cdf_loc).  Inside njit code: the standardised
    function where loc and scale are omitted or equal 0 and 1 (as Python
    numbers given to the NumPy function are), the other otherwise."""
    params = [f"a{i}" for i in range(inputs)]
    given = ", ".join(params)
    scope = {"python": python, "standard": standard, "located": located_form, "types": types}
    exec(f"def overloaded({given}, loc=0.0, scale=1.0):\n"
         f"    return python({given}, loc=loc, scale=scale)\n"
         f"def typing({given}, loc=0.0, scale=1.0):\n"
         f"    omitted = lambda t: isinstance(t, (types.Omitted, float, int))\n"
         f"    if omitted(loc) and omitted(scale):\n"
         f"        def impl({given}, loc=0.0, scale=1.0):\n"
         f"            return standard({given})\n"
         f"        return impl\n"
         f"    def impl({given}, loc=0.0, scale=1.0):\n"
         f"        if loc == 0 and scale == 1:\n"
         f"            return standard({given})\n"
         f"        return located({given}, loc, scale)\n"
         f"    return impl\n", scope)
    overloaded = scope["overloaded"]
    overloaded.__name__ = overloaded.__qualname__ = name
    overload(overloaded)(scope["typing"])
    return overloaded


# --- the truncated normal's draws ---------------------------------------------
#
# The C entries behind qarvel.truncnorm.rvs, n draws over strided bounds from
# a bit generator's state and next_double, called with the state and
# next_double of the NumPy Generator that njit code was given (Numba holds
# both, the Generator's own), so that a draw here is the draw
# qarvel.truncnorm.rvs makes from the same Generator, and advances it alike.

from .. import _foreign  # noqa: E402

for _name, _address in _foreign.draw_entries().items():
    _llvm.add_symbol(f"qarvel_numba_truncnorm_{_name}", _address)
del _name, _address


def _draw_intrinsic(nargs, entry):
    """An intrinsic draw(generator, v0, ..., v[nargs - 1]) -> float64: one
    draw by the entry (rvs: a, b; rvs_loc: lo, hi, loc, scale)."""

    def typer(typingctx, generator, *args):
        if not isinstance(generator, types.NumPyRandomGeneratorType) or any(t != types.float64 for t in args):
            return None

        def codegen(context, builder, sig, llargs):
            gen = cgutils.create_struct_proxy(sig.args[0])(context, builder, value=llargs[0])
            # the Generator's bit generator: Numba's model of it holds the
            # state and next_double of the Python object's
            bitgen = cgutils.create_struct_proxy(types.NumPyRandomBitGeneratorType("bit_generator"))(
                context, builder, value=gen.bit_generator)
            f64, size = ir.DoubleType(), context.get_value_type(types.intp)
            ptr = ir.IntType(8).as_pointer()
            next_type = ir.FunctionType(f64, [ptr]).as_pointer()
            slots = [cgutils.alloca_once_value(builder, v) for v in llargs[1:]]
            out = cgutils.alloca_once(builder, f64)
            params = [size] + [f64.as_pointer(), size] * nargs + [f64.as_pointer(), ptr, next_type]
            fn = cgutils.get_or_insert_function(builder.module, ir.FunctionType(ir.IntType(32), params),
                                                f"qarvel_numba_truncnorm_{entry}")
            call = [ir.Constant(size, 1)]
            for slot in slots:
                call += [slot, ir.Constant(size, 0)]
            call += [out, builder.inttoptr(bitgen.state, ptr), builder.inttoptr(bitgen.fnptr_next_double, next_type)]
            builder.call(fn, call)
            return builder.load(out)

        return types.float64(generator, *args), codegen

    params = ", ".join(f"v{i}" for i in range(nargs))
    scope = {"typer": typer}
    exec(f"def draw(typingctx, generator, {params}):\n    return typer(typingctx, generator, {params})\n", scope)
    scope["draw"].__name__ = f"_{entry}"
    return intrinsic(scope["draw"])


_draw = _draw_intrinsic(2, "rvs")
_draw_loc = _draw_intrinsic(4, "rvs_loc")


def rvs(python):
    """truncnorm.rvs(a, b, size=None, random_state=None, *, loc=0.0,
    scale=1.0) inside njit code: scalar bounds (and loc, scale), size None
    (a float) or an int (an array), random_state a numpy.random.Generator."""

    def overloaded(a, b, size=None, random_state=None, loc=0.0, scale=1.0):
        return python(a, b, size, random_state, loc=loc, scale=scale)

    def omitted(t):
        return t is None or isinstance(t, (types.Omitted, types.NoneType, float, int))

    @overload(overloaded)
    def typing(a, b, size=None, random_state=None, loc=0.0, scale=1.0):
        if not isinstance(random_state, types.NumPyRandomGeneratorType):
            return None
        if not all(_is_real(t) for t in (a, b)) or not (omitted(size) or isinstance(size, types.Integer)):
            return None
        standard = omitted(loc) and omitted(scale)
        one = omitted(size)

        if standard:
            def draw(a, b, random_state, loc, scale):  # noqa: F811
                return _draw(random_state, np.float64(a), np.float64(b))
        else:
            def draw(a, b, random_state, loc, scale):  # noqa: F811
                return _draw_loc(random_state, np.float64(a), np.float64(b), np.float64(loc), np.float64(scale))
        draw = register(draw)

        if one:
            def impl(a, b, size=None, random_state=None, loc=0.0, scale=1.0):
                return draw(a, b, random_state, loc, scale)
        else:
            def impl(a, b, size=None, random_state=None, loc=0.0, scale=1.0):
                out = np.empty(size)
                for i in range(size):
                    out[i] = draw(a, b, random_state, loc, scale)
                return out
        return impl

    overloaded.__name__ = overloaded.__qualname__ = "rvs"
    overloaded.__doc__ = python.__doc__
    return overloaded


def register(f):
    from numba.extending import register_jitable
    return register_jitable(f)
