"""A lower bound on the minimum of a polynomial on a ball cut by a half-space,
from its moment relaxation built with hompoly, written as a multi-block SDPA
problem, and solved by CSDP and by cvxopt.

Minimise p(x) = sum_t c[t] x^E[t] (degree at most 2d, not homogeneous) over
x in R^n with 1 - |x|^2 >= 0 and b - a @ x >= 0.  A variable x0, put first
and set to 1, makes every polynomial homogeneous; then the moments y of
degree 2d in n + 1 variables are indexed by ``exporows(n + 1, 2 * d)``, the
first being the moment of 1, which is 1.  The relaxation of order d:

    minimise    f @ y                          f: p on the moments
    subject to  (S0.T @ y).reshape(N0, N0)    >= 0   the moment matrix
                (Sj.T @ y).reshape(Nj, Nj)    >= 0   one localizing matrix per constraint
                y[0] = 1

with S0 = pairweave(n + 1, d, sparse=True) and Sj the localizing incidence
of constraint j, homogenised to degree 2 (so of basis degree d - 1).  With
z = y[1:] the normalised moment is eliminated: each matrix is F0 + sum_k
z[k] Fk, the SDPA form "minimise c @ z subject to sum_k z[k] Fk - (-F0) >= 0".

    /usr/bin/python3 constrained_relaxation.py [csdp]
"""

from __future__ import annotations

import os
import subprocess
import sys
import tempfile

import numpy as np
import scipy.sparse

import hompoly

CSR = getattr(scipy.sparse, "csr_array", scipy.sparse.csr_matrix)


def homogenised(exponents, degree):
    """Exponent rows with x0 put first, raising each to `degree`."""
    e = np.atleast_2d(np.asarray(exponents, dtype=np.int64))
    return np.hstack([degree - e.sum(axis=1, keepdims=True), e])


def relaxation(n, d, exponents, coefficients, constraints):
    """The SDPA data of the relaxation of order d: (c, blocks, offset).

    constraints: a list of (H, h), each the polynomial sum_k h[k] x^H[k] >= 0
    of degree at most 2.  Returns the objective c over z = y[1:], one sparse
    (M x N_j^2) matrix per block whose row 0 is F0 and whose row k the
    matrix Fk, flattened, and p's constant part on y[0] = 1, so that the
    bound is offset + c @ z.
    """
    f = np.bincount(hompoly.monorank(homogenised(exponents, 2 * d), degree=2 * d), weights=coefficients,
                    minlength=hompoly.exporows(n + 1, 2 * d).shape[0])
    incidences = [hompoly.pairweave(n + 1, d, sparse=True)]
    for rows, values in constraints:
        incidences.append(hompoly.pairweave(n + 1, d - 1, sparse=True, localizing=(homogenised(rows, 2), values)))
    # Row 0 of each incidence holds the moment y[0] = 1: the constant F0.
    return f[1:], [CSR(s) for s in incidences], float(f[0])


def write_sdpa(path, c, blocks, comment="moment relaxation"):
    """Writes "minimise c @ z subject to sum_k z[k] F_k - F_0 >= 0" in the SDPA
    sparse format; row k of block j (a sparse M x N_j^2 matrix) is F_k's
    block j flattened, row 0 the matrix F0 with which each block's matrix
    is F0 + sum_k z[k] F_k (so SDPA's F_0 is -F0).  Upper triangles only."""
    sizes = [int(round(np.sqrt(b.shape[1]))) for b in blocks]
    with open(path, "w") as out:
        out.write(f'"{comment}\n{len(c)}\n{len(blocks)}\n{" ".join(map(str, sizes))}\n')
        out.write(" ".join(f"{v:.17g}" for v in c) + "\n")
        for j, (b, size) in enumerate(zip(blocks, sizes), start=1):
            coo = b.tocoo()
            i, k = np.divmod(coo.col, size)
            upper = i <= k
            values = np.where(coo.row == 0, -coo.data, coo.data)[upper]
            for row, a, bb, v in zip(coo.row[upper], i[upper] + 1, k[upper] + 1, values):
                out.write(f"{row} {j} {a} {bb} {v:.17g}\n")


def read_sdpa(path):
    """The (c, blocks) of an SDPA sparse file as write_sdpa writes them."""
    with open(path) as f:
        lines = [line for line in f if not line.startswith(('"', "*"))]
    m = int(lines[0].split()[0])
    sizes = [abs(int(s)) for s in lines[2].replace(",", " ").split()]
    c = np.array(lines[3].replace(",", " ").split()[:m], dtype=float)
    entries = np.loadtxt(lines[4:], ndmin=2)
    blocks = []
    for j, size in enumerate(sizes, start=1):
        e = entries[entries[:, 1] == j]
        row, i, k = e[:, 0].astype(int), e[:, 2].astype(int) - 1, e[:, 3].astype(int) - 1
        value = np.where(row == 0, -e[:, 4], e[:, 4])
        off = i != k  # both triangles
        rows = np.concatenate([row, row[off]])
        cells = np.concatenate([i * size + k, (k * size + i)[off]])
        blocks.append(CSR((np.concatenate([value, value[off]]), (rows, cells)), shape=(m + 1, size * size)))
    return c, blocks


