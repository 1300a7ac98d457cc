"""The display servers the programs run on, each started here and gone with the test:
Xvfb (bare, or under the compositing manager xcompmgr), weston nested in an Xvfb, openbox
on an Xvfb, and Wine's desktop on one (desktop.py says more)."""

import os
import re
import select
import shutil
import subprocess
import tempfile
import time

from Xlib import X
from Xlib import display as xdisplay
from Xlib import protocol as xprotocol

from design import FACE, HIGHLIGHT, panel_rect
from pictures import Picture
from processes import end, spawn, wait_for, written

# A thread that used a processor this much of the time at least is busy: a spinning worker
# gets far more, even on two processors shared with fifteen others at a low priority.
BUSY_SHARE = 0.01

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
                self.manager = spawn(["xcompmgr"], env=self.env(), stdout=subprocess.DEVNULL,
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
            self.process = spawn(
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
                end(process, grace=5)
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
        self.process = spawn(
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
        return written(self.log)[-4000:]

    def __exit__(self, *exc):
        if self.process is not None:
            end(self.process, grace=5)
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
        self.process = spawn(["openbox", "--sm-disable"], env=self.server.env(),
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        try:
            wait_for(self._managing, 60, "openbox to manage the screen")
        except BaseException:
            end(self.process, grace=5)
            raise
        return self

    def __exit__(self, *exc):
        end(self.process, grace=5)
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
