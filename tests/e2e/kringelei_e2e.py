#!/usr/bin/env python3
"""End-to-end checks of one built program on a private display server, driven only from
outside.

    kringelei_e2e.py CASE synced|fast BINARY [--display xvfb|xcompmgr|weston|wine]
                     [--scale N] [--artifacts DIR]

Cases:
  window     caption, place and size of the window, every control at its designed place
  trails     a few boxes started, "Ende", started again
  all-boxes  all sixteen started: the window still answers, "Ende" stops them all
  close      closed while sixteen workers run: on X11 the way a window manager asks, on
             Wayland with the close button of the window's frame; under Wine nothing of
             the program's is left behind crashed (see check_wine_exit)
  scaled     window and trails at --scale N: the window checks, then the trails case

The display is a bare Xvfb (the default), an Xvfb with the compositing manager xcompmgr, or
a Wayland session of weston's (desktop.py). With --display wine, BINARY is the Windows build
of the program (an .exe), run under Wine on an Xvfb with the window manager openbox; the
program's output must then stay empty, as Wine prints there what the program ran into. With
--scale 2 the program runs with QT_SCALE_FACTOR=2 and every designed coordinate is doubled
(not under Wine). What each case measured is printed; a failing capture is saved to DIR as a
PNG.
"""

import argparse
import collections
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import (  # noqa: E402
    BOX_COUNT, CLIENT_SIZE, DISPLAYS, PROGRAMS, TRAIL_LENGTH, Program, Trail, bevel_faults,
    layout_faults, read_window, require_tools, trail_region, wait_for)

# Boxes the trails case starts: both rows of Start buttons, all four rows and columns.
SOME_BOXES = (1, 6, 11, 16)
ALL_BOXES = tuple(range(1, BOX_COUNT + 1))
NO_BOXES = ()

# The fast trails as the display shows them: with sixteen boxes running, a capture shows on
# average at least this many whole trails. That leaves a wide margin below what the program
# shows on X (1.9 to 8.5 per capture on two cores, most often 3.5 to 6), and lies above what a
# display that shows a trail only inside its wipe shows (at most one). With one box running,
# the share of the captures that show its trail is printed, not checked: it follows how soon
# the GUI thread gets round to the wipe and what else the machine is doing (7 to 57 % on X,
# 0 to 83 % on weston, on two-core virtual machines on different days).
FAST_MEAN_TRAILS = 1.5
# A frame's paint holds up the wipes while it runs, so the trails a frame shows are mostly
# those drawn during its paint. On X the GUI thread is off the processor for about half of a
# paint (0.3 of 0.6 ms on two cores), and the workers draw meanwhile; on weston it runs through
# nearly all of one (0.45 of 0.46 ms). At the same pace of steps, 3.8 wipes were waiting at the
# end of a paint on X and 2.4 on weston (0.03 and 0.2 of them at its start), and sixteen boxes
# on weston showed 1.35 to 3.0 whole trails per capture. A display that shows a trail only
# inside its wipe showed one in 2 to 4 of 40 captures there.
FAST_MEAN_TRAILS_ON = {"weston": 0.75}
FAST_CAPTURES = 60

# Generous limits, for a loaded machine; none of them is a measure of speed.
LONG = 300
# The screen shows the last change at the display's next frame, a refresh (17 ms) later;
# the limit leaves room for a loaded machine.
SETTLE = 5.0
# The program exits well within a second of the close request; the limit leaves room for a
# loaded machine, and a program that hangs never exits at all.
EXIT_LIMIT = 20


def log(text):
    print(text, flush=True)


