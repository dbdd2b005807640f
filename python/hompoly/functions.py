"""The five functions of hompoly: monomial bases, ranks, moment matrices,
products of moment matrices and symmetric tensors."""

from __future__ import annotations

from typing import Any, Optional, Tuple

import numpy as np

from . import _core, _inputs
from .errors import HompolyValueError

__all__ = ["exporows", "monorank", "pairweave", "kronmask", "orbitmean"]


def exporows(n: int, d: int, ranks: Any = None) -> np.ndarray:
    """Every exponent vector of ``n`` variables and total degree ``d``, or
    those at the given ranks.

    Returns an int64 array of shape (N, n), N = C(n + d - 1, d), one vector
    per row in degree-lexicographic order: the vector with the larger
    exponent at the first position where two differ comes first.  Row r
    (0-based) is the monomial of rank r, as :func:`monorank` gives it.
    ``n = 0`` gives shape (1, 0) for ``d = 0`` and (0, 0) otherwise.

    >>> print(exporows(3, 2))
    [[2 0 0]
     [1 1 0]
     [1 0 1]
     [0 2 0]
     [0 1 1]
     [0 0 2]]
    >>> exporows(4, 6)[64].tolist()
    [0, 3, 1, 2]

    With ``ranks`` (any shape, read in C order; whole numbers from 0 to
    N - 1 of any dtype), returns the rows of ``exporows(n, d)`` at those
    ranks, shape (ranks.size, n), without listing the others; n >= 1 here.

    >>> exporows(4, 6, [64, 0]).tolist()
    [[0, 3, 1, 2], [6, 0, 0, 0]]
    >>> int(monorank(exporows(30, 30, [10**16])[0]))   # of C(59, 30) > 5 * 10^16 rows
    10000000000000000

    n and d are whole numbers within 32 bits: ints, NumPy integers or
    floats holding whole numbers (3.0 is 3), as the ranks may be.

    Raises HompolyValueError (``badValue`` for n or d not a whole number
    within 32 bits, ``badCount`` for n < 0, or n < 1 with ranks,
    ``badDegree`` for d < 0, ``badRank`` naming the first rank out of
    range), HompolyOverflowError (``overflow``) when N exceeds 2^63 - 1 and
    HompolyMemoryError (``tooLarge``) when the array cannot fit in memory.
    """
    n, d = _inputs.count(n, "n"), _inputs.count(d, "d")
    if ranks is None:
        return _core.exporows(n, d)
    return _core.exporows_at(n, d, _inputs.contiguous(_inputs.numbers(ranks, "ranks").reshape(-1)))


def monorank(alpha: Any, *, degree: Optional[int] = None) -> Any:
    """The 0-based rank of an exponent vector, or of every row of a 2-D array.

    The rank of a vector of n exponents with sum d is its row in
    ``exporows(n, d)``; each row of a 2-D array is ranked in its own degree.
    A vector gives an int64 scalar, an (m, n) array an int64 array of m
    ranks (zeros for n = 0).  Any integer or float dtype and any array-like
    is accepted, but every exponent must be a whole number >= 0; masked
    arrays are refused (``badType``).

    >>> int(monorank([0, 3, 1, 2]))
    64
    >>> print(monorank([[2, 0, 0], [0, 1, 1], [0, 0, 2]]))
    [0 4 5]

    Mapping a polynomial with exponent rows E and coefficients c onto the
    moment vector of degree 2 in 3 variables (6 moments):

    >>> E = [[2, 0, 0], [0, 1, 1], [2, 0, 0]]
    >>> c = np.bincount(monorank(E), weights=[1.0, -3.0, 0.5], minlength=6)
    >>> print(c)
    [ 1.5  0.   0.   0.  -3.   0. ]

    With ``degree=d`` every row must have degree d (``badDegree`` names the
    first, counted from 0, that has another), so that ranks meant to index
    one vector of degree-d moments never come from another degree: ``[4, 0]``
    and ``[2, 0]`` both have rank 0 in their own degree.

    >>> monorank([[4, 0], [1, 3]], degree=4).tolist()
    [0, 3]

    A polynomial that is not homogeneous, of degree at most 2d in n
    variables, is made homogeneous by a variable x0 put first (and set to 1):
    its rows become ``[2d - E.sum(1), E]``.  With x0 first, the order of
    ``exporows(n + 1, k)`` is the graded order of every monomial of degree at
    most k, the constant first: the basis of a relaxation of order d is
    ``exporows(n + 1, d)[:, 1:]`` and the moments of degree up to 2d are
    indexed by ``exporows(n + 1, 2 * d)``.  A term of degree above 2d gets a
    negative first exponent and is refused (``badExponent``).

    >>> E = np.array([[0, 0], [1, 0], [2, 1]])           # 1 - 2 x1 + x1^2 x2, d = 2
    >>> rows = np.hstack([4 - E.sum(1, keepdims=True), E])
    >>> np.nonzero(np.bincount(monorank(rows, degree=4), weights=[1, -2, 1], minlength=15))[0].tolist()
    [0, 1, 7]

    Raises HompolyValueError (``badExponent``, naming the first bad row and
    column, for an exponent that is not a whole number from 0 to 2^31 - 1;
    ``badDegree`` as above and for a negative degree; ``badShape`` for an
    array of more than two dimensions; ``badType`` for values that are not
    real numbers) and HompolyOverflowError (``overflow``) for a rank above
    2^63 - 2, naming the row.  The rows share the worker threads
    (HOMPOLY_NUM_THREADS, default every core).
    """
    a = _inputs.numbers(alpha, "alpha")
    d = -1
    if degree is not None:
        d = _inputs.count(degree, "degree")
        if d < 0:
            raise HompolyValueError("badDegree", "degree must be a non-negative integer")
    if a.ndim == 1:
        return _core.monorank_rows(_inputs.contiguous(a.reshape(1, -1)), d)[0]
    if a.ndim != 2:
        raise HompolyValueError("badShape", "alpha must be a vector or a 2-D array of exponent rows")
    return _core.monorank_rows(_inputs.contiguous(a), d)


