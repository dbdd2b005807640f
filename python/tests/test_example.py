"""The relaxation example reaches the known minima of two forms on the sphere."""

import sys
from pathlib import Path

import numpy as np
import pytest

pytest.importorskip("cvxopt")
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "examples"))
from sphere_relaxation import sphere_bound  # noqa: E402

CASES = [
    # x1^4 + ... + x4^4: 1/4, at (1, 1, 1, 1) / 2.
    (4, 2, 4 * np.eye(4, dtype=int), np.ones(4), 0.25),
    # -(x1^4 + x2^4 + x3^4): -1, at a unit vector.
    (3, 2, 4 * np.eye(3, dtype=int), -np.ones(3), -1.0),
    # x1^2 x2^2 + x2^2 x3^2 + x3^2 x1^2: 0, at a unit vector.
    (3, 2, [[2, 2, 0], [0, 2, 2], [2, 0, 2]], np.ones(3), 0.0),
]


@pytest.mark.parametrize("n,d,e,c,minimum", CASES)
def test_bound_reaches_the_minimum(n, d, e, c, minimum):
    bound, x = sphere_bound(n, d, e, c)
    assert abs(bound - minimum) < 1e-6
    assert np.allclose(x, x.T) and np.linalg.eigvalsh(x).min() > -1e-7