class Session:
    """The program under test, with every capture checked as it is taken."""

    def __init__(self, program, artifacts, name, display):
        self.program = program
        self.artifacts = artifacts
        self.name = name
        self.display = display
        self.captures = 0

    def read(self, may_show, short=False):
        """Captures the window and reads its boxes; fails on any fault, keeping the
        picture. Every box that shows anything must show exactly one step's trail: nine
        circles of a single step count, or with `short` also the first few steps after a
        start. The reading's `trails` maps each such box to its Trail."""
        picture = self.program.capture()
        self.captures += 1
        reading = read_window(picture, self.program.scale, frozenset(may_show))
        faults = list(reading.faults)
        reading.trails = {}
        for box, view in reading.boxes.items():
            if view.empty:
                continue
            trail = view.trail()
            if not isinstance(trail, Trail):
                faults.append(f"box {box}: {trail}")
            elif trail.circles < TRAIL_LENGTH and not short:
                faults.append(f"box {box}: a trail of only {trail.circles} circles")
            else:
                reading.trails[box] = trail
        if faults:
            self.fail(picture, "; ".join(faults))
        return reading

    def fail(self, picture, message):
        if self.artifacts:
            os.makedirs(self.artifacts, exist_ok=True)
            path = os.path.join(self.artifacts, f"{self.name}-{self.captures}.png")
            picture.save(path)
            message += f" (capture saved to {path})"
        raise AssertionError(message)

    def start(self, boxes):
        """Clicks the Start buttons of the boxes and waits until a worker runs for each."""
        before = self.program.busy_threads()
        for box in boxes:
            self.program.click_start(box)
        wait_for(lambda: self.program.busy_threads() >= before + len(boxes), LONG,
                 f"{len(boxes)} more busy threads after Start of boxes {list(boxes)}")

    def ende(self, running):
        """Clicks "Ende" and waits until the workers of the running boxes have ended."""
        before = self.program.busy_threads()
        self.program.click_ende()
        # The count is a sample: a worker the system kept from the processor over it is not
        # counted, so `before` may fall short of the workers that run.
        wait_for(lambda: self.program.busy_threads() <= max(before - running, 0), LONG,
                 f"{running} workers to end after \"Ende\"")

    def settle(self, settled, what):
        """The screen follows a change at the display's next frame, not at once: captures
        until settled(reading) holds, failing after SETTLE seconds. Returns the reading
        and how long it took."""
        began = time.monotonic()
        while True:
            picture = self.program.capture()
            self.captures += 1
            reading = read_window(picture, self.program.scale)
            if settled(reading):
                return reading, time.monotonic() - began
            if time.monotonic() - began > SETTLE:
                self.fail(picture, f"not {what} {SETTLE} s after the last worker ended")
            time.sleep(0.01)

    def assert_still(self, may_show, seconds=2.0):
        """Once the screen has followed the last step, captures the window several times
        over a while; every box must stay exactly as it was. Returns the reading."""
        previous = [None]

        def unchanged(reading):
            pixels = [view.pixels for view in reading.boxes.values()]
            same = pixels == previous[0]
            previous[0] = pixels
            return same

        _, took = self.settle(unchanged, "still")
        first = self.read(may_show, short=True)
        deadline = time.monotonic() + seconds
        while True:
            time.sleep(0.5)
            later = self.read(may_show, short=True)
            for box, view in later.boxes.items():
                if view.pixels != first.boxes[box].pixels:
                    raise AssertionError(f"box {box} changed although no worker runs")
            if time.monotonic() > deadline:
                log(f"the screen was still {took * 1000:.0f} ms after the last worker ended")
                return first

    def assert_empty(self, captures, seconds=1.0):
        """Once the screen has followed the last wipe, every box is empty in every one of a
        few captures spread over a while."""
        _, took = self.settle(lambda reading: not reading.showing(), "empty")
        for _ in range(captures):
            self.read(NO_BOXES)
            time.sleep(seconds / captures)
        log(f"every box was empty {took * 1000:.0f} ms after the last worker ended")

    def count_trails(self, boxes, captures):
        """Captures the window `captures` times while the boxes run. Returns how many
        captures showed the whole trail of each box, and how many captures there were. A box
        may still be in its first steps (its worker may wait long for a processor at its
        idle priority): such a short trail must be one step's, and is not counted."""
        seen = collections.Counter()
        for _ in range(captures):
            trails = self.read(boxes, short=True).trails
            seen.update(box for box, trail in trails.items() if trail.circles == TRAIL_LENGTH)
        return seen, captures


def region_bounds_faults(unions, boxes, scale):
    """The trail pixels a box showed over a whole turn fill its trail region to the edges."""
    left, top, right, bottom = trail_region(scale)
    slack = scale - 1
    faults = []
    for box in boxes:
        pixels = unions[box]
        if not pixels:
            faults.append(f"box {box}: no trail")
            continue
        bounds = (min(x for x, _ in pixels), min(y for _, y in pixels),
                  max(x for x, _ in pixels) + 1, max(y for _, y in pixels) + 1)
        if not (bounds[0] == left and bounds[1] == top and right - slack <= bounds[2] <= right
                and bottom - slack <= bounds[3] <= bottom):
            faults.append(f"box {box}: trails within {bounds}, region {(left, top, right, bottom)}")
    return faults


# ---------------------------------------------------------------------------------------


