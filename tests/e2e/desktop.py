"""Drives the real programs from outside on a private display server of their own.

Four displays, each started here and gone with the test:

  xvfb      a bare Xvfb server
  xcompmgr  an Xvfb server with the compositing manager xcompmgr, so that what reaches the
            screen is what was composited at the last refresh
  weston    a Wayland session: weston with its X11 back end and the pixman renderer, nested
            in an Xvfb server of its own; the program, given no X display, picks Qt's
            wayland platform by itself
  wine      a Windows build of the program under Wine, on an Xvfb server with the window
            manager openbox; Wine shows the window's client area as an X window of its own

Everything goes through ordinary clients. On X11 the window is found with xdotool and
measured with xwininfo, its properties are read with xprop, and closing it the way a window
manager asks is a WM_DELETE_WINDOW client message sent with python-xlib. On Wayland no
client may learn where a window is, so the window is found in weston's output by its
designed face. Clicks are xdotool's, into the program's window or into weston's, and every
picture is read from the X server with python-xlib: the window itself on bare Xvfb, the
composited screen under xcompmgr, weston's output window under weston. Pillow holds the
pictures and writes them as PNG.

Every server and program started here runs in a process group of its own and dies with
the test process (PR_SET_PDEATHSIG), so nothing is left behind even when a test fails or is
killed by its time-out.
"""

import contextlib
import ctypes
import ctypes.util
import math
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from dataclasses import dataclass

from layout import BUTTONS as _BUTTONS, CLIENT_SIZE, CONTROLS_EXTENT, PANELS as _PANELS  # noqa: F401

try:
    from PIL import Image
    from Xlib import X
    from Xlib import display as xdisplay
    from Xlib import protocol as xprotocol
except ImportError as error:
    raise SystemExit(f"{error}: the end-to-end tests need Debian's python3 with the packages "
                     "python3-xlib and python3-pil (scripts/setup.sh installs them)") from None

# ---------------------------------------------------------------------------------------
# The designed window, in pixels at scale 1, as the program's table has it (layout.py).

PANEL_SIZE = _PANELS[1][2:4]
# Every circle of a trail lies within this rectangle of paint-box (and so panel)
# coordinates: left, top, right, bottom, the right and bottom edges outside it.
TRAIL_RECT = (22, 16, 92, 86)
BOX_COUNT = 16
TRAIL_LENGTH = 9

FACE = (240, 240, 240)
HIGHLIGHT = (255, 255, 255)
SHADOW = (160, 160, 160)
BLACK = (0, 0, 0)
# Head first: level k is the k-th circle behind the head.
RED_LEVELS = tuple((255 - 20 * k, 0, 0) for k in range(TRAIL_LENGTH))
LEVEL_OF = {colour: k for k, colour in enumerate(RED_LEVELS)}


@dataclass(frozen=True)
class Design:
    name: str
    caption: str
    position: tuple


PROGRAMS = {
    "synced": Design("synced", " " * 61 + "Vuderododezevaz . . . ", (129, 14)),
    "fast": Design("fast", " " * 50 + "Vuderododezevaz . . .  schnell !!!!", (110, 18)),
}


