"""The accuracy checker of the tests (helpers.check_accuracy) fails where it
should, and names the worst point."""

import math
from fractions import Fraction

import pytest

import helpers as h


def _third(x):
    return Fraction(1, 3) * Fraction(x)


def test_check_accuracy_names_the_worst_point():
    # x/3 rounded is within half an ulp; a result off by k ulps at x = k
    # (below 2^-52 relative per ulp at these x) fails at the largest k
    off = lambda x: (x / 3) * (1 + x * 2.0**-52)
    assert h.check_accuracy(lambda x: x / 3, _third, [1.0, 2.0, 5.0], 0.5) <= 0.5
    with pytest.raises(AssertionError, match=r"worst point \(7\.0,\)"):
        h.check_accuracy(off, _third, [1.0, 7.0, 3.0], 2.0)
    # a bound per point, and one per result of a function of two results
    h.check_accuracy(off, _third, [1.0, 7.0, 3.0], lambda x: x + 1)
    with pytest.raises(AssertionError, match=r"\(result 1\)"):
        h.check_accuracy(lambda x: (x / 3, off(x)), lambda x: (_third(x), _third(x)), [6.0], (0.5, 3.0))


@pytest.mark.parametrize("bad", [math.nan, math.inf, -1.0])
def test_check_accuracy_refuses_what_is_no_approximation(bad):
    with pytest.raises(AssertionError):
        h.check_accuracy(lambda x: bad, _third, [1.0], 1e6)