def check_window(session):
    program = session.program
    design = program.design
    scale = program.scale
    size = tuple(v * scale for v in CLIENT_SIZE)
    if program.on_x11:
        for name in ("_NET_WM_NAME", "WM_NAME"):
            title = program.text_property(name)
            if title != design.caption:
                raise AssertionError(f"{name} is {title!r}, not {design.caption!r}")
        offset = program.server.client_offset
        origin = tuple(v * scale + o for v, o in zip(design.position, offset))
        if program.origin != origin or program.size != size:
            raise AssertionError(f"window at {program.origin} sized {program.size}, "
                                 f"designed at {origin} sized {size}"
                                 + (f" (the place {design.position} and Wine's frame "
                                    f"{offset})" if any(offset) else ""))
    elif program.size != size:
        raise AssertionError(f"client area sized {program.size}, designed {size}")
    picture = program.capture()
    faults = layout_faults(picture, scale)
    if scale == 1:
        for box in ALL_BOXES:
            faults += bevel_faults(picture, box)
    faults += read_window(picture, scale, NO_BOXES).faults
    if faults:
        session.fail(picture, "; ".join(faults))
    if program.on_x11:
        log(f"window {program.size[0]}x{program.size[1]} at {program.origin}, "
            f"caption {design.caption!r}: controls at their designed places")
    else:
        # A Wayland client neither places its window nor shows its caption to others.
        log(f"client area {program.size[0]}x{program.size[1]} (at {program.origin} of "
            "weston's output): controls at their designed places")


def case_window(session):
    check_window(session)


def synced_trails(session):
    scale = session.program.scale
    session.start(SOME_BOXES)

    # Each started box steps round its whole circle, one more circle per step up to the
    # full trail, and never draws outside its region; every capture shows in every box the
    # trail of one step.
    unions = collections.defaultdict(set)
    pictures = collections.defaultdict(set)
    full = set()

    def round_and_full():
        reading = session.read(SOME_BOXES, short=True)
        for box in SOME_BOXES:
            view = reading.boxes[box]
            unions[box] |= view.trail_pixels
            pictures[box].add(view.pixels)
            if view.full_trail:
                full.add(box)
        return (full == set(SOME_BOXES)
                and not region_bounds_faults(unions, SOME_BOXES, scale))

    deadline = time.monotonic() + LONG
    while not round_and_full():
        if time.monotonic() > deadline:
            raise AssertionError("; ".join(region_bounds_faults(unions, SOME_BOXES, scale))
                                 + f"; full trails in {sorted(full)}")
    log(f"trails in boxes {list(SOME_BOXES)} went all the way round within their regions, "
        f"each capture one step's trail ({session.captures} captures, "
        f"{min(len(p) for p in pictures.values())}+ different pictures per box)")

    # "Ende": the last trails stay.
    session.ende(len(SOME_BOXES))
    stopped = session.assert_still(SOME_BOXES)
    for box in SOME_BOXES:
        if not stopped.boxes[box].full_trail:
            raise AssertionError(f"box {box} lost its trail after \"Ende\"")
    log("after \"Ende\" every started box keeps its last full trail, unchanged")
    if scale != 1:
        return

    # Start again: the trail starts afresh from the head alone and grows back to nine
    # circles. The program is held still from the moment box 1's new worker starts, before
    # the click is over, so that however fast the machine steps, the short trails cannot slip
    # by while the harness clicks or captures. Then it runs for a few milliseconds between
    # two captures, a little longer while nothing changes, since a compositor shows a step
    # only at its next frame. A run lasts at most 10 ms, and a spin of 10 000 000 passes
    # takes at least some 2 ms on any processor, so no run holds more than a few steps.
    program = session.program
    with program.paused_at_a_threads_start() as wait_until_held:
        program.click_start(1)
        wait_until_held()
    lengths = []
    run = 0.002
    deadline = time.monotonic() + LONG
    while not (lengths and lengths[-1] == TRAIL_LENGTH and min(lengths) < TRAIL_LENGTH):
        if time.monotonic() > deadline:
            raise AssertionError(f"box 1 did not restart its trail: lengths {lengths}")
        with program.paused():
            reading = session.read(SOME_BOXES, short=True)
        view = reading.boxes[1]
        run = min(2 * run, 0.01)
        if view.short_trail or view.full_trail:
            if not lengths or len(view.levels) != lengths[-1]:
                lengths.append(len(view.levels))
                run = 0.002
        for box in SOME_BOXES[1:]:
            if reading.boxes[box].pixels != stopped.boxes[box].pixels:
                raise AssertionError(f"box {box} changed although only box 1 was started")
        time.sleep(run)
    log(f"Start after \"Ende\": box 1's trail grew again through lengths {lengths}")
    session.ende(1)
    session.assert_still(SOME_BOXES)


