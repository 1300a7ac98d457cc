"""What a picture of the window shows: its boxes, their trails, its layout and bevels."""

from dataclasses import dataclass

from design import (
    BLACK, BOX_COUNT, ENDE_RECT, FACE, HIGHLIGHT, LEVEL_OF, POSITIONS, SHADOW,
    TRAIL_LENGTH, TRAIL_RECT, button_rects, circle_square, panel_rect, start_button_rect,
    within)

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
                    if within(circle_square(p, self.scale), self.level_pixels[level])}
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
            if all(any(within(square, (pixel,)) for square in squares)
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
