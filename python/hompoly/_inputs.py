"""How hompoly reads what callers pass: counts, arrays of any dtype, sparse outputs.

Every rule about a Python input lives here once.
"""

from __future__ import annotations

import math
import operator
from typing import Any, Optional

import numpy as np

from .errors import HompolyValueError

_INT32_MAX = 2**31 - 1
_NATIVE = {"b", "i", "u"}


def count(value: Any, name: str) -> int:
    """An integer argument within 32 bits: an int, a NumPy integer, anything
    with __index__, or a float (Python, NumPy or a 0-d array) holding a
    whole number, as the exponent and rank arrays accept whole floats."""
    try:
        v = operator.index(value)
    except TypeError:
        v = _whole(value)
        if v is None:
            raise HompolyValueError("badValue", f"{name} must be a whole number") from None
    if not -_INT32_MAX - 1 <= v <= _INT32_MAX:
        raise HompolyValueError("badValue", f"{name} must fit in 32-bit integers")
    return v


def _whole(value: Any) -> Optional[int]:
    """The int a float scalar holds when it is a finite whole number, else None."""
    if isinstance(value, np.ndarray) and (
        isinstance(value, np.ma.MaskedArray) or value.ndim != 0 or value.dtype.kind != "f"
    ):
        return None
    if not isinstance(value, (float, np.floating, np.ndarray)):
        return None
    x = float(value)
    return int(x) if math.isfinite(x) and x.is_integer() else None


def flag(value: Any, name: str) -> bool:
    """A bool option: True, False or a NumPy bool, nothing else."""
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    raise HompolyValueError("badOption", f"{name} must be True or False")


def numbers(value: Any, name: str) -> np.ndarray:
    """An array of real numbers in an element type the core reads in place
    (bool, integers of 8 to 64 bits, float32, float64), converted at most
    once.  Masked arrays are refused: a mask has no meaning here, and
    reading the data under it would be a silent wrong answer."""
    if isinstance(value, np.ma.MaskedArray):
        raise HompolyValueError("badType", f"{name} must not be a masked array")
    try:
        a = value if isinstance(value, np.ndarray) else np.asarray(value)
    except (TypeError, ValueError, OverflowError):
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
    bad = HompolyValueError("badTolerance", "tol must be a real, finite, non-negative scalar")
    if isinstance(value, np.ma.MaskedArray):
        raise bad
    if isinstance(value, (int, float)):
        try:
            return float(value)
        except OverflowError:  # an int beyond the float range
            raise bad from None
    try:
        a = np.asarray(value)
    except (TypeError, ValueError, OverflowError):  # ragged or unconvertible
        raise bad from None
    if a.ndim != 0 or a.dtype.kind not in "biuf":
        raise bad
    return float(a)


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
    """A SciPy ``csc_array`` on the arrays the core filled, without copying
    them (SciPy 1.8 or later, as the package requires)."""
    from scipy.sparse import csc_array

    return csc_array((data, indices, indptr), shape=shape, copy=False)