def fast_trails_caught(session):
    """Whether captures must catch the fast trails here. A fast trail reaches the screen
    only where a frame falls between its drawing and its wipe. With two processors or more
    the workers draw while the GUI thread paints a frame, and frames catch trails often.
    With one, a worker draws during a frame's paint only where the GUI thread leaves the
    processor in the middle of it: on X it waits for the server then, and one processor
    showed 2 to 4.5 whole trails per capture; on weston it does not, the wipe follows each
    drawing at once, and one processor showed 0 to 0.2. There what the captures catch
    is printed, not checked."""
    return session.display != "weston" or session.program.processors() > 1


def fast_trails(session):
    # One box alone: its trail reaches the screen only where a frame falls between the
    # worker's drawing and its wipe, and then stays until the frame after the wipe; every
    # capture that shows it must show it whole.
    session.start((1,))
    time.sleep(0.5)
    seen, captures = session.count_trails((1,), FAST_CAPTURES)
    share = seen[1] / captures
    log(f"one box running: {seen[1]} of {captures} captures ({share:.0%}) showed its whole "
        "trail")

    # Boxes in both rows of Start buttons, all four rows and columns of the grid.
    session.start(SOME_BOXES[1:])
    time.sleep(0.5)
    # Each box shows its whole trail now and then; where the display catches few, more
    # captures are taken, up to a bound.
    caught = fast_trails_caught(session)
    seen, captures = session.count_trails(SOME_BOXES, FAST_CAPTURES)
    while caught and set(SOME_BOXES) - set(seen) and captures < 10 * FAST_CAPTURES:
        more, taken = session.count_trails(SOME_BOXES, FAST_CAPTURES)
        seen += more
        captures += taken
    log(f"{len(SOME_BOXES)} boxes running, whole trails in {captures} captures: "
        + ", ".join(f"box {box} {seen[box]}" for box in SOME_BOXES)
        + ("" if caught else " (one processor on weston: printed, not checked)"))
    missing = set(SOME_BOXES) - set(seen)
    if caught and missing:
        raise AssertionError(f"no capture caught a trail in boxes {sorted(missing)}")

    # "Ende": every box that ran is empty.
    session.ende(len(SOME_BOXES))
    session.assert_empty(10)
    log("after \"Ende\" every box is empty in 10 captures")

    # Start again: the box runs again, and is empty after "Ende".
    session.start((1,))
    captures = 0
    while caught and 1 not in session.read((1,), short=True).trails:
        captures += 1
        if captures >= 400:
            raise AssertionError("box 1 shows no trail after it was started again")
    session.ende(1)
    session.assert_empty(5)
    if caught:
        log(f"started again, box 1 showed a trail within {captures + 1} captures, "
            "and is empty after \"Ende\"")
    else:
        log("started again, box 1 ran and is empty after \"Ende\"")


def case_trails(session):
    if session.program.design.name == "synced":
        synced_trails(session)
    else:
        fast_trails(session)


def case_all_boxes(session):
    synced = session.program.design.name == "synced"
    session.start(ALL_BOXES)
    log("sixteen workers run")

    seen = collections.Counter()
    captures = 0

    def every_box_seen():
        nonlocal captures
        captures += 1
        # The boxes started last may still be in their first few steps.
        seen.update(session.read(ALL_BOXES, short=True).trails.keys())
        return len(seen) == BOX_COUNT

    # Every box shows its trail now and then (the synchronised ones all the time).
    caught = synced or fast_trails_caught(session)
    if caught:
        wait_for(every_box_seen, LONG, "a trail in every box", pause=0)
        log(f"every box showed its trail within {captures} captures")

    if not synced:
        # The display takes each box's picture as it is at its frames: sixteen busy boxes
        # show several whole trails at once.
        time.sleep(0.5)
        seen, captures = session.count_trails(ALL_BOXES, FAST_CAPTURES)
        mean = sum(seen.values()) / captures
        needed = FAST_MEAN_TRAILS_ON.get(session.display, FAST_MEAN_TRAILS)
        log(f"whole trails per capture with sixteen running: {mean:.2f} on average over "
            f"{captures} captures "
            + (f"(at least {needed} needed)" if caught else
               "(one processor on weston: printed, not checked)")
            + "; per box " + " ".join(str(seen[box]) for box in ALL_BOXES))
        if caught and mean < needed:
            raise AssertionError(f"on average only {mean:.2f} whole trails per capture")

    # While sixteen workers run, the window still answers: "Ende" stops them all.
    session.ende(BOX_COUNT)
    if synced:
        stopped = session.assert_still(ALL_BOXES)
        empty = [box for box, view in stopped.boxes.items() if view.empty]
        if empty:
            raise AssertionError(f"boxes {empty} lost their trails after \"Ende\"")
        log("\"Ende\" stopped all sixteen; every box keeps its last trail, unchanged")
    else:
        session.assert_empty(10)
        log("\"Ende\" stopped all sixteen; every box is empty in 10 captures")


