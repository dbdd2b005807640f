"""The localizing incidence and ranks of one degree, against brute force."""

import itertools

import numpy as np
import pytest

import hompoly
from brute import exponent_rows, rank_lookup
from hompoly import HompolyMemoryError as Mem
from hompoly import HompolyOverflowError as Over
from hompoly import HompolyValueError as Val

CASES = [(1, 0, 0), (1, 3, 2), (2, 0, 3), (2, 1, 0), (2, 2, 1), (3, 1, 2), (3, 2, 2), (4, 2, 1), (5, 1, 3),
         (3, 3, 2)]


@pytest.mark.parametrize("n,d,e", CASES)
def test_localizing_matrix_against_the_sum_over_terms(n, d, e):
    # Random terms (a repeat and a pair that cancels among them), whole
    # coefficients and moments, so that every sum is exact.
    rng = np.random.default_rng(100 * n + 10 * d + e)
    monomials = np.array(exponent_rows(n, e))
    G = monomials[rng.integers(len(monomials), size=4)]
    G = np.vstack([G, G[:1], monomials[-1:], monomials[-1:]])
    g = np.concatenate([rng.integers(-3, 4, size=4), [2.0, 1.5, -1.5]])
    S = hompoly.pairweave(n, d, sparse=True, localizing=(G, g))
    basis = exponent_rows(n, d)
    ranks = rank_lookup(n, [2 * d + e])
    big_n = len(basis)
    assert S.shape == (len(ranks), big_n * big_n)
    y = rng.integers(-9, 10, size=len(ranks)).astype(float)
    expected = np.zeros((big_n, big_n))
    for (a, ma), (b, mb) in itertools.product(enumerate(basis), repeat=2):
        for row, c in zip(G, g):
            expected[a, b] += c * y[ranks[tuple(np.add(np.add(ma, mb), row))]]
    assert np.array_equal((S.T @ y).reshape(big_n, big_n), expected)
    terms = np.count_nonzero(np.bincount(hompoly.monorank(G), weights=g))
    assert np.array_equal(S.indptr, terms * np.arange(big_n * big_n + 1))
    assert S.has_sorted_indices and np.all(S.data != 0)


def test_localizing_of_any_dtype_and_thread_count(monkeypatch):
    G = np.array([[2, 0, 0], [0, 1, 1], [0, 0, 2]])
    S = hompoly.pairweave(3, 2, sparse=True, localizing=(G, [1.0, -2.0, 0.5]))
    for dtype in (np.int8, np.uint16, np.float32, np.float64):
        other = hompoly.pairweave(3, 2, sparse=True, localizing=(G.astype(dtype), np.float32([1, -2, 0.5])))
        assert (other != S).nnz == 0
    line = hompoly.pairweave(2, 3, sparse=True, localizing=(np.eye(2, dtype=bool), [1, 1]))
    assert (line != hompoly.pairweave(2, 3, sparse=True, localizing=([[1, 0], [0, 1]], [1, 1]))).nnz == 0
    # One row as a vector; a constant form scales the moment incidence.
    assert (hompoly.pairweave(2, 2, sparse=True, localizing=([0, 0], [-2])) !=
            -2 * hompoly.pairweave(2, 2, sparse=True)).nnz == 0
    squares = 2 * np.eye(12, dtype=int)
    results = []
    for threads in ("1", "4", ""):
        monkeypatch.setenv("HOMPOLY_NUM_THREADS", threads)
        results.append(hompoly.pairweave(12, 3, sparse=True, localizing=(squares, np.arange(1.0, 13.0))))
    for s in results[1:]:
        assert np.array_equal(s.indices, results[0].indices) and np.array_equal(s.data, results[0].data)


def test_localizing_that_cancels_is_empty():
    S = hompoly.pairweave(2, 2, sparse=True, localizing=([[1, 0], [1, 0]], [1, -1]))
    assert S.shape == (6, 9) and S.nnz == 0


@pytest.mark.parametrize("call,kind,mnemonic", [
    (lambda: hompoly.pairweave(2, 1, sparse=True, localizing=([[2, 0], [1, 0]], [1, 1])), Val, "badDegree"),
    (lambda: hompoly.pairweave(2, 1, sparse=True, localizing=([[2, 0], [1.5, 0.5]], [1, 1])), Val, "badExponent"),
    (lambda: hompoly.pairweave(2, 1, sparse=True, localizing=([[-1, 3]], [1])), Val, "badExponent"),
    (lambda: hompoly.pairweave(2, 1, sparse=True, localizing=([[2, 0, 0]], [1])), Val, "badSize"),
    (lambda: hompoly.pairweave(2, 1, sparse=True, localizing=([[2, 0], [0, 2]], [1])), Val, "badSize"),
    (lambda: hompoly.pairweave(2, 1, sparse=True, localizing=(np.zeros((0, 2)), [])), Val, "badSize"),
    (lambda: hompoly.pairweave(2, 1, sparse=True, localizing=([[2, 0]], [np.inf])), Val, "badValue"),
    (lambda: hompoly.pairweave(2, 1, sparse=True, localizing=([[2, 0]], [1j])), Val, "badType"),
    (lambda: hompoly.pairweave(2, 1, sparse=True, localizing=([[2, 0]], [[1.0]])), Val, "badShape"),
    (lambda: hompoly.pairweave(2, 1, sparse=True, localizing=(np.zeros((1, 1, 2)), [1])), Val, "badShape"),
    (lambda: hompoly.pairweave(2, 1, localizing=([[2, 0]], [1])), Val, "badOption"),
    (lambda: hompoly.pairweave(2, 1, sparse=True, localizing=[[2, 0]]), Val, "badOption"),
    (lambda: hompoly.pairweave(0, 2, sparse=True, localizing=([[2, 0]], [1])), Val, "count"),
    (lambda: hompoly.pairweave(2, 46340, sparse=True, localizing=([[2, 0]], [1])), Over, "overflow"),
    (lambda: hompoly.pairweave(30, 4, sparse=True, localizing=(2 * np.eye(30, dtype=int), np.ones(30))), Mem,
     "tooLarge"),
    (lambda: hompoly.monorank([[4, 0], [2, 0]], degree=4), Val, "badDegree"),
    (lambda: hompoly.monorank([1, 1], degree=-1), Val, "badDegree"),
    (lambda: hompoly.monorank([1, 1], degree=1.5), Val, "badValue"),
])
def test_refusals(call, kind, mnemonic):
    with pytest.raises(kind) as e:
        call()
    assert e.value.mnemonic == mnemonic


def test_degree_message_names_the_row_from_zero():
    with pytest.raises(Val, match="row 1 has degree 2, not 4"):
        hompoly.monorank([[4, 0], [2, 0], [3, 1]], degree=4)
    with pytest.raises(Val, match="row 2 has degree 1, not 2"):
        hompoly.pairweave(2, 1, sparse=True, localizing=([[2, 0], [1, 1], [1, 0]], [1, 1, 1]))


@pytest.mark.parametrize("n", range(1, 4))
def test_homogenised_rows_are_the_graded_basis(n):
    for k in range(5):
        rows = hompoly.exporows(n + 1, k)
        graded = np.vstack([hompoly.exporows(n, j) for j in range(k + 1)])
        assert np.array_equal(rows[:, 1:], graded)
        assert np.array_equal(hompoly.monorank(rows, degree=k), np.arange(len(rows)))
        assert int(hompoly.monorank(rows[-1], degree=k)) == len(rows) - 1
