"""A lower bound on the minimum of a form p on the unit sphere, from its moment
relaxation built with hompoly and solved with cvxopt.

p of degree 2d in n variables (exponent rows E, coefficients c) becomes the
moment problem: minimise c @ y over moment vectors y of degree 2d whose
moment matrix is positive semidefinite and whose weights @ y, the moment of
(x1^2 + ... + xn^2)^d, is 1.

    /usr/bin/python3 sphere_relaxation.py
"""

from __future__ import annotations

import numpy as np
from cvxopt import matrix, solvers, spmatrix

import hompoly


def sphere_bound(n: int, d: int, exponents, coefficients) -> tuple[float, np.ndarray]:
    """The relaxation's bound and its N x N moment matrix."""
    ranks, positions, weights = hompoly.pairweave(n, d)
    moments, size = len(weights), int(np.sqrt(len(ranks)))
    objective = np.bincount(hompoly.monorank(exponents, degree=2 * d), weights=coefficients,
                            minlength=moments)
    # cvxopt: minimise objective @ y with -G y + s = 0, s (the moment
    # matrix, flattened) semidefinite, and weights @ y = 1.
    g = spmatrix(-1.0, positions.tolist(), ranks.tolist(), (size * size, moments))
    solvers.options["show_progress"] = False
    solution = solvers.sdp(matrix(objective), Gs=[g], hs=[matrix(0.0, (size, size))],
                           A=matrix(weights, (1, moments)), b=matrix(1.0))
    if solution["status"] != "optimal":
        raise RuntimeError(f"the solver stopped with status {solution['status']}")
    y = np.array(solution["x"]).ravel()
    moment_matrix = np.empty((size, size))
    moment_matrix.flat[positions] = y[ranks]
    return float(objective @ y), moment_matrix


if __name__ == "__main__":
    # x1^4 + x2^4 + x3^4 + x4^4 has minimum 1/4 on the sphere, at (1, 1, 1, 1) / 2.
    bound, x = sphere_bound(4, 2, 4 * np.eye(4, dtype=int), np.ones(4))
    print(f"x1^4 + ... + x4^4: bound {bound:.8f} (minimum 0.25); moment matrix {x.shape}")
