"""How the harnesses start and end the processes they drive, and wait for what they do.

Every process started here runs in a process group of its own and dies with the harness
(PR_SET_PDEATHSIG), so nothing is left behind even when a test fails or is killed by its
time-out; end() ends the whole group.
"""

import ctypes
import ctypes.util
import os
import signal
import subprocess
import sys
import threading
import time

_libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
_PR_SET_PDEATHSIG = 1


def die_with_parent():
    """In the child, between fork and exec: it is killed when the harness ends, and leads a
    process group of its own."""
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
    os.setpgid(0, 0)


def spawn(argv, prepare=None, **kwargs):
    """Starts `argv` as die_with_parent says; `prepare`, if given, runs in the child after."""

    def child():
        die_with_parent()
        if prepare:
            prepare()

    return subprocess.Popen(argv, preexec_fn=child, **kwargs)


def end(process, grace):
    """Ends a process started by spawn together with its group: asks, waits up to `grace`
    seconds, then kills."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            pass
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        pass


def written(log):
    """What a process started with `log` as its output has written to it so far, as text.

    Read at an offset of its own: the process writes through the same open file, at the
    file's one offset, and moving that would make it write over what it wrote before."""
    if log is None or not log.readable():
        return ""
    size = os.fstat(log.fileno()).st_size
    return os.pread(log.fileno(), size, 0).decode(errors="replace")


def end_on_terminate():
    """A harness asked to end (SIGTERM, as a test runner's time-out sends) ends as on an
    error: what it started is closed on the way out."""
    if threading.current_thread() is threading.main_thread():
        signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))


def wait_for(condition, timeout=120, what="the condition", pause=0.1, failure=AssertionError):
    """Calls `condition` until it returns something true, and returns that; raises `failure`
    after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise failure("timed out waiting for " + what)
        time.sleep(pause)
