"""The five functions against brute force over whole ranges of small n and d."""

import itertools
import os
import signal
import subprocess
import sys
import time

import numpy as np
import pytest
import scipy.sparse

import hompoly
from brute import exponent_rows, orbits, rank_lookup, sphere_weights

SMALL = [(n, d) for n in range(1, 6) for d in range(0, 6)]


@pytest.mark.parametrize("n,d", SMALL)
def test_exporows_is_the_sorted_list(n, d):
    e = hompoly.exporows(n, d)
    assert e.dtype == np.int64 and e.flags.c_contiguous and e.flags.owndata
    assert [tuple(r) for r in e.tolist()] == exponent_rows(n, d)


@pytest.mark.parametrize("d,shape", [(0, (1, 0)), (1, (0, 0)), (3, (0, 0))])
def test_exporows_of_no_variables(d, shape):
    assert hompoly.exporows(0, d).shape == shape


def test_exporows_takes_numpy_integers():
    assert hompoly.exporows(np.int16(2), np.uint8(3)).tolist() == [[3, 0], [2, 1], [1, 2], [0, 3]]


@pytest.mark.parametrize("n,d", [(n, d) for n in range(1, 7) for d in range(0, 7)])
def test_exporows_at_ranks_is_the_sorted_list_at_them(n, d):
    rows = exponent_rows(n, d)
    ranks = np.random.default_rng(7 * n + d).permutation(len(rows))
    assert [tuple(r) for r in hompoly.exporows(n, d, ranks).tolist()] == [rows[r] for r in ranks]
    assert hompoly.exporows(n, d, np.arange(len(rows))).tolist() == hompoly.exporows(n, d).tolist()


def test_exporows_at_ranks_of_any_dtype_shape_and_size():
    full = hompoly.exporows(5, 4)
    for ranks in ([3, 0, 69], np.array([[3.0], [0.0]]), np.array([1, 2], dtype=np.uint8), [True, False], []):
        r = np.asarray(ranks).reshape(-1).astype(np.int64)
        assert np.array_equal(hompoly.exporows(5, 4, ranks), full[r].reshape(-1, 5))
    many = np.random.default_rng(0).integers(0, len(full), 10000)  # several blocks
    assert np.array_equal(hompoly.exporows(5, 4, many), full[many])
    huge = [0, 10**17, 2**63 - 2]  # C(69, 40) exceeds 2^63: every rank the core counts from 1 in 64 bits
    assert hompoly.monorank(hompoly.exporows(30, 40, np.array(huge, dtype=np.uint64))).tolist() == huge


@pytest.mark.parametrize("n", range(0, 6))
def test_monorank_of_rows_of_mixed_degrees(n):
    lookup = rank_lookup(n, range(6))
    rows = list(lookup)
    rng = np.random.default_rng(n)
    order = rng.permutation(len(rows))
    a = np.array([rows[i] for i in order], dtype=np.int64).reshape(len(rows), n)
    expected = [lookup[rows[i]] for i in order]
    assert hompoly.monorank(a).tolist() == expected
    for v, r in itertools.islice(lookup.items(), 0, None, 7):
        assert hompoly.monorank(list(v)) == r


@pytest.mark.parametrize("dtype", [np.int8, np.uint16, np.int32, np.uint64, np.float32, np.float64, bool])
def test_monorank_reads_every_dtype(dtype):
    a = np.array([[1, 0, 1], [0, 1, 1], [0, 0, 1]], dtype=dtype)
    lookup = rank_lookup(3, range(4))
    assert hompoly.monorank(a).tolist() == [lookup[tuple(int(x) for x in r)] for r in a]


def test_monorank_of_strided_and_listed_input():
    a = hompoly.exporows(4, 3)
    assert hompoly.monorank(a[::-1]).tolist() == list(range(len(a)))[::-1]
    assert hompoly.monorank(np.asfortranarray(a)).tolist() == list(range(len(a)))
    assert hompoly.monorank(a[:, ::-1].tolist()).tolist() == [
        rank_lookup(4, [3])[tuple(r)] for r in a[:, ::-1].tolist()
    ]
    assert hompoly.monorank(np.zeros((0, 3))).shape == (0,)


def test_monorank_of_large_degrees():
    # Degrees far beyond any table still rank exactly: (0, .., 0, d) is the last of its degree.
    d = 2**31 - 1
    assert hompoly.monorank([0, d]) == d
    assert hompoly.monorank([[0, 0, 5], [0, 0, 3000], [1, 0, 0]]).tolist() == [20, 4504500, 0]


