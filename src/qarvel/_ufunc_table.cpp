// The ufunc rows of the list of functions (_ufunc_table.hpp).
#include "_ufunc_table.hpp"

#include <array>
#include <cstring>

#include <numpy/ndarraytypes.h>

namespace qarvel {
namespace ufunc {
namespace {

// The operand types of the two loops, float32's then float64's: each input
// and output of the working type, an int parameter int64.
template <int NIn, int NOut, unsigned Ints> constexpr std::array<char, 2 * kMaxOperands> Types() {
    static_assert(NIn + NOut <= kMaxOperands, "more operands than a row holds");
    std::array<char, 2 * kMaxOperands> t{};
    int k = 0;
    // For each working type, bit j of Ints makes input j int64; outputs always take the working
    // type. For example, Types<2, 1, 0b10> gives FLOAT, INT64, FLOAT, then DOUBLE, INT64, DOUBLE.
    for (char type : {char(NPY_FLOAT), char(NPY_DOUBLE)})
        for (int j = 0; j < NIn + NOut; ++j) t[k++] = (j < NIn && ((Ints >> j) & 1u)) ? char(NPY_INT64) : type;
    return t;
}

template <int NIn, int NOut, unsigned Ints> struct Operands {
    // There is one static array per distinct (NIn, NOut, Ints), shared by every row with that
    // signature.
    static constexpr std::array<char, 2 * kMaxOperands> types = Types<NIn, NOut, Ints>();
};

// The kernel's address is cast to KernelType before void*, which selects the instantiation whose
// signature matches the arity.
#define QARVEL_UFUNC_ROW(module, name, Kernel, n_in, n_out, ints, Domain, lanes, inputs, outputs, function)       \
    {#module,                                                                                                   \
     #name,                                                                                                     \
     n_in,                                                                                                      \
     n_out,                                                                                                     \
     {LoopOf<float, n_in, n_out, ints, domain::Domain, lanes>(),                                                \
      LoopOf<double, n_in, n_out, ints, domain::Domain, lanes>()},                                              \
     {reinterpret_cast<void*>(static_cast<KernelType<float, n_in, n_out, ints>>(&Kernel<float>)),               \
      reinterpret_cast<void*>(static_cast<KernelType<double, n_in, n_out, ints>>(&Kernel<double>))},            \
     Operands<n_in, n_out, ints>::types.data()},

// There is one row per QARVEL_FUNCTIONS entry, in its order.
UfuncEntry kUfuncs[] = {QARVEL_FUNCTIONS(QARVEL_UFUNC_ROW)};

#undef QARVEL_UFUNC_ROW

}  // namespace

UfuncEntry* FindUfunc(const char* module, const char* name) {
    // This is a linear scan matching module and then name. The first match wins, so a later
    // duplicate pair is never returned.
    for (UfuncEntry& e : kUfuncs)
        if (std::strcmp(e.module, module) == 0 && std::strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

}  // namespace ufunc
}  // namespace qarvel
