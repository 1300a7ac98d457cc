"""One of the built programs on a display server, driven from outside."""

import contextlib
import os
import re
import signal
import subprocess
import tempfile
import threading
import time

from design import BOX_COUNT, ENDE_RECT, FACE, HIGHLIGHT, SHADOW, panel_rect, start_button_rect
from displays import BUSY_SHARE
from processes import end, spawn, wait_for, written

class Program:
    """One of the built programs running on a display server, driven from outside."""

    def __init__(self, server, binary, design, scale=1, extra_env=None, log=None, wrap=None):
        """`log`, when given, is a file that takes the program's output instead of a
        temporary one; `wrap`, a function that turns the command into the one to run (one
        that runs it pinned, or as another user)."""
        self.server = server
        self.binary = binary
        self.wrap = wrap or (lambda argv: argv)
        self.design = design
        self.scale = scale
        self.extra_env = extra_env or {}
        self.process = None
        self.window = None
        self.origin = None
        self.size = None
        self.given_log = log
        self.log = None

    @property
    def on_x11(self):
        """Whether the window is an X11 window: on Qt's xcb platform, or Wine's."""
        return self.server.platform in ("xcb", "wine")

    def __enter__(self):
        self.log = self.given_log or tempfile.TemporaryFile()
        self.process = spawn(self.wrap(self.server.command(self.binary)),
                              env=self.server.program_env(self.extra_env),
                              stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        try:
            self.window, self.origin, self.size = self.server.find_window(self)
            wait_for(self._looks_drawn, 60, "the window to be drawn", pause=0.3)
        except BaseException as error:
            self.__exit__(type(error))
            raise
        return self

    def __exit__(self, exc_type=None, *exc):
        if self.process is not None:
            end(self.process, grace=10)
        if self.log is not None and self.given_log is None:
            if exc_type is not None:
                output = self.output().strip()
                if output:
                    print("program output:\n" + output[-4000:], flush=True)
            self.log.close()
        return False

    def output(self):
        """What the program has written to its output so far, as text."""
        return written(self.log)

    def check_running(self):
        if self.process.poll() is not None:
            raise AssertionError(f"the program ended early with status {self.process.returncode}")

    def _looks_drawn(self):
        # The first and the last panel's bevel, the text on "Ende", the face around them.
        picture = self.capture()
        scale = self.scale
        first = panel_rect(1).scaled(scale)
        last = panel_rect(BOX_COUNT).scaled(scale)
        ende = ENDE_RECT.scaled(scale)
        middle = ende.top + ende.height // 2
        x = last.left + 10 * scale
        return (picture.pixel(first.left + 2 * scale, first.top) == HIGHLIGHT
                and any(picture.pixel(x, y) == SHADOW
                        for y in range(last.bottom - 2 * scale, last.bottom))
                and any(picture.pixel(x, middle) != FACE for x in range(ende.left + 4 * scale,
                                                                       ende.right - 4 * scale))
                and picture.pixel(2, 2) == FACE)

    # -- what xwininfo and xprop report (X11 only) ------------------------------------------

    def _x11_only(self, what):
        if not self.on_x11:
            raise AssertionError(f"{what} is an X11 window property; "
                                 f"the program runs on {self.server.name}")

    def geometry(self):
        self._x11_only("the geometry")
        return self.server.geometry(self.window)

    def text_property(self, name):
        """The value of a string property, or None when the window has none."""
        self._x11_only(name)
        text = self.server.run(["xprop", "-id", str(self.window), "-notype", name])
        match = re.match(r'^' + re.escape(name) + r' = "((?:[^"\\]|\\.)*)"\s*$', text)
        if not match:
            return None
        return re.sub(r"\\(.)", r"\1", match.group(1))

    def protocols(self):
        self._x11_only("WM_PROTOCOLS")
        text = self.server.run(["xprop", "-id", str(self.window), "WM_PROTOCOLS"])
        _, _, listed = text.partition("protocols")
        return {atom.strip() for atom in listed.split(",") if atom.strip()}

    # -- the process ---------------------------------------------------------------------

    def thread_count(self):
        return len(os.listdir(f"/proc/{self.process.pid}/task"))

    def _times_on_a_processor(self):
        """Each thread's time on a processor so far, in nanoseconds, by thread id."""
        tasks = f"/proc/{self.process.pid}/task"
        times = {}
        for task in os.listdir(tasks):
            try:
                with open(f"{tasks}/{task}/schedstat") as schedstat:
                    times[task] = int(schedstat.read().split()[0])
            except (OSError, IndexError, ValueError):
                continue
        return times

    def busy_threads(self, over=0.2):
        """How many threads besides the main one used a processor for a while, BUSY_SHARE
        of it at least, over `over` seconds: the workers, which spin. A worker's thread
        outlives its worker and then waits for the next one, and the program's other
        threads wait for work of the toolkit's: they use next to none."""
        before = self._times_on_a_processor()
        time.sleep(over)
        after = self._times_on_a_processor()
        main = str(self.process.pid)
        least = BUSY_SHARE * over * 1e9
        return sum(1 for task, ns in after.items()
                   if task != main and task in before and ns - before[task] > least)

    def processors(self):
        """How many processors the program may run on (fewer than the machine's when it is
        pinned, with taskset, say)."""
        return len(os.sched_getaffinity(self.process.pid))

    @contextlib.contextmanager
    def paused(self):
        """Holds every thread of the program still while the block runs, so that a slow
        capture shows one moment of a fast animation."""
        os.kill(self.process.pid, signal.SIGSTOP)
        try:
            try:
                wait_for(self._all_stopped, 60, "the program to pause", pause=0.001)
            except AssertionError:
                raise AssertionError("the program did not pause; its threads: "
                                     + ", ".join(self._states())) from None
            yield
        finally:
            os.kill(self.process.pid, signal.SIGCONT)

    @contextlib.contextmanager
    def paused_at_a_threads_start(self):
        """Holds every thread of the program still from the moment a thread of its own
        other than the main one runs: a new one, or one that waited (a worker's thread
        waits for the next worker once its worker has ended), for as long as the block runs
        and whatever else the block does meanwhile (a click into weston takes most of a
        second). So what a new worker does is seen from its first steps on, however fast the
        machine steps; the program may also be held a little before that, by another of its
        threads that woke up. Yields a function that waits until the program is held so."""
        main = str(self.process.pid)
        before = self._times_on_a_processor()
        done = threading.Event()
        held = threading.Event()

        def started():
            return any(task != main and ns != before.get(task)
                       for task, ns in self._times_on_a_processor().items())

        def watch():
            while not done.is_set():
                if started():
                    os.kill(self.process.pid, signal.SIGSTOP)
                    held.set()
                    return
                time.sleep(0.0002)

        watcher = threading.Thread(target=watch, daemon=True)
        watcher.start()

        def wait_until_held():
            wait_for(held.is_set, 60, "a thread of the program to start", pause=0.001)
            wait_for(self._all_stopped, 60, "the program to pause", pause=0.001)

        try:
            yield wait_until_held
        finally:
            done.set()
            watcher.join()

    def _states(self):
        tasks = f"/proc/{self.process.pid}/task"
        states = []
        for task in os.listdir(tasks):
            try:
                with open(f"{tasks}/{task}/stat") as stat:
                    text = stat.read()
            except (FileNotFoundError, ProcessLookupError):
                continue
            name = text[text.index("(") + 1:text.rindex(")")]
            states.append(f"{task} {name} {text.rpartition(')')[2].split()[0]}")
        return states

    def _all_stopped(self):
        return all(state.rsplit(" ", 1)[1] in ("T", "t") for state in self._states())

    # -- input -------------------------------------------------------------------------

    def click(self, rect):
        """A left click in the middle of a control, given in unscaled client coordinates."""
        self.server.click(self, *self.server.click_point(rect.scaled(self.scale)))

    def click_start(self, box):
        self.click(start_button_rect(box))

    def click_ende(self):
        self.click(ENDE_RECT)

    def request_close(self):
        self.server.request_close(self)

    # -- output ------------------------------------------------------------------------

    def capture(self):
        picture = self.server.capture(self)
        if (picture.width, picture.height) != self.size:
            raise AssertionError(
                f"capture is {picture.width}x{picture.height}, window is {self.size}")
        return picture