def read_csdp_solution(path, sizes):
    """CSDP's solution file: z, and each block of its slack matrix
    sum_k z[k] F_k - F_0, the moment and localizing matrices here."""
    with open(path) as f:
        z = np.array(f.readline().split(), dtype=float)
        entries = np.loadtxt(f, ndmin=2)
    slack = entries[entries[:, 0] == 1]
    matrices = []
    for j, size in enumerate(sizes, start=1):
        e = slack[slack[:, 1] == j]
        x = np.zeros((size, size))
        x[e[:, 2].astype(int) - 1, e[:, 3].astype(int) - 1] = e[:, 4]
        matrices.append(x + np.triu(x, 1).T)
    return z, matrices


def solve_csdp(c, blocks, solver="csdp"):
    """z and the block matrices at CSDP's optimum."""
    with tempfile.TemporaryDirectory() as folder:
        problem, solution = os.path.join(folder, "p.dat-s"), os.path.join(folder, "p.sol")
        write_sdpa(problem, c, blocks)
        run = subprocess.run([solver, problem, solution], capture_output=True, text=True)
        if run.returncode != 0:
            raise RuntimeError(f"CSDP stopped with status {run.returncode}:\n{run.stdout}")
        return read_csdp_solution(solution, [int(round(np.sqrt(b.shape[1]))) for b in blocks])


def solve_cvxopt(c, blocks):
    """z at cvxopt's optimum: each block's matrix F0 + sum_k z[k] F_k is
    cvxopt's slack h - G z, so h = F0 and G = -[F_1 ... F_m]."""
    from cvxopt import matrix, solvers, spmatrix

    gs, hs = [], []
    for b in blocks:
        size = int(round(np.sqrt(b.shape[1])))
        g = scipy.sparse.coo_matrix(b[1:, :].T)
        gs.append(spmatrix(-g.data, g.row.tolist(), g.col.tolist(), (size * size, b.shape[0] - 1)))
        hs.append(matrix(b[[0], :].toarray().reshape(size, size)))
    solvers.options["show_progress"] = False
    solution = solvers.sdp(matrix(c), Gs=gs, hs=hs)
    if solution["status"] != "optimal":
        raise RuntimeError(f"cvxopt stopped with status {solution['status']}")
    return np.array(solution["x"]).ravel()


def local_minimum(exponents, coefficients, a, b, starts=60, seed=0):
    """The least value SLSQP finds on the ball cut by a @ x <= b from many starts."""
    from scipy.optimize import minimize

    e = np.asarray(exponents, dtype=float)
    c = np.asarray(coefficients, dtype=float)

    def p(x):
        return float(c @ np.prod(x ** e, axis=1))

    rules = [{"type": "ineq", "fun": lambda x: 1.0 - x @ x}, {"type": "ineq", "fun": lambda x: b - a @ x}]
    rng = np.random.default_rng(seed)
    best = np.inf
    for _ in range(starts):
        start = rng.uniform(-1, 1, size=e.shape[1])
        r = minimize(p, start, method="SLSQP", constraints=rules, options={"ftol": 1e-14, "maxiter": 500})
        if r.success and 1.0 - r.x @ r.x > -1e-9 and b - a @ r.x > -1e-9:
            best = min(best, r.fun)
    return best


def ball_and_half_space(n, a, b):
    """The constraints 1 - |x|^2 >= 0 and b - a @ x >= 0 as (H, h) pairs."""
    ball = (np.vstack([np.zeros(n, int), 2 * np.eye(n, dtype=int)]), np.r_[1.0, -np.ones(n)])
    cut = (np.vstack([np.zeros(n, int), np.eye(n, dtype=int)]), np.r_[float(b), -np.asarray(a, float)])
    return [ball, cut]


# p(x) = x1^4 + x2^4 - 3 x1^2 x2 + x1 x2 - x1 on the unit disc cut by x1 + x2 <= 1/2.
EXAMPLE = dict(n=2, exponents=[[4, 0], [0, 4], [2, 1], [1, 1], [1, 0]], coefficients=[1.0, 1.0, -3.0, 1.0, -1.0],
               a=np.array([1.0, 1.0]), b=0.5)

if __name__ == "__main__":
    ex = EXAMPLE
    c, blocks, offset = relaxation(ex["n"], 2, ex["exponents"], ex["coefficients"],
                                   ball_and_half_space(ex["n"], ex["a"], ex["b"]))
    z, _ = solve_csdp(c, blocks, sys.argv[1] if len(sys.argv) > 1 else "csdp")
    print("CSDP bound  ", offset + c @ z)
    print("cvxopt bound", offset + c @ solve_cvxopt(c, blocks))
    print("local search", local_minimum(ex["exponents"], ex["coefficients"], ex["a"], ex["b"]))
