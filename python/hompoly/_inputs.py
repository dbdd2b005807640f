"""How hompoly reads what callers pass: counts, arrays of any dtype, sparse outputs.

Every rule about a Python input lives here once.
"""

from __future__ import annotations

import operator
from typing import Any

import numpy as np

from .errors import HompolyValueError

_INT32_MAX = 2**31 - 1
_NATIVE = {"b", "i", "u"}


def count(value: Any, name: str) -> int:
    """An integer argument (int, NumPy integer or anything with __index__) within 32 bits."""
    try:
        v = operator.index(value)
    except TypeError:
        raise HompolyValueError("badValue", f"{name} must be an integer") from None
    if not -_INT32_MAX - 1 <= v <= _INT32_MAX:
        raise HompolyValueError("badValue", f"{name} must fit in 32-bit integers")
    return v


def numbers(value: Any, name: str) -> np.ndarray:
    """An array of real numbers in an element type the core reads in place
    (bool, integers of 8 to 64 bits, float32, float64), converted at most once."""
    try:
        a = value if isinstance(value, np.ndarray) else np.asarray(value)
    except (TypeError, ValueError):
        raise HompolyValueError("badType", f"{name} must be an array of real numbers") from None
    kind = a.dtype.kind
    if kind in _NATIVE or (kind == "f" and a.dtype.itemsize in (4, 8)):
        return a if a.dtype.isnative else a.astype(a.dtype.newbyteorder("="))
    if kind in ("f", "O"):  # float16, long double, Python objects such as Fraction
        try:
            return np.asarray(a, dtype=np.float64)
        except (TypeError, ValueError):
            pass
    raise HompolyValueError("badType", f"{name} must be an array of real numbers")


def tolerance(value: Any) -> float:
    """A real scalar as a float; the core refuses values that are not finite or negative."""
    a = np.asarray(value) if not isinstance(value, (int, float)) else None
    if a is not None and (a.ndim != 0 or a.dtype.kind not in "biuf"):
        raise HompolyValueError("badTolerance", "tol must be a real, finite, non-negative scalar")
    return float(value)


def integers(value: Any, name: str) -> np.ndarray:
    """A vector of whole numbers within 32 bits as an int32 array."""
    a = numbers(value, name)
    if a.ndim > 1:
        raise HompolyValueError("badShape", f"{name} must be a vector")
    a = a.reshape(-1)
    if a.dtype.kind == "f" and not np.all(np.isfinite(a) & (np.trunc(a) == a)):
        raise HompolyValueError("badValue", f"{name} must hold whole numbers")
    if a.size and (a.min() < -_INT32_MAX - 1 or a.max() > _INT32_MAX):
        raise HompolyValueError("badValue", f"{name} must fit in 32-bit integers")
    return a.astype(np.int32)


def contiguous(a: np.ndarray) -> np.ndarray:
    """The array itself when it is C-contiguous, else one C-ordered copy."""
    return np.ascontiguousarray(a)


def one_per_column(shape: tuple[int, int], indices: np.ndarray, indptr: np.ndarray, data: np.ndarray):
    """A SciPy CSC sparse matrix on the arrays the core filled, without copying them:
    a ``csc_array`` where SciPy has it, else a ``csc_matrix``."""
    import scipy.sparse as sparse

    kind = getattr(sparse, "csc_array", None) or sparse.csc_matrix
    return kind((data, indices, indptr), shape=shape, copy=False)
