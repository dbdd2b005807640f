"""The constrained relaxation example reaches the local-search minimum of
polynomials on a ball cut by a half-space, through CSDP and through cvxopt,
and its SDPA file reads back as written."""

import shutil
import sys
from pathlib import Path

import numpy as np
import pytest

pytest.importorskip("cvxopt")
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "examples"))
import constrained_relaxation as ex  # noqa: E402

import hompoly  # noqa: E402

PROBLEMS = [
    ex.EXAMPLE,
    # x1^3 + x2^2 x3 - x1 x2 x3 + 2 x3^2 - x2 + x1^2 x2^2, cut by x1 - x2 + x3 <= 0.3.
    dict(n=3, exponents=[[3, 0, 0], [0, 2, 1], [1, 1, 1], [0, 0, 2], [0, 1, 0], [2, 2, 0]],
         coefficients=[1.0, 1.0, -1.0, 2.0, -1.0, 1.0], a=np.array([1.0, -1.0, 1.0]), b=0.3),
]


@pytest.mark.parametrize("problem", PROBLEMS)
def test_bound_reaches_the_local_minimum(problem, tmp_path):
    n = problem["n"]
    constraints = ex.ball_and_half_space(n, problem["a"], problem["b"])
    c, blocks, offset = ex.relaxation(n, 2, problem["exponents"], problem["coefficients"], constraints)
    minimum = ex.local_minimum(problem["exponents"], problem["coefficients"], problem["a"], problem["b"])
    # The file reads back as written, and cvxopt solves what was read.
    path = tmp_path / "relaxation.dat-s"
    ex.write_sdpa(path, c, blocks)
    c_read, blocks_read = ex.read_sdpa(path)
    assert np.array_equal(c_read, c)
    assert all(abs(a - b).max() == 0 for a, b in zip(blocks_read, blocks))
    z = ex.solve_cvxopt(c_read, blocks_read)
    assert abs(offset + c @ z - minimum) < 1e-6
    if shutil.which("csdp") is None:
        pytest.skip("csdp is not installed (Debian coinor-csdp)")
    z, matrices = ex.solve_csdp(c, blocks)
    assert abs(offset + c @ z - minimum) < 1e-6
    # The solver's matrices are the moment and localizing matrices of y.
    y = np.r_[1.0, z]
    for b, x in zip(blocks, matrices):
        assert np.allclose((b.T @ y).reshape(x.shape), x, atol=1e-6)
        assert np.linalg.eigvalsh(x).min() > -1e-6


def test_homogenised_moments_start_with_the_constant():
    # exporows(n + 1, 2d) lists 1 first, then x1 .. xn, as the relaxation assumes.
    rows = hompoly.exporows(3, 4)
    assert rows[0].tolist() == [4, 0, 0] and rows[1:3, 1:].tolist() == [[1, 0], [0, 1]]
