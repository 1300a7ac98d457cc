#!/usr/bin/env python3
"""How long a click takes to reach the GUI thread of the fast program's window under Wine,
idle and with sixteen boxes running. The clicks are real input: button presses sent to the
X server through its XTEST extension, which Wine receives from X like any other.

    click_delay.py [--idle-clicks N] [--clicks N] [--warm-up S] -- COMMAND...

COMMAND runs bench_win32_click_delay.exe (under wine64, with DISPLAY and WINEPREFIX set by
the caller); this script talks to it over its standard input and output. Each click is a
press at a place of the window where a click does nothing (the gap between four boxes),
timed from just before the press is sent to the X server until the program's GUI thread
takes it out of its message queue (a WH_GETMESSAGE hook stamps that moment with
QueryPerformanceCounter, which Wine reads from the same monotonic clock as this script:
checked against every click's own bracket). The button is then released and the next click
follows after a random 50 to 100 ms, long after the last was taken: clicks never queue.

Prints one line of key=value figures, in milliseconds where they are times:

  idle_p50_ms idle_p99_ms   the delay with no box running
  p50_ms p99_ms max_ms      the delay with sixteen boxes running
  clicks idle_clicks        how many clicks were timed
  running                   workers still running after the last click: 16, or the
                            script fails
"""

import argparse
import os
import random
import select
import statistics
import subprocess
import sys
import time

try:
    from Xlib import X
    from Xlib import display as xdisplay
    from Xlib.ext import xtest
except ImportError as error:
    raise SystemExit(f"{error}: needs Debian's python3-xlib") from None

WARM_UP_CLICKS = 10
ANSWER_TIMEOUT_S = 10.0
# The clock Wine's QueryPerformanceCounter counts in 100 ns steps.
CLOCK = time.CLOCK_MONOTONIC_RAW


def now_ns():
    return time.clock_gettime_ns(CLOCK)


class Lines:
    """The program's output, line by line, without Python's buffering in the way."""

    def __init__(self, stream):
        self.fd = stream.fileno()
        self.pending = b""

    def read(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise SystemExit("click_delay.py: the program did not answer in time")
            chunk = os.read(self.fd, 4096)
            if not chunk:
                raise SystemExit("click_delay.py: the program ended early")
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        return line.decode().strip()


def percentile(values, p):
    ordered = sorted(values)
    return ordered[int(p * (len(ordered) - 1) + 0.5)]


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--idle-clicks", type=int, default=100)
    parser.add_argument("--clicks", type=int, default=400)
    parser.add_argument("--warm-up", type=float, default=2.0,
                        help="seconds the boxes run before the first timed click")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    program = subprocess.Popen(args.command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    lines = Lines(program.stdout)
    try:
        ready = lines.read(120).split()
        if len(ready) != 4 or ready[0] != "ready":
            raise SystemExit(f"click_delay.py: unexpected {' '.join(ready)!r}")
        x, y, frequency = int(ready[1]), int(ready[2]), int(ready[3])

        display = xdisplay.Display()
        if not display.has_extension("XTEST"):
            raise SystemExit("click_delay.py: the X server lacks the XTEST extension")
        xtest.fake_input(display, X.MotionNotify, x=x, y=y)
        display.sync()

        def click():
            """One click; its delay in milliseconds."""
            sent = now_ns()
            xtest.fake_input(display, X.ButtonPress, 1)
            display.flush()
            answer = lines.read(ANSWER_TIMEOUT_S).split()
            received = now_ns()
            xtest.fake_input(display, X.ButtonRelease, 1)
            display.flush()
            if answer[:1] != ["click"] or len(answer) != 2:
                raise SystemExit(f"click_delay.py: a click landed elsewhere ({answer})")
            taken = int(answer[1]) * 1_000_000_000 // frequency
            # The program's clock and this one are the same, or the figures mean nothing.
            if not sent - 1000 <= taken <= received + 1000:
                raise SystemExit("click_delay.py: the program's clock is not this one's "
                                 f"({sent} <= {taken} <= {received} does not hold)")
            time.sleep(random.uniform(0.05, 0.1))
            return (taken - sent) / 1e6

        def series(count):
            for _ in range(WARM_UP_CLICKS):
                click()
            return [click() for _ in range(count)]

        idle = series(args.idle_clicks)

        program.stdin.write(b"start\n")
        program.stdin.flush()
        started = lines.read(60).split()
        if started != ["started", "16"]:
            raise SystemExit(f"click_delay.py: unexpected {' '.join(started)!r}")
        time.sleep(args.warm_up)
        loaded = series(args.clicks)

        program.stdin.write(b"end\n")
        program.stdin.flush()
        running = lines.read(60).split()
        # The clicks started no worker and stopped none.
        if running != ["running", "16"]:
            raise SystemExit(f"click_delay.py: unexpected {' '.join(running)!r}")
        program.stdin.close()
        if program.wait(timeout=60) != 0:
            raise SystemExit(f"click_delay.py: the program ended with {program.returncode}")
        display.close()
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()

    print(f"idle_p50_ms={statistics.median(idle):.3f} "
          f"idle_p99_ms={percentile(idle, 0.99):.3f} "
          f"p50_ms={statistics.median(loaded):.3f} p99_ms={percentile(loaded, 0.99):.3f} "
          f"max_ms={max(loaded):.3f} clicks={len(loaded)} idle_clicks={len(idle)} "
          f"running={running[1]}")


if __name__ == "__main__":
    sys.exit(main())
