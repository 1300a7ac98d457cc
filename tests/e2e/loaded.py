"""The programs as their users run them: as an ordinary user, on two processors that busy
programs of the normal priority keep busy, with clicks as fast as the window takes them.

CI runs as root, and root may raise a thread's priority again, which an ordinary user may
not: a program that runs well as root can freeze for another user. So, run as root, the
program here becomes the ordinary user nobody (setpriv), from a copy of its binary in a
folder that user may read. The program and the busy loops run pinned to the same two
processors (taskset); so do other programs on a small or busy machine.

Whether the window answers is asked the way a window manager asks: a _NET_WM_PING client
message, which the toolkit answers from its event loop on the GUI thread. So the time to
the answer is how long the GUI thread was held, by the click before it among others.
"""

import contextlib
import os
import pwd
import select
import shutil
import statistics
import subprocess
import tempfile
import time

from desktop import BOX_COUNT, ENDE_RECT, end, spawn, start_button_rect

try:
    from Xlib import X
    from Xlib import protocol as xprotocol
    from Xlib.ext import xtest
except ImportError as error:
    raise SystemExit(f"{error}: needs Debian's python3-xlib") from None

ORDINARY_USER = "nobody"
ORDINARY_GROUP = "nogroup"


def two_processors():
    """The first two processors this process may run on."""
    processors = sorted(os.sched_getaffinity(0))
    if len(processors) < 2:
        raise AssertionError(f"two processors are needed, this process may use {processors}")
    return processors[:2]


class Pinned:
    """Runs commands on two processors, as the ordinary user when started as root."""

    def __init__(self, processors, ordinary=True):
        """`ordinary`: run as the ordinary user when started as root; otherwise as root."""
        self.processors = ",".join(str(p) for p in processors)
        self.as_root = os.geteuid() == 0 and ordinary
        self.home = None

    def __enter__(self):
        self.home = tempfile.TemporaryDirectory(prefix="kringelei-user-")
        os.chmod(self.home.name, 0o700)
        if self.as_root:
            user = pwd.getpwnam(ORDINARY_USER)
            os.chown(self.home.name, user.pw_uid, user.pw_gid)
        return self

    def __exit__(self, *exc):
        self.home.cleanup()
        return False

    def command(self, argv):
        prefix = ["taskset", "-c", self.processors]
        if self.as_root:
            prefix += ["setpriv", f"--reuid={ORDINARY_USER}", f"--regid={ORDINARY_GROUP}",
                       "--clear-groups", "--"]
        return prefix + list(argv)

    def env(self):
        """The user's own home and runtime folders."""
        return {"HOME": self.home.name, "XDG_RUNTIME_DIR": self.home.name}

    def readable_copy(self, binary):
        """A copy of `binary` that the user may run: the build tree may lie in a folder of
        root's alone."""
        copy = os.path.join(self.home.name, os.path.basename(binary))
        shutil.copy(binary, copy)
        os.chmod(copy, 0o755)
        return copy


@contextlib.contextmanager
def busy_loops(pinned, count):
    """`count` programs of the normal priority that keep the processors busy."""
    loops = [spawn(pinned.command(["sh", "-c", "while :; do :; done"]),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
             for _ in range(count)]
    try:
        yield loops
    finally:
        for loop in loops:
            end(loop, grace=1)


class Window:
    """The program's X11 window, clicked and asked through an X connection of its own, with
    nothing in between (no xdotool, no pauses): as fast as the window takes it."""

    def __init__(self, program):
        self.program = program
        self.x = program.server.x
        self.window = self.x.create_resource_object("window", program.window)
        self.root = self.x.screen().root
        # The toolkit sends its answer to a ping to the root window.
        self.root.change_attributes(event_mask=X.StructureNotifyMask)
        self.ping_atom = self.x.intern_atom("_NET_WM_PING")
        self.protocols = self.x.intern_atom("WM_PROTOCOLS")
        self.serial = 0

    def ping(self, timeout):
        """Seconds until the window answered a ping; None when it did not within timeout."""
        self.serial += 1
        serial = self.serial
        event = xprotocol.event.ClientMessage(
            window=self.window, client_type=self.protocols,
            data=(32, [self.ping_atom, serial, self.program.window, 0, 0]))
        sent = time.monotonic()
        self.window.send_event(event, event_mask=X.NoEventMask)
        self.x.flush()
        while True:
            while self.x.pending_events():
                answer = self.x.next_event()
                if (answer.type == X.ClientMessage and answer.data[1][0] == self.ping_atom
                        and answer.data[1][1] == serial):
                    return time.monotonic() - sent
            left = sent + timeout - time.monotonic()
            if left <= 0:
                return None
            select.select([self.x], [], [], left)

    def click(self, rect):
        x, y = rect.centre()
        origin = self.program.origin
        xtest.fake_input(self.x, X.MotionNotify, x=origin[0] + x, y=origin[1] + y)
        xtest.fake_input(self.x, X.ButtonPress, 1)
        xtest.fake_input(self.x, X.ButtonRelease, 1)
        self.x.flush()


def storm(window, seconds, pause, timeout):
    """Clicks "Ende", waits `pause` seconds, then clicks all sixteen Start buttons, again and
    again for `seconds`, each click followed by a ping. Returns how long each ping took to be
    answered, in seconds; a ping not answered within `timeout` ends the storm."""
    holds = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for rect in [ENDE_RECT] + [start_button_rect(box) for box in range(1, BOX_COUNT + 1)]:
            window.click(rect)
            held = window.ping(timeout)
            if held is None:
                raise AssertionError(f"the window did not answer within {timeout} s of a "
                                     f"click, after {len(holds)} clicks")
            holds.append(held)
            if rect == ENDE_RECT:
                time.sleep(pause)
    return holds


def start_all(window, timeout):
    """Clicks all sixteen Start buttons, each followed by a ping."""
    for box in range(1, BOX_COUNT + 1):
        window.click(start_button_rect(box))
        if window.ping(timeout) is None:
            raise AssertionError(f"the window did not answer within {timeout} s of Start{box}")


def _main_thread_ended(pid):
    """Whether the process's main thread has ended: a zombie now, or the process is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rpartition(")")[2].split()[0] in ("Z", "X")
    except (FileNotFoundError, ProcessLookupError):
        return True


def close_time(program, limit):
    """Seconds from the close request until the program's main thread ended the process,
    and until the process was gone, as a window manager asks it to close. The system ends the
    other threads once the main thread has: each has to be scheduled once more for it, which
    beside busy programs takes longer the more threads there are and the lower they run.
    Fails beyond `limit` or with an exit status other than 0."""
    pid = program.process.pid
    asked = time.monotonic()
    program.request_close()
    ended = None
    while program.process.poll() is None:
        now = time.monotonic()
        if ended is None and _main_thread_ended(pid):
            ended = now - asked
        if now - asked > limit:
            raise AssertionError(f"the program had not ended {limit} s after the close "
                                 f"request, with {program.thread_count()} threads")
        time.sleep(0.001)
    gone = time.monotonic() - asked
    if program.process.returncode != 0:
        raise AssertionError(f"exit status {program.process.returncode} after the close "
                             "request")
    return (gone if ended is None else ended), gone


def summary(holds):
    """p50, p99 and the longest of a list of seconds, in milliseconds."""
    ordered = sorted(holds)
    p99 = ordered[min(len(ordered) - 1, int(0.99 * len(ordered)))]
    return statistics.median(ordered) * 1e3, p99 * 1e3, ordered[-1] * 1e3
