#!/usr/bin/env python3
"""The programs as their users run them (loaded.py): as an ordinary user, pinned to two
processors beside busy programs of the normal priority, on a private Xvfb.

    loaded_e2e.py CASE synced|fast BINARY

Cases:
  starts       "Ende", a moment's pause, all sixteen Start buttons, again and again: the
               window answers within a second of every click. The pause lets workers end
               between the clicks, so that threads end and new ones start all along.
  close        sixteen boxes running: the program ends soon after its window is closed.
  storm-close  clicks as fast as the window takes them, so that thousands of workers run:
               then the program still ends soon after its window is closed.

The program has ended when its main thread has ended the process; the system then ends the
other threads, which is not the program's doing. The limits are generous, far above what the
program takes (a few tens of milliseconds for a click, a tenth of a second to end), and far
below the seconds a GUI thread held behind a thread the system keeps from the processor
takes. What each case measured is printed.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import PROGRAMS, Program, XServer, require_tools  # noqa: E402
from loaded import (  # noqa: E402
    Pinned, Window, busy_loops, close_time, start_all, storm, summary, two_processors)

# The window answers within this of any click.
ANSWER_LIMIT = 1.0
# The program's main thread has ended the process within this of the close request; the
# system's end of the other threads afterwards is not the program's to speed up.
CLOSE_LIMIT = 1.0
STORM_SECONDS = 10
# Busy loops beside the program: two keep both processors busy; six keep each of the
# program's threads waiting for a processor three times as long.
BUSY_LOOPS = {"starts": 2, "close": 6, "storm-close": 2}


def log(text):
    print(text, flush=True)


def case_starts(program, window):
    holds = storm(window, STORM_SECONDS, pause=0.1, timeout=30)
    p50, p99, longest = summary(holds)
    log(f"{len(holds)} clicks, the window answered after p50 {p50:.1f} ms, p99 {p99:.1f} ms, "
        f"at most {longest:.1f} ms; {program.thread_count()} threads")
    if longest > ANSWER_LIMIT * 1e3:
        raise AssertionError(f"a click held the window for {longest:.0f} ms")


def check_close(program, threads):
    ended, gone = close_time(program, limit=300)
    log(f"closed with {threads} threads: the main thread ended the process after "
        f"{ended * 1e3:.0f} ms, gone after {gone * 1e3:.0f} ms")
    if ended > CLOSE_LIMIT:
        raise AssertionError(f"the program took {ended:.1f} s to end after the close request")


def case_close(program, window):
    start_all(window, timeout=30)
    check_close(program, program.thread_count())


def case_storm_close(program, window):
    holds = storm(window, STORM_SECONDS, pause=0, timeout=30)
    log(f"{len(holds)} clicks")
    check_close(program, program.thread_count())


CASES = {"starts": case_starts, "close": case_close, "storm-close": case_storm_close}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("program", choices=sorted(PROGRAMS))
    parser.add_argument("binary")
    args = parser.parse_args()
    require_tools("xvfb")
    processors = two_processors()
    with Pinned(processors) as pinned, XServer() as server:
        binary = pinned.readable_copy(os.path.abspath(args.binary))
        with busy_loops(pinned, BUSY_LOOPS[args.case]):
            with Program(server, binary, PROGRAMS[args.program], extra_env=pinned.env(),
                         wrap=pinned.command) as program:
                log(f"{args.program} on processors {processors} as "
                    f"{'nobody' if pinned.as_root else 'this user'}, beside "
                    f"{BUSY_LOOPS[args.case]} busy loops")
                CASES[args.case](program, Window(program))
    log("passed")


if __name__ == "__main__":
    main()