def case_close(session):
    program = session.program
    if program.on_x11 and "WM_DELETE_WINDOW" not in program.protocols():
        raise AssertionError("the window does not take part in WM_DELETE_WINDOW")
    session.start(ALL_BOXES)
    threads = program.thread_count()
    asked = time.monotonic()
    program.request_close()
    how = "WM_DELETE_WINDOW" if program.on_x11 else "the frame's close button"
    try:
        status = program.process.wait(timeout=EXIT_LIMIT)
    except Exception:
        raise AssertionError(
            f"the program did not exit within {EXIT_LIMIT} s of {how}") from None
    log(f"closed by {how} with {threads} threads running (sixteen workers): exit status "
        f"{status} after {time.monotonic() - asked:.1f} s")
    if status != 0:
        raise AssertionError(f"exit status {status} after {how}")
    if session.display == "wine":
        check_wine_exit(session)


def check_wine_exit(session):
    """Under Wine, once the program has exited, nothing of it is left behind crashed. A
    worker that faults as the process ends (touching the window or the form after they are
    gone, say) need not change the exit status: the GUI thread may end the process while
    the faulting thread waits for Wine's debugger. What shows is Wine's message in the
    program's output ("Unhandled page fault ..., starting debugger..."), winedbg running in
    the prefix, and a second or so later its "Program Error" dialog on the display."""
    program = session.program
    server = program.server
    wait_for(lambda: program.window not in dict(server.client_windows()), LONG,
             "the closed window to leave the display")
    faults = []
    debuggers = [command for _, command in server.prefix_processes() if "winedbg" in command]
    if debuggers:
        faults.append(f"Wine's debugger runs: {debuggers}")
    output = program.output().strip()
    if output:
        faults.append("the program's output is not empty:\n" + output[-4000:])
    windows = server.client_windows()
    if windows:
        faults.append(f"windows still on the display: {windows}")
    if faults:
        session.fail(server.capture_screen(), "; ".join(faults))
    log("nothing left behind: no output, no debugger, no window")


def case_scaled(session):
    check_window(session)
    if session.program.design.name == "synced":
        synced_trails(session)
    else:
        fast_trails(session)


CASES = {
    "window": case_window,
    "trails": case_trails,
    "all-boxes": case_all_boxes,
    "close": case_close,
    "scaled": case_scaled,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("program", choices=sorted(PROGRAMS))
    parser.add_argument("binary")
    parser.add_argument("--display", choices=sorted(DISPLAYS), default="xvfb")
    parser.add_argument("--scale", type=int, default=1)
    parser.add_argument("--artifacts")
    args = parser.parse_args()
    if args.case == "scaled" and args.scale == 1:
        parser.error("the scaled case needs --scale")
    if args.display == "wine" and args.scale != 1:
        parser.error("--scale is Qt's QT_SCALE_FACTOR, which Wine does not read")

    require_tools(args.display)
    binary = os.path.abspath(args.binary)
    if not os.access(binary, os.X_OK):
        raise SystemExit(f"not an executable: {binary}")
    extra_env = {"QT_SCALE_FACTOR": str(args.scale)} if args.scale != 1 else {}
    with DISPLAYS[args.display]() as server:
        with Program(server, binary, PROGRAMS[args.program], args.scale, extra_env) as program:
            name = f"{args.case}-{args.program}-{args.display}"
            session = Session(program, args.artifacts, name, args.display)
            CASES[args.case](session)
            if args.display == "wine":
                output = program.output().strip()
                if output:
                    raise AssertionError("the program's output is not empty:\n" + output[-4000:])
    log("passed")


if __name__ == "__main__":
    main()
