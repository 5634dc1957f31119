"""The Numba functions, made from the table of qarvel._foreign.

Each row of the table has two checked C entry points (float and double),
plain C functions that give what one element of the ufunc's loop gives.
Their addresses are made known to Numba's JIT under symbol names of their
own (llvmlite's add_symbol), and an intrinsic per row calls the symbol of
the argument type: a direct call from the compiled loop, no Python object
in it, the outputs of a kernel with several read back from stack slots.
A symbol rather than an address in the code keeps ``njit(cache=True)``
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

from .. import _foreign

ROWS = _foreign.rows()
TABLE = {(row[0], row[1]): row for row in ROWS}


def _symbol(module, name, bits):
    return f"qarvel_numba_{module}_{name}_f{bits}"


for _module, _name, _, _, _, _float, _double in ROWS:
    _llvm.add_symbol(_symbol(_module, _name, 32), _float)
    _llvm.add_symbol(_symbol(_module, _name, 64), _double)
del _module, _name, _float, _double


def _make_intrinsic(module, name):
    """An intrinsic calling row (module, name)'s entry of the type of its
    float arguments (all of one type, float32 or float64; an integer
    parameter an int64): T f(T...) for one output, a tuple of T for several."""
    _, _, inputs, outputs, int_input, _, _ = TABLE[module, name]

    def typer(typingctx, *args):
        floats = [t for i, t in enumerate(args) if i != int_input]
        if not floats or any(t != floats[0] for t in floats) or floats[0] not in (types.float32, types.float64):
            return None
        T = floats[0]
        if int_input >= 0 and args[int_input] != types.int64:
            return None
        result = T if outputs == 1 else types.UniTuple(T, outputs)
        signature = result(*args)

        def codegen(context, builder, sig, llargs):
            lt = context.get_value_type(T)
            intype = [ir.IntType(64) if i == int_input else lt for i in range(inputs)]
            symbol = _symbol(module, name, T.bitwidth)
            if outputs == 1:
                fn = cgutils.get_or_insert_function(builder.module, ir.FunctionType(lt, intype), symbol)
                return builder.call(fn, list(llargs))
            slots = [cgutils.alloca_once(builder, lt) for _ in range(outputs)]
            fnty = ir.FunctionType(ir.VoidType(), intype + [lt.as_pointer()] * outputs)
            fn = cgutils.get_or_insert_function(builder.module, fnty, symbol)
            builder.call(fn, list(llargs) + slots)
            return context.make_tuple(builder, sig.return_type, [builder.load(s) for s in slots])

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
    _, _, inputs, outputs, int_input, _, _ = TABLE[module, name]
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
