// The C-level table of the public functions, one row per entry of
// QARVEL_FUNCTIONS (functions.hpp says what each field holds).
#include "functions.hpp"

namespace qarvel {
namespace {

// Each kernel as the pointer type of its shape (a kernel whose declaration
// disagrees with its entry does not convert), then as an untyped pointer.
#define QARVEL_FUNCTION_ROW(module, name, Kernel, n_in, n_out, ints, Domain, lanes, inputs, outputs, function)   \
    {#module,                                                                                                   \
     #name,                                                                                                     \
     #Kernel,                                                                                                   \
     n_in,                                                                                                      \
     n_out,                                                                                                     \
     ints,                                                                                                      \
     inputs,                                                                                                    \
     outputs,                                                                                                   \
     #Domain,                                                                                                   \
     function,                                                                                                  \
     reinterpret_cast<void*>(static_cast<KernelType<float, n_in, n_out, ints>>(&Kernel<float>)),               \
     reinterpret_cast<void*>(static_cast<KernelType<double, n_in, n_out, ints>>(&Kernel<double>)),             \
     &InDomainOf<domain::Domain, float, FloatInputs(n_in, ints)>,                                               \
     &InDomainOf<domain::Domain, double, FloatInputs(n_in, ints)>},

const qarvel_Function kFunctions[] = {QARVEL_FUNCTIONS(QARVEL_FUNCTION_ROW)};

#undef QARVEL_FUNCTION_ROW

// The names agree with the numbers of inputs and outputs.
#define QARVEL_FUNCTION_NAMES(module, name, Kernel, n_in, n_out, ints, Domain, lanes, inputs, outputs, function) \
    static_assert(CountNames(inputs) == n_in, #name ": one name per input");                                    \
    static_assert(CountNames(outputs) == (n_out == 1 ? 0 : n_out), #name ": one name per output of several");
QARVEL_FUNCTIONS(QARVEL_FUNCTION_NAMES)
#undef QARVEL_FUNCTION_NAMES

}  // namespace
}  // namespace qarvel

extern "C" const qarvel_Function* qarvel_Functions(int* count) {
    *count = static_cast<int>(sizeof(qarvel::kFunctions) / sizeof(qarvel::kFunctions[0]));
    return qarvel::kFunctions;
}
