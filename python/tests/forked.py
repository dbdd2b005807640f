"""Every threaded form called in a child of fork made after threaded calls.

Run as a script: ``forked.py os-fork|exit-only|multiprocessing``.  Calls
every threaded form on 4 threads, forks, and has the child call them all
again (for exit-only: nothing) and exit as a program does, the C++ static
destructors included; the parent waits at most 30 s for it.  Exits with 0
when the child exited with 0 and its results equal the parent's.
"""

import multiprocessing
import os
import sys
import time

import numpy as np
import scipy.sparse

import hompoly


def threaded_calls():
    """Each threaded form on inputs large enough to be shared among threads."""
    rows = hompoly.exporows(3, 400)
    ranks = np.arange(rows.shape[0])[::-1].copy()
    index = np.indices((6,) * 7).reshape(7, -1)
    tensor = ((index**2).sum(axis=0) + 1000 * (index + 1).prod(axis=0)).astype(float)
    return [
        rows,
        hompoly.exporows(3, 400, ranks),
        hompoly.monorank(rows),
        hompoly.pairweave(2, 300),
        hompoly.pairweave(2, 300, sparse=True),
        hompoly.kronmask([30, 30]),
        hompoly.orbitmean(tensor.reshape((6,) * 7, order="F")),
    ]


def same(a, b):
    if isinstance(a, (tuple, list)):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if scipy.sparse.issparse(a):
        return a.shape == b.shape and (a != b).nnz == 0
    return np.array_equal(np.asarray(a), np.asarray(b))


def child_status(expected):
    """0 when the calls in this process give `expected`, else 1."""
    return 0 if same(threaded_calls(), expected) else 1


def in_process(expected, queue):
    queue.put(child_status(expected))


def main(mode):
    os.environ["HOMPOLY_NUM_THREADS"] = "4"
    expected = threaded_calls()
    if mode == "multiprocessing":
        context = multiprocessing.get_context("fork")
        queue = context.Queue()
        process = context.Process(target=in_process, args=(expected, queue))
        process.start()
        process.join(30)
        if process.is_alive():
            process.kill()
            print("the child hung")
            return 1
        status = queue.get(timeout=5) if process.exitcode == 0 else process.exitcode
        print(f"child: exit code {process.exitcode}, results {'equal' if status == 0 else 'differ'}")
        return status
    pid = os.fork()
    if pid == 0:
        sys.exit(0 if mode == "exit-only" else child_status(expected))
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            print(f"child: wait status {status}")
            return 0 if os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0 else 1
        time.sleep(0.01)
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    print("the child hung")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
