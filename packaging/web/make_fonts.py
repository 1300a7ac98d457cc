#!/usr/bin/env python3
"""Writes the site's two caption faces as WOFF2, from Debian's fonts-roboto-unhinted, with
fontTools (Debian's python3-fonttools and python3-brotli):

    make_fonts.py OUT_FOLDER

- kringelei-caption.woff2, the buttons' face: Roboto Condensed;
- kringelei-title.woff2, the title bar's: Roboto Bold;
- LICENSE.txt: where they come from, what was changed, and their licence (Apache 2.0).

Each is cut to the printable characters of ASCII and set for the window's text size, 11
pixels (the designed "MS Sans Serif" at 8 points): every advance is a whole number of pixels
and the line 13 pixels high (11 above the baseline, 2 below), no kerning. So a browser lays
each letter on whole pixels, as every other browser does, and the captions come out alike
wherever they are shown.
"""
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.scaleUpem import scale_upem

ROBOTO = "/usr/share/fonts/truetype/roboto/unhinted"
FACES = {
    "kringelei-caption.woff2": (f"{ROBOTO}/RobotoCondensed-Regular.ttf", "Kringelei Caption",
                                "Regular"),
    "kringelei-title.woff2": (f"{ROBOTO}/RobotoTTF/Roboto-Bold.ttf", "Kringelei Title", "Bold"),
}
LICENCE = "/usr/share/common-licenses/Apache-2.0"
# The text size the faces are made for, and the line: ascent and descent, in pixels.
PIXELS = 11
ASCENT, DESCENT = 11, 2
TEXT = "".join(chr(code) for code in range(0x20, 0x7F))


def make(source, target, family, style):
    font = TTFont(source)
    options = subset.Options()
    options.layout_features = []
    options.hinting = False
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 7, 13, 14]
    options.drop_tables += ["kern", "GPOS", "GSUB", "GDEF", "FFTM"]
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=TEXT)
    subsetter.subset(font)
    # A hundred units to the pixel at the text size: whole pixels are whole hundreds.
    unit = 100
    scale_upem(font, PIXELS * unit)
    metrics = font["hmtx"].metrics
    for glyph, (advance, bearing) in metrics.items():
        metrics[glyph] = (int(advance / unit + 0.5) * unit, bearing)
    ascent, descent = ASCENT * unit, DESCENT * unit
    hhea, os2 = font["hhea"], font["OS/2"]
    hhea.ascent, hhea.descent, hhea.lineGap = ascent, -descent, 0
    os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap = ascent, -descent, 0
    os2.usWinAscent, os2.usWinDescent = ascent, descent
    # Use the typographic metrics above (bit 7): every browser then takes the same line.
    os2.fsSelection |= 1 << 7
    hhea.advanceWidthMax = max(advance for advance, _ in metrics.values())
    # A name of its own: the changed font is no longer the face Debian ships.
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 4, 16, 17):
            names.removeNames(nameID=record.nameID)
    names.setName(family, 1, 3, 1, 0x409)
    names.setName(style, 2, 3, 1, 0x409)
    names.setName(f"{family} {style}", 4, 3, 1, 0x409)
    names.setName(f"{family.replace(' ', '')}-{style}", 6, 3, 1, 0x409)
    font.flavor = "woff2"
    font.save(target)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, (source, family, style) in FACES.items():
        make(source, os.path.join(folder, name), family, style)
    with open(LICENCE, encoding="utf-8") as f:
        licence = f.read()
    with open(os.path.join(folder, "LICENSE.txt"), "w", encoding="utf-8") as f:
        f.write(
            "The faces in this folder are made from Roboto Condensed (Regular) and Roboto\n"
            "(Bold), Copyright 2015 Google Inc., as Debian's package fonts-roboto-unhinted\n"
            "ships them. Changed for Kringelei: cut to the printable ASCII characters, scaled\n"
            f"to {PIXELS * 100} units to the em, every advance rounded to whole pixels at {PIXELS}"
            " pixels,\nkerning dropped, the line set to 13 pixels, and renamed.\n\n"
            "They are licensed under the Apache License, Version 2.0:\n\n" + licence)


if __name__ == "__main__":
    main()
