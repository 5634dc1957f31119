// The ufuncs of the list of functions (_kernels/functions.hpp), as
// PyUFunc_FromFuncAndData takes them: for each entry, its float32 and
// float64 inner loops (_ufunc_loops.hpp), their data (the kernel's float and
// double instantiations) and the operand types of each loop, inputs then
// outputs (an int parameter an int64 operand), the float32 loop first so
// that float32 arguments find it before the float64 one.
//
// A ufunc keeps pointers into its row (loops, data, types, name) for its
// whole life: the rows are static and never change.
#ifndef QARVEL_UFUNC_TABLE_HPP
#define QARVEL_UFUNC_TABLE_HPP

#include "_ufunc_loops.hpp"

namespace qarvel {
namespace ufunc {

// Operands a function of the list may have.
constexpr int kMaxOperands = 16;

struct UfuncEntry {
    const char* module;
    const char* name;
    int nin, nout;
    LoopFunction loops[2];
    void* data[2];
    const char* types;  // 2 (nin + nout) operand types
};

// The row of qarvel.<module>.<name>, or null.
UfuncEntry* FindUfunc(const char* module, const char* name);

}  // namespace ufunc
}  // namespace qarvel

#endif  // QARVEL_UFUNC_TABLE_HPP
