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
    (lambda: hompoly.pairweave(2, 1.5), Val, "badValue"),
    (lambda: hompoly.pairweave(2, np.nan), Val, "badValue"),
    (lambda: hompoly.pairweave(2.0, 1e300), Val, "badValue"),
    (lambda: hompoly.pairweave(2, np.array([1.0])), Val, "badValue"),
    (lambda: hompoly.pairweave(2, 2, sparse="False"), Val, "badOption"),
    (lambda: hompoly.pairweave(2, 2, sparse=1), Val, "badOption"),
    (lambda: hompoly.pairweave(2, 2, sparse=None), Val, "badOption"),
    (lambda: hompoly.pairweave(0, 2), Val, "count"),
    (lambda: hompoly.pairweave(2, 2**31 - 1), Over, "overflow"),
    (lambda: hompoly.exporows(2, 2**31 - 1), Mem, "tooLarge"),
    (lambda: hompoly.exporows(4, 2**31 - 1), Over, "overflow"),
    (lambda: hompoly.exporows(2, -2**31), Val, "badDegree"),
    (lambda: hompoly.exporows(np.float64(2.5), 1), Val, "badValue"),
    (lambda: hompoly.exporows(3, 2, np.ma.array([0, 1], mask=[False, True])), Val, "badType"),
    (lambda: hompoly.monorank(np.ma.array([1, 2], mask=[False, True])), Val, "badType"),
    (lambda: hompoly.kronmask(np.ma.array([2, 3], mask=[False, True])), Val, "badType"),
    (lambda: hompoly.orbitmean(np.ma.array(np.eye(2), mask=np.eye(2))), Val, "badType"),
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
    (lambda: hompoly.orbitmean(np.eye(2), tol=-1e-3), Val, "badTolerance"),
    (lambda: hompoly.orbitmean(np.eye(2), tol=np.inf), Val, "badTolerance"),
    (lambda: hompoly.orbitmean(np.eye(2), tol=np.nan), Val, "badTolerance"),
    (lambda: hompoly.orbitmean(np.eye(2), tol=[1e-3, 1e-3]), Val, "badTolerance"),
    (lambda: hompoly.orbitmean(np.eye(2), tol="1e-3"), Val, "badTolerance"),
    (lambda: hompoly.orbitmean(np.eye(2), tol=1j), Val, "badTolerance"),
    (lambda: hompoly.orbitmean(np.eye(2), tol=10**400), Val, "badTolerance"),
    (lambda: hompoly.orbitmean(np.eye(2), tol=[[1], [1, 2]]), Val, "badTolerance"),
    (lambda: hompoly.orbitmean(np.eye(2), tol=None), Val, "badTolerance"),
    (lambda: hompoly.orbitmean(np.eye(2), tol=np.ma.array(1.0, mask=True)), Val, "badTolerance"),
]


@pytest.mark.parametrize("call,kind,mnemonic", CASES)
def test_refusal(call, kind, mnemonic):
    with pytest.raises(kind) as caught:
        call()
    e = caught.value
    assert isinstance(e, hompoly.HompolyError) and e.mnemonic == mnemonic
    builtin = {Val: ValueError, Over: OverflowError, Mem: MemoryError}[kind]
    assert isinstance(e, builtin) and str(e)


def test_options_are_keyword_only():
    # Written from Octave habit, these would take 'dense' as sparse and 3
    # as the tolerance; they are refused by the signature instead.
    with pytest.raises(TypeError):
        hompoly.pairweave(3, 2, "dense")
    with pytest.raises(TypeError):
        hompoly.orbitmean(np.eye(2), 3)


def test_whole_floats_are_counts_everywhere():
    # One rule for every count, degree, exponent and rank: a float holding
    # a whole number is that number.
    assert hompoly.exporows(3.0, np.float32(2)).tolist() == hompoly.exporows(3, 2).tolist()
    assert hompoly.exporows(3, 2.0, [1.0]).tolist() == [[1, 1, 0]]
    assert [a.tolist() for a in hompoly.pairweave(np.array(2.0), 1)] == [
        a.tolist() for a in hompoly.pairweave(2, 1)
    ]
    assert hompoly.orbitmean(np.zeros(4), n=2.0, d=2.0)[0]
    assert (hompoly.kronmask([2.0, 3.0]) != hompoly.kronmask([2, 3])).nnz == 0
    assert int(hompoly.monorank([0.0, 2.0])) == 2
    assert hompoly.pairweave(2, 2, sparse=np.bool_(True)).shape == (5, 9)


def test_count_messages_name_only_what_was_passed():
    with pytest.raises(Val, match=r"^pairweave needs n >= 1 for d = 2, got n = 0$"):
        hompoly.pairweave(0, 2)
    with pytest.raises(Val, match=r"^every variable count must be at least 1, got 0$"):
        hompoly.kronmask([2, 0])


def test_messages_name_the_bad_row_and_column():
    with pytest.raises(Val, match="rank at index 2 is not a whole number from 0 to 5"):
        hompoly.exporows(3, 2, [[0, 5], [6, 7]])
    with pytest.raises(Val, match="row 2, column 1"):
        hompoly.monorank([[0, 1], [1, 0], [2, 0.5]])
    with pytest.raises(Over, match="row 1"):
        hompoly.monorank([[1] * 30, [0] * 29 + [2**31 - 1]])
