"""The programs' window as designed: layout.txt (beside this file) read once, for the build
and for the harnesses. Python's standard library alone.

    CLIENT_SIZE      the client area the window opens with, (width, height)
    PANELS           box number -> (left, top, width, height, paint box height)
    BUTTONS          (number, caption, left, top, width, height) for Button1, Button2, ...
    CONTROLS_EXTENT  where the controls end, over which a smaller window scrolls

    layout.py --header FILE   writes the table as the C++ header the window is built from
                              (window/layout.h), where it differs from what FILE holds
"""

import os
import sys

LAYOUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "layout.txt")


def read(path=LAYOUT):
    """The client size, the panels by box number and the buttons in order."""
    client, panels, buttons = None, {}, []
    with open(path, encoding="utf-8") as table:
        for line in table:
            fields = line.split("#", 1)[0].split()
            if not fields:
                continue
            try:
                if fields[0] == "client" and len(fields) == 3:
                    client = (int(fields[1]), int(fields[2]))
                    continue
                if fields[0] == "panel" and len(fields) == 7:
                    number, *place = (int(field) for field in fields[1:7])
                    panels[number] = tuple(place)
                    continue
                if fields[0] == "button" and len(fields) == 7:
                    number, *place = (int(field) for field in fields[1:6])
                    buttons.append((number, fields[6], *place))
                    continue
            except ValueError:
                pass
            raise SystemExit(f"{path}: a row that is no client, panel or button row: {line!r}")
    if client is None:
        raise SystemExit(f"{path} gives no client size")
    return client, panels, buttons


CLIENT_SIZE, PANELS, BUTTONS = read()
_PLACES = [place[:4] for place in PANELS.values()] + [button[2:] for button in BUTTONS]
CONTROLS_EXTENT = (max(left + width for left, _, width, _ in _PLACES),
                   max(top + height for _, top, _, height in _PLACES))


def header():
    """The table as C++, for window/layout.h."""
    panels = "".join(f"    {{{number}, {{{left}, {top}, {width}, {height}}}, {box}}},\n"
                     for number, (left, top, width, height, box) in sorted(PANELS.items()))
    buttons = "".join(f'    {{{number}, "{caption}", {{{left}, {top}, {width}, {height}}}}},\n'
                      for number, caption, left, top, width, height in BUTTONS)
    return ("// Written by window/layout.py from window/layout.txt at configure time: change the\n"
            "// table there.\n"
            "#pragma once\n\n"
            "namespace kringelei::window {\n\n"
            f"inline constexpr platform::TSize kClientSize{{{CLIENT_SIZE[0]}, {CLIENT_SIZE[1]}}};\n\n"
            f"inline constexpr std::array<PanelDesign, {len(PANELS)}> kPanels{{{{\n{panels}}}}};\n\n"
            f"inline constexpr std::array<ButtonDesign, {len(BUTTONS)}> kButtons{{{{\n{buttons}}}}};\n\n"
            "}  // namespace kringelei::window\n")


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "--header":
        raise SystemExit("usage: layout.py --header FILE")
    text = header()
    try:
        with open(sys.argv[2], encoding="utf-8") as written:
            if written.read() == text:
                sys.exit(0)
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[2])), exist_ok=True)
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write(text)
