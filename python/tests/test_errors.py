"""Every refusal: its exception class, its built-in base and its mnemonic."""

import numpy as np
import pytest

import hompoly
from hompoly import HompolyMemoryError as Mem
from hompoly import HompolyOverflowError as Over
from hompoly import HompolyValueError as Val

CASES = [
    (lambda: hompoly.exporows(-1, 2), Val, "badCount"),
    (lambda: hompoly.exporows(2, -1), Val, "badDegree"),
    (lambda: hompoly.exporows(2.5, 1), Val, "badValue"),
    (lambda: hompoly.exporows("3", 1), Val, "badValue"),
    (lambda: hompoly.exporows(2**31, 1), Val, "badValue"),
    (lambda: hompoly.exporows(40, 2**30), Over, "overflow"),
    (lambda: hompoly.exporows(20, 20), Mem, "tooLarge"),
    (lambda: hompoly.exporows(3, 2, [0, 6]), Val, "badRank"),
    (lambda: hompoly.exporows(3, 2, [-1]), Val, "badRank"),
    (lambda: hompoly.exporows(3, 2, [1.5]), Val, "badRank"),
    (lambda: hompoly.exporows(3, 2, [np.nan]), Val, "badRank"),
    (lambda: hompoly.exporows(1, 2, [True]), Val, "badRank"),
    (lambda: hompoly.exporows(3, 2, ["a"]), Val, "badType"),
    (lambda: hompoly.exporows(0, 2, [0]), Val, "badCount"),
    (lambda: hompoly.exporows(3, -2, [0]), Val, "badDegree"),
    (lambda: hompoly.exporows(10**5, 10, np.zeros(10**5)), Mem, "tooLarge"),
    (lambda: hompoly.monorank([1, -1]), Val, "badExponent"),
    (lambda: hompoly.monorank([1.5, 0]), Val, "badExponent"),
    (lambda: hompoly.monorank([np.nan]), Val, "badExponent"),
    (lambda: hompoly.monorank([np.inf]), Val, "badExponent"),
    (lambda: hompoly.monorank(np.array([[0, 1], [1, -1]], dtype=np.int8)), Val, "badExponent"),
    (lambda: hompoly.monorank([2**31]), Val, "badExponent"),
    (lambda: hompoly.monorank(np.array([2.0**40])), Val, "badExponent"),
    (lambda: hompoly.monorank(np.array([2.0**31], dtype=np.float32)), Val, "badExponent"),
    (lambda: hompoly.monorank([[0] * 29 + [2**31 - 1]]), Over, "overflow"),
    (lambda: hompoly.monorank(np.zeros((2, 2, 2))), Val, "badShape"),
    (lambda: hompoly.monorank(3), Val, "badShape"),
    (lambda: hompoly.monorank(["a"]), Val, "badType"),
    (lambda: hompoly.monorank([1 + 2j]), Val, "badType"),
    (lambda: hompoly.monorank([[1, 2], [3]]), Val, "badType"),
    (lambda: hompoly.pairweave(0, 1), Val, "count"),
    (lambda: hompoly.pairweave(0, 0), Val, "badCount"),
    (lambda: hompoly.pairweave(2, -1), Val, "badDegree"),
    (lambda: hompoly.pairweave(2, 1.0), Val, "badValue"),
    (lambda: hompoly.pairweave(200, 4), Over, "overflow"),
    (lambda: hompoly.pairweave(200, 4, sparse=True), Over, "overflow"),
    (lambda: hompoly.pairweave(30, 4), Mem, "tooLarge"),
    (lambda: hompoly.pairweave(30, 4, sparse=True), Mem, "tooLarge"),
    (lambda: hompoly.kronmask([]), Val, "noFactors"),
    (lambda: hompoly.kronmask([2, 0]), Val, "count"),
    (lambda: hompoly.kronmask([2.5]), Val, "badValue"),
    (lambda: hompoly.kronmask([2**31]), Val, "badValue"),
    (lambda: hompoly.kronmask([[1, 2], [3, 4]]), Val, "badShape"),
    (lambda: hompoly.kronmask([2**16] * 4), Over, "overflow"),
    (lambda: hompoly.kronmask([100, 100, 100]), Mem, "tooLarge"),
    (lambda: hompoly.orbitmean(np.zeros((2, 3))), Val, "badShape"),
    (lambda: hompoly.orbitmean(np.zeros(4), n=2), Val, "badShape"),
    (lambda: hompoly.orbitmean(np.zeros(3), n=2, d=2), Val, "tensorTooShort"),
    (lambda: hompoly.orbitmean(np.zeros(3), n=2**30, d=5), Val, "tensorTooShort"),
    (lambda: hompoly.orbitmean(np.zeros((0, 0))), Val, "count"),
    (lambda: hompoly.orbitmean(np.zeros(3), n=0, d=0), Val, "badCount"),
    (lambda: hompoly.orbitmean(np.zeros(3), n=1, d=-1), Val, "badDegree"),
    (lambda: hompoly.orbitmean(["a", "b"]), Val, "badType"),
    (lambda: hompoly.orbitmean(np.eye(2), -1e-3), Val, "badTolerance"),
    (lambda: hompoly.orbitmean(np.eye(2), np.inf), Val, "badTolerance"),
    (lambda: hompoly.orbitmean(np.eye(2), np.nan), Val, "badTolerance"),
    (lambda: hompoly.orbitmean(np.eye(2), [1e-3, 1e-3]), Val, "badTolerance"),
    (lambda: hompoly.orbitmean(np.eye(2), "1e-3"), Val, "badTolerance"),
    (lambda: hompoly.orbitmean(np.eye(2), 1j), Val, "badTolerance"),
]


@pytest.mark.parametrize("call,kind,mnemonic", CASES)
def test_refusal(call, kind, mnemonic):
    with pytest.raises(kind) as caught:
        call()
    e = caught.value
    assert isinstance(e, hompoly.HompolyError) and e.mnemonic == mnemonic
    builtin = {Val: ValueError, Over: OverflowError, Mem: MemoryError}[kind]
    assert isinstance(e, builtin) and str(e)


def test_messages_name_the_bad_row_and_column():
    with pytest.raises(Val, match="rank at index 2 is not a whole number from 0 to 5"):
        hompoly.exporows(3, 2, [[0, 5], [6, 7]])
    with pytest.raises(Val, match="row 2, column 1"):
        hompoly.monorank([[0, 1], [1, 0], [2, 0.5]])
    with pytest.raises(Over, match="row 1"):
        hompoly.monorank([[1] * 30, [0] * 29 + [2**31 - 1]])
