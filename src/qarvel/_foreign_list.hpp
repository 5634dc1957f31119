// The public kernels that the bindings to other frameworks (qarvel.jax's
// custom calls, qarvel.numba's function pointers) reach, one entry each:
//
//   X(module, name, Shape, Kernel, Domain)
//
// module and name as the ufunc is known in Python (qarvel.<module>.<name>);
// Shape the signature (_foreign.hpp: Unary, Binary, Ternary, BinaryInt,
// BinaryTwoOut, QuaternaryThreeOut); Kernel the C++ template of the kernel,
// instantiated for float and double; Domain the predicate of the ufunc's
// inner loop (_ufunc_loops.hpp) whose arguments reach the kernel, every other
// element giving NaN, as in the ufunc.
//
// This list is the one place the bindings name their functions; a function
// added here is a JAX function and a Numba function with no other code but
// its derivative rule (qarvel/jax/_rules.py).
#ifndef QARVEL_FOREIGN_LIST_HPP
#define QARVEL_FOREIGN_LIST_HPP

#define QARVEL_FOREIGN_ENTRIES(X)                                                         \
    X(ufuncs, millsratio, Unary, MillsRatio, AnyReal)                                     \
    X(ufuncs, millsratio_d1, Unary, MillsRatioDeriv1, AnyReal)                            \
    X(ufuncs, millsratio_d3, Unary, MillsRatioDeriv3, AnyReal)                            \
    X(ufuncs, millsratio_rel_below1, Unary, MillsRatioRel_below1, UnitInterval)           \
    X(ufuncs, millsratio_dd, BinaryInt, MillsRatioDiff, AnyRealPair)                      \
    X(ufuncs, millsratio_dd_cf, BinaryInt, MillsRatioDiff_CF, AnyRealPair)                \
    X(ufuncs, logrel, Unary, LogRel, AboveMinusOne)                                       \
    X(ufuncs, powrel, Binary, PowRel, FirstAboveMinusOne)                                 \
    X(normal, log_cdf, Unary, NormLogCdf, AnyReal)                                        \
    X(normal, inv_mills, Unary, InvMills, AnyReal)                                        \
    X(normal, inv_mills_delta, Unary, InvMillsDelta, AnyReal)                             \
    X(truncnorm, log_mass, Binary, TruncNormLogMass, Ordered)                             \
    X(truncnorm, mean, Binary, TruncNormMean, Ordered)                                    \
    X(truncnorm, var, Binary, TruncNormVar, Ordered)                                      \
    X(truncnorm, log_mass_grad, BinaryTwoOut, TruncNormLogMassGrad, Ordered)              \
    X(truncnorm, _mean_offset, Binary, TruncNormMeanOffset, Ordered)                      \
    X(truncnorm, _moments, QuaternaryThreeOut, TruncNormMoments, NormalOnInterval)        \
    X(truncnorm, cdf, Ternary, TruncNormCdf, OrderedLast)                                 \
    X(truncnorm, sf, Ternary, TruncNormSf, OrderedLast)                                   \
    X(truncnorm, log_cdf, Ternary, TruncNormLogCdf, OrderedLast)                          \
    X(truncnorm, log_sf, Ternary, TruncNormLogSf, OrderedLast)                            \
    X(truncnorm, ppf, Ternary, TruncNormPpf, ProbabilityOrdered)

#endif  // QARVEL_FOREIGN_LIST_HPP