def test_monorank_inverts_exporows_over_many_degrees():
    rows = np.concatenate([hompoly.exporows(6, d) for d in range(0, 40, 3)])
    expected = np.concatenate([np.arange(len(hompoly.exporows(6, d))) for d in range(0, 40, 3)])
    assert np.array_equal(hompoly.monorank(rows), expected)


def pairing_oracle(n, d):
    basis = exponent_rows(n, d)
    lookup = rank_lookup(n, [2 * d])
    big_n = len(basis)
    rank_at = {a * big_n + b: lookup[tuple(x + y for x, y in zip(basis[a], basis[b]))]
               for a in range(big_n) for b in range(big_n)}
    weights = sphere_weights(n, d)
    return big_n, len(lookup), rank_at, [weights.get(v, 0) for v in exponent_rows(n, 2 * d)]


@pytest.mark.parametrize("n,d", [(n, d) for n in range(1, 5) for d in range(0, 4)])
def test_pairweave_against_products_and_the_sphere(n, d):
    big_n, m, rank_at, weights = pairing_oracle(n, d)
    ranks, positions, w = hompoly.pairweave(n, d)
    assert ranks.dtype == positions.dtype == np.int64 and w.dtype == np.float64
    assert sorted(positions.tolist()) == list(range(big_n * big_n))
    assert {p: r for p, r in zip(positions.tolist(), ranks.tolist())} == rank_at
    assert w.tolist() == weights
    s = hompoly.pairweave(n, d, sparse=True)
    assert s.shape == (m, big_n * big_n) and s.nnz == big_n * big_n
    dense = np.zeros(s.shape)
    dense[ranks, positions] = 1.0
    assert np.array_equal(s.toarray(), dense)


def test_pairweave_builds_the_moment_matrix_both_ways():
    ranks, positions, _ = hompoly.pairweave(3, 2)
    y = np.random.default_rng(0).standard_normal(15)
    x = np.empty((6, 6))
    x.flat[positions] = y[ranks]
    basis = exponent_rows(3, 2)
    lookup = rank_lookup(3, [4])
    expected = [[y[lookup[tuple(p + q for p, q in zip(a, b))]] for b in basis] for a in basis]
    assert np.array_equal(x, expected)
    s = hompoly.pairweave(3, 2, sparse=True)
    assert type(s) is scipy.sparse.csc_array
    assert np.array_equal((s.T @ y).reshape(6, 6), expected)


def kron_oracle(counts):
    """Combined moment number of every entry (i, j) of kron(M_1, ..., M_k), row-major flat."""
    per = []
    for c in counts:
        lookup = rank_lookup(c, [2])
        basis = exponent_rows(c, 1)
        per.append((c, len(lookup), lambda a, b, lookup=lookup, basis=basis:
                    lookup[tuple(x + y for x, y in zip(basis[a], basis[b]))]))
    size = int(np.prod(counts))
    out = {}
    for i in range(size):
        for j in range(size):
            digits_i = np.unravel_index(i, counts)
            digits_j = np.unravel_index(j, counts)
            number = 0
            for (c, m, rank), a, b in zip(per, digits_i, digits_j):
                number = number * m + rank(a, b)
            out[i * size + j] = number
    return out


@pytest.mark.parametrize("counts", [[1], [2], [3], [2, 2], [2, 3], [3, 2], [2, 2, 2], [1, 4, 1]])
def test_kronmask_against_the_kronecker_indices(counts):
    s = hompoly.kronmask(counts).tocsc()
    expected = kron_oracle(counts)
    assert s.shape == (max(expected.values()) + 1, len(expected)) and s.nnz == len(expected)
    assert all(s.indptr == np.arange(len(expected) + 1)) and np.all(s.data == 1.0)
    assert {k: int(r) for k, r in enumerate(s.indices)} == expected


def symmetric(n, d, rng):
    values = {t: rng.integers(-50, 50) / 8 for t, _ in orbits(n, d)}
    t = np.empty((n,) * d)
    for idx in itertools.product(range(n), repeat=d):
        t[idx] = values[tuple(sorted(idx))]
    return t


