#!/usr/bin/env python3
"""Writes the application icon: a 32 x 32 picture in 16 colours (XPM) and the same design
as SVG. A raised grey box with a trail of nine circles, bright red at the head, darker
behind, stepping clockwise round the box's centre.

    make-icon.py                    writes window/kringelei.xpm and window/kringelei.svg
    make-icon.py --ico OUT [XPM]    writes the Windows icon file OUT: the 32 x 32 picture of
                                    the XPM (window/kringelei.xpm by default) in 16 colours,
                                    and the design drawn again at 48, 64 (32-bit) and 256
                                    pixels (PNG) for Explorer's larger views
    make-icon.py --favicon OUT [XPM]
                                    writes the site's favicon.ico: the 32 x 32 picture alone

The Windows build runs the second form (it needs nothing but Python's standard library), so
the icon file is made from the same picture the Linux programs carry and is never stale.
"""
import argparse
import math
import pathlib
import struct
import zlib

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


def read_xpm(text):
    """The pixels of an XPM with one character a pixel, as rows of (r, g, b)."""
    strings = [line.split('"')[1] for line in text.splitlines() if line.startswith('"')]
    width, height, count, chars = (int(n) for n in strings[0].split()[:4])
    assert chars == 1, "one character a pixel"
    colours = {}
    for entry in strings[1:1 + count]:
        value = entry[1:].split()[-1]
        colours[entry[0]] = tuple(int(value[i:i + 2], 16) for i in (1, 3, 5))
    rows = strings[1 + count:1 + count + height]
    assert len(rows) == height and all(len(row) == width for row in rows)
    return [[colours[key] for key in row] for row in rows]


def coverage(edge, distance):
    """How much of a pixel whose centre lies at distance from a circle of radius edge the
    circle covers: a ramp one pixel wide across the edge."""
    return min(1.0, max(0.0, edge - distance + 0.5))


def drawn(size):
    """The design drawn at size x size pixels, smoothed, as rows of (r, g, b): the same box,
    edges and circles as the 32 x 32 picture, all scaled by size / 32."""
    scale = size / SIZE
    edge = max(1, round(scale))
    grid = [[FACE] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            if x < edge or y < edge:
                grid[y][x] = HIGHLIGHT
            if x >= size - edge or y >= size - edge:
                grid[y][x] = SHADOW
    outer, inner = CIRCLE_RADIUS * scale, (CIRCLE_RADIUS - 1) * scale
    for cx, cy, colour in circles():
        cx, cy = cx * scale, cy * scale
        for y in range(max(0, int(cy - outer) - 1), min(size, int(cy + outer) + 2)):
            for x in range(max(0, int(cx - outer) - 1), min(size, int(cx + outer) + 2)):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                # The black ring, then the circle's colour inside it, each over what is there.
                for paint, alpha in ((BLACK, coverage(outer, d)), (colour, coverage(inner, d))):
                    if alpha > 0:
                        grid[y][x] = tuple(round(p * alpha + g * (1 - alpha))
                                           for p, g in zip(paint, grid[y][x]))
    return grid


def bitmap_header(size, bits, colours=0):
    """A BITMAPINFOHEADER as an icon entry has it: twice the height, for the picture and
    its transparency mask."""
    image = size * size * bits // 8 + mask_row(size) * size
    return struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0, image, 0, 0, colours, 0)


def mask_row(size):
    """Bytes in a row of the 1-bit mask, padded to whole 32-bit words."""
    return (size + 31) // 32 * 4


def ico_16_colours(grid):
    """An icon entry of the picture in 4 bits a pixel. Rows run bottom up, two pixels a byte,
    the left one in the high half; the palette is blue, green, red, zero. Every pixel is
    opaque: the mask is all zero."""
    size = len(grid)
    palette = sorted({c for row in grid for c in row})
    assert len(palette) <= 16
    index = {c: i for i, c in enumerate(palette)}
    palette += [BLACK] * (16 - len(palette))
    data = bitmap_header(size, 4, 16)
    data += b"".join(struct.pack("<4B", b, g, r, 0) for r, g, b in palette)
    for row in reversed(grid):
        data += bytes(index[row[x]] << 4 | index[row[x + 1]] for x in range(0, size, 2))
    data += bytes(mask_row(size) * size)
    return data


def ico_32_bit(grid):
    """An icon entry of the picture in 32 bits a pixel (blue, green, red, alpha), bottom up,
    with its (all zero) mask."""
    size = len(grid)
    data = bitmap_header(size, 32)
    for row in reversed(grid):
        data += b"".join(struct.pack("<4B", b, g, r, 255) for r, g, b in row)
    data += bytes(mask_row(size) * size)
    return data


def png(grid):
    """The picture as a PNG file: 8-bit RGBA, opaque, no interlace (Wine reads an icon's PNG
    of plain RGB with red and blue swapped)."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    size = len(grid)
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in (*pixel, 255)) for row in grid)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(picture, larger=True):
    """The Windows icon file: the 32 x 32 picture in 16 colours and, if `larger`, the design
    drawn at 48 and 64 pixels in 32 bits, and at 256 pixels as PNG."""
    entries = [(32, 16, 4, ico_16_colours(picture))]
    if larger:
        entries += [(size, 0, 32, ico_32_bit(drawn(size))) for size in (48, 64)]
        entries.append((256, 0, 32, png(drawn(256))))
    data = struct.pack("<HHH", 0, 1, len(entries))
    offset = len(data) + 16 * len(entries)
    for size, colours, bits, image in entries:
        # Width and height 0 stand for 256.
        data += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits, len(image), offset)
        offset += len(image)
    return data + b"".join(image for *_, image in entries)


if __name__ == "__main__":
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ico", type=pathlib.Path, help="write the Windows icon file instead")
    parser.add_argument("--favicon", type=pathlib.Path,
                        help="write the site's icon file, the 32 x 32 picture alone, instead")
    parser.add_argument("xpm", nargs="?", type=pathlib.Path, default=root / "window" / "kringelei.xpm",
                        help="the 32 x 32 picture for --ico")
    args = parser.parse_args()
    if args.ico or args.favicon:
        picture = read_xpm(args.xpm.read_text())
        assert len(picture) == SIZE, f"{args.xpm} is not {SIZE} x {SIZE}"
        if args.ico:
            args.ico.write_bytes(ico(picture))
        if args.favicon:
            args.favicon.write_bytes(ico(picture, larger=False))
    else:
        (root / "window" / "kringelei.xpm").write_text(xpm(pixels()))
        (root / "window" / "kringelei.svg").write_text(svg())
