// Each operation of a kernel is rounded to its own type, float to float and
// double to double (FLT_EVAL_METHOD 0).  On 32-bit x86 that takes SSE2
// arithmetic: the x87 unit computes in 80-bit registers and rounds when it
// stores, so a result depends on which intermediates the compiler spills.
// The build stops here unless the compiler evaluates as the kernels are
// written.
#if defined(__FLT_EVAL_METHOD__)
#define QARVEL_EVAL_METHOD __FLT_EVAL_METHOD__
#else
#include <cfloat>
#define QARVEL_EVAL_METHOD FLT_EVAL_METHOD
#endif

#if QARVEL_EVAL_METHOD != 0
#error "floating-point operations are evaluated in a wider type (FLT_EVAL_METHOD != 0)"
#endif
#if defined(__i386__) && !defined(__SSE2_MATH__)
#error "32-bit x86 without SSE2 arithmetic (x87 extended precision)"
#endif
#if defined(__FAST_MATH__)
#error "fast-math is on"
#endif

double product(double a, double b) { return a * b; }
