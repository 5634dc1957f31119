"""Accuracy figures: the largest relative error of each kernel, per
function, type and regime, in units of 2^-52 (float64) or 2^-23
(float32), found by tools/accuracy_sweep.py (its docstring says how) and
rounded up to two significant digits; and the worst point of each.

Written by `python tools/accuracy_sweep.py --write tests/accuracy_figures.py`.
The tests take their tolerances from FIGURES and measure the WORST points
beside their own samples; the README and the docstrings quote the figures
(tests/test_accuracy_figures.py checks that they do)."""

INF = float("inf")

# (function, type, regime) -> figure
FIGURES = {
    ('logrel', 'float32', 'x > -1'): 1.1,
    ('logrel', 'float64', 'x > -1'): 1.0,
    ('millsratio', 'float32', '-1 <= x < 0: reflection'): 2.2,
    ('millsratio', 'float32', '0 <= x <= 1: table'): 1.1,
    ('millsratio', 'float32', '1 < x < 9.5: table'): 1.3,
    ('millsratio', 'float32', '9.5 <= x < 6.7e7: continued fraction'): 1.5,
    ('millsratio', 'float32', 'x >= 6.7e7: 1/x'): 0.5,
    ('millsratio', 'float64', '-1 <= x < 0: reflection'): 2.4,
    ('millsratio', 'float64', '0 <= x <= 1: table'): 1.8,
    ('millsratio', 'float64', '1 < x < 9.5: table'): 1.2,
    ('millsratio', 'float64', '9.5 <= x < 6.7e7: continued fraction'): 2.1,
    ('millsratio', 'float64', 'x >= 6.7e7: 1/x'): 1.6,
    ('millsratio_d1', 'float32', '-1 <= x < 0: reflection'): 1.7,
    ('millsratio_d1', 'float32', '0 <= x <= 1: table'): 2.6,
    ('millsratio_d1', 'float32', '1 < x < 11.5: table'): 1.8,
    ('millsratio_d1', 'float32', '11.5 <= x < 2^256 (float 2^32): continued fraction'): 1.8,
    ('millsratio_d1', 'float32', 'x >= 2^256 (float 2^32): 1/x^2'): 1.0,
    ('millsratio_d1', 'float64', '-1 <= x < 0: reflection'): 1.4,
    ('millsratio_d1', 'float64', '0 <= x <= 1: table'): 3.8,
    ('millsratio_d1', 'float64', '1 < x < 11.5: table'): 1.9,
    ('millsratio_d1', 'float64', '11.5 <= x < 2^256 (float 2^32): continued fraction'): 2.5,
    ('millsratio_d1', 'float64', 'x >= 2^256 (float 2^32): 1/x^2'): 0.97,
    ('millsratio_d3', 'float32', '-1 <= x < 0: reflection'): 2.1,
    ('millsratio_d3', 'float32', '0 <= x < 17.1: table'): 3.3,
    ('millsratio_d3', 'float32', '17.1 <= x < 2^256 (float 2^32): continued fraction'): 3.8,
    ('millsratio_d3', 'float32', 'x >= 2^256 (float 2^32): 6/x^4'): 1.6,
    ('millsratio_d3', 'float64', '-1 <= x < 0: reflection'): 2.1,
    ('millsratio_d3', 'float64', '0 <= x < 17.1: table'): 2.9,
    ('millsratio_d3', 'float64', '17.1 <= x < 2^256 (float 2^32): continued fraction'): 3.5,
    ('millsratio_d3', 'float64', 'x >= 2^256 (float 2^32): 6/x^4'): 1.4,
    ('millsratio_dd', 'float32', 'direct: dx >= 0.0392 (x + 1.25), x - dx >= -1'): 33.0,
    ('millsratio_dd', 'float32', 'small dx, x - dx < 21.2: series'): 6.9,
    ('millsratio_dd', 'float32', 'small dx, x - dx >= 21.2: continued fraction'): 9.7,
    ('millsratio_dd', 'float64', 'direct: dx >= 0.0392 (x + 1.25), x - dx >= -1'): 37.0,
    ('millsratio_dd', 'float64', 'small dx, x - dx < 21.2: series'): 67.0,
    ('millsratio_dd', 'float64', 'small dx, x - dx >= 21.2: continued fraction'): 8.0,
    ('millsratio_dd_cf', 'float32', 'n_terms = 2'): 4.4,
    ('millsratio_dd_cf', 'float32', 'n_terms = 4'): 7.6,
    ('millsratio_dd_cf', 'float32', 'n_terms = 6'): 9.1,
    ('millsratio_dd_cf', 'float32', 'n_terms = 8'): 13.0,
    ('millsratio_dd_cf', 'float64', 'n_terms = 2'): 3.1,
    ('millsratio_dd_cf', 'float64', 'n_terms = 4'): 5.6,
    ('millsratio_dd_cf', 'float64', 'n_terms = 6'): 7.7,
    ('millsratio_dd_cf', 'float64', 'n_terms = 8'): 9.7,
    ('millsratio_rel_below1', 'float32', '0 <= x <= 1: table'): 0.9,
    ('millsratio_rel_below1', 'float64', '0 <= x <= 1: table'): 0.94,
    ('normal.inv_mills', 'float32', '-2^27 < x <= 0 (float -2^13): 1/R(-x)'): 1.6,
    ('normal.inv_mills', 'float32', 'x <= -2^27: -x'): 0.13,
    ('normal.inv_mills', 'float32', 'x > 0: phi/(1 - Q)'): 2.9,
    ('normal.inv_mills', 'float64', '-2^27 < x <= 0 (float -2^13): 1/R(-x)'): 2.0,
    ('normal.inv_mills', 'float64', 'x <= -2^27: -x'): 0.25,
    ('normal.inv_mills', 'float64', 'x > 0: phi/(1 - Q)'): 3.1,
    ('normal.inv_mills_delta', 'float32', '-2^27 < x <= 0: F1/R^2'): 4.7,
    ('normal.inv_mills_delta', 'float32', '0 < x < 30: lambda (lambda + x)'): 6.0,
    ('normal.inv_mills_delta', 'float32', 'x <= -2^27: 1'): 0.13,
    ('normal.inv_mills_delta', 'float32', 'x >= 30 (float 10): x phi(x)'): 2.5,
    ('normal.inv_mills_delta', 'float64', '-2^27 < x <= 0: F1/R^2'): 7.3,
    ('normal.inv_mills_delta', 'float64', '0 < x < 30: lambda (lambda + x)'): 5.7,
    ('normal.inv_mills_delta', 'float64', 'x <= -2^27: 1'): 0.25,
    ('normal.inv_mills_delta', 'float64', 'x >= 30 (float 10): x phi(x)'): 1.8,
    ('normal.log_cdf', 'float32', 'x <= 0: -x^2/2 - log sqrt(2 pi) + log R(-x)'): 1.6,
    ('normal.log_cdf', 'float32', 'x > 0: log1p(-Q(x))'): 2.9,
    ('normal.log_cdf', 'float64', 'x <= 0: -x^2/2 - log sqrt(2 pi) + log R(-x)'): 1.6,
    ('normal.log_cdf', 'float64', 'x > 0: log1p(-Q(x))'): 3.3,
    ('powrel', 'float32', '|a log1p(x)| < 1'): 2.1,
    ('powrel', 'float64', '|a log1p(x)| < 1'): 1.9,
    ('truncnorm.cdf', 'float32', 'central'): 0.5,
    ('truncnorm.cdf', 'float32', 'narrow: h <= 1, xh <= 1'): 0.5,
    ('truncnorm.cdf', 'float32', 'tail: far, a >= 1e10 (float 3e4)'): 0.41,
    ('truncnorm.cdf', 'float32', 'tail: one-sided [a, inf)'): 0.5,
    ('truncnorm.cdf', 'float32', 'tail: two-sided'): 0.5,
    ('truncnorm.cdf', 'float64', 'central'): 28.0,
    ('truncnorm.cdf', 'float64', 'narrow: h <= 1, xh <= 1'): 42.0,
    ('truncnorm.cdf', 'float64', 'tail: one-sided [a, inf)'): 5.9,
    ('truncnorm.cdf', 'float64', 'tail: two-sided'): 24.0,
    ('truncnorm.log_cdf', 'float32', 'central'): 0.5,
    ('truncnorm.log_cdf', 'float32', 'narrow: h <= 1, xh <= 1'): 0.5,
    ('truncnorm.log_cdf', 'float32', 'tail: far, a >= 1e10 (float 3e4)'): 0.5,
    ('truncnorm.log_cdf', 'float32', 'tail: one-sided [a, inf)'): 0.5,
    ('truncnorm.log_cdf', 'float32', 'tail: two-sided'): 0.5,
    ('truncnorm.log_cdf', 'float64', 'central'): 30.0,
    ('truncnorm.log_cdf', 'float64', 'narrow: h <= 1, xh <= 1'): 30.0,
    ('truncnorm.log_cdf', 'float64', 'tail: one-sided [a, inf)'): 3.9,
    ('truncnorm.log_cdf', 'float64', 'tail: two-sided'): 20.0,
    ('truncnorm.log_mass', 'float32', 'central'): 3.8,
    ('truncnorm.log_mass', 'float32', 'narrow: h <= 1, xh <= 1'): 5.7,
    ('truncnorm.log_mass', 'float32', 'tail: far, a >= 1e10 (float 3e4)'): 0.68,
    ('truncnorm.log_mass', 'float32', 'tail: one-sided [a, inf)'): 1.5,
    ('truncnorm.log_mass', 'float32', 'tail: two-sided'): 4.4,
    ('truncnorm.log_mass', 'float64', 'central'): 4.2,
    ('truncnorm.log_mass', 'float64', 'narrow: h <= 1, xh <= 1'): 7.1,
    ('truncnorm.log_mass', 'float64', 'tail: far, a >= 1e10 (float 3e4)'): 0.5,
    ('truncnorm.log_mass', 'float64', 'tail: one-sided [a, inf)'): 1.5,
    ('truncnorm.log_mass', 'float64', 'tail: two-sided'): 4.3,
    ('truncnorm.log_mass_grad', 'float32', 'central'): 3.5,
    ('truncnorm.log_mass_grad', 'float32', 'narrow: h <= 1, xh <= 1'): 4.3,
    ('truncnorm.log_mass_grad', 'float32', 'tail: far, a >= 1e10 (float 3e4)'): 1.5,
    ('truncnorm.log_mass_grad', 'float32', 'tail: one-sided [a, inf)'): 1.6,
    ('truncnorm.log_mass_grad', 'float32', 'tail: two-sided'): 3.8,
    ('truncnorm.log_mass_grad', 'float64', 'central'): 3.7,
    ('truncnorm.log_mass_grad', 'float64', 'narrow: h <= 1, xh <= 1'): 5.3,
    ('truncnorm.log_mass_grad', 'float64', 'tail: far, a >= 1e10 (float 3e4)'): 0.71,
    ('truncnorm.log_mass_grad', 'float64', 'tail: one-sided [a, inf)'): 2.1,
    ('truncnorm.log_mass_grad', 'float64', 'tail: two-sided'): 3.5,
    ('truncnorm.log_sf', 'float32', 'central'): 0.5,
    ('truncnorm.log_sf', 'float32', 'narrow: h <= 1, xh <= 1'): 0.5,
    ('truncnorm.log_sf', 'float32', 'tail: far, a >= 1e10 (float 3e4)'): 0.5,
    ('truncnorm.log_sf', 'float32', 'tail: one-sided [a, inf)'): 0.5,
    ('truncnorm.log_sf', 'float32', 'tail: two-sided'): 0.5,
    ('truncnorm.log_sf', 'float64', 'central'): 30.0,
    ('truncnorm.log_sf', 'float64', 'narrow: h <= 1, xh <= 1'): 30.0,
    ('truncnorm.log_sf', 'float64', 'tail: one-sided [a, inf)'): 6.4,
    ('truncnorm.log_sf', 'float64', 'tail: two-sided'): 25.0,
    ('truncnorm.mean', 'float32', 'central'): 3.6,
    ('truncnorm.mean', 'float32', 'narrow: h <= 1, xh <= 1'): 2.6,
    ('truncnorm.mean', 'float32', 'tail: far, a >= 1e10 (float 3e4)'): 0.71,
    ('truncnorm.mean', 'float32', 'tail: one-sided [a, inf)'): 1.6,
    ('truncnorm.mean', 'float32', 'tail: two-sided'): 3.3,
    ('truncnorm.mean', 'float64', 'central'): 3.6,
    ('truncnorm.mean', 'float64', 'narrow: h <= 1, xh <= 1'): 2.7,
    ('truncnorm.mean', 'float64', 'tail: far, a >= 1e10 (float 3e4)'): 0.69,
    ('truncnorm.mean', 'float64', 'tail: one-sided [a, inf)'): 2.2,
    ('truncnorm.mean', 'float64', 'tail: two-sided'): 3.5,
    ('truncnorm.moments', 'float32', 'central'): 4.2,
    ('truncnorm.moments', 'float32', 'narrow: h <= 1, xh <= 1'): 0.69,
    ('truncnorm.moments', 'float32', 'tail: far, a >= 1e10 (float 3e4)'): 1.9,
    ('truncnorm.moments', 'float32', 'tail: one-sided [a, inf)'): 0.33,
    ('truncnorm.moments', 'float32', 'tail: two-sided'): 0.88,
    ('truncnorm.moments', 'float64', 'central'): 14.0,
    ('truncnorm.moments', 'float64', 'narrow: h <= 1, xh <= 1'): 6.5,
    ('truncnorm.moments', 'float64', 'tail: far, a >= 1e10 (float 3e4)'): 1.9,
    ('truncnorm.moments', 'float64', 'tail: one-sided [a, inf)'): 28.0,
    ('truncnorm.moments', 'float64', 'tail: two-sided'): 36.0,
    ('truncnorm.ppf', 'float32', 'central'): 0.5,
    ('truncnorm.ppf', 'float32', 'narrow: h <= 1, xh <= 1'): 0.5,
    ('truncnorm.ppf', 'float32', 'tail: far, a >= 1e10 (float 3e4)'): 0.5,
    ('truncnorm.ppf', 'float32', 'tail: one-sided [a, inf)'): 0.5,
    ('truncnorm.ppf', 'float32', 'tail: two-sided'): 0.5,
    ('truncnorm.ppf', 'float64', 'central'): 32.0,
    ('truncnorm.ppf', 'float64', 'narrow: h <= 1, xh <= 1'): 25.0,
    ('truncnorm.ppf', 'float64', 'tail: far, a >= 1e10 (float 3e4)'): 0.00028,
    ('truncnorm.ppf', 'float64', 'tail: one-sided [a, inf)'): 1.5,
    ('truncnorm.ppf', 'float64', 'tail: two-sided'): 30.0,
    ('truncnorm.sf', 'float32', 'central'): 0.5,
    ('truncnorm.sf', 'float32', 'narrow: h <= 1, xh <= 1'): 0.5,
    ('truncnorm.sf', 'float32', 'tail: far, a >= 1e10 (float 3e4)'): 0.49,
    ('truncnorm.sf', 'float32', 'tail: one-sided [a, inf)'): 0.5,
    ('truncnorm.sf', 'float32', 'tail: two-sided'): 0.5,
    ('truncnorm.sf', 'float64', 'central'): 28.0,
    ('truncnorm.sf', 'float64', 'narrow: h <= 1, xh <= 1'): 33.0,
    ('truncnorm.sf', 'float64', 'tail: one-sided [a, inf)'): 3.5,
    ('truncnorm.sf', 'float64', 'tail: two-sided'): 24.0,
    ('truncnorm.var', 'float32', 'central'): 15.0,
    ('truncnorm.var', 'float32', 'narrow: h <= 1, xh <= 1.5'): 5.9,
    ('truncnorm.var', 'float32', 'tail: far, a >= 1e10 (float 3e4)'): 1.6,
    ('truncnorm.var', 'float32', 'tail: one-sided [a, inf)'): 21.0,
    ('truncnorm.var', 'float32', 'tail: two-sided'): 25.0,
    ('truncnorm.var', 'float64', 'central'): 15.0,
    ('truncnorm.var', 'float64', 'narrow: h <= 1, xh <= 1.5'): 8.4,
    ('truncnorm.var', 'float64', 'tail: far, a >= 1e10 (float 3e4)'): 1.5,
    ('truncnorm.var', 'float64', 'tail: one-sided [a, inf)'): 32.0,
    ('truncnorm.var', 'float64', 'tail: two-sided'): 38.0,
}