def pairweave(n: int, d: int, *, sparse: bool = False, localizing: Optional[Tuple[Any, Any]] = None) -> Any:
    """The moment pairing of the degree-d monomial basis of n variables.

    With N = C(n + d - 1, d) basis monomials and M = C(n + 2d - 1, 2d)
    moments (the monomials of degree 2d), returns ``(ranks, positions,
    weights)``: for each of the N^2 cells of the N x N moment matrix, the
    0-based rank of the product of its two basis monomials among the
    degree-2d monomials and the cell's flat index (int64 arrays of N^2
    entries), and the float64 weights, M of them: the coefficients of
    (x1^2 + ... + xn^2)^d in ``exporows(n, 2*d)`` order, so that
    ``weights @ y == 1`` is the sphere normalisation of a moment vector y.
    The matrix is symmetric, so a flat index means the same cell in row- and
    column-major order, and ``X.flat[positions] = y[ranks]`` fills it.

    >>> ranks, positions, weights = pairweave(2, 1)
    >>> print(ranks, positions, weights)
    [0 1 1 2] [0 2 1 3] [1. 0. 1.]
    >>> y = np.array([2.0, 3.0, 5.0])           # moments of x1^2, x1 x2, x2^2
    >>> X = np.empty((2, 2)); X.flat[positions] = y[ranks]
    >>> print(X)
    [[2. 3.]
     [3. 5.]]

    With ``sparse=True`` (keyword only, True or False) returns instead the
    M x N^2 incidence S as a SciPy ``csc_array``: column k holds one 1, in
    the row of the moment of cell k, so ``(S.T @ y).reshape(N, N)`` is the
    moment matrix and ``S @ G.ravel()`` what a Gram matrix G contributes to
    each moment (``@`` is the product; ``*`` is elementwise on an array).

    >>> S = pairweave(2, 1, sparse=True)
    >>> print(S.shape, S.nnz)
    (3, 4) 4
    >>> print((S.T @ y).reshape(2, 2))
    [[2. 3.]
     [3. 5.]]

    With ``sparse=True, localizing=(G, g)`` returns the localizing incidence
    of the form g(x) = sum over k of g[k] x^G[k], the rows of G (one term
    each, n columns, whole numbers >= 0 of any dtype; a vector is one row)
    all of one degree e, g one finite real coefficient per row: the
    M' x N^2 CSC matrix, M' = C(n + 2d + e - 1, 2d + e), whose column for
    cell (a, b) holds g[k] in the row of the rank of m_a m_b x^G[k] among
    the monomials of degree 2d + e, for every k.  So ``(S.T @ y).reshape(N,
    N)`` is the localizing matrix of g on the moments y of degree 2d + e.
    Repeated rows add up and terms that cancel are left out, so every column
    holds the same number of entries, in rising row; indices are int32 where
    they fit, else int64.

    >>> S = pairweave(2, 1, sparse=True, localizing=([[2, 0], [0, 2]], [1, -1]))
    >>> y = np.array([1.0, 2.0, 4.0, 8.0, 16.0])   # degree-4 moments of the atom (1, 2)
    >>> print(S.shape, (S.T @ y).reshape(2, 2))    # (1 - 4) [x1, x2]' [x1, x2] there
    (5, 4) [[ -3.  -6.]
     [ -6. -12.]]

    n and d are whole numbers within 32 bits: ints, NumPy integers or
    floats holding whole numbers (3.0 is 3).

    Raises HompolyValueError (``badValue`` for n or d not a whole number
    within 32 bits and for a coefficient that is not finite; ``badOption``
    for ``sparse`` not a bool; ``badCount`` for n < 1 with d = 0; ``count`` for n < 1 with
    d >= 1; ``badDegree`` for d < 0 or a row of G whose degree is not the
    first row's, naming it from 0; ``badExponent``; ``badSize`` for G
    without n columns or rows, or g without one entry per row; ``badShape``;
    ``badOption`` for ``localizing`` without ``sparse=True`` or not a pair;
    ``badType``), HompolyOverflowError (``overflow``) when N^2 reaches 2^31
    and HompolyMemoryError (``tooLarge``).
    """
    n, d = _inputs.count(n, "n"), _inputs.count(d, "d")
    sparse = _inputs.flag(sparse, "sparse")
    if localizing is not None:
        if not sparse:
            raise HompolyValueError("badOption", "the localizing incidence is sparse: pass sparse=True")
        if not isinstance(localizing, tuple) or len(localizing) != 2:
            raise HompolyValueError("badOption", "localizing must be a pair (G, g)")
        exponents = _inputs.numbers(localizing[0], "G")
        if exponents.ndim == 1:
            exponents = exponents.reshape(1, -1)
        if exponents.ndim != 2:
            raise HompolyValueError("badShape", "G must be a vector or a 2-D array of exponent rows")
        coefficients = _inputs.numbers(localizing[1], "g")
        if coefficients.ndim > 1:
            raise HompolyValueError("badShape", "g must be a vector")
        moments, indices, indptr, data = _core.pairweave_localizing(
            n, d, _inputs.contiguous(exponents), np.ascontiguousarray(coefficients, dtype=np.float64).reshape(-1))
        return _inputs.one_per_column((moments, indptr.size - 1), indices, indptr, data)
    if not sparse:
        return _core.pairweave(n, d)
    moments, indices, indptr, data = _core.pairweave_sparse(n, d)
    return _inputs.one_per_column((moments, indices.size), indices, indptr, data)


