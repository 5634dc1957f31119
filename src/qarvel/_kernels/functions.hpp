// The list of public functions: one entry per ufunc of qarvel, naming its
// module and name, its kernel template, its arity, which of its inputs are
// integer parameters, its domain (domains.hpp), its vector loops if it has
// them, the names of its arguments and results, and the module function
// that runs the same kernel on Python numbers.
//
// The draws of the truncated normal (truncnorm_rvs.hpp) are no entry: they
// are not a function of their arguments alone, but of a source of uniform
// numbers too.
//
// Everything that walks the functions takes them from here: the ufunc loop
// tables of the binding modules (_ufunc_table.cpp), the C-level table below
// (qarvel_Functions) and its Python view qarvel._kernel_table, from which
// the tests, tools and benchmarks read the list; a binding compiled into
// another extension module expands QARVEL_FUNCTIONS itself.  Adding a
// function is its kernel, one entry here, its reference in _reference.py,
// its command in __main__.py, its regimes in tools/accuracy_sweep.py and its
// documentation (docs/development.md).
//
// The kernels' calling convention (plain C types, so that any binding can
// call an entry through a pointer):
//
//   one result:       T K(T x0, T x1, ...)                  returns it
//   several results:  void K(T x0, ..., T* r0, T* r1, ...)  writes them
//
// T is float or double (the two instantiations of the template); an input
// marked as an integer parameter is an int in that position (the ufuncs
// take it as an int64 operand and give NaN beyond the int range).  Neither
// form checks its domain, raises, allocates, takes a lock or keeps state:
// any number of threads may call any entry at once.
//
// The entries, X(module, name, Kernel, n_in, n_out, ints, Domain, lanes,
// "inputs", "outputs", "function"), expanded in namespace qarvel:
//
//   module, name  the ufunc qarvel.<module>.<name>
//   Kernel        the template qarvel::Kernel<T> of the kernel headers
//   n_in, n_out   numbers of inputs and outputs
//   ints          bit i set when input i is an integer parameter
//   Domain        the test of domains.hpp of the floating inputs, in order
//   lanes         the vector loops' kernel of mills_simd.hpp
//                 (simd::kMillsRatio, ...), or simd::kNoLanes
//   inputs        the inputs' names, comma-separated
//   outputs       the outputs' names, comma-separated ("" for the one
//                 result, named after the function)
//   function      the module function that computes the same
//                 ("mills.millsratio", in float64; "truncnorm.cdf" for
//                 its standardised ufunc), or ""
#ifndef QARVEL_KERNELS_FUNCTIONS_HPP
#define QARVEL_KERNELS_FUNCTIONS_HPP

#include <cstddef>
#include <type_traits>
#include <utility>

#include "domains.hpp"
#include "mills.hpp"
#include "mills_simd.hpp"
#include "normal.hpp"
#include "relmeans.hpp"
#include "symdiff.hpp"
#include "truncnorm.hpp"