@pytest.mark.parametrize("n,d", [(n, d) for n in range(1, 5) for d in range(1, 5)])
def test_orbitmean_against_averages_over_permutations(n, d):
    rng = np.random.default_rng(10 * n + d)
    t = rng.integers(-9, 9, size=(n,) * d).astype(float)
    for tensor in (t, np.asfortranarray(t), t.astype(np.int16), symmetric(n, d, rng)):
        flag, tuples, means = hompoly.orbitmean(tensor)
        assert tuples.dtype == np.int64 and means.dtype == np.float64
        assert [tuple(r) for r in tuples.tolist()] == [o for o, _ in orbits(n, d)]
        expected = [np.mean([tensor[p] for p in perms]) for _, perms in orbits(n, d)]
        assert np.allclose(means, expected, rtol=0, atol=1e-12)
        exact = all(len({tensor[p] for p in perms}) == 1 for _, perms in orbits(n, d))
        assert flag == exact


def average_over_permutations(t, d):
    """Each entry the mean of T over every permutation of its indices."""
    return sum(np.transpose(t, p) for p in itertools.permutations(range(d))) / np.prod(
        range(1, d + 1), dtype=float
    )


@pytest.mark.parametrize("n,d", [(n, d) for n in range(1, 5) for d in range(1, 5)])
def test_orbitmean_symmetrized_against_averages_over_permutations(n, d):
    rng = np.random.default_rng(100 * n + d)
    t = rng.integers(-9, 9, size=(n,) * d)
    for tensor in (t.astype(float), np.asfortranarray(t.astype(float)), t.astype(np.int16), t > 0):
        flag, tuples, means, s = hompoly.orbitmean(tensor, symmetrized=True)
        assert s.shape == tensor.shape and s.dtype == np.float64
        assert np.allclose(s, average_over_permutations(tensor.astype(float), d), rtol=0, atol=1e-12)
        # The same doubles as the means, at each entry's sorted tuple.
        rank = {tuple(r): k for k, r in enumerate(tuples.tolist())}
        for idx in itertools.product(range(n), repeat=d):
            assert s[idx] == means[rank[tuple(sorted(idx))]]


def test_orbitmean_symmetrized_shapes_and_option():
    t = np.arange(8.0)
    assert len(hompoly.orbitmean(t, n=2, d=3)) == 3
    _, _, _, s = hompoly.orbitmean(np.arange(20.0), n=2, d=3, symmetrized=True)
    assert s.shape == (8,)
    assert np.allclose(s, average_over_permutations(t.reshape((2,) * 3, order="F"), 3).ravel(order="F"))
    # T of n^d elements in another shape: S in its shape, in its memory order.
    for flat in (np.arange(16.0).reshape(4, 4), np.asfortranarray(np.arange(16.0).reshape(4, 4))):
        s = hompoly.orbitmean(flat, n=2, d=4, symmetrized=True)[3]
        assert s.shape == (4, 4)
        expected = hompoly.orbitmean(flat.ravel(order="K"), n=2, d=4, symmetrized=True)[3]
        assert np.array_equal(s.ravel(order="K"), expected)
    sliced = np.arange(32.0).reshape(4, 8)[:, ::2]
    s = hompoly.orbitmean(sliced, n=2, d=4, symmetrized=True)[3]
    expected = hompoly.orbitmean(sliced.ravel(order="K"), n=2, d=4, symmetrized=True)[3]
    assert np.array_equal(s.ravel(order="K"), expected)
    _, _, means, s = hompoly.orbitmean(np.array(3.0), symmetrized=True)
    assert s.shape == () and np.isnan(s)
    for bad in (1, "yes", None):
        with pytest.raises(hompoly.HompolyError) as e:
            hompoly.orbitmean(np.eye(2), symmetrized=bad)
        assert e.value.mnemonic == "badOption"


def test_orbitmean_symmetrized_does_not_depend_on_the_threads(monkeypatch):
    # Both walks of the means: few orbits in storage order, many grouped.
    for shape in ((2,) * 18, (40,) * 3):
        t = np.random.default_rng(5).standard_normal(shape)
        results = []
        for threads in ("1", "4", ""):
            monkeypatch.setenv("HOMPOLY_NUM_THREADS", threads)
            results.append(hompoly.orbitmean(t, symmetrized=True)[3])
        assert all(np.array_equal(r, results[0]) for r in results[1:])


def test_orbitmean_of_a_flat_tensor_and_of_order_zero():
    t = np.arange(8.0)
    flag, tuples, means = hompoly.orbitmean(t, n=2, d=3)
    assert not flag and tuples.tolist() == [[0, 0, 0], [0, 0, 1], [0, 1, 1], [1, 1, 1]]
    assert np.allclose(means, [0, 7 / 3, 14 / 3, 7])
    assert hompoly.orbitmean(np.arange(20.0), n=2, d=3)[2].tolist() == means.tolist()
    flag, tuples, means = hompoly.orbitmean(np.array(3.0))
    assert flag and tuples.shape == (1, 0) and np.isnan(means).all()