def kronmask(counts: Any) -> Any:
    """The incidence between the combined moments of a product of degree-1
    bases and the entries of the Kronecker product of their moment matrices.

    For variable counts n_1, ..., n_k, the moment matrix of the product
    basis is kron(M_1, ..., M_k), M_i the moment matrix of the degree-1
    basis of n_i variables, with E = prod n_i^2 entries; a combined moment
    is a tuple (r_1, ..., r_k) of degree-2 ranks, P = prod C(n_i + 1, 2) of
    them, numbered lexicographically with r_1 most significant.  Returns the
    P x E SciPy ``csc_array`` S with one 1 per column: column k (the
    entry of flat index k) holds it in the row of its combined moment, so
    ``(S.T @ y).reshape(N, N)`` is the combined moment matrix.

    >>> print(kronmask(2).toarray())
    [[1. 0. 0. 0.]
     [0. 1. 1. 0.]
     [0. 0. 0. 1.]]
    >>> S = kronmask([2, 3])
    >>> print(S.shape, S.nnz)
    (18, 36) 36

    Raises HompolyValueError (``badValue`` for counts that are not whole
    numbers within 32 bits, floats holding whole numbers accepted; ``count``
    for a count below 1; ``noFactors`` for
    no counts), HompolyOverflowError (``overflow``) and HompolyMemoryError
    (``tooLarge``).
    """
    c = _inputs.integers(counts, "counts")
    moments, indices, indptr, data = _core.kronmask(c)
    return _inputs.one_per_column((moments, indices.size), indices, indptr, data)