// clang-format off
#define QARVEL_FUNCTIONS(X)                                                                            \
    X(ufuncs, millsratio, MillsRatio, 1, 1, 0, AnyReal, simd::kMillsRatio,                             \
      "x", "", "mills.millsratio")                                                                     \
    X(ufuncs, millsratio_d1, MillsRatioDeriv1, 1, 1, 0, AnyReal, simd::kMillsRatioDeriv1,              \
      "x", "", "mills.millsratio_d1")                                                                  \
    X(ufuncs, millsratio_d3, MillsRatioDeriv3, 1, 1, 0, AnyReal, simd::kMillsRatioDeriv3,              \
      "x", "", "mills.millsratio_d3")                                                                  \
    X(ufuncs, millsratio_rel_below1, MillsRatioRel_below1, 1, 1, 0, UnitInterval, simd::kNoLanes,      \
      "x", "", "mills.millsratio_rel_below1")                                                          \
    X(ufuncs, millsratio_dd, MillsRatioDiff, 3, 1, 0b100, AnyReal, simd::kMillsRatioDiff,              \
      "x, dx, theta", "", "symdiff.millsratio_dd")                                                     \
    X(ufuncs, millsratio_dd_cf, MillsRatioDiff_CF, 3, 1, 0b100, AnyReal, simd::kMillsRatioDiff_CF,     \
      "x, dx, n_terms", "", "symdiff.millsratio_dd_cf")                                                \
    X(ufuncs, logrel, LogRel, 1, 1, 0, AboveMinusOne, simd::kNoLanes,                                  \
      "x", "", "relmeans.logrel")                                                                      \
    X(ufuncs, powrel, PowRel, 2, 1, 0, FirstAboveMinusOne, simd::kNoLanes,                             \
      "x, a", "", "relmeans.powrel")                                                                   \
    X(normal, log_cdf, NormLogCdf, 1, 1, 0, AnyReal, simd::kNoLanes, "x", "", "")                      \
    X(normal, inv_mills, InvMills, 1, 1, 0, AnyReal, simd::kNoLanes, "x", "", "")                      \
    X(normal, inv_mills_delta, InvMillsDelta, 1, 1, 0, AnyReal, simd::kNoLanes, "x", "", "")           \
    X(truncnorm, log_mass, TruncNormLogMass, 2, 1, 0, Ordered, simd::kNoLanes, "a, b", "", "")         \
    X(truncnorm, mean, TruncNormMean, 2, 1, 0, Ordered, simd::kNoLanes, "a, b", "", "")                \
    X(truncnorm, var, TruncNormVar, 2, 1, 0, Ordered, simd::kNoLanes, "a, b", "", "")                  \
    X(truncnorm, log_mass_grad, TruncNormLogMassGrad, 2, 2, 0, Ordered, simd::kNoLanes,                \
      "a, b", "da, db", "")                                                                            \
    X(truncnorm, _mean_offset, TruncNormMeanOffset, 2, 1, 0, Ordered, simd::kNoLanes, "a, b", "", "")    \
    X(truncnorm, _moments, TruncNormMoments, 4, 3, 0, NormalOnInterval, simd::kNoLanes,                \
      "lo, hi, loc, scale", "log_mass, mean, var", "truncnorm.moments")                                \
    X(truncnorm, _cdf, TruncNormCdf, 3, 1, 0, OrderedLast, simd::kNoLanes,                             \
      "x, a, b", "", "truncnorm.cdf")                                                                  \
    X(truncnorm, _sf, TruncNormSf, 3, 1, 0, OrderedLast, simd::kNoLanes,                               \
      "x, a, b", "", "truncnorm.sf")                                                                   \
    X(truncnorm, _log_cdf, TruncNormLogCdf, 3, 1, 0, OrderedLast, simd::kNoLanes,                      \
      "x, a, b", "", "truncnorm.log_cdf")                                                              \
    X(truncnorm, _log_sf, TruncNormLogSf, 3, 1, 0, OrderedLast, simd::kNoLanes,                        \
      "x, a, b", "", "truncnorm.log_sf")                                                               \
    X(truncnorm, _ppf, TruncNormPpf, 3, 1, 0, ProbabilityOrdered, simd::kNoLanes,                      \
      "q, a, b", "", "truncnorm.ppf")                                                                  \
    X(truncnorm, _cdf_loc, TruncNormCdfLoc, 5, 1, 0, PointOnNormalInterval, simd::kNoLanes,            \
      "x, lo, hi, loc, scale", "", "")                                                                 \
    X(truncnorm, _sf_loc, TruncNormSfLoc, 5, 1, 0, PointOnNormalInterval, simd::kNoLanes,              \
      "x, lo, hi, loc, scale", "", "")                                                                 \
    X(truncnorm, _log_cdf_loc, TruncNormLogCdfLoc, 5, 1, 0, PointOnNormalInterval, simd::kNoLanes,     \
      "x, lo, hi, loc, scale", "", "")                                                                 \
    X(truncnorm, _log_sf_loc, TruncNormLogSfLoc, 5, 1, 0, PointOnNormalInterval, simd::kNoLanes,       \
      "x, lo, hi, loc, scale", "", "")                                                                 \
    X(truncnorm, _ppf_loc, TruncNormPpfLoc, 5, 1, 0, ProbabilityOnNormalInterval, simd::kNoLanes,      \
      "q, lo, hi, loc, scale", "", "")
// clang-format on

