// The code that runs before the processor's features are known (module
// initialisation, the scalar kernels, the loops that choose a vector path)
// is compiled for baseline x86-64.  With the build's flags no AVX may be
// enabled outside the vector paths, whatever the compiler's own default or
// the flags given to the build (-mavx, -march=native, ...).
#if defined(__AVX__)
#error "AVX is enabled for the whole build: remove -mavx*, -march=... from the compiler flags"
#endif

double sum(double a, double b) { return a + b; }
