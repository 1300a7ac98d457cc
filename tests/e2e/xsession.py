"""Drives the real programs from outside on a private Xvfb server.

Everything goes through ordinary X clients: the window is found with xdotool and measured
with xwininfo, its properties are read with xprop, clicks are sent with xdotool, and the
window's pixels are captured with ImageMagick's import. The one thing no command-line tool
does, asking a window to close the way a window manager does (a WM_DELETE_WINDOW client
message), is sent through libX11 with ctypes.

Every X server and program started here runs in a process group of its own and dies with
the test process (PR_SET_PDEATHSIG), so nothing is left behind even when a test fails or is
killed by its time-out.
"""

import contextlib
import ctypes
import ctypes.util
import os
import re
import select
import shutil
import signal
import subprocess
import struct
import tempfile
import time
import zlib
from dataclasses import dataclass

# ---------------------------------------------------------------------------------------
# The designed window, in pixels at scale 1.

CLIENT_SIZE = (522, 520)
PANEL_SIZE = (113, 105)
COLUMN_LEFTS = (8, 128, 248, 368)
ROW_TOPS = (8, 120, 232, 344)
BUTTON_HEIGHT = 25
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
    row, column = divmod(box - 1, 4)
    return Rect(COLUMN_LEFTS[column], ROW_TOPS[row], *PANEL_SIZE)


def start_button_rect(box):
    """The Start button of box 1 ... 16: Start1 ... Start9 in the upper row, Start10 ...
    Start16 in the lower one."""
    if box <= 9:
        return Rect(8 + 48 * (box - 1), 456, 41, BUTTON_HEIGHT)
    return Rect(8 + 48 * (box - 10), 488, 41, BUTTON_HEIGHT)


ENDE_RECT = Rect(456, 456, 49, BUTTON_HEIGHT)


def button_rects():
    return [start_button_rect(box) for box in range(1, BOX_COUNT + 1)] + [ENDE_RECT]


# ---------------------------------------------------------------------------------------
# Processes.

TOOLS = ("Xvfb", "xdotool", "xwininfo", "xprop", "import")


def require_tools():
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        raise SystemExit(
            "missing tools: " + ", ".join(missing) +
            " (Debian packages xvfb, xdotool, x11-utils, imagemagick; scripts/setup.sh installs them)")


_libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    # Runs in the child between fork and exec.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
    os.setpgid(0, 0)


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