// One row of the C-level table (qarvel_Functions), for a binding that walks
// the functions at run time: plain C types, the entries as pointers to call
// through with the signatures above.
extern "C" {
typedef struct qarvel_Function {
    const char* module;    // "ufuncs", "normal", "truncnorm"
    const char* name;      // the ufunc's name in the module
    const char* kernel;    // the template's name in namespace qarvel
    int n_in, n_out;       // numbers of inputs and outputs
    unsigned int_inputs;   // bit i set: input i is an int
    const char* inputs;    // the inputs' names, "x, dx, theta"
    const char* outputs;   // the outputs' names, "" for one result
    const char* domain;    // the domain's name in domains.hpp
    const char* function;  // "mills.millsratio", or ""
    void* float_entry;     // qarvel::Kernel<float>
    void* double_entry;    // qarvel::Kernel<double>
    // the domain's test: 1 when the floating inputs args[0..n_in - number of
    // int inputs), in order, lie in the domain (NaN lies in every domain)
    int (*in_domain_f)(const float* args);
    int (*in_domain_d)(const double* args);
} qarvel_Function;

// The table and its number of rows, in the order of QARVEL_FUNCTIONS.
const qarvel_Function* qarvel_Functions(int* count);
}

namespace qarvel {

// The kernel's pointer type for a shape of the list: T K(T...) for one
// output, void K(T..., T*...) for several, int where Ints says.  The table
// converts each kernel to it, so an entry whose shape disagrees with its
// kernel's declaration does not compile.
template <std::size_t, typename U> using Repeat = U;

template <typename T, unsigned Ints, int NOut, typename In, typename Out> struct MakeKernelType;
template <typename T, unsigned Ints, int NOut, std::size_t... I, std::size_t... J>
struct MakeKernelType<T, Ints, NOut, std::index_sequence<I...>, std::index_sequence<J...>> {
    using One = T (*)(std::conditional_t<((Ints >> I) & 1u) != 0, int, T>...);
    using Several = void (*)(std::conditional_t<((Ints >> I) & 1u) != 0, int, T>..., Repeat<J, T*>...);
    using type = std::conditional_t<NOut == 1, One, Several>;
};

template <typename T, int NIn, int NOut, unsigned Ints>
using KernelType = typename MakeKernelType<T, Ints, NOut, std::make_index_sequence<NIn>,
                                           std::make_index_sequence<NOut == 1 ? 0 : NOut>>::type;

// The number of floating inputs of a shape.
constexpr int FloatInputs(int n_in, unsigned ints) {
    int n = n_in;
    for (int i = 0; i < n_in; ++i) n -= static_cast<int>((ints >> i) & 1u);
    return n;
}

// A domain's test of n floating arguments given as an array.
template <typename Domain, typename T, std::size_t... I>
bool InDomainArray(const T* x, std::index_sequence<I...>) {
    return Domain::In(x[I]...);
}
template <typename Domain, typename T, int N> int InDomainOf(const T* x) {
    return InDomainArray<Domain>(x, std::make_index_sequence<N>()) ? 1 : 0;
}

// Calls an entry of a shape on arguments given as arrays: input i is k[i]
// where Ints marks it, x[i] otherwise; the one result, or the several, go to
// r[0..NOut).  For a binding that walks the list with one call for every
// shape (its loops, a test driver).
template <typename T, unsigned Ints, std::size_t I> auto Argument(const T* x, const int* k) {
    if constexpr (((Ints >> I) & 1u) != 0) return k[I];
    else return x[I];
}
template <typename T, int NIn, int NOut, unsigned Ints, std::size_t... I, std::size_t... J>
void InvokeOf(const void* entry, const T* x, const int* k, T* r, std::index_sequence<I...>,
              std::index_sequence<J...>) {
    const auto K = reinterpret_cast<KernelType<T, NIn, NOut, Ints>>(const_cast<void*>(entry));
    if constexpr (NOut == 1) r[0] = K(Argument<T, Ints, I>(x, k)...);
    else K(Argument<T, Ints, I>(x, k)..., (r + J)...);
}
template <typename T, int NIn, int NOut, unsigned Ints>
void Invoke(const void* entry, const T* x, const int* k, T* r) {
    InvokeOf<T, NIn, NOut, Ints>(entry, x, k, r, std::make_index_sequence<NIn>(),
                                 std::make_index_sequence<NOut == 1 ? 0 : NOut>());
}

// The number of comma-separated names in a list of them ("" has none).
constexpr int CountNames(const char* s) {
    if (*s == '\0') return 0;
    int n = 1;
    for (; *s != '\0'; ++s) n += (*s == ',');
    return n;
}

}  // namespace qarvel

#endif  // QARVEL_KERNELS_FUNCTIONS_HPP
