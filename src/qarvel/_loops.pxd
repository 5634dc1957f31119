# The one loop layer of the binding modules: the inner loops of the ufuncs
# (_ufunc_loops.hpp) and the kernels they run, declared once.
#
# qarvel.ufuncs, qarvel.normal and qarvel.truncnorm register these loops
# with NumPy, each with its own kernels.  The module functions of
# qarvel.mills, qarvel.symdiff and qarvel.relmeans run the same float64 loops
# with the same kernels over their flattened arrays, and call the same
# kernels directly on a Python float or int.  What a module function adds is
# only what a ufunc does not do: the conversion of its arguments, its
# ValueError for an argument outside the domain, and a Python float for a
# zero-dimensional argument.  A function that checks a domain runs the loop
# without one (any_real_d, any_real_pair_d): every element is inside by then,
# and the loops give the same results either way.
#
# A loop takes one pointer and one byte stride per operand (the inputs, then
# the output), the element count, and the kernel as its data pointer; it
# touches no Python object and may run without the interpreter lock.

from numpy cimport npy_intp
from libc.stdint cimport int64_t

# NumPy's type of an inner loop, which Cython's declaration of NumPy does not
# mark as callable without the interpreter lock.
cdef extern from "numpy/ufuncobject.h":
    ctypedef void (*loop_t "PyUFuncGenericFunction")(char**, npy_intp*, npy_intp*, void*) noexcept nogil

# The kernels, float and double instantiations of the C++ templates.
cdef extern from "_kernels/mills.hpp" nogil:
    float R_f "qarvel::MillsRatio<float>"(float) noexcept
    double R_d "qarvel::MillsRatio<double>"(double) noexcept
    float R1_f "qarvel::MillsRatioDeriv1<float>"(float) noexcept
    double R1_d "qarvel::MillsRatioDeriv1<double>"(double) noexcept
    float R3_f "qarvel::MillsRatioDeriv3<float>"(float) noexcept
    double R3_d "qarvel::MillsRatioDeriv3<double>"(double) noexcept
    float Rrel_f "qarvel::MillsRatioRel_below1<float>"(float) noexcept
    double Rrel_d "qarvel::MillsRatioRel_below1<double>"(double) noexcept

cdef extern from "_kernels/symdiff.hpp" nogil:
    float DD_f "qarvel::MillsRatioDiff<float>"(float, float, int) noexcept
    double DD_d "qarvel::MillsRatioDiff<double>"(double, double, int) noexcept
    float DDCF_f "qarvel::MillsRatioDiff_CF<float>"(float, float, int) noexcept
    double DDCF_d "qarvel::MillsRatioDiff_CF<double>"(double, double, int) noexcept

cdef extern from "_kernels/relmeans.hpp" nogil:
    float logrel_f "qarvel::LogRel<float>"(float) noexcept
    double logrel_d "qarvel::LogRel<double>"(double) noexcept
    float powrel_f "qarvel::PowRel<float>"(float, float) noexcept
    double powrel_d "qarvel::PowRel<double>"(double, double) noexcept

