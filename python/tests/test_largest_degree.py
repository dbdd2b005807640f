"""The largest degree, 2^31 - 1, in every form that takes one: an answer or
a refusal at once.  The calls run in a child under a hard time limit, so
that one that loops is a failure, not a hung run."""

import subprocess
import sys

CHILD = r"""
import numpy as np
import hompoly
from hompoly import HompolyError

d = 2**31 - 1
print(hompoly.exporows(1, d).tolist())
print(hompoly.exporows(3, d, [0, 1, 2]).tolist())
print(hompoly.exporows(2, d, [0, 2**31 - 1]).tolist())
print(hompoly.exporows(3, d, [(2**31 + 1) * 2**30 - 1]).tolist())
print(hompoly.exporows(64, d, [0, 1])[:, :3].tolist())
print([a.tolist() for a in hompoly.pairweave(1, d)], hompoly.pairweave(1, d, sparse=True).shape)
print(int(hompoly.monorank([0, d])), hompoly.monorank([[d, d], [d, 0]]).tolist())
print(hompoly.monorank([[0, 0, d], [1, d, 0]]).tolist())
for call in (lambda: hompoly.exporows(2, d), lambda: hompoly.exporows(4, d), lambda: hompoly.pairweave(2, d)):
    try:
        call()
    except HompolyError as e:
        print(e.mnemonic)
"""

EXPECTED = f"""[[{2**31 - 1}]]
[[{2**31 - 1}, 0, 0], [{2**31 - 2}, 1, 0], [{2**31 - 2}, 0, 1]]
[[{2**31 - 1}, 0], [0, {2**31 - 1}]]
[[0, 0, {2**31 - 1}]]
[[{2**31 - 1}, 0, 0], [{2**31 - 2}, 1, 0]]
[[0], [0], [1.0]] (1, 1)
{2**31 - 1} [{2**31 - 1}, 0]
[{(2**31 + 1) * 2**30 - 1}, {(2**31 - 1) * 2**30}]
tooLarge
overflow
overflow
"""


def test_every_form_answers_at_the_largest_degree():
    done = subprocess.run([sys.executable, "-c", CHILD], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout == EXPECTED
