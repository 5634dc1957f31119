# C-level declarations of the standard normal's entry points, for cimport by
# other extension modules:
#
#     from qarvel.normal cimport _LOG_CDF, _INV_MILLS, _INV_MILLS_DELTA
#
# The entry points are plain C functions of doubles; they never raise and may
# be called without the interpreter lock.  Compile the kernel sources
# _kernels/mills.cpp and _kernels/normal.cpp (under qarvel.get_include())
# into the importing module, with -ffp-contract=off, to get results
# identical to qarvel.normal.

cdef extern from "_kernels/normal.hpp" nogil:
    # log Phi(x)
    double _LOG_CDF "qarvel_NormLogCdf"(double x) noexcept
    # phi(x)/Phi(x), the inverse Mills ratio
    double _INV_MILLS "qarvel_InvMills"(double x) noexcept
    # lambda(x) (lambda(x) + x) = -lambda'(x)
    double _INV_MILLS_DELTA "qarvel_InvMillsDelta"(double x) noexcept
