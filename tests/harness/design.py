"""The programs' window as designed, in pixels at scale 1, for every harness: the table the
program is built from (window/layout.py reads window/layout.txt), and what the programs draw
in it. Python's standard library alone.
"""

import math
import os
import sys
from dataclasses import dataclass

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                                "window"))

from layout import BUTTONS, CLIENT_SIZE, CONTROLS_EXTENT, PANELS  # noqa: E402,F401




PANEL_SIZE = PANELS[1][2:4]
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
CAPTIONS = {name: design.caption for name, design in PROGRAMS.items()}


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
    return Rect(*PANELS[box][:4])


_BUTTON_RECTS = {caption: Rect(*place) for _, caption, *place in BUTTONS}


def start_button_rect(box):
    """The Start button of box 1 ... 16."""
    return _BUTTON_RECTS[f"Start{box}"]


_BUTTON_NUMBERS = {caption: number for number, caption, *_ in BUTTONS}


def start_button_number(box):
    """N of the ButtonN that starts box 1 ... 16."""
    return _BUTTON_NUMBERS[f"Start{box}"]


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


def within(square, pixels):
    left, top, right, bottom = square
    return all(left <= x < right and top <= y < bottom for x, y in pixels)
