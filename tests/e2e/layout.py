"""The programs' window as designed, in pixels at scale 1: window/layout.txt, which the
program is built from, read as it is (the file says how it is written). For the end-to-end
harnesses, which need no more than Python's standard library for it.

    CLIENT_SIZE      the client area the window opens with, (width, height)
    PANELS           box number -> (left, top, width, height, paint box height)
    BUTTONS          (number, caption, left, top, width, height) for Button1, Button2, ...
    CONTROLS_EXTENT  where the controls end, over which a smaller window scrolls
"""

import os

LAYOUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                      "window", "layout.txt")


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
