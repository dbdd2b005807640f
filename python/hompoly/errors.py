"""The exceptions hompoly raises.

Every refusal is a :class:`HompolyError` whose ``mnemonic`` is the last part
of the identifier the Octave modules raise for the same input
(``hompoly:<function>:<mnemonic>``).  Each subclass also derives from the
built-in exception that fits, so ``except ValueError`` catches bad
arguments, ``except OverflowError`` results beyond the integer types, and
``except MemoryError`` results too large for the machine.

>>> import hompoly
>>> try:
...     hompoly.monorank([1, -2])
... except hompoly.HompolyError as e:
...     print(type(e).__name__, e.mnemonic)
HompolyValueError badExponent
"""

from __future__ import annotations

__all__ = ["HompolyError", "HompolyValueError", "HompolyOverflowError", "HompolyMemoryError"]


class HompolyError(Exception):
    """A request hompoly refuses; ``mnemonic`` says which kind."""

    def __init__(self, mnemonic: str, message: str) -> None:
        super().__init__(message)
        self.mnemonic = mnemonic


class HompolyValueError(HompolyError, ValueError):
    """An argument outside the function's domain."""


class HompolyOverflowError(HompolyError, OverflowError):
    """A result or size that does not fit the integer type it must be held in."""


class HompolyMemoryError(HompolyError, MemoryError):
    """A result that needs more memory than this machine can hold (``tooLarge``)."""


_CLASSES = {"overflow": HompolyOverflowError, "tooLarge": HompolyMemoryError}


def _from_core(mnemonic: str, message: str) -> HompolyError:
    """The exception for a refusal with this mnemonic."""
    return _CLASSES.get(mnemonic, HompolyValueError)(mnemonic, message)