def test_orbitmean_of_a_large_matrix():
    # 605550 orbits: the tuples are listed on several threads.
    rng = np.random.default_rng(3)
    t = rng.standard_normal((1100, 1100))
    flag, tuples, means = hompoly.orbitmean(t)
    rows, columns = np.triu_indices(1100)
    assert not flag and np.array_equal(tuples, np.column_stack([rows, columns]))
    assert np.array_equal(means, ((t + t.T) / 2)[rows, columns])


@pytest.mark.parametrize("tol", [0.0, 1e-10, 0.25, 3.0, 1e6])
def test_orbitmean_tolerance_boundary(tol):
    # A difference equal to tol keeps the flag, any larger one clears it.
    for gap, flag in ((tol, True), (np.nextafter(tol, np.inf), False)):
        for t in (np.array([[0.0, 0.0], [gap, 0.0]]), np.array([[0.0, gap], [0.0, 0.0]])):
            assert hompoly.orbitmean(t, tol=tol)[0] == flag


def test_orbitmean_reference_entry_follows_the_memory_order():
    # The orbit of (0, 0, 1) spreads by 2 tol around T[1, 0, 0]: within tol
    # of the reference of a C-ordered T, which is T[1, 0, 0], but not of the
    # Fortran-ordered one's, T[0, 0, 1].
    t = np.zeros((2, 2, 2))
    t[0, 0, 1], t[0, 1, 0], t[1, 0, 0] = -0.5, 0.5, 0.0
    assert hompoly.orbitmean(t, tol=0.5)[0]
    assert not hompoly.orbitmean(np.asfortranarray(t), tol=0.5)[0]
    assert hompoly.orbitmean(np.asfortranarray(t), tol=1.0)[0]


def test_orbitmean_default_tolerance_and_nan():
    assert hompoly.orbitmean(np.array([0, 1e-10, 0, 0]), n=2, d=2)[0]
    assert not hompoly.orbitmean(np.array([0, 2e-10, 0, 0]), n=2, d=2)[0]
    flag, _, means = hompoly.orbitmean(np.array([[np.nan, 1.0], [1.0, 0.0]]))
    assert flag and np.isnan(means[0]) and means[1] == 1.0


def test_orbitmean_does_not_depend_on_the_threads(monkeypatch):
    t = np.random.default_rng(3).standard_normal((12,) * 5)
    results = []
    for threads in ("1", "3", "8"):
        monkeypatch.setenv("HOMPOLY_NUM_THREADS", threads)
        results.append(hompoly.orbitmean(t, tol=10.0))
    for flag, tuples, means in results[1:]:
        assert flag == results[0][0] and np.array_equal(tuples, results[0][1])
        assert np.array_equal(means, results[0][2])


@pytest.mark.parametrize("threads", ["1", "4", ""])
@pytest.mark.parametrize("shape", [(2, 31, "bool_"), (30, 6, "int8")])
def test_orbitmean_stops_at_ctrl_c(threads, shape):
    # The largest orbits and many small ones, on 1, 4 and all threads: a
    # walk of a second or more on one thread and of a few tenths on all
    # (the zeros are pages never written), interrupted early.  The child
    # reports when KeyboardInterrupt reached it, on the clock the parent
    # signalled by.
    n, d, kind = shape
    script = (
        "import sys, time, numpy as np, hompoly\n"
        f"t = np.zeros({n}**{d}, np.{kind})\n"
        "print('start', flush=True)\n"
        "try:\n"
        f"    hompoly.orbitmean(t, n={n}, d={d})\n"
        "    print('finished', flush=True)\n"
        "except KeyboardInterrupt:\n"
        "    print('stopped', time.monotonic(), flush=True)\n"
        f"print(hompoly.orbitmean(np.array([4.0, 5.0]), n=2, d=1)[0], flush=True)\n"
    )
    env = dict(os.environ, HOMPOLY_NUM_THREADS=threads)
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=env)
    assert child.stdout.readline() == "start\n"
    time.sleep(0.1)
    sent = time.monotonic()
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=60)
    assert "finished" not in out, err
    stopped = out.split()
    assert stopped[0] == "stopped" and float(stopped[1]) - sent < 0.5, out
    assert stopped[2] == "True"  # the next call works
