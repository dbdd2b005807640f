"""Independent oracles for the tests: enumeration, sorting and expansion in plain Python."""

from __future__ import annotations

import itertools
from collections import Counter


def exponent_rows(n: int, d: int) -> list[tuple[int, ...]]:
    """Every exponent vector of n variables and degree d, sorted descending (degree-lexicographic)."""
    return sorted((v for v in itertools.product(range(d + 1), repeat=n) if sum(v) == d), reverse=True)


def rank_lookup(n: int, degrees) -> dict[tuple[int, ...], int]:
    """The 0-based rank of every vector of n variables and the given degrees, from the sorted lists."""
    return {v: r for d in degrees for r, v in enumerate(exponent_rows(n, d))}


def sphere_weights(n: int, d: int) -> dict[tuple[int, ...], int]:
    """The coefficients of (x1^2 + ... + xn^2)^d, expanded by repeated multiplication."""
    squares = [tuple(2 if i == v else 0 for i in range(n)) for v in range(n)]
    poly = {tuple([0] * n): 1}
    for _ in range(d):
        nxt: Counter = Counter()
        for e, c in poly.items():
            for s in squares:
                nxt[tuple(a + b for a, b in zip(e, s))] += c
        poly = dict(nxt)
    return poly


def orbits(n: int, d: int):
    """Every sorted index tuple with its distinct orderings."""
    for t in itertools.combinations_with_replacement(range(n), d):
        yield t, sorted(set(itertools.permutations(t)))
