# cython: language_level=3
"""The regime thresholds of the kernels, as the compiled kernels compare
against them.

Each kernel changes method at a few fixed arguments: the Mills ratio
switches from its table to continued fractions at 9.5, the divided
difference from the series to the continued fraction at x - dx = 21.2, and
so on.  The values live in one C++ header, ``_kernels/regimes.hpp``, from
which the kernels take them; this module reads the same table, so that tests
and tools take the thresholds from here instead of restating them.

Attributes
----------
THRESHOLDS : dict
    ``THRESHOLDS[kernel][dtype][name]``: the threshold ``name`` of
    ``kernel`` in the working type ``dtype`` (``"float64"`` or
    ``"float32"``), a Python float.  A float32 value is exactly the float32
    the kernel compares against (the float nearest to the decimal, which
    need not be the float64 value rounded again).

Notes
-----
The kernels, and the names of their thresholds (``x`` the argument; for the
divided difference ``a = x - dx``):

- ``MillsRatio``, ``MillsRatioDeriv1``, ``MillsRatioDeriv3``: ``neg_cutoff``
  (+inf below), ``rrel_to`` (the table on [0, 1]), ``cf_from`` (continued
  fractions from there), ``depth10_from`` ... ``depth2_from`` (the depth
  falls by 2 at each), ``inv_from`` (1/x), ``u_guard`` (on u = x^2 + 3) and
  ``guard_from`` (the first x beyond it).
- ``MillsRatioDiff``: the small-step bound ``dx < (small_dx_offset + x)
  small_dx_slope``, ``cf_from`` and ``depth6_from`` ... ``depth2_from`` in
  ``a``, ``d3_cf_from``, ``neg_small_y`` and ``neg_small_dx`` (reflection
  for x < 0).
- ``MillsRatioDiff_CF``: ``far_from``.
- ``TruncNorm``: ``narrow_h``, ``narrow_xh``, ``var_narrow_xh``,
  ``central_from``, ``central_p``, ``far_from``, ``expm1_below``.
- ``TruncNormDraw`` (the draws of ``truncnorm.rvs``, in float64):
  ``one_sided_y``, ``untruncated_lw``, ``root_huge``.
- ``Normal``: ``asymptotic_from``, ``delta_tail_from``, ``delta_zero_x2``.

Examples
--------
>>> from qarvel._regimes import THRESHOLDS
>>> THRESHOLDS["MillsRatio"]["float64"]["cf_from"]
9.5
>>> THRESHOLDS["MillsRatio"]["float32"]["depth4_from"]
59.29999923706055
>>> THRESHOLDS["MillsRatioDiff"]["float64"]["cf_from"] == THRESHOLDS["MillsRatioDeriv1"]["float64"]["depth8_from"]
True
"""

cdef extern from "_kernels/regimes.hpp" namespace "qarvel" nogil:
    cdef struct RegimeThreshold:
        const char* name
        double in_double
        float in_float

    cdef struct RegimeList:
        const char* kernel
        const RegimeThreshold* rows
        size_t count

    const RegimeList* RegimeTable(int* count)


cdef dict _read():
    cdef int n = 0
    cdef const RegimeList* lists = RegimeTable(&n)
    cdef const RegimeThreshold* row
    table = {}
    for i in range(n):
        f64 = {}
        f32 = {}
        for j in range(lists[i].count):
            row = &lists[i].rows[j]
            name = row.name.decode()
            f64[name] = row.in_double
            f32[name] = <double>row.in_float
        table[lists[i].kernel.decode()] = {"float64": f64, "float32": f32}
    return table


THRESHOLDS = _read()
