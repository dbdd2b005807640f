"""Ctrl-C during long Python calls: SIGINT, sent to a child Python a moment
into a call that runs for seconds, must end the call with KeyboardInterrupt
within half a second, on 1, 4 and all threads, and the child's next call
must give its result.

    python3 ctrl_c.py            (PYTHONPATH holding the built package)

Each case runs in a child of its own, so that a call deaf to the signal is
killed by the time limit instead of hanging the run.  Exit status 0 when
every case stopped in time, 1 otherwise.
"""

import os
import signal
import subprocess
import sys
import threading
import time

ALLOWED = 0.5  # seconds from the signal to KeyboardInterrupt
# Seconds into the call when the signal is sent: a call that ends before
# it (exporows(2, 2 * 10^8) fills its 3.2 GB in under 0.1 s on 15 threads
# when the kernel has the pages ready) is run again with it sooner.
DELAYS = (0.3, 0.1, 0.03, 0.01)

# name: (set-up, the long call, a small call, its result)
CASES = {
    # n = 2 is one run of 2 * 10^8 rows.
    "exporows": ("", "hompoly.exporows(2, 2 * 10**8)", "hompoly.exporows(2, 2).tolist()", "[[2, 0], [1, 1], [0, 2]]"),
    # A degree beyond every table: searches over binomials for every rank.
    "exporows_ranks": (
        "x = np.ones(10**7, dtype=np.int64)",
        "hompoly.exporows(64, 2**31 - 1, x)",
        "hompoly.exporows(2, 2, [2, 0]).tolist()",
        "[[0, 2], [2, 0]]",
    ),
    # Rows beyond every table, each ranked on its own.
    "monorank_rows": (
        "x = np.ones((10**7, 10), dtype=np.int32); x[:, 0] = 10**6",
        "hompoly.monorank(x)",
        "hompoly.monorank([[0, 1, 1], [2, 0, 0]]).tolist()",
        "[4, 0]",
    ),
    # One vector of 4 * 10^8 exponents: one row, its columns polled within.
    "monorank_vector": (
        "x = np.zeros(4 * 10**8, dtype=np.int8); x[-1] = 1",
        "hompoly.monorank(x)",
        "int(hompoly.monorank([0, 3, 1, 2]))",
        "64",
    ),
}

CHILD = """
import sys, time
import numpy as np
import hompoly
{setup}
print("ready", flush=True)
sys.stdin.readline()
try:
    {long}
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
print({small}, flush=True)
"""


def run(name, threads):
    for delay in DELAYS:
        result = run_once(name, threads, delay)
        if result is not None:
            return result
    print(f"{name:16s} {threads:>3} threads: ended before SIGINT at every delay; nothing to stop")
    return True


def run_once(name, threads, delay):
    """Whether the call stopped in time; None when it ended before the signal."""
    setup, long, small, expected = CASES[name]
    env = dict(os.environ, HOMPOLY_NUM_THREADS=str(threads))
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD.format(setup=setup, long=long, small=small)],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        env=env,
        text=True,
    )
    # A child deaf to the signal is killed: its lines then end empty.
    watchdog = threading.Timer(60.0, child.kill)
    watchdog.start()
    try:
        assert child.stdout.readline().strip() == "ready"
        child.stdin.write("\n")
        child.stdin.flush()
        time.sleep(delay)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        ending = child.stdout.readline().strip()
        seconds = time.monotonic() - sent
        result = child.stdout.readline().strip()
        child.wait(timeout=30)
    finally:
        watchdog.cancel()
        if child.poll() is None:
            child.kill()
            child.wait()
    # Its line already waiting when the signal went: the call had ended (and
    # the signal may have met the small call instead).
    if ending == "finished" and seconds < 0.002:
        return None
    ok = ending == "interrupted" and seconds < ALLOWED and result == expected
    print(
        f"{name:16s} {threads:>3} threads: {ending or 'no answer'} {seconds:.3f} s after SIGINT; "
        f"next call {'works' if result == expected else 'FAILS: ' + result}"
    )
    return ok


def main():
    counts = sorted({1, 4, os.cpu_count() or 1})
    failed = [(name, t) for name in CASES for t in counts if not run(name, t)]
    for name, t in failed:
        print(f"{name} on {t} threads: FAIL")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
