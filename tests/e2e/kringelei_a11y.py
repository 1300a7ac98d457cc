#!/usr/bin/python3
"""One built program as a screen reader sees it, through the real accessibility bus.

    kringelei_a11y.py synced|fast BINARY --qt-version X.Y.Z

Starts a private D-Bus session bus, the AT-SPI bus launcher (which starts the registry), a
private Xvfb and the program with its accessibility always on, then reads the program with
pyatspi as an assistive tool does: the tree of roles, names and descriptions, the relations
between buttons and boxes, the places of the controls, and the events sent when Start and
"Ende" are pressed, through the Action interface and from the keyboard. The program
announces the changes that the focused button's description does not tell: with Qt 6.8 or
newer through the toolkit's announcements, before that by showing a notification named by
the message; the test expects exactly those, and no description events before Qt 6.8.

Needs the system Python with pyatspi (Debian packages python3-pyatspi, gir1.2-atspi-2.0),
dbus-daemon (dbus) and at-spi-bus-launcher (at-spi2-core); fails when any is missing.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import (  # noqa: E402
    BOX_COUNT, ENDE_RECT, PROGRAMS, Program, XServer, end, spawn, panel_rect,
    require_tools, start_button_rect, wait_for)

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
DESCRIPTION_CHANGED = "object:property-change:accessible-description"
ANNOUNCEMENT = "object:announcement"
SHOWING = "object:state-changed:showing"
FOCUSED = "object:state-changed:focused"
# How long the test keeps listening after a change has shown, for events that should not
# come (a second one for the same change).
QUIET = 2.0
LONG = 120


def log(text):
    print(text, flush=True)


def start_name(box):
    return f"Start{box}"


def box_name(box):
    return f"Box {box}"


def start_description(box, running):
    return f"Start box {box}, " + ("running" if running else "not running")


class SessionBus:
    """A private D-Bus session bus with the AT-SPI bus launcher on it; the launcher starts
    the accessibility bus and, on demand, the registry."""

    def __init__(self, server):
        self.server = server
        self.daemon = None
        self.launcher = None
        self.address = None

    def __enter__(self):
        self.daemon = spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                             env=self.server.env(), stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
        try:
            self.address = self.daemon.stdout.readline().decode().strip()
            if not self.address:
                raise AssertionError("dbus-daemon did not report its address")
            self.launcher = spawn([BUS_LAUNCHER, "--launch-immediately"], env=self.env(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        for process in (self.launcher, self.daemon):
            if process is not None:
                end(process, grace=5)
        return False

    def env(self, extra=None):
        env = self.server.env(extra)
        env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        env.pop("AT_SPI_BUS_ADDRESS", None)
        return env


class Listener:
    """Collects the accessibility events of one process, as (type, source's name, data):
    the new text of a change, or for a showing event the source's role and whether it
    began to show."""

    def __init__(self, pyatspi, glib, types):
        self.pyatspi = pyatspi
        self.context = glib.MainContext.default()
        self.types = types
        self.pid = None
        self.events = []
        pyatspi.Registry.registerEventListener(self._on_event, *types)

    def _on_event(self, event):
        try:
            if self.pid is None or event.source.get_process_id() != self.pid:
                return
            data = event.any_data
            if event.type == SHOWING:
                data = (event.source.getRoleName(), bool(event.detail1))
            self.events.append((event.type, event.source.name, data))
        except Exception as error:  # an event from an object already gone
            self.events.append((event.type, None, repr(error)))

    def pump(self, seconds=0.0):
        """Delivers what has arrived, for at least `seconds`."""
        deadline = time.monotonic() + seconds
        while True:
            while self.context.pending():
                self.context.iteration(False)
            if time.monotonic() >= deadline:
                return
            time.sleep(0.02)

    def take(self):
        self.pump()
        events, self.events = self.events, []
        return events


def find_application(pyatspi, pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(node, parent=None):
    yield node, parent
    for index in range(node.childCount):
        yield from walk(node.getChildAtIndex(index), node)


def extents(pyatspi, node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (box.x, box.y, box.width, box.height)


def related(pyatspi, node, kind):
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == kind:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return sorted(names)


def all_relations(node):
    return [(str(relation.getRelationType()), relation.getNTargets())
            for relation in node.getRelationSet()]


def do_action(node, name):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if name not in names:
        raise AssertionError(f"{node.name} offers no {name} action, only {names}")
    action.doAction(names.index(name))


class Check:
    """Gathers faults, so that one run reports all of them."""

    def __init__(self):
        self.faults = []

    def equal(self, what, got, expected):
        if got != expected:
            self.faults.append(f"{what}: got {got!r}, expected {expected!r}")

    def true(self, what, condition):
        if not condition:
            self.faults.append(what)

    def done(self, stage):
        if self.faults:
            raise AssertionError(f"{stage}:\n  " + "\n  ".join(self.faults))
        log(f"{stage}: ok")


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh


def check_tree(pyatspi, program, app):
    check = Check()
    frames = [app.getChildAtIndex(i) for i in range(app.childCount)]
    check.equal("the application's windows", [f.getRole() for f in frames],
                [pyatspi.ROLE_FRAME])
    frame = frames[0]
    check.equal("the frame's name", frame.name, program.design.caption.strip())
    # The title bar keeps the caption as designed, padding and all.
    check.equal("the title bar", program.text_property("WM_NAME"), program.design.caption)
    origin_x, origin_y = program.origin
    check.equal("the frame's place", extents(pyatspi, frame),
                (origin_x, origin_y, *program.size))

    nodes = list(walk(frame))
    by_name = {}
    for node, parent in nodes:
        if node.name:
            check.true(f"two objects named {node.name!r}", node.name not in by_name)
            by_name[node.name] = node
        # What a screen reader finds inside an object lies within it.
        if parent is not None and node.getState().contains(pyatspi.STATE_SHOWING):
            check.true(f"{node.getRoleName()} {node.name!r} at {extents(pyatspi, node)} "
                       f"reaches out of {parent.getRoleName()} {parent.name!r} at "
                       f"{extents(pyatspi, parent)}",
                       inside(extents(pyatspi, node), extents(pyatspi, parent)))

    def place(rect):
        return (origin_x + rect.left, origin_y + rect.top, rect.width, rect.height)

    boxes = [box_name(box) for box in range(1, BOX_COUNT + 1)]
    for box in range(1, BOX_COUNT + 1):
        panel = by_name.get(box_name(box))
        start = by_name.get(start_name(box))
        if panel is None or start is None:
            check.true(f"no {box_name(box)} or no {start_name(box)} in the tree", False)
            continue
        check.equal(f"{box_name(box)}'s description", panel.description, "Not running")
        check.equal(f"{box_name(box)}'s children", panel.childCount, 0)
        check.equal(f"{box_name(box)}'s place", extents(pyatspi, panel), place(panel_rect(box)))
        check.equal(f"{box_name(box)} controlled by",
                    related(pyatspi, panel, pyatspi.RELATION_CONTROLLED_BY),
                    sorted([start_name(box), "Ende"]))
        check.equal(f"{start_name(box)}'s role", start.getRole(), pyatspi.ROLE_PUSH_BUTTON)
        check.equal(f"{start_name(box)}'s description", start.description,
                    start_description(box, False))
        check.equal(f"{start_name(box)}'s place", extents(pyatspi, start),
                    place(start_button_rect(box)))
        check.equal(f"{start_name(box)}'s relations", all_relations(start),
                    [(str(pyatspi.RELATION_CONTROLLER_FOR), 1)])
        check.equal(f"{start_name(box)} controls",
                    related(pyatspi, start, pyatspi.RELATION_CONTROLLER_FOR), [box_name(box)])
    ende = by_name.get("Ende")
    check.true("no Ende in the tree", ende is not None)
    if ende is not None:
        check.equal("Ende's role", ende.getRole(), pyatspi.ROLE_PUSH_BUTTON)
        check.equal("Ende's description", ende.description, "Stop all boxes")
        check.equal("Ende's place", extents(pyatspi, ende), place(ENDE_RECT))
        check.equal("Ende controls", related(pyatspi, ende, pyatspi.RELATION_CONTROLLER_FOR),
                    sorted(boxes))
    buttons = [node for node, _ in nodes if node.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    check.equal("push buttons", len(buttons), BOX_COUNT + 1)
    # Nothing else claims to control anything, or to be controlled.
    for node, _ in nodes:
        if node.name not in by_name or not (node.name in boxes or node in buttons):
            check.equal(f"relations of {node.getRoleName()} {node.name!r}",
                        all_relations(node), [])
    check.done("tree")
    return by_name


def wait_until(listener, condition, what):
    deadline = time.monotonic() + LONG
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        listener.pump(0.05)


def summary(events):
    return sorted((kind, source, str(data)) for kind, source, data in events
                  if kind in (DESCRIPTION_CHANGED, ANNOUNCEMENT, SHOWING))


def notice(message):
    """The event of a notification named `message` that begins to show."""
    return (SHOWING, message, ("notification", True))


def check_changes(pyatspi, by_name, listener, announces, window, press_key):
    """Start 5 twice and 6 once, then "Ende": one event per object and change, the same
    on every press of the same kind. Start5 is pressed through the Action interface while
    another button has the focus, as a screen reader's command does; Start6 and "Ende" are
    pressed from the keyboard, each with the focus on it."""
    start5, start6, ende = by_name[start_name(5)], by_name[start_name(6)], by_name["Ende"]
    box5, box6 = by_name[box_name(5)], by_name[box_name(6)]

    def described(node, text):
        return lambda: node.description == text

    def focus(node):
        do_action(node, "SetFocus")
        wait_until(listener, lambda: node.getState().contains(pyatspi.STATE_FOCUSED),
                   f"{node.name} to have the focus")

    listener.take()
    start5_focused = start5.getState().contains(pyatspi.STATE_FOCUSED)
    do_action(start5, "Press")
    wait_until(listener, described(start5, start_description(5, True)), "Start5 to say running")
    wait_until(listener, described(box5, "Running"), "Box 5 to say running")
    listener.pump(QUIET)
    do_action(start5, "Press")  # a second worker for a running box: nothing new to tell
    listener.pump(QUIET)
    first = listener.take()
    # What a screen reader reads as the focus comes to Start5 now.
    focus(start5)
    in_focus = start5.description

    focus(start6)
    listener.take()
    press_key("space")
    wait_until(listener, described(start6, start_description(6, True)), "Start6 to say running")
    listener.pump(QUIET)
    second = listener.take()

    focus(ende)
    listener.take()
    press_key("space")
    for box, start, panel in ((5, start5, box5), (6, start6, box6)):
        wait_until(listener, described(start, start_description(box, False)),
                   f"Start{box} to say not running")
        wait_until(listener, described(panel, "Not running"), f"Box {box} to say not running")
    listener.pump(QUIET)
    stopped = listener.take()

    check = Check()
    check.true("Start5 had the focus when pressed through the Action interface",
               not start5_focused)
    check.equal("Start5's description in focus", in_focus, start_description(5, True))
    if announces:
        # The description events carry the new text. A screen reader speaks that of the
        # button it is on, so the start is announced only when the focus is elsewhere:
        # either way, the user hears it once.
        check.equal("events of Start5, pressed twice without the focus", summary(first),
                    summary([
                        (DESCRIPTION_CHANGED, start_name(5), start_description(5, True)),
                        (DESCRIPTION_CHANGED, box_name(5), "Running"),
                        (ANNOUNCEMENT, window, "Box 5 started")]))
        check.equal("events of Start6, pressed with the focus on it", summary(second),
                    summary([
                        (DESCRIPTION_CHANGED, start_name(6), start_description(6, True)),
                        (DESCRIPTION_CHANGED, box_name(6), "Running")]))
        check.equal("events of Ende", summary(stopped), summary([
            (DESCRIPTION_CHANGED, start_name(5), start_description(5, False)),
            (DESCRIPTION_CHANGED, box_name(5), "Not running"),
            (DESCRIPTION_CHANGED, start_name(6), start_description(6, False)),
            (DESCRIPTION_CHANGED, box_name(6), "Not running"),
            (ANNOUNCEMENT, window, "All boxes stopped")]))
    else:
        # A description event of this toolkit carries the object, not the text, and screen
        # readers fail on it: none is sent; the text is read when the button gets the focus.
        # A notification tells each change once, whether or not the button has the focus.
        check.equal("events of Start5, pressed twice without the focus", summary(first),
                    summary([notice("Box 5 started")]))
        check.equal("events of Start6, pressed with the focus on it", summary(second),
                    summary([notice("Box 6 started")]))
        check.equal("events of Ende", summary(stopped), summary([notice("All boxes stopped")]))
    check.done("changes")


def check_focus(pyatspi, by_name, listener):
    """A screen reader's SetFocus moves the keyboard focus, and the event that tells it
    reaches the listener: so the listener hears this program, and events that other checks
    expect not to come would have been heard."""
    start4 = by_name[start_name(4)]
    listener.take()
    do_action(start4, "SetFocus")
    wait_until(listener, lambda: (FOCUSED, start_name(4)) in
               [(kind, source) for kind, source, _ in listener.events],
               "the focus event of Start4")
    check = Check()
    check.true("Start4 is not focused", start4.getState().contains(pyatspi.STATE_FOCUSED))
    check.done("focus")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program", choices=sorted(PROGRAMS))
    parser.add_argument("binary")
    parser.add_argument("--qt-version", required=True)
    args = parser.parse_args()

    require_tools()
    missing = [tool for tool in ("dbus-daemon", BUS_LAUNCHER) if shutil.which(tool) is None]
    if missing:
        raise SystemExit("missing: " + ", ".join(missing) +
                         " (Debian packages dbus, at-spi2-core; scripts/setup.sh installs them)")
    binary = os.path.abspath(args.binary)
    if not os.access(binary, os.X_OK):
        raise SystemExit(f"not an executable: {binary}")
    announces = tuple(int(part) for part in args.qt_version.split(".")[:2]) >= (6, 8)

    with XServer() as server, SessionBus(server) as bus:
        # pyatspi finds the accessibility bus through these when it first connects.
        os.environ.update({"DBUS_SESSION_BUS_ADDRESS": bus.address, "DISPLAY": server.display})
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        try:
            import gi
            gi.require_version("Atspi", "2.0")
            from gi.repository import GLib
            import pyatspi
        except (ImportError, ValueError) as error:
            raise SystemExit(f"pyatspi is missing ({error}): Debian packages python3-pyatspi "
                             "and gir1.2-atspi-2.0, for the system Python")
        types = [DESCRIPTION_CHANGED, FOCUSED, SHOWING] + ([ANNOUNCEMENT] if announces else [])
        # Registered before the program starts, so that it sends these from the first.
        listener = Listener(pyatspi, GLib, types)
        extra = {"DBUS_SESSION_BUS_ADDRESS": bus.address, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
        with Program(server, binary, PROGRAMS[args.program], extra_env=extra) as program:
            listener.pid = program.process.pid
            app = wait_for(lambda: find_application(pyatspi, program.process.pid), 60,
                           "the program on the accessibility bus", pause=0.2)
            by_name = check_tree(pyatspi, program, app)
            # A window that has the keyboard, so that focus is real.
            server.run(["xdotool", "windowfocus", "--sync", str(program.window)])
            check_focus(pyatspi, by_name, listener)
            check_changes(pyatspi, by_name, listener, announces, program.design.caption.strip(),
                          lambda key: server.run(["xdotool", "key", key]))
    log("passed")


if __name__ == "__main__":
    main()
