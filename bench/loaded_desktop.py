#!/usr/bin/env python3
"""The synchronised program as its users run it (tests/e2e/loaded.py): pinned to two
processors beside two busy loops of the normal priority, on a private Xvfb, as the ordinary
user nobody and as root (run as root; as another user, both rows are that user's).

    loaded_desktop.py BINARY [--seconds S]

Two runs for each user, each on a program of its own:
  starts  "Ende", a pause of 0.1 s, all sixteen Start buttons, again and again for S
          seconds, each click followed by a ping of the window (_NET_WM_PING), which the
          GUI thread answers: how long each click held it; then the window is closed.
  storm   the same without the pause, as fast as the window answers: thousands of workers
          run; then the window is closed.

Prints a line for each user and run:
  USER-RUN clicks=N hold_p50_ms=... hold_p99_ms=... hold_max_ms=... threads=N ended_ms=...
           close_ms=...
where ended_ms is the time from the close request until the main thread ended the process,
and close_ms until the process was gone.
"""

import argparse
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from desktop import PROGRAMS, Program, XServer, require_tools  # noqa: E402
from loaded import (  # noqa: E402
    Pinned, Window, busy_loops, close_time, storm, summary, two_processors)

BUSY_LOOPS = 2


def run(binary, ordinary, pause, seconds):
    with Pinned(two_processors(), ordinary) as pinned, XServer() as server:
        copy = pinned.readable_copy(binary)
        with busy_loops(pinned, BUSY_LOOPS):
            with Program(server, copy, PROGRAMS["synced"], extra_env=pinned.env(),
                         wrap=pinned.command) as program:
                holds = storm(Window(program), seconds, pause=pause, timeout=60)
                threads = program.thread_count()
                ended, gone = close_time(program, limit=300)
    p50, p99, longest = summary(holds)
    return (f"clicks={len(holds)} hold_p50_ms={p50:.3f} hold_p99_ms={p99:.3f} "
            f"hold_max_ms={longest:.3f} threads={threads} ended_ms={ended * 1e3:.1f} "
            f"close_ms={gone * 1e3:.1f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary")
    parser.add_argument("--seconds", type=float, default=15)
    args = parser.parse_args()
    require_tools("xvfb")
    binary = os.path.abspath(args.binary)
    for user, ordinary in (("nobody", True), ("root", False)):
        for name, pause in (("starts", 0.1), ("storm", 0.0)):
            print(f"{user}-{name} {run(binary, ordinary, pause, args.seconds)}", flush=True)


if __name__ == "__main__":
    main()