def orbitmean(
    T: Any,
    *,
    tol: float = 1e-10,
    n: Optional[int] = None,
    d: Optional[int] = None,
    symmetrized: bool = False,
) -> Tuple[Any, ...]:
    """The symmetry flag and the orbit means of a tensor.

    T is an n x n x ... x n array of order d (n and d read from its shape;
    a 0-d array is the tensor of order 0), or, with ``n`` and ``d`` given,
    any array whose first n^d elements, in memory order with the first
    index fastest (Octave's T(:)), are the tensor's.  The orbit of a sorted
    index tuple is the set of the tensor's entries at its distinct
    orderings.  Returns ``(flag, tuples, means)``:

    - flag: True when no entry differs by more than ``tol`` (keyword only;
      absolute, default 1e-10) from its orbit's reference entry, the one whose indices,
      read in memory order with the first index fastest, ascend (T[i, j, k]
      with i <= j <= k for a Fortran-ordered T, i >= j >= k for a C-ordered
      one); a comparison with a NaN never fails.
    - tuples: the int64 array of the C(n + d - 1, d) sorted 0-based index
      tuples, one per row in lexicographic order (the order of
      ``exporows(n, d)``).
    - means: the float64 mean of each orbit (NaN for d = 0).

    With ``symmetrized=True`` (keyword only) a fourth item follows:

    - S: T symmetrised, every entry replaced by its orbit's mean (the same
      float64 as in ``means``), of T's shape when T holds exactly n^d
      elements (its entries in the order they are read), else a 1-d array
      of the n^d entries.  It costs 8 n^d bytes more and a pass writing
      them.

    The tensor is read where it lies, in its own dtype; since an orbit
    holds every ordering of its indices, the tuples and means (up to the
    rounding of the sums) do not depend on the array's order.

    >>> T = np.arange(9.0).reshape(3, 3)
    >>> flag, tuples, means = orbitmean(T)
    >>> print(flag, tuples.tolist(), means.tolist())
    False [[0, 0], [0, 1], [0, 2], [1, 1], [1, 2], [2, 2]] [0.0, 2.0, 4.0, 4.0, 6.0, 8.0]
    >>> print(orbitmean((T + T.T) / 2)[0])
    True

    A relative test scales the tolerance by the tensor's largest entry:

    >>> S = 1e6 * (T + T.T)
    >>> S[0, 1] += 1e-5
    >>> orbitmean(S)[0], orbitmean(S, tol=1e-10 * np.abs(S).max())[0]
    (False, True)

    >>> print(orbitmean(T, symmetrized=True)[3].tolist())
    [[0.0, 2.0, 4.0], [2.0, 4.0, 6.0], [4.0, 6.0, 8.0]]

    The walk runs on every core (``HOMPOLY_NUM_THREADS`` sets the number of
    threads); the results do not depend on it.  Ctrl-C stops it.

    Raises HompolyValueError (``badTolerance`` unless tol is a real,
    finite, non-negative scalar, as is a tol beyond the float range or one
    that is no scalar; ``badShape`` for an array whose dimensions
    differ; ``tensorTooShort`` for fewer than n^d elements; ``badCount``,
    ``count`` or ``badDegree`` for n and d outside the domain; ``badType``,
    masked arrays included; ``badOption`` for a symmetrized that is not a
    bool),
    HompolyOverflowError (``overflow``) and HompolyMemoryError (``tooLarge``).
    """
    t = _inputs.numbers(T, "T")
    symmetrized = _inputs.flag(symmetrized, "symmetrized")
    if (n is None) != (d is None):
        raise HompolyValueError("badShape", "give both n and d, or neither")
    if n is None:
        d = t.ndim
        n = t.shape[0] if d else 1
        if any(s != n for s in t.shape):
            raise HompolyValueError("badShape", "T must have the same size n along every dimension")
    n, d = _inputs.count(n, "n"), _inputs.count(d, "d")
    result = _core.orbitmean(n, d, t.ravel(order="K"), _inputs.tolerance(tol), symmetrized)
    if not symmetrized or result[3].size != t.size:
        return result
    # The entries of S in the order T's were read: T's own memory order.
    flat = result[3]
    if t.flags.c_contiguous or t.flags.f_contiguous:
        S = flat.reshape(t.shape, order="C" if t.flags.c_contiguous else "F")
    else:
        S = np.empty_like(t, dtype=np.float64, order="K")
        S.ravel(order="K")[...] = flat  # a view: S is contiguous in T's memory order
    return result[:3] + (S,)