class XServer:
    """A private Xvfb; the server picks a free display number itself (-displayfd)."""

    def __init__(self, width=1600, height=1200):
        self.width = width
        self.height = height
        self.process = None
        self.display = None
        self.runtime_dir = None

    def __enter__(self):
        self.runtime_dir = tempfile.TemporaryDirectory(prefix="kringelei-e2e-")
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
        except BaseException:
            if self.process is not None:
                _end(self.process, grace=5)
            self.runtime_dir.cleanup()
            raise
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        return self

    def __exit__(self, *exc):
        _end(self.process, grace=5)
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

    def run(self, argv, binary=False):
        result = subprocess.run(argv, env=self.env(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=120, check=False)
        if result.returncode != 0:
            raise AssertionError(f"{argv[0]} failed ({result.returncode}): "
                                 + result.stderr.decode(errors="replace"))
        return result.stdout if binary else result.stdout.decode()


# ---------------------------------------------------------------------------------------
# Pictures.


class Picture:
    """RGB pixels of a captured area, addressed in the captured area's coordinates."""

    def __init__(self, width, height, data):
        self.width = width
        self.height = height
        self.data = data

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def save_ppm(self, path):
        with open(path, "wb") as out:
            out.write(b"P6\n%d %d\n255\n" % (self.width, self.height))
            out.write(self.data)

    def save_png(self, path):
        """Writes an 8-bit RGB PNG with nothing but the pixels in it, so the same picture
        always gives the same file."""
        def chunk(kind, payload):
            return (struct.pack(">I", len(payload)) + kind + payload
                    + struct.pack(">I", zlib.crc32(kind + payload)))
        stride = 3 * self.width
        rows = b"".join(b"\0" + self.data[y * stride:(y + 1) * stride]
                        for y in range(self.height))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                      + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def parse_ppm(raw):
    # P6, whitespace-separated header fields, comments allowed; one whitespace byte
    # before the samples.
    fields = []
    pos = 0
    while len(fields) < 4:
        while raw[pos:pos + 1].isspace():
            pos += 1
        if raw[pos:pos + 1] == b"#":
            pos = raw.index(b"\n", pos) + 1
            continue
        end = pos
        while not raw[end:end + 1].isspace():
            end += 1
        fields.append(raw[pos:end])
        pos = end
    pos += 1
    magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic != b"P6" or maxval != 255:
        raise AssertionError(f"unexpected capture format {magic!r} / {maxval}")
    data = raw[pos:pos + 3 * width * height]
    if len(data) != 3 * width * height:
        raise AssertionError("short capture")
    return Picture(width, height, data)


def trail_region(scale=1):
    """Where a box's trail may show, in panel pixels: (left, top, right, bottom), the
    right and bottom edges outside. Scaled, the circles are drawn at the screen's
    resolution, and their outline, one pixel wide, straddles each circle's edges: the
    region lies half a pixel further up and left."""
    shift = scale // 2
    return tuple(v * scale - shift for v in TRAIL_RECT)


@dataclass
class BoxView:
    """What one capture shows in one box."""
    box: int
    levels: frozenset          # red levels shown, 0 = the head's
    trail_pixels: frozenset    # (x, y) in panel pixels of every red or outline pixel
    pixels: bytes              # the panel's pixels, to compare captures
    faults: list

    @property
    def empty(self):
        return not self.trail_pixels

    @property
    def full_trail(self):
        return self.levels == frozenset(range(TRAIL_LENGTH))

    @property
    def short_trail(self):
        """A trail a few steps after a fresh start: the head and fewer than all circles
        behind it."""
        count = len(self.levels)
        return 0 < count < TRAIL_LENGTH and self.levels == frozenset(range(count))


_FACE_BYTES = bytes(FACE)
_RING_COLOURS = {FACE, HIGHLIGHT, SHADOW}


def read_box(picture, box, scale=1):
    """Reads one box: which red levels it shows and every pixel that may not be there.
    The bevel ring along the panel's edge may hold the face and the bevel's two shades,
    the trail region the face, the nine red levels and the black outline, the rest of the
    panel only the face."""
    panel = panel_rect(box).scaled(scale)
    ring = 2 * scale
    left, top, right, bottom = trail_region(scale)
    levels = set()
    trail = set()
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
                trail.add((x, y))
                if colour != BLACK:
                    levels.add(LEVEL_OF[colour])
                continue
            in_ring = (in_ring_rows or x < ring or x >= panel.width - ring)
            if in_ring and colour in _RING_COLOURS:
                continue
            if len(faults) < 5:
                faults.append(f"box {box}: pixel {colour} at panel ({x}, {y})")
    return BoxView(box, frozenset(levels), frozenset(trail), b"".join(rows), faults)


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
    """One of the built programs running on an XServer, driven from outside."""

    def __init__(self, server, binary, design, scale=1, extra_env=None):
        self.server = server
        self.binary = binary
        self.design = design
        self.scale = scale
        self.extra_env = extra_env or {}
        self.process = None
        self.window = None
        self.origin = None
        self.size = None
        self.log = None

    def __enter__(self):
        self.log = tempfile.TemporaryFile()
        self.process = _spawn([self.binary], env=self.server.env(self.extra_env),
                              stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        try:
            self.window = wait_for(self._find_window, 60, "the program's window")
            geometry = self.geometry()
            self.origin = (geometry["x"], geometry["y"])
            self.size = (geometry["width"], geometry["height"])
            wait_for(self._looks_drawn, 60, "the window to be drawn", pause=0.3)
        except BaseException as error:
            self.__exit__(type(error))
            raise
        return self

    def __exit__(self, exc_type=None, *exc):
        if self.process is not None:
            _end(self.process, grace=10)
        if self.log is not None:
            if exc_type is not None:
                self.log.seek(0)
                output = self.log.read().decode(errors="replace").strip()
                if output:
                    print("program output:\n" + output[-4000:], flush=True)
            self.log.close()
        return False

    def _find_window(self):
        if self.process.poll() is not None:
            raise AssertionError(f"the program ended early with status {self.process.returncode}")
        found = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
            env=self.server.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            timeout=60, check=False).stdout.split()
        return int(found[0]) if len(found) == 1 else None

    def _looks_drawn(self):
        # The first and the last panel's bevel, the text on "Ende", the face around them.
        picture = self.capture()
        scale = self.scale
        first = panel_rect(1).scaled(scale)
        last = panel_rect(BOX_COUNT).scaled(scale)
        ende = ENDE_RECT.scaled(scale)
        x = last.left + 10 * scale
        middle = ende.top + ende.height // 2
        return (picture.pixel(first.left + 2 * scale, first.top) == HIGHLIGHT
                and any(picture.pixel(x, y) == SHADOW
                        for y in range(last.bottom - 2 * scale, last.bottom))
                and any(picture.pixel(x, middle) != FACE for x in range(ende.left + 4 * scale,
                                                                       ende.right - 4 * scale))
                and picture.pixel(2, 2) == FACE)

    # -- what xwininfo and xprop report ------------------------------------------------

    def geometry(self):
        text = self.server.run(["xwininfo", "-id", str(self.window)])
        fields = {
            "x": r"Absolute upper-left X:\s+(-?\d+)",
            "y": r"Absolute upper-left Y:\s+(-?\d+)",
            "width": r"Width:\s+(\d+)",
            "height": r"Height:\s+(\d+)",
        }
        return {key: int(re.search(pattern, text).group(1)) for key, pattern in fields.items()}

    def text_property(self, name):
        """The value of a string property, or None when the window has none."""
        text = self.server.run(["xprop", "-id", str(self.window), "-notype", name])
        match = re.match(r'^' + re.escape(name) + r' = "((?:[^"\\]|\\.)*)"\s*$', text)
        if not match:
            return None
        return re.sub(r"\\(.)", r"\1", match.group(1))

    def protocols(self):
        text = self.server.run(["xprop", "-id", str(self.window), "WM_PROTOCOLS"])
        _, _, listed = text.partition("protocols")
        return {atom.strip() for atom in listed.split(",") if atom.strip()}

    def thread_count(self):
        return len(os.listdir(f"/proc/{self.process.pid}/task"))

    @contextlib.contextmanager
    def paused(self):
        """Holds every thread of the program still while the block runs, so that a slow
        capture shows one moment of a fast animation."""
        os.kill(self.process.pid, signal.SIGSTOP)
        try:
            wait_for(self._all_stopped, 60, "the program to pause", pause=0.001)
            yield
        finally:
            os.kill(self.process.pid, signal.SIGCONT)

    def _all_stopped(self):
        tasks = f"/proc/{self.process.pid}/task"
        for task in os.listdir(tasks):
            try:
                with open(f"{tasks}/{task}/stat") as stat:
                    state = stat.read().rpartition(")")[2].split()[0]
            except (FileNotFoundError, ProcessLookupError):
                continue
            if state not in ("T", "t"):
                return False
        return True

    # -- input -------------------------------------------------------------------------

    def click(self, rect):
        """A left click in the middle of a control, given in unscaled client coordinates.
        The pointer rests on the control before the button goes down and up, as under a
        user's hand, so the toolkit has seen it arrive."""
        x, y = rect.scaled(self.scale).centre()
        x += self.origin[0]
        y += self.origin[1]
        self.server.run(["xdotool", "mousemove", "--sync", str(x), str(y)])
        time.sleep(0.3)
        self.server.run(["xdotool", "mousedown", "1"])
        time.sleep(0.1)
        self.server.run(["xdotool", "mouseup", "1"])

    def click_start(self, box):
        self.click(start_button_rect(box))

    def click_ende(self):
        self.click(ENDE_RECT)

    def request_close(self):
        send_delete_window(self.server.display, self.window)

    # -- output ------------------------------------------------------------------------

    def capture(self):
        raw = self.server.run(
            ["import", "-silent", "-window", str(self.window), "-depth", "8", "ppm:-"],
            binary=True)
        picture = parse_ppm(raw)
        if (picture.width, picture.height) != self.size:
            raise AssertionError(
                f"capture is {picture.width}x{picture.height}, window is {self.size}")
        return picture


# ---------------------------------------------------------------------------------------
# Closing the way a window manager asks.


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", _XClientMessageEvent),
                ("pad", ctypes.c_long * 24)]


_CLIENT_MESSAGE = 33
_NO_EVENT_MASK = 0


def send_delete_window(display, window):
    """Sends WM_PROTOCOLS / WM_DELETE_WINDOW to a window, as a window manager does when the
    user closes it."""
    name = ctypes.util.find_library("X11") or "libX11.so.6"
    xlib = ctypes.CDLL(name)
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(_XEvent)]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    connection = xlib.XOpenDisplay(display.encode())
    if not connection:
        raise AssertionError("cannot open display " + display)
    try:
        event = _XEvent()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = xlib.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not xlib.XSendEvent(connection, window, 0, _NO_EVENT_MASK, ctypes.byref(event)):
            raise AssertionError("XSendEvent failed")
        xlib.XFlush(connection)
    finally:
        xlib.XCloseDisplay(connection)


# ---------------------------------------------------------------------------------------
# A window manager.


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