# The inner loops, one per signature and domain.
cdef extern from "_ufunc_loops.hpp" nogil:
    # out = K(x), any x
    void any_real_f "qarvel::ufunc::Unary<float, qarvel::ufunc::AnyReal<float>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void any_real_d "qarvel::ufunc::Unary<double, qarvel::ufunc::AnyReal<double>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    # R, -R' and -R''': the vector loop of the selected path (qarvel._dispatch)
    # where the operands allow it, otherwise any_real's
    void R_loop_f "qarvel::ufunc::UnaryLanes<float, qarvel::simd::kMillsRatio>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void R_loop_d "qarvel::ufunc::UnaryLanes<double, qarvel::simd::kMillsRatio>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void R1_loop_f "qarvel::ufunc::UnaryLanes<float, qarvel::simd::kMillsRatioDeriv1>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void R1_loop_d "qarvel::ufunc::UnaryLanes<double, qarvel::simd::kMillsRatioDeriv1>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void R3_loop_f "qarvel::ufunc::UnaryLanes<float, qarvel::simd::kMillsRatioDeriv3>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void R3_loop_d "qarvel::ufunc::UnaryLanes<double, qarvel::simd::kMillsRatioDeriv3>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    # out = K(x) on [0, 1], NaN outside
    void unit_interval_f "qarvel::ufunc::Unary<float, qarvel::ufunc::UnitInterval<float>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void unit_interval_d "qarvel::ufunc::Unary<double, qarvel::ufunc::UnitInterval<double>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    # out = K(x) for x > -1, NaN otherwise
    void above_minus_one_f "qarvel::ufunc::Unary<float, qarvel::ufunc::AboveMinusOne<float>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void above_minus_one_d "qarvel::ufunc::Unary<double, qarvel::ufunc::AboveMinusOne<double>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    # out = K(x, y), any x and y
    void any_real_pair_d "qarvel::ufunc::Binary<double, qarvel::ufunc::AnyRealPair<double>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    # out = K(x, a) for x > -1, NaN otherwise
    void binary_above_minus_one_f "qarvel::ufunc::Binary<float, qarvel::ufunc::FirstAboveMinusOne<float>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void binary_above_minus_one_d "qarvel::ufunc::Binary<double, qarvel::ufunc::FirstAboveMinusOne<double>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    # out = K(x, dx, k), k an int64 operand within the int range: the vector
    # loop of the selected path where the operands and k allow it
    void DD_loop_f "qarvel::ufunc::DividedDifferenceLanes<float, qarvel::simd::kMillsRatioDiff>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void DD_loop_d "qarvel::ufunc::DividedDifferenceLanes<double, qarvel::simd::kMillsRatioDiff>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void DDCF_loop_f "qarvel::ufunc::DividedDifferenceLanes<float, qarvel::simd::kMillsRatioDiff_CF>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void DDCF_loop_d "qarvel::ufunc::DividedDifferenceLanes<double, qarvel::simd::kMillsRatioDiff_CF>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    # the truncated normal's: two ordered bounds, the gradient's two outputs,
    # the moments' four inputs and three outputs, a point and two ordered
    # bounds, a probability and two ordered bounds
    void bounds_f "qarvel::ufunc::Binary<float, qarvel::ufunc::Ordered<float>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void bounds_d "qarvel::ufunc::Binary<double, qarvel::ufunc::Ordered<double>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void grad_loop_f "qarvel::ufunc::BinaryTwoOut<float, qarvel::ufunc::Ordered<float>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void grad_loop_d "qarvel::ufunc::BinaryTwoOut<double, qarvel::ufunc::Ordered<double>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void moments_loop_f "qarvel::ufunc::QuaternaryThreeOut<float, qarvel::ufunc::NormalOnInterval<float>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void moments_loop_d "qarvel::ufunc::QuaternaryThreeOut<double, qarvel::ufunc::NormalOnInterval<double>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void point_loop_f "qarvel::ufunc::Ternary<float, qarvel::ufunc::OrderedLast<float>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void point_loop_d "qarvel::ufunc::Ternary<double, qarvel::ufunc::OrderedLast<double>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void ppf_loop_f "qarvel::ufunc::Ternary<float, qarvel::ufunc::ProbabilityOrdered<float>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void ppf_loop_d "qarvel::ufunc::Ternary<double, qarvel::ufunc::ProbabilityOrdered<double>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    # the same in a normal's own units: a point (or a probability), the
    # bounds, loc and scale
    void point_loc_loop_f "qarvel::ufunc::Quinary<float, qarvel::ufunc::PointOnNormalInterval<float>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void point_loc_loop_d "qarvel::ufunc::Quinary<double, qarvel::ufunc::PointOnNormalInterval<double>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void ppf_loc_loop_f "qarvel::ufunc::Quinary<float, qarvel::ufunc::ProbabilityOnNormalInterval<float>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept
    void ppf_loc_loop_d "qarvel::ufunc::Quinary<double, qarvel::ufunc::ProbabilityOnNormalInterval<double>>"(
        char**, npy_intp*, npy_intp*, void*) noexcept


# The calls of the module functions: a loop over n contiguous doubles per
# operand, the integer parameter of the divided differences one int64 for
# every element (stride 0).

cdef inline void run1(loop_t loop, void* kernel, const double* x, double* out,
                      npy_intp n) noexcept nogil:
    cdef char* args[2]
    cdef npy_intp steps[2]
    args[0] = <char*>x
    args[1] = <char*>out
    steps[0] = steps[1] = sizeof(double)
    loop(args, &n, steps, kernel)


cdef inline void run2(loop_t loop, void* kernel, const double* x, const double* y,
                      double* out, npy_intp n) noexcept nogil:
    cdef char* args[3]
    cdef npy_intp steps[3]
    args[0] = <char*>x
    args[1] = <char*>y
    args[2] = <char*>out
    steps[0] = steps[1] = steps[2] = sizeof(double)
    loop(args, &n, steps, kernel)


cdef inline void run2k(loop_t loop, void* kernel, const double* x, const double* y,
                       int k, double* out, npy_intp n) noexcept nogil:
    cdef int64_t k64 = k
    cdef char* args[4]
    cdef npy_intp steps[4]
    args[0] = <char*>x
    args[1] = <char*>y
    args[2] = <char*>&k64
    args[3] = <char*>out
    steps[0] = steps[1] = steps[3] = sizeof(double)
    steps[2] = 0
    loop(args, &n, steps, kernel)
