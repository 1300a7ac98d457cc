"""The one oracle of the harnesses for the pictures a box may show with a whole trail, worked
out from the design alone and never from the programs' own code: where each circle lies
(circle k behind the head at position s - k, its square's lower-left corner at the path's
centre plus (trunc(30 sin 15p°), -trunc(30 cos 15p°))), in which red, in which order (the
head first, each later circle over the ones before), and, at scale 1, each circle as the
reference picture of the contract suite has it (tests/contract/trail_reference.h, kCircle).
Where 30 sin or 30 cos is mathematically +-15, the last bit of the sine decides the
truncation: both are taken. At other scales tests/e2e/trail_reference.cpp paints the same
circles with the toolkit's painter.
"""

import math
import os
import re
import subprocess

from design import CIRCLE_SIZE, FACE, PANEL_SIZE, PATH_CENTRE, PATH_RADIUS, POSITIONS, \
    TRAIL_LENGTH

_REFERENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "contract",
                          "trail_reference.h")


def reference_circle(path=_REFERENCE):
    """The 10 x 10 circle at scale 1, row by row: '#' the black outline, 'o' the brush, '.'
    what the circle leaves alone."""
    with open(path, encoding="utf-8") as header:
        text = header.read()
    found = re.search(r"\bkCircle\{(.*?)\};", text, re.S)
    rows = re.findall(r'"([.#o]*)"', found.group(1)) if found else []
    if len(rows) != CIRCLE_SIZE or any(len(row) != CIRCLE_SIZE for row in rows):
        raise SystemExit(f"{path}: no ten-by-ten kCircle")
    return rows


def offsets(position):
    """The truncated offsets of a circle from the path's centre, x right and y up, each as
    the sorted choices: one, or both truncations where the offset is mathematically +-15."""
    degrees = 15 * position % (15 * POSITIONS)
    result = []
    for value in (math.sin(math.radians(degrees)), math.cos(math.radians(degrees))):
        exact = PATH_RADIUS * value
        choices = {int(exact)}
        if abs(abs(exact) - PATH_RADIUS / 2) < 1e-9:
            half = PATH_RADIUS // 2
            choices = {half, half - 1} if exact > 0 else {-half, -(half - 1)}
        result.append(sorted(choices))
    return result


def trails(step):
    """Every trail a box with step count `step` may show: each a tuple of its circles in the
    order they are drawn, (left, top, red) with the square's top-left corner in panel
    pixels."""
    circles = [(step - k, 255 - 20 * k) for k in range(TRAIL_LENGTH) if k == 0 or step > k]
    variants = [()]
    for position, red in circles:
        dxs, dys = offsets(position)
        variants = [v + ((PATH_CENTRE[0] + dx, PATH_CENTRE[1] - dy - CIRCLE_SIZE, red),)
                    for v in variants for dx in dxs for dy in dys]
    return variants


def whole_trails(first=1, last=32):
    """The different trails of steps `first` ... `last`; from step 9 on a lap repeats."""
    seen = []
    for step in range(first, last + 1):
        for trail in trails(step):
            if trail not in seen:
                seen.append(trail)
    return seen


def panel_picture(trail, image_module):
    """The trail at scale 1 over the panel's face, as a Pillow image of the panel."""
    circle = reference_circle()
    image = image_module.new("RGB", PANEL_SIZE, FACE)
    pixels = image.load()
    for left, top, red in trail:
        for y, row in enumerate(circle):
            for x, mark in enumerate(row):
                if mark != ".":
                    pixels[left + x, top + y] = (0, 0, 0) if mark == "#" else (red, 0, 0)
    return image


def painted(reference, scale, trail_list, directory):
    """Has `reference` (trail_reference) paint each trail at `scale` into `directory`, as
    trail-N.ppm in the order given; returns how many it wrote."""
    lines = "".join(" ".join(f"{left} {top} {red}" for left, top, red in trail) + "\n"
                    for trail in trail_list)
    written = subprocess.run([reference, f"{scale:g}", directory], input=lines, text=True,
                             check=True, stdout=subprocess.PIPE, timeout=300).stdout
    return int(written)
