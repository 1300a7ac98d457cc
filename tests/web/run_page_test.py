#!/usr/bin/env python3
"""Runs a test program of the browser build (a googletest suite built with Emscripten) in a
fresh headless browser and returns its exit status, as CTest runs any test program.

    run_page_test.py [--browser chromium|firefox] PROGRAM.js [-- ARGUMENTS...]

It serves the program's folder on a free loopback port, with the headers of cross-origin
isolation, and a page of its own that runs PROGRAM.js with ARGUMENTS; what the program
writes comes out on standard output as it comes. The browser and the server end with it.
The keys and clicks the program's probe asks for (kringeleiAsks) it gives the page through
the browser's own input, in Chromium.
"""
import argparse
import json
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "packaging", "web"))

import browsers  # noqa: E402
import serve  # noqa: E402

PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>{name}</title></head>
<body><div id="kringelei"></div>
<script>
var Module = {{
  arguments: {arguments},
  print: function (text) {{ console.log(text); }},
  printErr: function (text) {{ console.log(text); }},
  onExit: function (status) {{ window.kringeleiExit = status; }},
  onAbort: function (what) {{ console.log('aborted: ' + what); window.kringeleiExit = 134; }}
}};
function failed() {{
  if (window.kringeleiExit === undefined) window.kringeleiExit = 1;
}}
window.addEventListener('error', failed);
window.addEventListener('unhandledrejection', failed);
</script>
<script src="{script}"></script>
</body></html>
"""


# The keys the suites' probe types (probe.cpp's PressKey), as the DevTools protocol gives
# them: the key, its code, its Windows key code, the text it types, and where it lies.
KEYS = {
    "Space": (" ", "Space", 32, " ", 0),
    "Return": ("Enter", "Enter", 13, "\r", 0),
    "Enter": ("Enter", "NumpadEnter", 13, "\r", 3),
    "Tab": ("Tab", "Tab", 9, None, 0),
    "Escape": ("Escape", "Escape", 27, None, 0),
    "A": ("a", "KeyA", 65, "a", 0),
    "Digit1": ("1", "Digit1", 49, "1", 0),
    "Down": ("ArrowDown", "ArrowDown", 40, None, 0),
}
SHIFT = 8


def give_input(browser, what):
    """Gives the page the input a suite's probe asked for, through the browser's own input,
    which a page cannot make itself; returns what went wrong, or an empty text."""
    if browser.name != "chromium":
        return f"{browser.name} is given no input here"
    if "click" in what:
        x, y = what["click"]
        browser.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})
        browser.click(x, y)
        return ""
    if what.get("key") not in KEYS:
        return f"no such key: {what.get('key')}"
    key, code, number, text, location = KEYS[what["key"]]
    press = what.get("press", "once")
    base = {"key": key, "code": code, "windowsVirtualKeyCode": number,
            "nativeVirtualKeyCode": number, "location": location,
            "modifiers": SHIFT if press == "shift" else 0}
    down = dict(base, type="keyDown" if text else "rawKeyDown")
    if text:
        down["text"] = text
    if press == "shift":
        browser.send("Input.dispatchKeyEvent", {"type": "rawKeyDown", "key": "Shift",
                                                "code": "ShiftLeft", "windowsVirtualKeyCode": 16,
                                                "modifiers": SHIFT})
    browser.send("Input.dispatchKeyEvent", down)
    if press == "held":
        # A held key repeats its press before it is let go.
        for _ in range(3):
            browser.send("Input.dispatchKeyEvent", dict(down, autoRepeat=True))
    browser.send("Input.dispatchKeyEvent", dict(base, type="keyUp"))
    if press == "shift":
        browser.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": "Shift",
                                                "code": "ShiftLeft", "windowsVirtualKeyCode": 16})
    return ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--browser", default="chromium", choices=("chromium", "firefox"))
    parser.add_argument("program")
    parser.add_argument("arguments", nargs="*")
    args = parser.parse_args()
    folder, script = os.path.split(os.path.abspath(args.program))
    if not os.path.isfile(args.program):
        sys.exit(f"{args.program} is missing")
    page = PAGE.format(name=script, script=script,
                       arguments=json.dumps(args.arguments)).encode()
    printed = threading.Lock()

    def show(line):
        with printed:
            print(line, flush=True)

    with serve.Server(folder, pages={"/test.html": page}) as server:
        with browsers.launch(args.browser) as browser:
            browser.on_console = show
            if args.browser == "chromium":
                # A headless page has no window to be the active one: it is given the focus
                # a shown browser's page has, which the suites' keys go to.
                browser.send("Emulation.setFocusEmulationEnabled", {"enabled": True})
            browser.open(server.url + "test.html")
            if not browser.evaluate("self.crossOriginIsolated"):
                show("the test page is not cross-origin isolated")
                return 1
            # The test's own time-out (CTest's) ends a test that never ends. The runtime
            # reports the program's exit, unless something of it was left to run: then
            # googletest's summary, which the program printed last, says the same.
            summary = None
            while True:
                status = browser.evaluate("window.kringeleiExit === undefined ? null : "
                                          "window.kringeleiExit")
                if status is not None:
                    return int(status)
                # The input the suite's probe asks for (probe.cpp), answered in turn.
                asks = browser.evaluate("window.kringeleiAsks ? kringeleiAsks.splice(0) : []")
                for ask in asks:
                    answer = give_input(browser, ask["what"])
                    browser.evaluate(f"kringeleiAnswered[{int(ask['id'])}] = {json.dumps(answer)}")
                with browser.console_lock:
                    lines = list(browser.console)
                if summary is None and any(line.startswith("[==========]") and
                                           line.rstrip().endswith("ran.") or " ran. (" in line
                                           for line in lines):
                    summary = time.monotonic()
                if summary is not None and time.monotonic() - summary > 3:
                    failed = any(line.startswith("[  FAILED  ]") for line in lines)
                    return 1 if failed else 0
                time.sleep(0.2 if summary is not None else 0.02)


if __name__ == "__main__":
    sys.exit(main())