@dataclass(frozen=True)
class Rect:
    left: int
    top: int
    width: int
    height: int

    @property
    def right(self):
        return self.left + self.width

    @property
    def bottom(self):
        return self.top + self.height

    def scaled(self, scale):
        return Rect(self.left * scale, self.top * scale, self.width * scale, self.height * scale)

    def centre(self):
        return (self.left + self.width // 2, self.top + self.height // 2)


def panel_rect(box):
    """Panel of box 1 ... 16 in client coordinates."""
    return Rect(*_PANELS[box][:4])


_BUTTON_RECTS = {caption: Rect(*place) for _, caption, *place in _BUTTONS}


def start_button_rect(box):
    """The Start button of box 1 ... 16."""
    return _BUTTON_RECTS[f"Start{box}"]


ENDE_RECT = _BUTTON_RECTS["Ende"]


def button_rects():
    """The Start buttons of box 1 ... 16, then "Ende"."""
    return [start_button_rect(box) for box in range(1, BOX_COUNT + 1)] + [ENDE_RECT]


# Where the trail of a box with StepCount s lies: circle k (0 = the head) at position s - k.
# Circle at position p: a 10 x 10 square whose lower-left corner is the centre of the path
# plus (trunc(30 sin 15p°), -trunc(30 cos 15p°)); the centre in panel pixels.
# The program measures it on Panel1: half its height across, half its width down.
PATH_CENTRE = (PANEL_SIZE[1] // 2, PANEL_SIZE[0] // 2)
PATH_RADIUS = 30
POSITIONS = 24
CIRCLE_SIZE = 10


def circle_square(position, scale=1, slack=1):
    """The square of the circle at a position, in panel pixels: (left, top, right, bottom),
    the right and bottom edges outside, grown by `slack` unscaled pixels on every side for
    the few angles where 30 sin or 30 cos is 15 and the last bit decides the truncation."""
    angle = math.radians(15 * position)
    x = PATH_CENTRE[0] + math.trunc(math.sin(angle) * PATH_RADIUS)
    y = PATH_CENTRE[1] - math.trunc(math.cos(angle) * PATH_RADIUS)
    shift = scale // 2  # as in trail_region
    return ((x - slack) * scale - shift, (y - CIRCLE_SIZE - slack) * scale - shift,
            (x + CIRCLE_SIZE + slack) * scale - shift, (y + slack) * scale - shift)


def _inside(square, pixels):
    left, top, right, bottom = square
    return all(left <= x < right and top <= y < bottom for x, y in pixels)

# ---------------------------------------------------------------------------------------
# Processes.

TOOLS = {
    "xvfb": ("Xvfb", "xdotool", "xwininfo", "xprop"),
    "xcompmgr": ("Xvfb", "xdotool", "xwininfo", "xprop", "xcompmgr"),
    "weston": ("Xvfb", "xdotool", "weston"),
    "wine": ("Xvfb", "xdotool", "xwininfo", "xprop", "openbox"),
}
PACKAGES = "xvfb, xdotool, x11-utils, xcompmgr, weston, qt6-wayland, openbox, wine64"


def require_tools(display="xvfb"):
    missing = [tool for tool in TOOLS[display] if shutil.which(tool) is None]
    if missing:
        raise SystemExit(
            "missing tools: " + ", ".join(missing) +
            f" (Debian packages {PACKAGES}; scripts/setup.sh installs them)")


_libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    # Runs in the child between fork and exec.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
    os.setpgid(0, 0)


def _written(log):
    """What a process started with `log` as its output has written to it so far, as text.

    Read at an offset of its own: the process writes through the same open file, at the
    file's one offset, and moving that would make it write over what it wrote before."""
    if log is None or not log.readable():
        return ""
    size = os.fstat(log.fileno()).st_size
    return os.pread(log.fileno(), size, 0).decode(errors="replace")


def _spawn(argv, **kwargs):
    return subprocess.Popen(argv, preexec_fn=_die_with_parent, **kwargs)


def _end(process, grace):
    """Ends a process started by _spawn together with its group."""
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


def wait_for(condition, timeout, what, pause=0.1):
    """Calls condition until it returns something true and returns that; fails after
    timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(pause)


# ---------------------------------------------------------------------------------------
# Pictures.


class Picture:
    """RGB pixels of a captured area, addressed in the captured area's coordinates."""

    def __init__(self, image):
        self.image = image.convert("RGB")  # a copy of its own, also of an RGB image
        self.width, self.height = self.image.size
        self.data = self.image.tobytes()

    @classmethod
    def from_x_image(cls, reply, width, height):
        """From a ZPixmap GetImage reply of a 24-bit TrueColor visual (32 bits a pixel)."""
        if reply.depth not in (24, 32) or len(reply.data) < 4 * width * height:
            raise AssertionError(f"unexpected X image: depth {reply.depth}, "
                                 f"{len(reply.data)} bytes for {width}x{height}")
        return cls(Image.frombytes("RGB", (width, height), reply.data, "raw", "BGRX"))

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def crop(self, left, top, width, height):
        return Picture(self.image.crop((left, top, left + width, top + height)))

    def save(self, path):
        """Writes the picture as a PNG with nothing but the pixels in it, so the same
        picture always gives the same file."""
        self.image.save(path, format="PNG", optimize=True)

# ---------------------------------------------------------------------------------------
# Display servers.


class XServer:
    """A private Xvfb; the server picks a free display number itself (-displayfd). With
    compositor="xcompmgr" a compositing manager runs on it as well."""

    name = "xvfb"
    platform = "xcb"
    # Where the client area lies from the place the program asks for its window.
    client_offset = (0, 0)

    def __init__(self, width=1600, height=1200, compositor=None):
        self.width = width
        self.height = height
        self.compositor = compositor
        self.process = None
        self.manager = None
        self.display = None
        self.x = None
        self.runtime_dir = None
        if compositor:
            self.name = compositor

    def __enter__(self):
        self.runtime_dir = tempfile.TemporaryDirectory(prefix="kringelei-e2e-")
        try:
            self._start_xvfb()
            self.x = wait_for(self._connect, 60, "a connection to Xvfb")
            if self.compositor == "xcompmgr":
                self.manager = _spawn(["xcompmgr"], env=self.env(), stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
                owner = self.x.intern_atom("_NET_WM_CM_S0")
                wait_for(lambda: self._check_manager() and self.x.get_selection_owner(owner),
                         60, "xcompmgr to take over the screen")
            elif self.compositor:
                raise AssertionError(f"unknown compositor {self.compositor}")
        except BaseException:
            self.__exit__()
            raise
        return self

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        try:
            self.process = _spawn(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                 f"{self.width}x{self.height}x24", "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            write_end = None
            number = b""
            deadline = time.monotonic() + 60
            while not number.endswith(b"\n"):
                remaining = deadline - time.monotonic()
                ready, _, _ = select.select([read_end], [], [], max(remaining, 0))
                if not ready:
                    raise AssertionError("Xvfb did not report its display in time")
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise AssertionError("Xvfb ended before it reported its display")
                number += chunk
            self.display = ":" + number.decode().strip()
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

    def _connect(self):
        try:
            return xdisplay.Display(self.display)
        except Exception:
            return None

    def _check_manager(self):
        if self.manager.poll() is not None:
            raise AssertionError(f"xcompmgr ended with status {self.manager.returncode}")
        return True

    def __exit__(self, *exc):
        if self.x is not None:
            try:
                self.x.close()
            except Exception:
                pass
        for process in (self.manager, self.process):
            if process is not None:
                _end(process, grace=5)
        self.runtime_dir.cleanup()
        return False

    def env(self, extra=None):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("XAUTHORITY", None)
        env["QT_QPA_PLATFORM"] = "xcb"
        env["XDG_RUNTIME_DIR"] = self.runtime_dir.name
        if extra:
            env.update(extra)
        return env

    program_env = env

    @staticmethod
    def command(binary):
        """How to start the program built as `binary`."""
        return [binary]

    def run(self, argv, binary=False):
        result = subprocess.run(argv, env=self.env(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=120, check=False)
        if result.returncode != 0:
            raise AssertionError(f"{argv[0]} failed ({result.returncode}): "
                                 + result.stderr.decode(errors="replace"))
        return result.stdout if binary else result.stdout.decode()

    # -- the program's window -----------------------------------------------------------

    def find_window(self, program):
        """The program's one visible top-level window: (id, origin, size)."""
        seen = []

        def one_window():
            program.check_running()
            found = subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--pid", str(program.process.pid)],
                env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                timeout=60, check=False).stdout.split()
            seen[:] = found
            return int(found[0]) if len(found) == 1 else None

        try:
            window = wait_for(one_window, 60, "the program's window")
        except AssertionError as error:
            # What there was instead, for the next look at a failure that seldom comes.
            raise AssertionError(f"{error}: {len(seen)} visible windows of the program "
                                 f"({', '.join(seen) or 'none'}); it wrote: "
                                 f"{program.output()!r}") from None
        geometry = self.geometry(window)
        return window, (geometry["x"], geometry["y"]), (geometry["width"], geometry["height"])

    def geometry(self, window):
        text = self.run(["xwininfo", "-id", str(window)])
        fields = {
            "x": r"Absolute upper-left X:\s+(-?\d+)",
            "y": r"Absolute upper-left Y:\s+(-?\d+)",
            "width": r"Width:\s+(\d+)",
            "height": r"Height:\s+(\d+)",
        }
        return {key: int(re.search(pattern, text).group(1)) for key, pattern in fields.items()}

    def capture(self, program):
        """The window's client area as it is on the screen. Under a compositing manager the
        window's own pixels are not what the screen shows: the screen is read instead."""
        width, height = program.size
        if self.compositor:
            drawable = self.x.screen().root
            left, top = program.origin
        else:
            drawable = self.x.create_resource_object("window", program.window)
            left, top = 0, 0
        reply = drawable.get_image(left, top, width, height, X.ZPixmap, 0xffffffff)
        return Picture.from_x_image(reply, width, height)

    @staticmethod
    def click_point(rect):
        """Where to click a control: its middle."""
        return rect.centre()

    def click(self, program, x, y):
        """A left click at a point of the client area, in device pixels. The pointer rests
        there before the button goes down and up, as under a user's hand, so the toolkit
        has seen it arrive."""
        x += program.origin[0]
        y += program.origin[1]
        self.run(["xdotool", "mousemove", "--sync", str(x), str(y)])
        time.sleep(0.3)
        self.run(["xdotool", "mousedown", "1"])
        time.sleep(0.1)
        self.run(["xdotool", "mouseup", "1"])

    def request_close(self, program):
        """Sends WM_PROTOCOLS / WM_DELETE_WINDOW to the window, as a window manager does
        when the user closes it."""
        window = self.x.create_resource_object("window", program.window)
        event = xprotocol.event.ClientMessage(
            window=window, client_type=self.x.intern_atom("WM_PROTOCOLS"),
            data=(32, [self.x.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.x.sync()


_WESTON_INI = """\
[core]
idle-time=0

[shell]
panel-position=none
background-color=0xff202020
animation=none
startup-animation=none
close-animation=none
focus-animation=none
locking=false
"""

WESTON_BACKGROUND = (32, 32, 32)


class WestonServer:
    """A Wayland session of its own: weston with its X11 back end and the pixman renderer,
    its output one window of a private Xvfb. Programs run on Qt's wayland platform; what
    they show is read from weston's output window, clicks go into it with xdotool.

    Pointer input reaches weston only where the pointer enters its window, so every click
    first moves the pointer out of weston's window and then straight to its target. Weston
    draws its cursor into its output where its pointer rests: at first in a corner of the
    output, after a click within the control clicked."""

    name = "weston"
    platform = "wayland"
    OUTPUT_SIZE = (800, 700)
    SOCKET = "kringelei-wayland"

    def __init__(self):
        self.server = XServer(width=self.OUTPUT_SIZE[0] + 200, height=self.OUTPUT_SIZE[1] + 100)
        self.process = None
        self.log = None
        self.output = None      # weston's X window
        self.output_origin = None

    @property
    def runtime_dir(self):
        return self.server.runtime_dir

    def __enter__(self):
        self.server.__enter__()
        try:
            self._start_weston()
        except BaseException:
            self.__exit__()
            raise
        return self

    def _start_weston(self):
        runtime = self.server.runtime_dir.name
        os.chmod(runtime, 0o700)
        config = os.path.join(runtime, "weston.ini")
        with open(config, "w") as out:
            out.write(_WESTON_INI)
        self.log = tempfile.TemporaryFile()
        width, height = self.OUTPUT_SIZE
        self.process = _spawn(
            ["weston", f"--config={config}", "--backend=x11-backend.so", "--use-pixman",
             f"--socket={self.SOCKET}", f"--width={width}", f"--height={height}",
             "--idle-time=0"],
            env=self.server.env(), stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        socket = os.path.join(runtime, self.SOCKET)

        def ready():
            if self.process.poll() is not None:
                raise AssertionError(f"weston ended with status {self.process.returncode}: "
                                     + self.weston_log())
            if not os.path.exists(socket):
                return None
            for child in self.server.x.screen().root.query_tree().children:
                if "Weston Compositor" in (child.get_wm_class() or ()):
                    return child
            return None

        self.output = wait_for(ready, 60, "weston's output window")
        geometry = self.output.get_geometry()
        translated = self.output.translate_coords(self.server.x.screen().root, 0, 0)
        self.output_origin = (-translated.x, -translated.y)
        if (geometry.width, geometry.height) != self.OUTPUT_SIZE:
            raise AssertionError(f"weston's output is {geometry.width}x{geometry.height}")
        self.park_pointer()
        wait_for(lambda: self.capture_output().pixel(width // 2, height // 2)
                 == WESTON_BACKGROUND, 60, "weston's desktop to be drawn", pause=0.2)

    def weston_log(self):
        return _written(self.log)[-4000:]

    def __exit__(self, *exc):
        if self.process is not None:
            _end(self.process, grace=5)
        if self.log is not None:
            self.log.close()
        self.server.__exit__()
        return False

    def program_env(self, extra=None):
        env = dict(os.environ)
        # A Wayland session as a desktop starts one: the toolkit chooses its platform by
        # itself, as the programs started by scripts/run.sh do.
        for name in ("DISPLAY", "XAUTHORITY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        env["WAYLAND_DISPLAY"] = self.SOCKET
        env["XDG_SESSION_TYPE"] = "wayland"
        env["XDG_RUNTIME_DIR"] = self.server.runtime_dir.name
        if extra:
            env.update(extra)
        return env

    command = staticmethod(XServer.command)

    def refresh_rate(self):
        """The refresh rate weston's X11 output runs at (its fixed mode)."""
        tool = shutil.which("weston-info") or shutil.which("wayland-info")
        if tool is None:
            raise AssertionError("neither weston-info nor wayland-info is there to ask "
                                 "weston for its refresh rate")
        text = subprocess.run([tool], env=self.program_env(), stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=60, check=False).stdout.decode()
        rates = re.findall(r"refresh:\s*([\d.]+)\s*Hz", text)
        if not rates:
            raise AssertionError(f"{tool} reports no refresh rate:\n" + text[-2000:])
        return float(rates[0])

    # -- the program's window -----------------------------------------------------------

    def capture_output(self):
        width, height = self.OUTPUT_SIZE
        reply = self.output.get_image(0, 0, width, height, X.ZPixmap, 0xffffffff)
        return Picture.from_x_image(reply, width, height)

    def find_window(self, program):
        """Finds the client area in weston's output by Panel1's highlight line at its
        designed place; the client area ends where the face ends, at the toolkit's own
        window frame. Returns (None, origin in the output, size)."""
        scale = program.scale
        first = panel_rect(1).scaled(scale)
        line = bytes(HIGHLIGHT) * (first.width - scale)  # the shadow takes the last pixel

        def located():
            program.check_running()
            picture = self.capture_output()
            stride = 3 * picture.width
            for y in range(picture.height):
                row = picture.data[y * stride:(y + 1) * stride]
                at = row.find(line)
                while at >= 0 and at % 3:
                    at = row.find(line, at + 1)
                if at < 0:
                    continue
                left, top = at // 3 - first.left, y - first.top
                if left < 0 or top < 0:
                    return None
                width = _run_length(picture, left, top + 2, FACE, 1, 0)
                height = _run_length(picture, left + 2, top, FACE, 0, 1)
                return (left, top), (width, height)
            return None

        origin, size = wait_for(located, 60, "the program's window in weston's output",
                                pause=0.2)
        return None, origin, size

    def capture(self, program):
        return self.capture_output().crop(*program.origin, *program.size)

    def _leave(self):
        x = self.output_origin[0] + self.OUTPUT_SIZE[0] + 100
        y = self.output_origin[1] + self.OUTPUT_SIZE[1] + 50
        self.server.run(["xdotool", "mousemove", "--sync", str(x), str(y)])

    def park_pointer(self):
        """Puts weston's pointer into the bottom-right corner of its output, away from any
        window, and waits until weston draws its cursor there: weston draws its cursor
        where its pointer last was, also after the X pointer left its window, and under
        load it may take a while to follow."""
        width, height = self.OUTPUT_SIZE
        corner = (width - 12, height - 12)

        def parked():
            self._leave()
            x = self.output_origin[0] + corner[0]
            y = self.output_origin[1] + corner[1]
            self.server.run(["xdotool", "mousemove", "--sync", str(x), str(y)])
            deadline = time.monotonic() + 2
            while time.monotonic() < deadline:
                picture = self.capture_output()
                if any(picture.pixel(corner[0] + dx, corner[1] + dy) != WESTON_BACKGROUND
                       for dx in range(6) for dy in range(6)):
                    return True
                time.sleep(0.05)
            return False

        wait_for(parked, 60, "weston's pointer to rest in the corner of its output", pause=0)

    def click(self, program, x, y):
        """A left click at a point of the client area (device pixels; negative for the
        toolkit's window frame above and left of it)."""
        x += program.origin[0] + self.output_origin[0]
        y += program.origin[1] + self.output_origin[1]
        self._leave()
        self.server.run(["xdotool", "mousemove", "--sync", str(x), str(y)])
        # A small move inside, so that weston has the pointer's focus settled before the
        # button goes down.
        time.sleep(0.1)
        self.server.run(["xdotool", "mousemove", "--sync", str(x + 1), str(y)])
        time.sleep(0.1)
        self.server.run(["xdotool", "mousemove", "--sync", str(x), str(y)])
        time.sleep(0.3)
        self.server.run(["xdotool", "mousedown", "1"])
        time.sleep(0.1)
        self.server.run(["xdotool", "mouseup", "1"])
        # Away from the window again, until weston draws its cursor there: cursors differ in
        # size between weston's releases, and a large one would hang over the face next to
        # the control.
        self.park_pointer()

    @staticmethod
    def click_point(rect):
        """Where to click a control: near its top-left corner, so that the cursor weston
        draws where the pointer rests (an arrow hanging down and right from its tip) stays
        within the control, off the boxes and the face the tests read."""
        return rect.left + 3, rect.top + 3

    def request_close(self, program):
        """A compositor cannot be asked from outside to close a window, and the toolkit
        draws the window's frame itself: a click on the frame's close button, the user's way
        on this desktop."""
        self.click(program, program.size[0] + WAYLAND_CLOSE_BUTTON[0], WAYLAND_CLOSE_BUTTON[1])


# The close button of the frame Qt draws round a window on Wayland, from the client area's
# top-right corner.
WAYLAND_CLOSE_BUTTON = (-15, -16)


def _run_length(picture, x, y, colour, dx, dy):
    """How many pixels from (x, y) on, stepping by (dx, dy), have the colour."""
    count = 0
    while 0 <= x < picture.width and 0 <= y < picture.height and picture.pixel(x, y) == colour:
        count += 1
        x += dx
        y += dy
    return count


class WindowManager:
    """Debian's openbox managing an XServer: it honours size hints (resize step, base and
    minimum size) as a desktop's window manager does, where a bare Xvfb honours nothing."""

    def __init__(self, server):
        self.server = server
        self.process = None

    def __enter__(self):
        if shutil.which("openbox") is None:
            raise SystemExit("missing tool: openbox (Debian package openbox; "
                             "scripts/setup.sh installs it)")
        self.process = _spawn(["openbox", "--sm-disable"], env=self.server.env(),
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        try:
            wait_for(self._managing, 60, "openbox to manage the screen")
        except BaseException:
            _end(self.process, grace=5)
            raise
        return self

    def __exit__(self, *exc):
        _end(self.process, grace=5)
        return False

    def _managing(self):
        if self.process.poll() is not None:
            raise AssertionError(f"openbox ended early with status {self.process.returncode}")
        text = self.server.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"])
        return "window id" in text


# Runs Windows programs under Wine (cmake/wine-run.sh): it boots, stops and ends prefixes.
WINE_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                        "cmake", "wine-run.sh")

# Wine's frame of a sizeable window with a caption at 96 dpi (its own metrics, not a
# theme's), by Wine's major version: the client area lies this far right of and below the
# window's outer corner, the place a program gives its window. Wine 10's caption is 7 pixels
# taller than Wine 8's.
WINE_FRAMES = {8: (4, 23), 10: (4, 30)}


def wine_major_version():
    """The major version of the Wine that runs the programs ("wine-10.0 (Debian ...)")."""
    for loader in ("/usr/lib/wine/wine64", shutil.which("wine64") or "", shutil.which("wine") or ""):
        if loader and os.access(loader, os.X_OK):
            output = subprocess.run([loader, "--version"], capture_output=True, text=True,
                                    check=True).stdout
            return int(output.strip().removeprefix("wine-").split(".")[0])
    raise SystemExit("no Wine found: Debian's package wine64 provides it")


class WineDesktop(XServer):
    """A Windows build of the program under Wine, on a private Xvfb that openbox manages.
    Wine shows each top-level window as an X window of the window's client area, titled
    with its caption; openbox frames it, and a WM_DELETE_WINDOW message reaches the program
    as WM_CLOSE. The window's pixels are read from that X window.

    The Wine prefix is the one the file $KRINGELEI_WINE_PREFIX_RECORD names (the tests' own
    fixture, shared by one ctest run), or without it a fresh one booted here and ended with
    the display. Wine starts the prefix's desktop process on the display of the first program
    that needs it, so every process still running in the prefix is ended before the program
    starts; and again when the program is done, while the display still stands."""

    name = "wine"
    platform = "wine"

    @property
    def client_offset(self):
        version = wine_major_version()
        if version not in WINE_FRAMES:
            raise AssertionError(f"Wine {version}'s window frame is not known here "
                                 f"(known: Wine {sorted(WINE_FRAMES)})")
        return WINE_FRAMES[version]

    def __init__(self):
        super().__init__()
        self.record = os.environ.get("KRINGELEI_WINE_PREFIX_RECORD")
        self.own_prefix = None
        self.window_manager = None

    def __enter__(self):
        if not os.access(WINE_RUN, os.X_OK):
            raise SystemExit(f"missing {WINE_RUN}")
        try:
            if not self.record:
                self.own_prefix = tempfile.TemporaryDirectory(prefix="kringelei-e2e-wine-")
                self.record = os.path.join(self.own_prefix.name, "prefix")
                self._wine_run("--boot", timeout=300)
            super().__enter__()
            self.window_manager = WindowManager(self).__enter__()
            self._wine_run("--stop")
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        # May run twice (XServer.__enter__ calls it when it fails): whatever is done is
        # forgotten.
        try:
            if self.x is not None and os.path.exists(self.record):
                self._wine_run("--stop")
        finally:
            if self.window_manager is not None:
                self.window_manager.__exit__()
                self.window_manager = None
            if self.runtime_dir is not None:
                super().__exit__()
                self.x = None
                self.runtime_dir = None
            if self.own_prefix is not None:
                try:
                    self._wine_run("--end")
                finally:
                    self.own_prefix.cleanup()
                    self.own_prefix = None
        return False

    def _wine_run(self, option, timeout=120):
        result = subprocess.run([WINE_RUN, option, self.record], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                timeout=timeout, check=False)
        if result.returncode != 0:
            raise AssertionError(f"wine-run.sh {option} failed ({result.returncode}): "
                                 + result.stdout.decode(errors="replace")[-2000:])

    def program_env(self, extra=None):
        env = self.env(extra)
        # Nothing of Qt's applies to Wine; the prefix is the recorded one.
        for name in [name for name in env if name.startswith("QT_")]:
            del env[name]
        env["KRINGELEI_WINE_PREFIX_RECORD"] = self.record
        # This server's display, not the one the prefix's fixture keeps for the other tests.
        env["KRINGELEI_WINE_DISPLAY"] = env["DISPLAY"]
        return env

    @staticmethod
    def command(binary):
        # wine-run.sh ends by exec-ing Wine's loader, which becomes the program: its process
        # is the program's, and so are its threads, its _NET_WM_PID and its exit status.
        return [WINE_RUN, binary]

    def prefix_processes(self):
        """Every process running in the prefix: (pid, command line)."""
        with open(self.record) as record:
            prefix = record.read().strip()
        wanted = b"WINEPREFIX=" + os.fsencode(prefix)
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/environ", "rb") as environ:
                    if wanted not in environ.read().split(b"\0"):
                        continue
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    argv = cmdline.read().split(b"\0")
            except OSError:
                continue
            found.append((int(pid), " ".join(os.fsdecode(arg) for arg in argv if arg)))
        return found

    def client_windows(self):
        """The top-level windows openbox manages now (_NET_CLIENT_LIST), with their
        titles."""
        root = self.x.screen().root
        listed = root.get_full_property(self.x.intern_atom("_NET_CLIENT_LIST"),
                                        X.AnyPropertyType)
        windows = []
        for window in (listed.value if listed else ()):
            try:
                title = self.x.create_resource_object("window", window).get_wm_name()
            except Exception:
                continue
            windows.append((window, title))
        return windows

    def capture_screen(self):
        root = self.x.screen().root
        reply = root.get_image(0, 0, self.width, self.height, X.ZPixmap, 0xffffffff)
        return Picture.from_x_image(reply, self.width, self.height)


DISPLAYS = {
    "xvfb": lambda: XServer(),
    "xcompmgr": lambda: XServer(compositor="xcompmgr"),
    "weston": lambda: WestonServer(),
    "wine": lambda: WineDesktop(),
}

# ---------------------------------------------------------------------------------------
# Reading a picture.


def trail_region(scale=1):
    """Where a box's trail may show, in panel pixels: (left, top, right, bottom), the
    right and bottom edges outside. Scaled, the circles are drawn at the screen's
    resolution, and their outline, one pixel wide, straddles each circle's edges: the
    region lies half a pixel further up and left."""
    shift = scale // 2
    return tuple(v * scale - shift for v in TRAIL_RECT)


@dataclass(frozen=True)
class Trail:
    """The one step a box's picture shows: `circles` circles (nine, or fewer in the first
    steps after a start), the head at position `head` of the lap."""
    circles: int
    head: int


@dataclass
class BoxView:
    """What one capture shows in one box."""
    box: int
    scale: int
    level_pixels: dict         # red level (0 = the head's) -> (x, y) panel pixels showing it
    outline: frozenset         # (x, y) panel pixels of the black outline
    pixels: bytes              # the panel's pixels, to compare captures
    faults: list

    @property
    def levels(self):
        return frozenset(self.level_pixels)

    @property
    def trail_pixels(self):
        return self.outline.union(*self.level_pixels.values())

    @property
    def empty(self):
        return not self.level_pixels and not self.outline

    @property
    def full_trail(self):
        return self.levels == frozenset(range(TRAIL_LENGTH))

    @property
    def short_trail(self):
        """A trail a few steps after a fresh start: the head and fewer than all circles
        behind it."""
        count = len(self.levels)
        return 0 < count < TRAIL_LENGTH and self.levels == frozenset(range(count))

    def trail(self):
        """The one step the box shows, or a string saying why what it shows is no single
        step's trail: a level missing between others, a level spread over more than one
        circle's place, the levels at places that no one step count gives, an outline
        pixel outside every circle. A short trail (fewer than nine circles) is the trail of
        StepCount = its length, so its head must be at that position."""
        if self.empty:
            return "empty"
        levels = sorted(self.level_pixels)
        circles = len(levels)
        if levels != list(range(circles)):
            return f"levels {levels} shown, not the head and the circles behind it"
        places = []
        for level in levels:
            fits = {p for p in range(POSITIONS)
                    if _inside(circle_square(p, self.scale), self.level_pixels[level])}
            if not fits:
                return f"level {level} is spread over more than one circle's place"
            places.append(fits)
        heads = [head for head in range(POSITIONS)
                 if all((head - k) % POSITIONS in places[k] for k in range(circles))]
        if circles < TRAIL_LENGTH:
            heads = [head for head in heads if head == circles]
        if not heads:
            return (f"{circles} levels at places no single step gives "
                    f"(level -> positions: {[sorted(p) for p in places]})")
        for head in heads:
            squares = [circle_square(head - k, self.scale) for k in range(circles)]
            if all(any(_inside(square, (pixel,)) for square in squares)
                   for pixel in self.outline):
                return Trail(circles, head)
        return f"outline pixels outside the circles of the trail headed at {heads}"


_FACE_BYTES = bytes(FACE)
_RING_COLOURS = {FACE, HIGHLIGHT, SHADOW}


def read_box(picture, box, scale=1):
    """Reads one box: which red levels it shows where, and every pixel that may not be
    there. The bevel ring along the panel's edge may hold the face and the bevel's two
    shades, the trail region the face, the nine red levels and the black outline, the rest
    of the panel only the face."""
    panel = panel_rect(box).scaled(scale)
    ring = 2 * scale
    left, top, right, bottom = trail_region(scale)
    level_pixels = {}
    outline = set()
    faults = []
    rows = []
    for y in range(panel.height):
        start = 3 * ((panel.top + y) * picture.width + panel.left)
        row = picture.data[start:start + 3 * panel.width]
        rows.append(row)
        in_ring_rows = y < ring or y >= panel.height - ring
        if not in_ring_rows and row[3 * ring:3 * (panel.width - ring)] == _FACE_BYTES * (
                panel.width - 2 * ring):
            xs = list(range(ring)) + list(range(panel.width - ring, panel.width))
        else:
            xs = range(panel.width)
        for x in xs:
            colour = tuple(row[3 * x:3 * x + 3])
            if colour == FACE:
                continue
            is_trail = colour in LEVEL_OF or colour == BLACK
            if is_trail and left <= x < right and top <= y < bottom:
                if colour == BLACK:
                    outline.add((x, y))
                else:
                    level_pixels.setdefault(LEVEL_OF[colour], set()).add((x, y))
                continue
            in_ring = (in_ring_rows or x < ring or x >= panel.width - ring)
            if in_ring and colour in _RING_COLOURS:
                continue
            if len(faults) < 5:
                faults.append(f"box {box}: pixel {colour} at panel ({x}, {y})")
    return BoxView(box, scale, {k: frozenset(v) for k, v in level_pixels.items()},
                   frozenset(outline), b"".join(rows), faults)

def outside_faults(picture, scale=1):
    """Every pixel of the window outside the panels and the buttons shows the face."""
    rects = [panel_rect(box).scaled(scale) for box in range(1, BOX_COUNT + 1)]
    rects += [rect.scaled(scale) for rect in button_rects()]
    faults = []
    for y in range(picture.height):
        covered = sorted((r.left, r.right) for r in rects if r.top <= y < r.bottom)
        x = 0
        spans = []
        for left, right in covered:
            if left > x:
                spans.append((x, left))
            x = max(x, right)
        spans.append((x, picture.width))
        base = 3 * y * picture.width
        for a, b in spans:
            if picture.data[base + 3 * a:base + 3 * b] != _FACE_BYTES * (b - a):
                for x in range(a, b):
                    if picture.pixel(x, y) != FACE:
                        faults.append(f"pixel {picture.pixel(x, y)} at ({x}, {y}) outside the controls")
                        break
            if len(faults) >= 5:
                return faults
    return faults


def non_face_bounds(picture, rect, margin):
    """Bounds (left, top, right, bottom; exclusive) of every non-face pixel within rect
    grown by margin, or None."""
    xs, ys = [], []
    for y in range(max(rect.top - margin, 0), min(rect.bottom + margin, picture.height)):
        for x in range(max(rect.left - margin, 0), min(rect.right + margin, picture.width)):
            if picture.pixel(x, y) != FACE:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1)


def layout_faults(picture, scale=1):
    """The panels and buttons sit at their designed places: what is drawn around each
    control's designed rectangle fills that rectangle and nothing beyond it. Scaled, the
    toolkit may leave the last device pixel column and row of a control to the face."""
    faults = []
    slack = scale - 1
    controls = [(f"Panel{box}", panel_rect(box)) for box in range(1, BOX_COUNT + 1)]
    controls += [(f"Start{box}", start_button_rect(box)) for box in range(1, BOX_COUNT + 1)]
    controls.append(("Ende", ENDE_RECT))
    for name, designed in controls:
        rect = designed.scaled(scale)
        bounds = non_face_bounds(picture, rect, 3 * scale)
        fits = (bounds is not None and bounds[0] == rect.left and bounds[1] == rect.top
                and rect.right - slack <= bounds[2] <= rect.right
                and rect.bottom - slack <= bounds[3] <= rect.bottom)
        if not fits:
            faults.append(f"{name}: drawn within {bounds}, designed {rect}")
    return faults


def bevel_faults(picture, box):
    """The raised one-pixel bevel of a panel at scale 1: highlight along the top and the
    left, shadow along the bottom and the right (the shadow over the two far corners)."""
    panel = panel_rect(box)
    expected = {}
    for x in range(panel.left, panel.right):
        expected[(x, panel.top)] = HIGHLIGHT
    for y in range(panel.top, panel.bottom):
        expected[(panel.left, y)] = HIGHLIGHT
    for x in range(panel.left, panel.right):
        expected[(x, panel.bottom - 1)] = SHADOW
    for y in range(panel.top, panel.bottom):
        expected[(panel.right - 1, y)] = SHADOW
    for (x, y), colour in expected.items():
        if picture.pixel(x, y) != colour:
            return [f"Panel{box}: bevel pixel ({x}, {y}) is {picture.pixel(x, y)}, not {colour}"]
    return []


@dataclass
class Reading:
    boxes: dict        # box number -> BoxView
    faults: list

    def showing(self):
        """Boxes that show any trail pixel."""
        return {box for box, view in self.boxes.items() if not view.empty}


def read_window(picture, scale=1, may_show=frozenset(range(1, BOX_COUNT + 1))):
    """Reads all sixteen boxes and collects every fault: a wrong pixel in or outside the
    boxes, or a trail in a box that has not been started."""
    boxes = {box: read_box(picture, box, scale) for box in range(1, BOX_COUNT + 1)}
    faults = outside_faults(picture, scale)
    for box, view in boxes.items():
        faults += view.faults
        if not view.empty and box not in may_show:
            faults.append(f"box {box} shows a trail but was never started")
    return Reading(boxes, faults)


# ---------------------------------------------------------------------------------------
# The program under test.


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
        self.process = _spawn(self.wrap(self.server.command(self.binary)),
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
            _end(self.process, grace=10)
        if self.log is not None and self.given_log is None:
            if exc_type is not None:
                output = self.output().strip()
                if output:
                    print("program output:\n" + output[-4000:], flush=True)
            self.log.close()
        return False

    def output(self):
        """What the program has written to its output so far, as text."""
        return _written(self.log)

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
    def paused_at_new_thread(self):
        """Holds every thread of the program still from the moment a thread of its own
        appears in it, for as long as the block runs and whatever else the block does
        meanwhile (a click into weston takes most of a second). So what a new worker does
        is seen from its first steps on, however fast the machine steps. Yields a function
        that waits until the program is held so."""
        tasks = f"/proc/{self.process.pid}/task"
        before = set(os.listdir(tasks))
        done = threading.Event()
        held = threading.Event()

        def watch():
            while not done.is_set():
                if set(os.listdir(tasks)) - before:
                    os.kill(self.process.pid, signal.SIGSTOP)
                    held.set()
                    return
                time.sleep(0.0002)

        watcher = threading.Thread(target=watch, daemon=True)
        watcher.start()

        def wait_until_held():
            wait_for(held.is_set, 60, "a new thread in the program", pause=0.001)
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
