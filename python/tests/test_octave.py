"""The Python functions against the Octave modules on shared cases (skipped when they are not built)."""

import os
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest

import hompoly

MODULES = Path(os.environ.get("HOMPOLY_MODULE_DIR", Path(__file__).resolve().parents[2] / "build" / "hompoly"))
OCTAVE = shutil.which("octave-cli")
pytestmark = pytest.mark.skipif(
    OCTAVE is None or not (MODULES / "exporows.oct").exists(), reason="the Octave modules are not built"
)

# Each case prints one line: a name and the values of an Octave expression, column-major.
SCRIPT = r"""
function show(name, x)
  printf('%s %s\n', name, sprintf('%.17g ', double(x(:))));
end
show('exporows', exporows(4, 3));
[r, p, w] = pairweave(3, 2);
show('ranks', r); show('positions', p); show('weights', w);
[i, j] = find(kronmask([2 3])); show('kron_rows', i); show('kron_columns', j);
T = reshape(mod((1:64) * 7, 11) / 4, 4, 4, 4);
[f, tab] = orbitmean(4, 3, T); show('flag', f); show('orbits', tab);
show('flags_tol', [orbitmean(4, 3, T, 2) orbitmean(4, 3, T, 2.5) orbitmean(4, 3, T, 2.75)]);
E = exporows(5, 4); r = zeros(rows(E), 1);
for k = 1:rows(E), r(k) = monorank(E(end + 1 - k, :)); end
show('monorank', r);
show('monorank_rows', monorank(E(end:-1:1, :), 'rows'));
show('unrank', exporows(5, 4, [70 1 35]));
[r, p] = pairweave(3, 2); S = pairweave(3, 2, 'sparse'); [i, j] = find(S);
show('sparse_rows', i); show('sparse_columns', j);
"""


@pytest.fixture(scope="module")
def octave():
    run = subprocess.run(
        [OCTAVE, "--no-gui", "--norc", "--no-history", "--quiet", "--eval", f"addpath('{MODULES}');" + SCRIPT],
        capture_output=True, text=True, timeout=120, check=True,
    )
    out = {}
    for line in run.stdout.splitlines():
        name, *values = line.split()
        out[name] = np.array([float(v) for v in values])
    return out


def test_exporows_matches(octave):
    e = hompoly.exporows(4, 3)
    assert np.array_equal(e.ravel(order="F"), octave["exporows"])


def test_pairweave_matches_one_based_column_major(octave):
    r, p, w = hompoly.pairweave(3, 2)
    assert np.array_equal(r + 1, octave["ranks"]) and np.array_equal(p + 1, octave["positions"])
    assert np.array_equal(w, octave["weights"])


def test_kronmask_matches(octave):
    s = hompoly.kronmask([2, 3]).tocoo()
    assert np.array_equal(s.col + 1, octave["kron_columns"]) and np.array_equal(s.row + 1, octave["kron_rows"])


def test_orbitmean_matches_exactly(octave):
    t = (np.arange(1, 65) * 7 % 11) / 4
    flag, tuples, means = hompoly.orbitmean(t, n=4, d=3)
    rows = octave["orbits"].reshape(-1, 4, order="F")
    assert flag == bool(octave["flag"][0])
    assert np.array_equal(tuples + 1, rows[:, :3]) and np.array_equal(means, rows[:, 3])


def test_orbitmean_tolerance_matches(octave):
    t = (np.arange(1, 65) * 7 % 11) / 4
    flags = [hompoly.orbitmean(t, tol=tol, n=4, d=3)[0] for tol in (2, 2.5, 2.75)]
    assert flags == [bool(f) for f in octave["flags_tol"]] and len(set(flags)) > 1


def test_monorank_matches(octave):
    e = hompoly.exporows(5, 4)[::-1]
    assert np.array_equal(hompoly.monorank(e) + 1, octave["monorank"])
    assert np.array_equal(hompoly.monorank(e) + 1, octave["monorank_rows"])


def test_new_forms_match(octave):
    assert np.array_equal(hompoly.exporows(5, 4, [69, 0, 34]).ravel(order="F"), octave["unrank"])
    s = hompoly.pairweave(3, 2, sparse=True).tocoo()
    assert np.array_equal(s.row + 1, octave["sparse_rows"]) and np.array_equal(s.col + 1, octave["sparse_columns"])
