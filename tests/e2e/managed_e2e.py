#!/usr/bin/python3
"""The real programs under a window manager that honours size hints (Debian's openbox, on a
private Xvfb), at scales whole and fractional (QT_SCALE_FACTOR).

    managed_e2e.py window synced|fast BINARY --scale S [--reference TRAIL_REFERENCE]
    managed_e2e.py every-scale synced|fast BINARY

Cases:
  window       at scale S the window opens at its designed size, scaled, and shows its whole
               client: no scroll bar, every panel and button whole at its place. With
               --reference (synced program) trails are started and stopped, and each box
               then shows exactly a picture the toolkit's painter draws at that scale
               (written by trail_reference).
  every-scale  the window checks at every scale from 1 to 3 in steps of 0.25.

What each case measured is printed; a failing capture is saved to --artifacts DIR.
"""

import argparse
import math
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import (  # noqa: E402
    BOX_COUNT, CLIENT_SIZE, CONTROLS_EXTENT, FACE, PROGRAMS, Picture, Program, WindowManager, XServer,
    button_rects, panel_rect, require_tools, start_button_rect, wait_for)
from PIL import Image  # noqa: E402

import trail  # noqa: E402  (tests/harness, put on the path by desktop)

EVERY_SCALE = tuple(1 + 0.25 * i for i in range(9))
SOME_BOXES = (1, 6, 11, 16)
RED_LEVELS = {(255 - 20 * k, 0, 0) for k in range(9)}
LONG = 300


def log(text):
    print(text, flush=True)


def qround(value):
    """Qt's qRound for the positive values here."""
    return math.floor(value + 0.5)


def device(rect, scale):
    """The device pixels a control of designed rect covers at scale: (left, top, right,
    bottom), right and bottom outside; a fractional edge may go either way."""
    return (math.floor(rect.left * scale), math.floor(rect.top * scale),
            math.ceil(rect.right * scale), math.ceil(rect.bottom * scale))


class ScaledProgram(Program):
    """A Program whose scale may be fractional: device coordinates are rounded."""

    def _looks_drawn(self):
        picture = self.capture()
        left, top, _, _ = device(panel_rect(1), self.scale)
        return (picture.pixel(left + 3, top) != FACE
                and picture.pixel(2, 2) == FACE)

    def click(self, rect):
        left, top, right, bottom = device(rect, self.scale)
        x = self.origin[0] + (left + right) // 2
        y = self.origin[1] + (top + bottom) // 2
        self.server.run(["xdotool", "mousemove", "--sync", str(x), str(y)])
        time.sleep(0.3)
        self.server.run(["xdotool", "mousedown", "1"])
        time.sleep(0.1)
        self.server.run(["xdotool", "mouseup", "1"])


class Failure(AssertionError):
    pass


def fail(picture, message, artifacts, name):
    if artifacts:
        os.makedirs(artifacts, exist_ok=True)
        path = os.path.join(artifacts, f"{name}.png")
        picture.save(path)
        message += f" (capture saved to {path})"
    raise Failure(message)


def controls():
    named = [(f"Panel{box}", panel_rect(box)) for box in range(1, BOX_COUNT + 1)]
    captions = [f"Start{box}" for box in range(1, BOX_COUNT + 1)] + ["Ende"]
    return named + list(zip(captions, button_rects()))


def window_faults(picture, scale):
    """Everything the window shows at scale: the face everywhere outside the controls (so no
    scroll bar), and each control drawn wholly at its place, a button with its caption."""
    faults = []
    extent = (math.ceil(CONTROLS_EXTENT[0] * scale), math.ceil(CONTROLS_EXTENT[1] * scale))
    if picture.width < extent[0] or picture.height < extent[1]:
        faults.append(f"window {picture.width}x{picture.height} is smaller than its controls "
                      f"{extent[0]}x{extent[1]}")
        return faults
    covered = [device(rect, scale) for _, rect in controls()]
    face_row = bytes(FACE) * picture.width
    for y in range(picture.height):
        row = picture.data[3 * y * picture.width:3 * (y + 1) * picture.width]
        if row == face_row:
            continue
        spans = sorted((l - 1, r + 1) for l, t, r, b in covered if t - 1 <= y < b + 1)
        x = 0
        for left, right in spans + [(picture.width, picture.width)]:
            if left > x and row[3 * x:3 * left] != bytes(FACE) * (left - x):
                bad = next(i for i in range(x, left) if picture.pixel(i, y) != FACE)
                faults.append(f"pixel {picture.pixel(bad, y)} at ({bad}, {y}) outside the "
                              "controls (a scroll bar?)")
                break
            x = max(x, right)
        if len(faults) >= 3:
            return faults
    for name, rect in controls():
        left, top, right, bottom = device(rect, scale)
        margin = math.ceil(3 * scale)
        xs, ys = [], []
        for y in range(max(top - margin, 0), min(bottom + margin, picture.height)):
            for x in range(max(left - margin, 0), min(right + margin, picture.width)):
                if picture.pixel(x, y) != FACE:
                    xs.append(x)
                    ys.append(y)
        if not xs:
            faults.append(f"{name}: nothing drawn")
            continue
        bounds = (min(xs), min(ys), max(xs) + 1, max(ys) + 1)
        # A fractional edge may fall a pixel either way.
        if not all(abs(got - want) <= 1 for got, want in zip(bounds, (left, top, right, bottom))):
            faults.append(f"{name}: drawn within {bounds}, designed {(left, top, right, bottom)}")
        if not name.startswith("Panel"):
            # The caption: dark pixels in the button's middle, clear of its frame.
            inner = [(x, y) for y in range(top + math.ceil(5 * scale), bottom - math.ceil(5 * scale))
                     for x in range(left + math.ceil(4 * scale), right - math.ceil(4 * scale))
                     if max(picture.pixel(x, y)) < 96]
            if not inner:
                faults.append(f"{name}: no caption shows")
    return faults


