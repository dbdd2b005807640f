"""A child of fork has worker threads of its own: it can call every
threaded form and exit, whether forked by os.fork or by multiprocessing."""

import os
import subprocess
import sys

import pytest


@pytest.mark.parametrize("mode", ["exit-only", "os-fork", "multiprocessing"])
def test_forked_child_calls_and_exits(mode):
    script = os.path.join(os.path.dirname(__file__), "forked.py")
    # Hard limit: a child waiting on threads it does not have never ends.
    done = subprocess.run(
        [sys.executable, script, mode], capture_output=True, text=True, timeout=90
    )
    assert done.returncode == 0, done.stdout + done.stderr
