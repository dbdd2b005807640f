"""Benchmark of the Python face, in one run: each function against a NumPy floor
(the output's arrays created with np.empty and filled once, and the input read
once where there is one, on as many threads as the call uses) and against the
obvious pure-Python or NumPy way.

    PYTHONPATH=<build>/python /usr/bin/python3 -P python/bench.py

(-P keeps the source folder beside this script off the path, so that the
built package is imported.)
"""

from __future__ import annotations

import concurrent.futures
import itertools
import math
import os
import time

import numpy as np
import scipy.sparse

import hompoly

CSC = getattr(scipy.sparse, "csc_array", scipy.sparse.csc_matrix)

# The threads of a threaded call, and a pool of as many for the floors
# (NumPy's fill and sum release the GIL).
THREADS = int(os.environ.get("HOMPOLY_NUM_THREADS") or os.cpu_count())
POOL = concurrent.futures.ThreadPoolExecutor(THREADS)
list(POOL.map(abs, range(4 * THREADS)))  # every thread started


def timed(f):
    """The wall time of one call of f, in seconds."""
    start = time.perf_counter()
    f()
    return time.perf_counter() - start


def best(f, repeat=5):
    """The least wall time of `repeat` calls, in seconds.  Where a call is
    repeated more than twice (the calls without a floor; the slow obvious
    ways run once or twice) one untimed call comes first: the first large
    arrays of a process fault fresh pages in, and the allocator keeps
    their memory only after one has been freed, so an untimed call leaves
    the module and its floor alike to find memory as a loop of calls does."""
    if repeat > 2:
        f()
    return min(timed(f) for _ in range(repeat))


def paired(f, floor, repeat=7):
    """The least wall times of `repeat` calls of f and of its floor, run
    alternately after one untimed call of each (as in best), so that a
    memory whose speed drifts from second to second finds both alike."""
    f()
    floor()
    pairs = [(timed(f), timed(floor)) for _ in range(repeat)]
    return min(p[0] for p in pairs), min(p[1] for p in pairs)


def report(name, size, t, floor=None, obvious=None, obvious_case=""):
    parts = [f"{name:<28} {size:>9.1f} MB  {t * 1e3:9.2f} ms"]
    if floor is not None:
        parts.append(f"floor x{t / floor:5.2f}")
    if obvious is not None:
        parts.append(f"obvious way {obvious * 1e3:9.1f} ms, {obvious / t:6.0f}x slower{obvious_case}")
    print("  ".join(parts), flush=True)


