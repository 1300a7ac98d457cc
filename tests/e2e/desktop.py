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
the test process (tests/harness/processes.py), so nothing is left behind even when a test
fails or is killed by its time-out.

This module is what a case imports; the harness lies in modules along its parts: the
designed window (tests/harness/design.py, from window/layout.txt), processes and waits
(tests/harness/processes.py), pictures (pictures.py), the display servers (displays.py),
reading a picture (reading.py) and the program under test (program.py).
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "harness"))

try:
    import PIL.Image  # noqa: F401
    import Xlib.display  # noqa: F401
except ImportError as error:
    raise SystemExit(f"{error}: the end-to-end tests need Debian's python3 with the packages "
                     "python3-xlib and python3-pil (scripts/setup.sh installs them)") from None

from design import *  # noqa: E402,F401,F403
from design import within  # noqa: E402,F401
from displays import *  # noqa: E402,F401,F403
from pictures import Picture  # noqa: E402,F401
from processes import end, spawn, wait_for, written  # noqa: E402,F401
from program import Program  # noqa: E402,F401
from reading import *  # noqa: E402,F401,F403
