"""hompoly: homogeneous polynomials, moment matrices and symmetric tensors.

Every rank, position and index hompoly takes or returns counts from 0,
as Python does (the Octave modules count from 1): ``monorank`` of the first
monomial is 0, and a position is the flat index of a cell of the N x N
moment matrix, so that ``X.flat[positions] = y[ranks]`` builds it.
Ranks, positions, exponents and indices are int64 arrays; weights, means
and tensor values float64.  Inputs may be any array-like of any integer or
float dtype.  The outputs own the storage the compiled core writes into
(nothing is copied on return), and the core runs without the GIL.

Monomials are in degree-lexicographic order: of two exponent vectors of
the same degree, the one with the larger exponent at the first position
where they differ comes first.

>>> import hompoly
>>> print(hompoly.exporows(2, 2))
[[2 0]
 [1 1]
 [0 2]]

Refusals raise :class:`hompoly.HompolyError` (see :mod:`hompoly.errors`).
"""

from importlib.metadata import PackageNotFoundError, version

from .errors import HompolyError, HompolyMemoryError, HompolyOverflowError, HompolyValueError
from .functions import exporows, kronmask, monorank, orbitmean, pairweave

__all__ = [
    "exporows",
    "monorank",
    "pairweave",
    "kronmask",
    "orbitmean",
    "HompolyError",
    "HompolyValueError",
    "HompolyOverflowError",
    "HompolyMemoryError",
]
try:
    # The installed distribution's version, the project's (setup.py reads it
    # from CMakeLists.txt; the build tree carries the same metadata).
    __version__ = version("hompoly")
except PackageNotFoundError:  # the package's folder alone on the path
    __version__ = "0+unknown"