def parts(a, threads):
    """a's elements in memory order, in up to `threads` parts of at least 2^16."""
    flat = a.reshape(-1, order="A")
    return np.array_split(flat, max(1, min(threads, flat.size // (1 << 16))))


def filled(shape, dtype, value=1, threads=1):
    """A new array filled once, split over `threads` threads of POOL."""
    a = np.empty(shape, dtype)
    if threads == 1:
        a.fill(value)
    else:
        list(POOL.map(lambda part: part.fill(value), parts(a, threads)))
    return a


def fill_floor(*shapes_and_types, threads=1):
    """Creates each array with np.empty and fills it once, on `threads` threads."""

    def run():
        for shape, dtype in shapes_and_types:
            filled(shape, dtype, 1, threads)

    return run


def one_per_column_floor(rows, columns, threads=1):
    """A rows x columns sparse matrix with one entry per column, built from
    arrays filled once on `threads` threads (the column starts counted up)."""

    def run():
        indices = filled(columns, np.int32, 0, threads)
        indptr = np.arange(columns + 1, dtype=np.int32)
        data = filled(columns, np.float64, 1.0, threads)
        CSC((data, indices, indptr), shape=(rows, columns), copy=False)

    return run


def bench_exporows():
    n, d = 12, 10
    e = hompoly.exporows(n, d)
    t, floor = paired(lambda: hompoly.exporows(n, d), fill_floor((e.shape, np.int64), threads=THREADS))

    def obvious():
        rows = np.zeros(e.shape, np.int64)
        for i, t in enumerate(itertools.combinations_with_replacement(range(n), d)):
            for v in t:
                rows[i, v] += 1
        return rows

    report(f"exporows({n}, {d})", e.nbytes / 1e6, t, floor, best(obvious, 1))


def bench_unrank():
    # The obvious way lists every row, so it costs as N does: cheap for
    # (10, 10), N = 92378, and not for (12, 12), N = 1352078.
    m = 10**6
    for n, d in ((10, 10), (12, 12)):
        count = math.comb(n + d - 1, d)
        ranks = np.random.default_rng(2).integers(0, count, m)
        rows = hompoly.exporows(n, d, ranks)
        t, floor = paired(lambda: hompoly.exporows(n, d, ranks),
                          fill_floor((rows.shape, np.int64), threads=THREADS))

        def obvious():
            every = itertools.combinations_with_replacement(range(n), d)
            return np.array([np.bincount(t, minlength=n) for t in every])[ranks]

        assert np.array_equal(obvious(), rows)
        report(f"exporows({n}, {d}, 10^6 ranks)", rows.nbytes / 1e6, t, floor, best(obvious, 1),
               " (every row listed, then indexed)")


def bench_monorank():
    n, d, m = 10, 10, 10**6
    basis = hompoly.exporows(n, d)
    a = basis[np.random.default_rng(0).integers(0, len(basis), m)]

    def floor():  # each row's sum, on the call's threads
        out = np.empty(m, np.int64)
        bounds = np.linspace(0, m, THREADS + 1, dtype=np.int64)
        list(POOL.map(lambda k: np.sum(a[bounds[k]:bounds[k + 1]], axis=1, out=out[bounds[k]:bounds[k + 1]]),
                      range(THREADS)))

    def obvious():
        lookup = {row: i for i, row in enumerate(map(tuple, basis.tolist()))}
        return np.array([lookup[row] for row in map(tuple, a.tolist())])

    assert np.array_equal(obvious(), hompoly.monorank(a))
    t, t_floor = paired(lambda: hompoly.monorank(a), floor)
    report(f"monorank(10^6 rows of n={n})", a.nbytes / 1e6, t, t_floor, best(obvious, 1))


def bench_pairweave():
    n, d = 10, 5
    ranks, positions, weights = hompoly.pairweave(n, d)
    size = (ranks.nbytes + positions.nbytes + weights.nbytes) / 1e6
    fill = fill_floor((ranks.shape, np.int64), (positions.shape, np.int64), (weights.shape, np.float64),
                      threads=THREADS)
    t, floor = paired(lambda: hompoly.pairweave(n, d), fill)

    # The obvious way: every product of two basis rows, numbered by np.unique
    # (descending lexicographic order is degree-lexicographic order here).
    n2, d2 = 8, 5
    basis = hompoly.exporows(n2, d2)
    big_n = len(basis)

    def obvious():
        products = (basis[:, None, :] + basis[None, :, :]).reshape(big_n * big_n, n2)
        _, inverse = np.unique(-products, axis=0, return_inverse=True)
        return inverse.reshape(-1), np.arange(big_n * big_n)

    r2, p2, _ = hompoly.pairweave(n2, d2)
    o_ranks, o_positions = obvious()
    assert np.array_equal(o_ranks[p2], r2)
    t2 = best(lambda: hompoly.pairweave(n2, d2))
    report(f"pairweave({n}, {d})", size, t, floor)
    report(f"pairweave({n2}, {d2})", 2 * r2.nbytes / 1e6, t2, None, best(obvious, 1), " (np.unique of products)")

    s = hompoly.pairweave(n, d, sparse=True)
    sparse_size = (s.indices.nbytes + s.indptr.nbytes + s.data.nbytes) / 1e6
    m, cells = s.shape
    ts, ts_floor = paired(lambda: hompoly.pairweave(n, d, sparse=True), one_per_column_floor(m, cells, THREADS))

    def obvious_sparse():
        r, p, _ = hompoly.pairweave(n, d)
        return CSC((np.ones(cells), (r, p)), shape=(m, cells))

    assert (obvious_sparse() != s).nnz == 0
    report(f"pairweave({n}, {d}, sparse=True)", sparse_size, ts, ts_floor,
           best(obvious_sparse, 2), " (CSC from our ranks, positions)")

    # Without this package: the products numbered by np.unique, then the CSC.
    s2 = hompoly.pairweave(n2, d2, sparse=True)

    def obvious_unique_sparse():
        ranks, cells2 = obvious()
        return CSC((np.ones(len(cells2)), (ranks, cells2)), shape=s2.shape)

    assert (obvious_unique_sparse() != s2).nnz == 0
    report(f"pairweave({n2}, {d2}, sparse=True)", (s2.indices.nbytes + s2.indptr.nbytes + s2.data.nbytes) / 1e6,
           best(lambda: hompoly.pairweave(n2, d2, sparse=True)), None, best(obvious_unique_sparse, 1),
           " (np.unique of products, then CSC)")


def bench_localizing():
    # The ball x0^2 - x1^2 - ... - x_(n-1)^2 (K = n terms of degree 2) on the
    # degree-d basis, and x1 alone (K = 1).
    for n, d, k in [(11, 3, 11), (21, 2, 21), (16, 3, 16), (10, 4, 1), (12, 4, 1)]:
        if k == 1:
            g_rows, g = np.eye(1, n, dtype=np.int64), np.ones(1)
        else:
            g_rows, g = 2 * np.eye(n, dtype=np.int64), np.r_[1.0, -np.ones(n - 1)]
        form = (g_rows, g)
        s = hompoly.pairweave(n, d, sparse=True, localizing=form)
        size = (s.indices.nbytes + s.indptr.nbytes + s.data.nbytes) / 1e6
        m, cells = s.shape
        terms = s.nnz // cells

        def floor(threads=THREADS):
            indices = filled(cells * terms, s.indices.dtype, 0, threads)
            indptr = filled(cells + 1, s.indptr.dtype, 0, threads)
            data = filled(cells * terms, np.float64, 1.0, threads)
            CSC((data, indices, indptr), shape=(m, cells), copy=False)

        # Without this call: every cell's product with every term ranked
        # by monorank, then the CSC.
        def seven_lines():
            ranks, positions, _ = hompoly.pairweave(n, d)
            products = hompoly.exporows(n, 2 * d)[ranks]
            rows = hompoly.monorank((products[None, :, :] + g_rows[:, None, :]).reshape(-1, n))
            columns = np.tile(positions, len(g))
            return CSC((np.repeat(g, len(ranks)), (rows, columns)), shape=(m, cells))

        t, t_floor = paired(lambda: hompoly.pairweave(n, d, sparse=True, localizing=form), floor)
        obvious = None
        if s.nnz < 2e6:
            assert abs(seven_lines() - s).max() == 0
            obvious = best(seven_lines, 2)
        report(f"pairweave({n}, {d}, localizing) K={terms}", size, t, t_floor, obvious,
               " (monorank of every product, then CSC)")
        os.environ["HOMPOLY_NUM_THREADS"] = "1"
        report("  1 thread", size, *paired(lambda: hompoly.pairweave(n, d, sparse=True, localizing=form),
                                           lambda: floor(1)))
        del os.environ["HOMPOLY_NUM_THREADS"]


def bench_kronmask():
    counts = [10, 10, 10]
    s = hompoly.kronmask(counts)
    size = (s.indices.nbytes + s.indptr.nbytes + s.data.nbytes) / 1e6
    m, entries = s.shape
    t, t_floor = paired(lambda: hompoly.kronmask(counts), one_per_column_floor(m, entries))

    # The obvious way: each factor's moment ranks spread over the product by
    # np.kron, the tuples numbered by np.unique.
    def obvious():
        columns = []
        for i, c in enumerate(counts):
            r, p, _ = hompoly.pairweave(c, 1)
            ranks = np.empty(c * c, np.int64)
            ranks[p] = r
            left = np.ones((math.prod(counts[:i]),) * 2, np.int64)
            right = np.ones((math.prod(counts[i + 1:]),) * 2, np.int64)
            columns.append(np.kron(np.kron(left, ranks.reshape(c, c)), right).ravel())
        _, rows = np.unique(np.stack(columns, axis=1), axis=0, return_inverse=True)
        return CSC((np.ones(entries), (rows.reshape(-1), np.arange(entries))), shape=(m, entries))

    assert (obvious() != s).nnz == 0
    report(f"kronmask({counts})", size, t, t_floor, best(obvious, 1),
           " (np.kron + np.unique)")


def small_pages_copy(t):
    """A copy of t in memory of ordinary pages, as Octave allocates it: NumPy
    asks the kernel for huge pages for large arrays, where a read in storage
    order runs up to 2x faster.  t itself where NumPy has no such switch."""
    switch = getattr(np.core.multiarray, "_set_madvise_hugepage", None)
    if switch is None:
        return t
    was = switch(False)
    try:
        return t.copy()
    finally:
        switch(was)


def all_core_sum(t, threads):
    """The sum of t split over `threads` threads of POOL (NumPy's sum
    releases the GIL), the read floor of a call that reads t on as many."""
    return sum(POOL.map(np.sum, parts(t, threads)))


def bench_orbitmean():
    # The floors read T once (np.sum on one thread, and split over the
    # threads the call uses) and fill outputs of the same shapes; the
    # Octave benchmark times the same cases against its own floors.  Each
    # case runs on NumPy's huge pages and again on ordinary pages, where
    # Octave's tensors lie.  The shapes run from few large orbits (n = 2 to
    # 5, high d) to many small ones.
    rng = np.random.default_rng(1)
    for n, d in ((2, 24), (3, 15), (4, 12), (5, 10), (20, 5), (10, 6), (30, 4), (10, 7)):
        t = rng.standard_normal((n,) * d)
        flag, tuples, means = hompoly.orbitmean(t)

        def floor_of(tensor, threads=1):
            def floor():
                tensor.sum() if threads == 1 else all_core_sum(tensor, threads)
                fill_floor((tuples.shape, np.int64), (means.shape, np.float64))()

            return floor

        obvious, case = None, ""
        if (n, d) == (20, 5):
            sym = sum(t.transpose(p) for p in itertools.permutations(range(d))) / math.factorial(d)

            def obvious_way():
                mean = sum(sym.transpose(p) for p in itertools.permutations(range(d))) / math.factorial(d)
                symmetric = np.max(np.abs(mean - sym)) <= 1e-10
                index = np.array(list(itertools.combinations_with_replacement(range(n), d)))
                return symmetric, index, mean[tuple(index.T)]

            o_flag, o_tuples, o_means = obvious_way()
            s_flag, s_tuples, s_means = hompoly.orbitmean(sym)
            assert o_flag and s_flag and np.array_equal(o_tuples, s_tuples) and np.allclose(o_means, s_means)
            obvious, case = best(obvious_way, 1), " (mean over axis permutations)"
        report(f"orbitmean(n={n}, d={d})", t.nbytes / 1e6,
               *paired(lambda: hompoly.orbitmean(t), floor_of(t, THREADS)), obvious, case)
        report("  x 1-thread floor", t.nbytes / 1e6, *paired(lambda: hompoly.orbitmean(t), floor_of(t)))
        os.environ["HOMPOLY_NUM_THREADS"] = "1"
        report("  1 thread", t.nbytes / 1e6, *paired(lambda: hompoly.orbitmean(t), floor_of(t)))
        del os.environ["HOMPOLY_NUM_THREADS"]
        small = small_pages_copy(t)
        report("  ordinary pages", t.nbytes / 1e6,
               *paired(lambda: hompoly.orbitmean(small), floor_of(small, THREADS)))
    # The symmetrised tensor: the floor reads T and fills the tuples, the
    # means and S; the obvious way averages T over every axis permutation.
    for n, d in ((30, 4), (10, 6)):
        t = rng.standard_normal((n,) * d)
        flag, tuples, means, s = hompoly.orbitmean(t, symmetrized=True)

        def average():
            return sum(np.transpose(t, p) for p in itertools.permutations(range(d))) / math.factorial(d)

        assert np.allclose(average(), s, rtol=0, atol=1e-12)

        def spread_floor(threads=1):
            def floor():
                t.sum() if threads == 1 else all_core_sum(t, threads)
                fill_floor((tuples.shape, np.int64), (means.shape, np.float64), (s.shape, np.float64))()

            return floor

        call, call_floor = paired(lambda: hompoly.orbitmean(t, symmetrized=True), spread_floor(THREADS))
        obvious = best(average, 1)
        report(f"S: orbitmean(n={n}, d={d})", s.nbytes / 1e6, call, call_floor, obvious,
               " (itertools.permutations + np.transpose)")
        os.environ["HOMPOLY_NUM_THREADS"] = "1"
        report("  1 thread", s.nbytes / 1e6,
               *paired(lambda: hompoly.orbitmean(t, symmetrized=True), spread_floor()))
        del os.environ["HOMPOLY_NUM_THREADS"]


if __name__ == "__main__":
    print("Python face: least of 7 runs, each call beside its floor; floor = np.empty of the outputs filled once"
          f" (and the input read once), on the {THREADS} threads of a threaded call")
    bench_exporows()
    bench_unrank()
    bench_monorank()
    bench_pairweave()
    bench_localizing()
    bench_kronmask()
    bench_orbitmean()