# (function, type, regime) -> the worst point found (the arguments)
WORST = {
    ('logrel', 'float32', 'x > -1'): (1.820371150970459,),  # 1.1, the largest over every float
    ('logrel', 'float64', 'x > -1'): (-0.99999989043104,),  # 0.99
    ('millsratio', 'float32', '-1 <= x < 0: reflection'): (-0.0005981183494441211,),  # 2.18
    ('millsratio', 'float32', '0 <= x <= 1: table'): (0.9153512716293335,),  # 1.06
    ('millsratio', 'float32', '1 < x < 9.5: table'): (1.145578145980835,),  # 1.27
    ('millsratio', 'float32', '9.5 <= x < 6.7e7: continued fraction'): (15.781478881835938,),  # 1.42
    ('millsratio', 'float32', 'x >= 6.7e7: 1/x'): (67108860.0,),  # 0.5
    ('millsratio', 'float64', '-1 <= x < 0: reflection'): (-0.00919294217063624,),  # 2.33
    ('millsratio', 'float64', '0 <= x <= 1: table'): (0.9999992870513987,),  # 1.75
    ('millsratio', 'float64', '1 < x < 9.5: table'): (1.000078438024932,),  # 1.1
    ('millsratio', 'float64', '9.5 <= x < 6.7e7: continued fraction'): (59.301294781174725,),  # 2.08
    ('millsratio', 'float64', 'x >= 6.7e7: 1/x'): (67000000.23573771,),  # 1.5
    ('millsratio_d1', 'float32', '-1 <= x < 0: reflection'): (-0.9883950352668762,),  # 1.63
    ('millsratio_d1', 'float32', '0 <= x <= 1: table'): (0.9995740652084351,),  # 2.56
    ('millsratio_d1', 'float32', '1 < x < 11.5: table'): (9.854738235473633,),  # 1.79
    ('millsratio_d1', 'float32', '11.5 <= x < 2^256 (float 2^32): continued fraction'): (22.61591148376465,),  # 1.74
    ('millsratio_d1', 'float32', 'x >= 2^256 (float 2^32): 1/x^2'): (9007198717870080.0,),  # 1
    ('millsratio_d1', 'float64', '-1 <= x < 0: reflection'): (-0.8618895133472486,),  # 1.38
    ('millsratio_d1', 'float64', '0 <= x <= 1: table'): (0.9999999999219719,),  # 3.76
    ('millsratio_d1', 'float64', '1 < x < 11.5: table'): (11.036450701474001,),  # 1.87
    ('millsratio_d1', 'float64', '11.5 <= x < 2^256 (float 2^32): continued fraction'): (41.00000032843236,),  # 2.45
    ('millsratio_d1', 'float64', 'x >= 2^256 (float 2^32): 1/x^2'): (4.618393847986501e+136,),  # 0.968
    ('millsratio_d3', 'float32', '-1 <= x < 0: reflection'): (-0.9968704581260681,),  # 2.05
    ('millsratio_d3', 'float32', '0 <= x < 17.1: table'): (15.939159393310547,),  # 3.21
    ('millsratio_d3', 'float32', '17.1 <= x < 2^256 (float 2^32): continued fraction'): (25.377273559570312,),  # 3.73
    ('millsratio_d3', 'float32', 'x >= 2^256 (float 2^32): 6/x^4'): (4729402368.0,),  # 1.52
    ('millsratio_d3', 'float64', '-1 <= x < 0: reflection'): (-0.8215833995861199,),  # 2.03
    ('millsratio_d3', 'float64', '0 <= x < 17.1: table'): (8.57213760227829,),  # 2.83
    ('millsratio_d3', 'float64', '17.1 <= x < 2^256 (float 2^32): continued fraction'): (25.400005891255894,),  # 3.5
    ('millsratio_d3', 'float64', 'x >= 2^256 (float 2^32): 6/x^4'): (1.1579208923731622e+77,),  # 1.33
    ('millsratio_dd', 'float32', 'direct: dx >= 0.0392 (x + 1.25), x - dx >= -1'): (50.75789260864258, 2.038713216781616,),  # 32.8
    ('millsratio_dd', 'float32', 'small dx, x - dx < 21.2: series'): (21.89649772644043, 0.9073412418365479,),  # 6.81
    ('millsratio_dd', 'float32', 'small dx, x - dx >= 21.2: continued fraction'): (32.21180725097656, 7.610446482431144e-05,),  # 9.65
    ('millsratio_dd', 'float64', 'direct: dx >= 0.0392 (x + 1.25), x - dx >= -1'): (57.2315935556003, 2.3105888794537925,),  # 36.7
    ('millsratio_dd', 'float64', 'small dx, x - dx < 21.2: series'): (10.725381487371784, 0.46942767900296134,),  # 66.1
    ('millsratio_dd', 'float64', 'small dx, x - dx >= 21.2: continued fraction'): (25.32954939208465, 0.05855823216074593,),  # 7.95
    ('millsratio_dd_cf', 'float32', 'n_terms = 2'): (8445.123046875, 12.76866340637207,),  # 4.31
    ('millsratio_dd_cf', 'float32', 'n_terms = 4'): (516.6987915039062, 0.03999558463692665,),  # 7.54
    ('millsratio_dd_cf', 'float32', 'n_terms = 6'): (516.6987915039062, 0.03999558463692665,),  # 9.07
    ('millsratio_dd_cf', 'float32', 'n_terms = 8'): (4108.3759765625, 0.4817591607570648,),  # 12.5
    ('millsratio_dd_cf', 'float64', 'n_terms = 2'): (263830.3102880083, 153.8748363743125,),  # 3.04
    ('millsratio_dd_cf', 'float64', 'n_terms = 4'): (32.19952114628804, 0.0009082340985630746,),  # 5.58
    ('millsratio_dd_cf', 'float64', 'n_terms = 6'): (32.199521146288035, 0.0009082340985630755,),  # 7.62
    ('millsratio_dd_cf', 'float64', 'n_terms = 8'): (33.08548575911058, 0.7509676679109953,),  # 9.64
    ('millsratio_rel_below1', 'float32', '0 <= x <= 1: table'): (0.9164327383041382,),  # 0.895
    ('millsratio_rel_below1', 'float64', '0 <= x <= 1: table'): (0.07979986918249331,),  # 0.936
    ('normal.inv_mills', 'float32', '-2^27 < x <= 0 (float -2^13): 1/R(-x)'): (-15.87895679473877,),  # 1.57
    ('normal.inv_mills', 'float32', 'x <= -2^27: -x'): (-8192.0,),  # 0.125
    ('normal.inv_mills', 'float32', 'x > 0: phi/(1 - Q)'): (0.12429696321487427,),  # 2.8
    ('normal.inv_mills', 'float64', '-2^27 < x <= 0 (float -2^13): 1/R(-x)'): (-24.493563591231702,),  # 1.92
    ('normal.inv_mills', 'float64', 'x <= -2^27: -x'): (-134217728.0,),  # 0.25
    ('normal.inv_mills', 'float64', 'x > 0: phi/(1 - Q)'): (0.03391106487827725,),  # 3.06
    ('normal.inv_mills_delta', 'float32', '-2^27 < x <= 0: F1/R^2'): (-0.9808186888694763,),  # 4.62
    ('normal.inv_mills_delta', 'float32', '0 < x < 30: lambda (lambda + x)'): (0.009203259833157063,),  # 5.92
    ('normal.inv_mills_delta', 'float32', 'x <= -2^27: 1'): (-8192.0,),  # 0.125
    ('normal.inv_mills_delta', 'float32', 'x >= 30 (float 10): x phi(x)'): (13.180439949035645,),  # 2.42
    ('normal.inv_mills_delta', 'float64', '-2^27 < x <= 0: F1/R^2'): (-0.9871473943305216,),  # 7.3
    ('normal.inv_mills_delta', 'float64', '0 < x < 30: lambda (lambda + x)'): (0.11991562586202183,),  # 5.69
    ('normal.inv_mills_delta', 'float64', 'x <= -2^27: 1'): (-134217728.0,),  # 0.25
    ('normal.inv_mills_delta', 'float64', 'x >= 30 (float 10): x phi(x)'): (33.995124404910705,),  # 1.75
    ('normal.log_cdf', 'float32', 'x <= 0: -x^2/2 - log sqrt(2 pi) + log R(-x)'): (-0.4179086983203888,),  # 1.54
    ('normal.log_cdf', 'float32', 'x > 0: log1p(-Q(x))'): (1.1553587913513184,),  # 2.83
    ('normal.log_cdf', 'float64', 'x <= 0: -x^2/2 - log sqrt(2 pi) + log R(-x)'): (-0.40867057750934094,),  # 1.56
    ('normal.log_cdf', 'float64', 'x > 0: log1p(-Q(x))'): (24.111785762613284,),  # 3.29
    ('powrel', 'float32', '|a log1p(x)| < 1'): (-0.014647934585809708, -4.451713562011719,),  # 2.06
    ('powrel', 'float64', '|a log1p(x)| < 1'): (214438982871.24396, -0.0025341711092789865,),  # 1.81
    ('truncnorm.cdf', 'float32', 'central'): (0.07245759665966034, -0.7917081117630005, 1.007550597190857,),  # 0.5
    ('truncnorm.cdf', 'float32', 'narrow: h <= 1, xh <= 1'): (8.874820709228516, 8.8748197555542, 8.874835014343262,),  # 0.5
    ('truncnorm.cdf', 'float32', 'tail: far, a >= 1e10 (float 3e4)'): (-32546.486328125, -32588.494140625, -32546.484375,),  # 0.407
    ('truncnorm.cdf', 'float32', 'tail: one-sided [a, inf)'): (6.425723552703857, 6.405304431915283, INF,),  # 0.498
    ('truncnorm.cdf', 'float32', 'tail: two-sided'): (11.448685646057129, 11.388412475585938, 13.430450439453125,),  # 0.5
    ('truncnorm.cdf', 'float64', 'central'): (0.027577077147018073, -0.08298014180610092, 7.858875983979154,),  # 27
    ('truncnorm.cdf', 'float64', 'narrow: h <= 1, xh <= 1'): (0.004400494788437459, -0.09862149378848885, 0.008778987333932918,),  # 41.7
    ('truncnorm.cdf', 'float64', 'tail: one-sided [a, inf)'): (0.4568511078441865, 0.30288818139315904, INF,),  # 5.84
    ('truncnorm.cdf', 'float64', 'tail: two-sided'): (0.09940670128248252, -0.021355481437046277, 2.0627643469418113,),  # 23.7
    ('truncnorm.log_cdf', 'float32', 'central'): (0.9340111017227173, -0.669998824596405, 2.249343156814575,),  # 0.5
    ('truncnorm.log_cdf', 'float32', 'narrow: h <= 1, xh <= 1'): (1.4069994688034058, 1.25311279296875, 1.4573614597320557,),  # 0.5
    ('truncnorm.log_cdf', 'float32', 'tail: far, a >= 1e10 (float 3e4)'): (-131082.671875, -144401.25, -131018.625,),  # 0.499
    ('truncnorm.log_cdf', 'float32', 'tail: one-sided [a, inf)'): (-262144.03125, -INF, -262144.0,),  # 0.5
    ('truncnorm.log_cdf', 'float32', 'tail: two-sided'): (-2047.9998779296875, -2169.551513671875, -2047.9993896484375,),  # 0.5
    ('truncnorm.log_cdf', 'float64', 'central'): (-0.06394265310123246, -17.579479254421145, 0.035688550669934684,),  # 29.4
    ('truncnorm.log_cdf', 'float64', 'narrow: h <= 1, xh <= 1'): (0.04320810808166503, -0.035985686299315485, 0.06536579791130084,),  # 29.1
    ('truncnorm.log_cdf', 'float64', 'tail: one-sided [a, inf)'): (-0.9842241455769952, -INF, -0.6149553308711644,),  # 3.81
    ('truncnorm.log_cdf', 'float64', 'tail: two-sided'): (-0.11980880835188702, -3.4322658652506512, 0.0007409562166850203,),  # 19.3
    ('truncnorm.log_mass', 'float32', 'central'): (-2.0013461112976074, 0.05687485262751579,),  # 3.75
    ('truncnorm.log_mass', 'float32', 'narrow: h <= 1, xh <= 1'): (-0.651902437210083, 1.3478193283081055,),  # 5.66
    ('truncnorm.log_mass', 'float32', 'tail: far, a >= 1e10 (float 3e4)'): (32796.84375, 32955.52734375,),  # 0.675
    ('truncnorm.log_mass', 'float32', 'tail: one-sided [a, inf)'): (-INF, -0.011927683837711811,),  # 1.5
    ('truncnorm.log_mass', 'float32', 'tail: two-sided'): (-0.029429690912365913, 1.9706484079360962,),  # 4.39
    ('truncnorm.log_mass', 'float64', 'central'): (-2.3735551973473736, 0.022082381679986704,),  # 4.19
    ('truncnorm.log_mass', 'float64', 'narrow: h <= 1, xh <= 1'): (-0.5471212801338154, 1.4528787197193214,),  # 7.08
    ('truncnorm.log_mass', 'float64', 'tail: far, a >= 1e10 (float 3e4)'): (552258673393.3607, 563313990933.8298,),  # 0.493
    ('truncnorm.log_mass', 'float64', 'tail: one-sided [a, inf)'): (185.2344315789869, INF,),  # 1.4
    ('truncnorm.log_mass', 'float64', 'tail: two-sided'): (-2.3735551973473736, 0.022082381679986687,),  # 4.28
    ('truncnorm.log_mass_grad', 'float32', 'central'): (-0.04958296939730644, 6.825939655303955,),  # 3.46
    ('truncnorm.log_mass_grad', 'float32', 'narrow: h <= 1, xh <= 1'): (0.1657096892595291, 1.9798930883407593,),  # 4.27
    ('truncnorm.log_mass_grad', 'float32', 'tail: far, a >= 1e10 (float 3e4)'): (32555.845703125, 32555.84765625,),  # 1.48
    ('truncnorm.log_mass_grad', 'float32', 'tail: one-sided [a, inf)'): (-INF, -32.175743103027344,),  # 1.58
    ('truncnorm.log_mass_grad', 'float32', 'tail: two-sided'): (-0.004381919279694557, 2.2308223247528076,),  # 3.73
    ('truncnorm.log_mass_grad', 'float64', 'central'): (-0.1425702651261304, 1.8574297360379415,),  # 3.65
    ('truncnorm.log_mass_grad', 'float64', 'narrow: h <= 1, xh <= 1'): (0.4285365407412683, 2.0446398984089984,),  # 5.24
    ('truncnorm.log_mass_grad', 'float64', 'tail: far, a >= 1e10 (float 3e4)'): (-207222882933406.28, -200927754892435.03,),  # 0.7
    ('truncnorm.log_mass_grad', 'float64', 'tail: one-sided [a, inf)'): (59.30071389757543, INF,),  # 2.02
    ('truncnorm.log_mass_grad', 'float64', 'tail: two-sided'): (-0.009781773455481478, 2.3438675226724883,),  # 3.48
    ('truncnorm.log_sf', 'float32', 'central'): (1.002687692642212, -0.9444128274917603, 1.0555835962295532,),  # 0.499
    ('truncnorm.log_sf', 'float32', 'narrow: h <= 1, xh <= 1'): (-0.13109852373600006, -0.6700002551078796, 0.6751097440719604,),  # 0.499
    ('truncnorm.log_sf', 'float32', 'tail: far, a >= 1e10 (float 3e4)'): (67559.125, 65541.1796875, 489145.21875,),  # 0.5
    ('truncnorm.log_sf', 'float32', 'tail: one-sided [a, inf)'): (1023.9995727539062, 1023.9985961914062, INF,),  # 0.5
    ('truncnorm.log_sf', 'float32', 'tail: two-sided'): (2047.9998779296875, 2047.9993896484375, 5421.4638671875,),  # 0.5
    ('truncnorm.log_sf', 'float64', 'central'): (0.09095300986585693, -0.011924301976398538, 2.791303457647807,),  # 29.5
    ('truncnorm.log_sf', 'float64', 'narrow: h <= 1, xh <= 1'): (0.0066274729675877995, -0.1265198447730321, 0.3692448396665077,),  # 29.6
    ('truncnorm.log_sf', 'float64', 'tail: one-sided [a, inf)'): (0.45685110784418687, 0.30288818139315865, INF,),  # 6.4
    ('truncnorm.log_sf', 'float64', 'tail: two-sided'): (0.09940670128248252, -0.021355481437046277, 2.213278146123755,),  # 25
    ('truncnorm.mean', 'float32', 'central'): (-0.03450154513120651, 2.205237627029419,),  # 3.6
    ('truncnorm.mean', 'float32', 'narrow: h <= 1, xh <= 1'): (-0.4785009026527405, 1.521452784538269,),  # 2.51
    ('truncnorm.mean', 'float32', 'tail: far, a >= 1e10 (float 3e4)'): (-25246706.0, -23756686.0,),  # 0.706
    ('truncnorm.mean', 'float32', 'tail: one-sided [a, inf)'): (-INF, -32.175743103027344,),  # 1.58
    ('truncnorm.mean', 'float32', 'tail: two-sided'): (-0.025545340031385422, 1.9747782945632935,),  # 3.25
    ('truncnorm.mean', 'float64', 'central'): (-3.759689524740269, 0.00021321926320949837,),  # 3.5
    ('truncnorm.mean', 'float64', 'narrow: h <= 1, xh <= 1'): (-0.5069399179000921, 1.4924954306706022,),  # 2.6
    ('truncnorm.mean', 'float64', 'tail: far, a >= 1e10 (float 3e4)'): (102279133661066.92, 490656543623155.0,),  # 0.688
    ('truncnorm.mean', 'float64', 'tail: one-sided [a, inf)'): (59.60884207266676, INF,),  # 2.12
    ('truncnorm.mean', 'float64', 'tail: two-sided'): (-0.00774661863706396, 1.992253381363308,),  # 3.5
    ('truncnorm.moments', 'float32', 'central'): (-126.32353210449219, 57.77263259887695, 56.43191146850586, 74.40692138671875,),  # 4.19
    ('truncnorm.moments', 'float32', 'narrow: h <= 1, xh <= 1'): (5.642606258392334, 5.642606735229492, -30.98650360107422, 0.02020862139761448,),  # 0.687
    ('truncnorm.moments', 'float32', 'tail: far, a >= 1e10 (float 3e4)'): (-1.6198521852493286, -1.619852066040039, -55.584503173828125, 0.0017954467330127954,),  # 1.83
    ('truncnorm.moments', 'float32', 'tail: one-sided [a, inf)'): (-INF, 1.4735363721847534, 42.53266906738281, 8.044780731201172,),  # 0.329
    ('truncnorm.moments', 'float32', 'tail: two-sided'): (-1.619852066040039, -1.6198519468307495, -45.979732513427734, 0.005346809048205614,),  # 0.877
    ('truncnorm.moments', 'float64', 'central'): (-77.11252425720741, 2.0667746171364745, 0.0, 38.143241845901954,),  # 13.8
    ('truncnorm.moments', 'float64', 'narrow: h <= 1, xh <= 1'): (-0.003862862642523846, 8.084167660493952e-05, 0.0, 0.0021109767396004916,),  # 6.46
    ('truncnorm.moments', 'float64', 'tail: far, a >= 1e10 (float 3e4)'): (-1.5804228705668809e+19, -3.278052493712008e+18, 53.8972958581076, 883.8447094768603,),  # 1.82
    ('truncnorm.moments', 'float64', 'tail: one-sided [a, inf)'): (-48.128832954685045, INF, -48.225309089493884, 0.0964761348089175,),  # 27.9
    ('truncnorm.moments', 'float64', 'tail: two-sided'): (22.440024065667316, 54.698267271413314, 3.610132646755884, 18.870995218550735,),  # 35.3
    ('truncnorm.ppf', 'float32', 'central'): (5.924433247925091e-16, -22.433414459228516, 15.149131774902344,),  # 0.499
    ('truncnorm.ppf', 'float32', 'narrow: h <= 1, xh <= 1'): (0.9391956925392151, -1.1305477619171143, 0.3295298218727112,),  # 0.5
    ('truncnorm.ppf', 'float32', 'tail: far, a >= 1e10 (float 3e4)'): (1.5968538781389449e-28, -45733.37890625, -32770.21484375,),  # 0.5
    ('truncnorm.ppf', 'float32', 'tail: one-sided [a, inf)'): (0.6023681163787842, 512.1935424804688, INF,),  # 0.5
    ('truncnorm.ppf', 'float32', 'tail: two-sided'): (0.07205309718847275, 16.000673294067383, 19.688671112060547,),  # 0.5
    ('truncnorm.ppf', 'float64', 'central'): (0.9166609411558982, -2.1980637929323663, 0.03503345205832047,),  # 31.4
    ('truncnorm.ppf', 'float64', 'narrow: h <= 1, xh <= 1'): (0.9578312814566118, -0.11646754920128118, 0.00867993493290833,),  # 24.8
    ('truncnorm.ppf', 'float64', 'tail: far, a >= 1e10 (float 3e4)'): (0.9999999999999991, 10000000000.000338, 10000000000.00581,),  # 0.00027
    ('truncnorm.ppf', 'float64', 'tail: one-sided [a, inf)'): (0.25873266734827566, 0.9714671562012495, INF,),  # 1.47
    ('truncnorm.ppf', 'float64', 'tail: two-sided'): (0.9166609445698936, -2.1980297296011324, 0.03503345205832047,),  # 29.3
    ('truncnorm.sf', 'float32', 'central'): (1.1502516269683838, -13.14756965637207, 35.766666412353516,),  # 0.5
    ('truncnorm.sf', 'float32', 'narrow: h <= 1, xh <= 1'): (-2.731968402862549, -2.7387380599975586, -2.725318193435669,),  # 0.5
    ('truncnorm.sf', 'float32', 'tail: far, a >= 1e10 (float 3e4)'): (30859.9375, 30859.935546875, 30859.9453125,),  # 0.482
    ('truncnorm.sf', 'float32', 'tail: one-sided [a, inf)'): (-10.820425033569336, -INF, -10.808172225952148,),  # 0.5
    ('truncnorm.sf', 'float32', 'tail: two-sided'): (7.158060073852539, 6.96555233001709, 8.315948486328125,),  # 0.5
    ('truncnorm.sf', 'float64', 'central'): (-0.1032349097457377, -3.4254199781588244, 0.0007970745467872329,),  # 27.7
    ('truncnorm.sf', 'float64', 'narrow: h <= 1, xh <= 1'): (-0.0482706841363478, -0.059627468997296505, 0.07746254990598422,),  # 32.4
    ('truncnorm.sf', 'float64', 'tail: one-sided [a, inf)'): (-0.9227101364784329, -INF, -0.5787814878782175,),  # 3.47
    ('truncnorm.sf', 'float64', 'tail: two-sided'): (-0.11279992676731303, -3.4206659625990747, 0.0007408614103326291,),  # 23.2
    ('truncnorm.var', 'float32', 'central'): (-0.034082137048244476, 2.208803415298462,),  # 14.4
    ('truncnorm.var', 'float32', 'narrow: h <= 1, xh <= 1.5'): (-5.368104457855225, -4.785948753356934,),  # 5.86
    ('truncnorm.var', 'float32', 'tail: far, a >= 1e10 (float 3e4)'): (32737.02734375, 32737.029296875,),  # 1.53
    ('truncnorm.var', 'float32', 'tail: one-sided [a, inf)'): (0.9995740652084351, INF,),  # 20.7
    ('truncnorm.var', 'float32', 'tail: two-sided'): (0.9744741320610046, 2.7493185997009277,),  # 24.7
    ('truncnorm.var', 'float64', 'central'): (-0.06076119107999203, 1.9733947848994107,),  # 14.5
    ('truncnorm.var', 'float64', 'narrow: h <= 1, xh <= 1.5'): (7.944466448868107, 8.299317072591379,),  # 8.38
    ('truncnorm.var', 'float64', 'tail: far, a >= 1e10 (float 3e4)'): (-137766183286.68887, -136996316359.85562,),  # 1.49
    ('truncnorm.var', 'float64', 'tail: one-sided [a, inf)'): (0.999999999981122, INF,),  # 31
    ('truncnorm.var', 'float64', 'tail: two-sided'): (0.9999999999983731, 2.736397142180192,),  # 37.2
}
