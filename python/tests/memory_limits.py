"""Calls whose results do not fit in the memory the process may use, run
inside a memory cgroup far below MemAvailable (``cgroup``, under
tests/in_cgroup.sh) or under an address-space limit (``ulimit``, under
``ulimit -v``): each is refused with tooLarge before any work, or answered
correctly; none may get the process killed.  Prints each call's time.

    python3 memory_limits.py cgroup|ulimit

Exits with 1 when a case fails.
"""

import sys
import time

import numpy as np

import hompoly

BLOCK = 1 << 24


def rows_ok(e, d):
    """Whether e is exporows(2, d), checked in blocks that cost little memory."""
    if e.shape != (d + 1, 2):
        return False
    for s in range(0, d + 1, BLOCK):
        k = np.arange(s, min(s + BLOCK, d + 1))
        if not (np.array_equal(e[s : s + BLOCK, 0], d - k) and np.array_equal(e[s : s + BLOCK, 1], k)):
            return False
    return True


def incidence_ok(s, columns):
    """Whether s has one 1 per column and `columns` columns."""
    return s.shape[1] == columns and s.nnz == columns and bool(np.all(s.data == 1))


# Each case: its label, a function making its input, the call on it, and
# the check of an answer.
CGROUP = [
    ("exporows(2, 1.5e8)", lambda: 150_000_000, lambda x: hompoly.exporows(2, x), lambda e: rows_ok(e, 150_000_000)),
    ("exporows(2, 2e8)", lambda: 200_000_000, lambda x: hompoly.exporows(2, x), lambda e: rows_ok(e, 200_000_000)),
    (
        "exporows(3, 2, ones(1.5e8))",
        lambda: np.ones(150_000_000),
        lambda x: hompoly.exporows(3, 2, x),
        lambda e: e.shape == (150_000_000, 3) and bool(np.all(e[:, 0] == 1)),
    ),
    (
        "monorank(ones((2e8, 1)))",
        lambda: np.ones((200_000_000, 1)),
        hompoly.monorank,
        lambda r: r.shape == (200_000_000,) and bool(np.all(r == 1)),
    ),
    ("pairweave(2, 14000)", lambda: 14000, lambda x: hompoly.pairweave(2, x), lambda r: r[0].shape == (14001**2,)),
    (
        "pairweave(2, 14000, sparse=True)",
        lambda: 14000,
        lambda x: hompoly.pairweave(2, x, sparse=True),
        lambda s: incidence_ok(s, 14001**2),
    ),
    ("kronmask([2] * 13)", lambda: [2] * 13, hompoly.kronmask, lambda s: incidence_ok(s, 4**13)),
    ("kronmask([2] * 14)", lambda: [2] * 14, hompoly.kronmask, lambda s: incidence_ok(s, 4**14)),
]

ULIMIT = [
    ("exporows(2, 2e8)", lambda: 200_000_000, lambda x: hompoly.exporows(2, x), lambda e: rows_ok(e, 200_000_000)),
    ("pairweave(2, 14000)", lambda: 14000, lambda x: hompoly.pairweave(2, x), lambda r: r[0].shape == (14001**2,)),
    (
        "pairweave(2, 14000, sparse=True)",
        lambda: 14000,
        lambda x: hompoly.pairweave(2, x, sparse=True),
        lambda s: incidence_ok(s, 14001**2),
    ),
]


def main():
    cases = {"cgroup": CGROUP, "ulimit": ULIMIT}[sys.argv[1]]
    failures = 0
    print(f"{'call':40} {'outcome':32} {'time':>9}")
    for label, make, call, check in cases:
        x = make()
        outcome = "answered"
        out = None
        start = time.perf_counter()
        try:
            out = call(x)
        except hompoly.HompolyError as e:
            outcome = f"HompolyError {e.mnemonic}"
        except Exception as e:  # noqa: BLE001 - any other exception is the failure reported
            outcome = f"{type(e).__name__} (not a hompoly error)"
        seconds = time.perf_counter() - start
        if out is not None:
            ok = check(out)
            outcome += "" if ok else ", WRONG"
        else:
            ok = outcome == "HompolyError tooLarge" and seconds < 0.1
        print(f"{label:40} {outcome:32} {seconds:9.4f} s  {'ok' if ok else 'FAIL'}", flush=True)
        failures += not ok
        del x, out
    print(f"\nmemory limits ({sys.argv[1]}): {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