def check_window(program, artifacts, name):
    scale = program.scale
    designed = (qround(CLIENT_SIZE[0] * scale), qround(CLIENT_SIZE[1] * scale))
    size = program.geometry()
    size = (size["width"], size["height"])
    picture = program.capture()
    faults = []
    if size != designed:
        faults.append(f"window opened {size[0]}x{size[1]}, designed {designed[0]}x{designed[1]}")
    faults += window_faults(picture, scale)
    if faults:
        fail(picture, f"scale {scale:g}: " + "; ".join(faults), artifacts, name)
    log(f"scale {scale:g}: window {size[0]}x{size[1]} as designed, whole client shown, "
        "no scroll bar, every control whole")


def box_interior(picture, box, scale):
    """The panel's device pixels inside its bevel, two pixels in, row by row."""
    left, top, _, _ = device(panel_rect(box), scale)
    x0, y0 = math.ceil(2 * scale), math.ceil(2 * scale)
    x1, y1 = math.floor(111 * scale), math.floor(103 * scale)
    return [picture.data[3 * ((top + y) * picture.width + left + x0):
                         3 * ((top + y) * picture.width + left + x1)] for y in range(y0, y1)]


def reference_interiors(reference, scale, directory):
    """The insides of every whole trail of a lap (steps 9 ... 32), as trail_reference paints
    them with the toolkit's painter at `scale`."""
    count = trail.painted(reference, scale, trail.whole_trails(9, 32), directory)
    interiors = {}
    for i in range(count):
        with Image.open(os.path.join(directory, f"trail-{i}.ppm")) as source:
            picture = Picture(source)
        x0, y0 = math.ceil(2 * scale), math.ceil(2 * scale)
        x1, y1 = math.floor(111 * scale), math.floor(103 * scale)
        rows = tuple(picture.data[3 * (y * picture.width + x0):3 * (y * picture.width + x1)]
                     for y in range(y0, y1))
        interiors[rows] = i
    return interiors


def levels_shown(rows):
    levels = set()
    for row in rows:
        for i in range(0, len(row), 3):
            colour = tuple(row[i:i + 3])
            if colour in RED_LEVELS:
                levels.add(colour)
    return len(levels)


def check_trails(program, reference, artifacts, name):
    scale = program.scale
    with tempfile.TemporaryDirectory(prefix="kringelei-reference-") as directory:
        interiors = reference_interiors(reference, scale, directory)
    before = program.busy_threads()
    for box in SOME_BOXES:
        program.click_start(box)
    wait_for(lambda: program.busy_threads() >= before + len(SOME_BOXES), LONG,
             "a worker for each started box")

    def all_full():
        picture = program.capture()
        return all(levels_shown(box_interior(picture, box, scale)) == 9 for box in SOME_BOXES)

    wait_for(all_full, LONG, "a whole trail in every started box", pause=0.2)
    running = program.busy_threads()
    program.click(button_rects()[-1])  # "Ende"
    # A sample, which may miss a worker kept from the processor over it (kringelei_e2e.py,
    # Session.ende).
    wait_for(lambda: program.busy_threads() <= max(running - len(SOME_BOXES), 0), LONG,
             "the workers to end after \"Ende\"")
    time.sleep(1.0)
    picture = program.capture()
    matched = {}
    for box in SOME_BOXES:
        rows = tuple(box_interior(picture, box, scale))
        if rows not in interiors:
            fail(picture, f"scale {scale:g}: box {box} shows a trail the toolkit's painter "
                 f"does not draw at this scale (none of {len(interiors)} pictures)",
                 artifacts, name)
        matched[box] = interiors[rows]
    log(f"scale {scale:g}: after \"Ende\" boxes {list(SOME_BOXES)} each show, pixel for pixel, "
        f"a trail as the toolkit draws it at this scale (pictures {matched} of "
        f"{len(interiors)})")


def run(server, binary, program_name, scale, artifacts, reference=None):
    extra_env = {"QT_SCALE_FACTOR": f"{scale:g}"} if scale != 1 else {}
    name = f"managed-{program_name}-{scale:g}"
    with ScaledProgram(server, binary, PROGRAMS[program_name], scale, extra_env) as program:
        check_window(program, artifacts, name)
        if reference:
            check_trails(program, reference, artifacts, name + "-trails")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=("window", "every-scale"))
    parser.add_argument("program", choices=sorted(PROGRAMS))
    parser.add_argument("binary")
    parser.add_argument("--scale", type=float, default=1)
    parser.add_argument("--reference")
    parser.add_argument("--artifacts")
    args = parser.parse_args()
    require_tools()
    binary = os.path.abspath(args.binary)
    if not os.access(binary, os.X_OK):
        raise SystemExit(f"not an executable: {binary}")
    reference = None
    if args.reference and args.program == "synced":
        reference = os.path.abspath(args.reference)
    with XServer(2000, 1800) as server, WindowManager(server):
        if args.case == "window":
            run(server, binary, args.program, args.scale, args.artifacts, reference)
        else:
            for scale in EVERY_SCALE:
                run(server, binary, args.program, scale, args.artifacts)
    log("passed")


if __name__ == "__main__":
    main()
