# C-level declarations of the truncated-normal entry points, for cimport by
# other extension modules:
#
#     from qarvel.truncnorm cimport _TN_LOG_MASS, _TN_MEAN, _TN_VAR
#     from qarvel.truncnorm cimport _TN_LOG_MASS_GRAD, _TN_MOMENTS
#     from qarvel.truncnorm cimport _TN_CDF, _TN_SF, _TN_LOG_CDF, _TN_LOG_SF, _TN_PPF
#     from qarvel.truncnorm cimport _TN_CDF_LOC, _TN_SF_LOC, _TN_LOG_CDF_LOC, _TN_LOG_SF_LOC, _TN_PPF_LOC
#     from qarvel.truncnorm cimport _TN_RVS, _TN_RVS_LOC
#
# The entry points are plain C functions of doubles; they never raise and may
# be called without the interpreter lock.  Compile the kernel sources
# _kernels/mills.cpp, _kernels/symdiff.cpp, _kernels/truncnorm_moments.cpp,
# _kernels/truncnorm_dist.cpp and _kernels/truncnorm_ppf.cpp (under
# qarvel.get_include()) into the importing module, with -ffp-contract=off, to
# get results identical to qarvel.truncnorm.

cdef extern from "_kernels/truncnorm.hpp" nogil:
    # log(Phi(b) - Phi(a)) for the standard normal; -inf for a = b, NaN for
    # a > b or a NaN bound
    double _TN_LOG_MASS "qarvel_TruncNormLogMass"(double a, double b) noexcept
    # E[X | a < X < b]; a for a = b
    double _TN_MEAN "qarvel_TruncNormMean"(double a, double b) noexcept
    # Var[X | a < X < b]; 0 for a = b
    double _TN_VAR "qarvel_TruncNormVar"(double a, double b) noexcept
    # the gradient of the log mass: da = -phi(a)/Z, db = phi(b)/Z, with
    # Z = Phi(b) - Phi(a); (-inf, +inf) for a = b
    void _TN_LOG_MASS_GRAD "qarvel_TruncNormLogMassGrad"(double a, double b, double* da, double* db) noexcept
    # log mass, mean and variance of N(loc, scale^2) truncated to [lo, hi],
    # in its own units; NaN unless 0 < scale < inf, loc finite and lo <= hi
    void _TN_MOMENTS "qarvel_TruncNormMoments"(double lo, double hi, double loc, double scale,
                                                double* log_mass, double* mean, double* var) noexcept
    # P(X <= x | a < X < b), P(X > x | a < X < b) and their logs; 0/1 (or
    # -inf/0) outside [a, b], NaN for a NaN argument or a > b
    double _TN_CDF "qarvel_TruncNormCdf"(double x, double a, double b) noexcept
    double _TN_SF "qarvel_TruncNormSf"(double x, double a, double b) noexcept
    double _TN_LOG_CDF "qarvel_TruncNormLogCdf"(double x, double a, double b) noexcept
    double _TN_LOG_SF "qarvel_TruncNormLogSf"(double x, double a, double b) noexcept
    # the quantile function: a for q = 0 or a = b, b for q = 1, NaN for q
    # outside [0, 1], a NaN argument or a > b
    double _TN_PPF "qarvel_TruncNormPpf"(double q, double a, double b) noexcept
    # the same five for N(loc, scale^2) truncated to [lo, hi], in its own
    # units (the point measured from the nearer bound); the ones above for
    # loc = 0 and scale = 1; NaN unless 0 < scale < inf and loc is finite
    double _TN_CDF_LOC "qarvel_TruncNormCdfLoc"(double x, double lo, double hi, double loc, double scale) noexcept
    double _TN_SF_LOC "qarvel_TruncNormSfLoc"(double x, double lo, double hi, double loc, double scale) noexcept
    double _TN_LOG_CDF_LOC "qarvel_TruncNormLogCdfLoc"(double x, double lo, double hi, double loc,
                                                       double scale) noexcept
    double _TN_LOG_SF_LOC "qarvel_TruncNormLogSfLoc"(double x, double lo, double hi, double loc,
                                                     double scale) noexcept
    double _TN_PPF_LOC "qarvel_TruncNormPpfLoc"(double q, double lo, double hi, double loc, double scale) noexcept

cdef extern from "_kernels/truncnorm_rvs.hpp" nogil:
    # n draws, element i on [a[i*sa], b[i*sb]] (strides in elements), from
    # next_double(state), uniform on [0, 1) (a bitgen_t's state and
    # next_double); compile _kernels/truncnorm_rvs.cpp in as well.  Returns 1
    # if some element had a > b (its draw is NaN), else 0.
    int _TN_RVS "qarvel_TruncNormRvs"(Py_ssize_t n, const double* a, Py_ssize_t sa, const double* b,
                                      Py_ssize_t sb, double* out, void* state,
                                      double (*next_double)(void*) noexcept nogil) noexcept
    # the same in the units of N(loc[i*sloc], scale[i*sscale]^2) on
    # [lo[i*slo], hi[i*shi]], the same uniforms: _TN_RVS's draws for loc = 0
    # and scale = 1; returns 1 also for an infinite loc or scale <= 0
    int _TN_RVS_LOC "qarvel_TruncNormRvsLoc"(Py_ssize_t n, const double* lo, Py_ssize_t slo, const double* hi,
                                             Py_ssize_t shi, const double* loc, Py_ssize_t sloc,
                                             const double* scale, Py_ssize_t sscale, double* out, void* state,
                                             double (*next_double)(void*) noexcept nogil) noexcept
