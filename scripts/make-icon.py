#!/usr/bin/env python3
"""Writes the application icon: a 32 x 32 picture in 16 colours (XPM) and the same design
as SVG. A raised grey box with a trail of nine circles, bright red at the head, darker
behind, stepping clockwise round the box's centre."""
import math
import pathlib

SIZE = 32
FACE, HIGHLIGHT, SHADOW, BLACK = (240, 240, 240), (255, 255, 255), (160, 160, 160), (0, 0, 0)
REDS = [(255 - 20 * k, 0, 0) for k in range(9)]
HEAD_DEGREES = 135  # where the head stands in the picture
RADIUS, CIRCLE_RADIUS = 10.5, 3.2


def circles():
    """Centres and colours of the nine circles, darkest first (the head is painted last)."""
    for k in reversed(range(9)):
        angle = math.radians(HEAD_DEGREES - 30 * k)
        yield 16 + RADIUS * math.sin(angle), 16 - RADIUS * math.cos(angle), REDS[k]


def pixels():
    grid = [[FACE] * SIZE for _ in range(SIZE)]
    for i in range(SIZE):
        grid[0][i] = grid[i][0] = HIGHLIGHT
        grid[SIZE - 1][i] = grid[i][SIZE - 1] = SHADOW
    for cx, cy, colour in circles():
        for y in range(SIZE):
            for x in range(SIZE):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if d <= CIRCLE_RADIUS - 1:
                    grid[y][x] = colour
                elif d <= CIRCLE_RADIUS:
                    grid[y][x] = BLACK
    return grid


def xpm(grid):
    colours = sorted({c for row in grid for c in row})
    assert len(colours) <= 16
    keys = "abcdefghijklmnop"
    key = {c: keys[i] for i, c in enumerate(colours)}
    lines = [f'"{SIZE} {SIZE} {len(colours)} 1",']
    lines += [f'"{key[c]} c #{c[0]:02x}{c[1]:02x}{c[2]:02x}",' for c in colours]
    lines += ['"' + "".join(key[c] for c in row) + '",' for row in grid]
    lines[-1] = lines[-1].rstrip(",")
    return "/* XPM */\nstatic const char* const kringelei_xpm[] = {\n" + "\n".join(lines) + "\n};\n"


def svg():
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">',
             '<rect x="0" y="0" width="32" height="32" fill="#f0f0f0"/>',
             '<path d="M0.5 31.5V0.5H31.5" fill="none" stroke="#ffffff"/>',
             '<path d="M0.5 31.5H31.5V0.5" fill="none" stroke="#a0a0a0"/>']
    for cx, cy, (r, g, b) in circles():
        parts.append(f'<circle cx="{cx:.2f}" cy="{cy:.2f}" r="{CIRCLE_RADIUS - 0.5:.2f}" '
                     f'fill="#{r:02x}{g:02x}{b:02x}" stroke="#000000" stroke-width="1"/>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


if __name__ == "__main__":
    root = pathlib.Path(__file__).resolve().parent.parent
    (root / "window" / "kringelei.xpm").write_text(xpm(pixels()))
    (root / "window" / "kringelei.svg").write_text(svg())
