#!/usr/bin/env python3
"""End-to-end cases of the browser build: the site's pages in a real browser, driven from
outside as a user would, and looked at in its screenshots.

    kringelei_web_e2e.py CASE PROGRAM SITE --browser chromium|firefox [--artifacts DIR]

CASE is one of: window, trails, all-boxes, many-starts, keyboard, accessibility, reload,
no-headers, service-worker, index (which shows both programs; PROGRAM names none there). PROGRAM is synced or fast; SITE the built site's folder. Each case starts
its own server on a free loopback port and a fresh browser, and ends both. Every wait is for
a condition, with generous patience; no case counts on how many steps a box takes meanwhile.
"""
import argparse
import io
import math
import os
import re
import sys
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "packaging", "web"))
# The designed window, as the program's table has it.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from PIL import Image  # noqa: E402

import browsers  # noqa: E402
import layout  # noqa: E402
import serve  # noqa: E402

PATIENCE = 120

CAPTIONS = {
    "synced": " " * 61 + "Vuderododezevaz . . . ",
    "fast": " " * 50 + "Vuderododezevaz . . .  schnell !!!!",
}
CLIENT = layout.CLIENT_SIZE
PANEL = layout.PANELS[1][2:4]
BOX_HEIGHTS = tuple(layout.PANELS[box][4] for box in sorted(layout.PANELS))
# (caption, left, top, width, height) of Button1, Button2, ...
BUTTONS = [tuple(button[1:]) for button in layout.BUTTONS]
FACE = (240, 240, 240)

# The reference pictures the contract suite holds every layer to.
TRAIL_REFERENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                               "contract", "trail_reference.h")


def reference_circle(path=TRAIL_REFERENCE):
    """The 10 x 10 circle of a trail at scale 1, row by row, as the reference header has it
    (its kCircle): '#' the black outline, 'o' the brush, '.' what the circle leaves alone."""
    with open(path, encoding="utf-8") as header:
        text = header.read()
    found = re.search(r"\bkCircle\{(.*?)\};", text, re.S)
    rows = re.findall(r'"([.#o]*)"', found.group(1)) if found else []
    if len(rows) != 10 or any(len(row) != 10 for row in rows):
        raise SystemExit(f"{path}: no ten-by-ten kCircle")
    return rows


CIRCLE = reference_circle()


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def start_button(box):
    return box if box <= 9 else box + 1


def panel_rect(box):
    return layout.PANELS[box][:4]


def offsets(position):
    """The truncated offsets of a circle from the path's centre, x right and y up; where 30
    sin or 30 cos is mathematically +-15, both truncations."""
    degrees = 15 * position % 360
    result = []
    for value in (math.sin(math.radians(degrees)), math.cos(math.radians(degrees))):
        exact = 30 * value
        choices = {int(exact)}
        if abs(abs(exact) - 15) < 1e-9:
            choices = {15 if exact > 0 else -15, 14 if exact > 0 else -14}
        result.append(sorted(choices))
    return result


def references(step):
    """Every picture the inside of a box may show for a whole trail of step `step`, as
    bytes of RGB over the inside of the panel (less its bevel)."""
    circles = [(step, 255)] + [(step - k, 255 - 20 * k) for k in range(1, 9) if step > k]
    variants = [[]]
    for position, red in circles:
        dxs, dys = offsets(position)
        variants = [v + [(52 + dx, 26 + 30 - dy - 10, red)] for v in variants
                    for dx in dxs for dy in dys]
    pictures = set()
    for variant in variants:
        image = Image.new("RGB", PANEL, FACE)
        pixels = image.load()
        for left, top, red in variant:
            for y, row in enumerate(CIRCLE):
                for x, mark in enumerate(row):
                    if mark != ".":
                        pixels[left + x, top + y] = (0, 0, 0) if mark == "#" else (red, 0, 0)
        pictures.add(image.crop((1, 1, PANEL[0] - 1, PANEL[1] - 1)).tobytes())
    return pictures


# Steps 1 ... 8 grow the trail; from step 9 on a lap of 24 repeats.
ALL_TRAILS = None


def whole_trails():
    global ALL_TRAILS
    if ALL_TRAILS is None:
        ALL_TRAILS = set()
        for step in range(1, 33):
            ALL_TRAILS |= references(step)
    return ALL_TRAILS


EMPTY = Image.new("RGB", (PANEL[0] - 2, PANEL[1] - 2), FACE).tobytes()


class Page:
    """One program's page in a fresh browser, served by a server of its own."""

    def __init__(self, browser_name, site, page, artifacts, isolation=True, hidden=()):
        self.server = serve.Server(site, isolation=isolation, hidden=hidden)
        self.browser = browsers.launch(browser_name)
        self.browser_name = browser_name
        self.artifacts = artifacts
        self.shots = 0
        self.url = self.server.url + page
        self.browser.open(self.url)

    def close(self):
        try:
            self.browser.close()
        finally:
            self.server.close()

    def evaluate(self, expression):
        return self.browser.evaluate(expression)

    def wait_ready(self):
        self.browser.wait_for("document.querySelectorAll('.kringelei-button').length == 17 && "
                              "document.querySelector('.kringelei-form:not([hidden])') !== null",
                              what="the program's window")
        # Where the client area lies on the page, in CSS pixels.
        self.client = self.evaluate(
            "(r => [r.left, r.top])(document.querySelector('.kringelei-client')"
            ".getBoundingClientRect())")

    def control(self, name):
        return f"document.querySelector('[data-name=\"{name}\"]')"

    def click(self, button_name):
        """A real click of the mouse at the middle of the button."""
        rect = self.evaluate(f"(r => [r.left, r.top, r.width, r.height])({self.control(button_name)}"
                             ".getBoundingClientRect())")
        self.browser.click(rect[0] + rect[2] / 2, rect[1] + rect[3] / 2)

    def click_start(self, box):
        self.click(f"Button{start_button(box)}")

    def capture(self):
        path = os.path.join(self.artifacts, "capture.png")
        self.browser.screenshot(path)
        with open(path, "rb") as f:
            image = Image.open(io.BytesIO(f.read())).convert("RGB")
        return image

    def keep(self, image, name):
        image.save(os.path.join(self.artifacts, name))

    def box(self, image, box):
        """The inside of box `box` in a capture (at a device pixel ratio of 1)."""
        left, top, width, height = panel_rect(box)
        x = int(round(self.client[0])) + left
        y = int(round(self.client[1])) + top
        return image.crop((x + 1, y + 1, x + width - 1, y + height - 1)).tobytes()

    def descriptions(self):
        return self.evaluate("Array.from(document.querySelectorAll('.kringelei-button'))"
                             ".map(b => b.getAttribute('aria-description'))")

    def all_stopped(self):
        return all(d is None or d.endswith("not running") or d == "Stop all boxes"
                   for d in self.descriptions())


def every_box_whole(page, image, boxes, allow_empty):
    """Checks that each box shows a whole trail of one step, or nothing where allowed."""
    trails = whole_trails()
    for box in boxes:
        picture = page.box(image, box)
        if picture == EMPTY and allow_empty:
            continue
        if picture not in trails:
            page.keep(image, f"box{box}-torn.png")
            raise Failure(f"box {box} shows no whole trail of one step (see box{box}-torn.png)")


def case_window(page, program):
    page.wait_ready()
    check(page.evaluate("self.crossOriginIsolated"), "the page is not cross-origin isolated")
    title = page.evaluate("document.querySelector('.kringelei-title').textContent")
    check(title == CAPTIONS[program], f"the title bar says {title!r}")
    # The browser collapses the spaces inside a page's title.
    check(page.evaluate("document.title") == " ".join(CAPTIONS[program].split()),
          f"the tab's title is {page.evaluate('document.title')!r}")
    size = page.evaluate("(r => [r.width, r.height])(document.querySelector('.kringelei-client')"
                         ".getBoundingClientRect())")
    check(tuple(size) == CLIENT, f"the client area is {size}")
    rect = ("(e => { const r = e.getBoundingClientRect(); const c = document.querySelector("
            "'.kringelei-client').getBoundingClientRect(); return [r.left - c.left, r.top - c.top,"
            " r.width, r.height]; })")
    for box in range(1, 17):
        got = page.evaluate(f"{rect}({page.control(f'Panel{box}')})")
        check(tuple(got) == panel_rect(box), f"Panel{box} lies at {got}")
        canvas = page.evaluate(f"(c => [c.style.width, c.style.height])({page.control(f'PaintBox{box}')})")
        check(canvas == [f"{PANEL[0]}px", f"{BOX_HEIGHTS[box - 1]}px"], f"PaintBox{box} is {canvas}")
    for number, (caption, *place) in enumerate(BUTTONS, start=1):
        button = page.control(f"Button{number}")
        got = page.evaluate(f"{rect}({button})")
        check(tuple(got) == tuple(place), f"Button{number} lies at {got}")
        text = page.evaluate(f"{button}.textContent")
        check(text == caption, f"Button{number} says {text!r}")
        # The caption fits inside the button's border, in whatever font the browser has.
        fits = page.evaluate(f"(b => b.firstChild.getBoundingClientRect().width <= b.clientWidth)"
                             f"({button})")
        check(fits, f"the caption of Button{number} does not fit")
    image = page.capture()
    page.keep(image, "window.png")
    for box in range(1, 17):
        check(page.box(image, box) == EMPTY, f"box {box} is not empty at the start")
    # A higher device pixel ratio gives each picture the device's resolution.
    page.browser.set_device_pixel_ratio(2)
    page.browser.wait_for(f"{page.control('PaintBox1')}.width == {2 * PANEL[0]}",
                          what="box 1's picture at twice the resolution")
    page.browser.set_device_pixel_ratio(1)
    page.browser.wait_for(f"{page.control('PaintBox1')}.width == {PANEL[0]}",
                          what="box 1's picture back at the page's resolution")


def case_trails(page, program):
    """Box 6 alone shows one step's whole trail; Ende leaves what the program leaves; a
    restart animates again."""
    page.wait_ready()
    page.click_start(6)
    seen = set()

    def trail_seen():
        image = page.capture()
        every_box_whole(page, image, range(1, 17), allow_empty=True)
        for box in range(1, 17):
            if box != 6:
                check(page.box(image, box) == EMPTY, f"box {box} shows something")
        picture = page.box(image, 6)
        if picture != EMPTY:
            seen.add(picture)
            page.keep(image, "box6.png")
        return len(seen) >= (2 if program == "synced" else 1)

    browsers.wait_for(trail_seen, PATIENCE, step=0.1, what="box 6's trail")
    page.click("Button10")
    browsers.wait_for(page.all_stopped, PATIENCE, what="every box to stop")
    # What the last frames show once the worker has gone: the synchronised trail stays,
    # the fast box is wiped.
    def settled():
        first = page.box(page.capture(), 6)
        time.sleep(0.3)
        image = page.capture()
        return image if page.box(image, 6) == first else None

    image = browsers.wait_for(settled, PATIENCE, what="box 6 to settle")
    page.keep(image, "after-ende.png")
    if program == "synced":
        check(page.box(image, 6) in whole_trails(), "box 6 lost its last trail at Ende")
    else:
        check(page.box(image, 6) == EMPTY, "box 6 keeps a trail after Ende")
    # A restart of the box animates it again.
    before = page.box(image, 6)
    page.click_start(6)
    browsers.wait_for(lambda: page.box(page.capture(), 6) not in (before, EMPTY) or
                      program == "fast" and page.box(page.capture(), 6) != EMPTY,
                      PATIENCE, step=0.1, what="box 6 to step again after a restart")
    page.click("Button10")
    browsers.wait_for(page.all_stopped, PATIENCE, what="every box to stop")


def case_all_boxes(page, program):
    """Sixteen boxes started; every box is seen animating, and every trail seen is whole."""
    page.wait_ready()
    for box in range(1, 17):
        page.click_start(box)
    seen = {box: set() for box in range(1, 17)}
    best = [0, None]

    def all_animating():
        image = page.capture()
        every_box_whole(page, image, range(1, 17), allow_empty=True)
        shown = 0
        for box in range(1, 17):
            picture = page.box(image, box)
            if picture != EMPTY:
                seen[box].add(picture)
                shown += 1
        if shown >= best[0]:
            best[:] = [shown, image]
        return all(len(pictures) >= 2 for pictures in seen.values())

    browsers.wait_for(all_animating, PATIENCE * 2, step=0.05, what="all sixteen boxes to animate")
    page.keep(best[1], f"sixteen-{program}-{page.browser_name}.png")
    page.click("Button10")
    browsers.wait_for(page.all_stopped, PATIENCE, what="every box to stop")
    if program == "fast":
        browsers.wait_for(lambda: all(page.box(page.capture(), box) == EMPTY
                                      for box in range(1, 17)),
                          PATIENCE, what="every fast box to be wiped after Ende")


# A timer of the page, set as the driver asks: how long after it was set it fired.
ONE_TIMER = ("new Promise(done => { const set = performance.now(); "
             "setTimeout(() => done(performance.now() - set), 20); })")
# How late a 20 ms timer may fire while the page still answers.
TIMER_LATEST_MS = 2000


def page_answers(page, what):
    """A 20 ms timer of the page fires within two seconds of being set, and nothing in the
    page has aborted or reported an error. A page that no longer answers at all fails as
    the driver waits for it."""
    took = page.evaluate(ONE_TIMER)
    check(took < TIMER_LATEST_MS, f"{what}: a 20 ms timer fired after {took:.0f} ms")
    with page.browser.console_lock:
        errors = [line for line in page.browser.console
                  if line.startswith(("page error", "console error")) or "Aborted" in line]
    check(not errors, f"{what}: the page reported {errors[:3]}")


def case_many_starts(page, program):
    """Start clicked 400 times on one box: the page answers throughout and nothing aborts.
    The browser holds every worker, or says once, beside the window, that a Start found no
    thread, and the window stays as it was. Then Ende stops them all, and another box
    starts and animates."""
    clicks = 400
    page.wait_ready()
    window = ("(r => [r.left, r.top, r.width, r.height])(document.querySelector("
              "'.kringelei-form').getBoundingClientRect())")
    designed = page.evaluate(window)
    fresh = page.browser.worker_threads()
    name = f"Button{start_button(6)}"
    rect = page.evaluate(f"(r => [r.left, r.top, r.width, r.height])({page.control(name)}"
                         ".getBoundingClientRect())")
    page.evaluate(f"(window.clicksSeen = 0, {page.control(name)}.addEventListener('click', "
                  "() => clicksSeen++), 1)")
    # In rows of 25 clicks, the page's answer checked after each.
    for done in range(25, clicks + 1, 25):
        page.browser.click(rect[0] + rect[2] / 2, rect[1] + rect[3] / 2, times=25)
        page_answers(page, f"after {done} clicks")
    page.browser.wait_for(f"clicksSeen == {clicks}", what=f"{clicks} clicks on Start6")
    page.browser.wait_for(f"{page.control(name)}.getAttribute('aria-description')"
                          " == 'Start box 6, running'", what="box 6 to run")
    page_answers(page, "after the clicks")
    notices = page.evaluate("Array.from(document.querySelectorAll('.kringelei-refusal'))"
                            ".map(n => [n.textContent, n.closest('.kringelei-form') === null])")
    if notices:
        check(len(notices) == 1, f"the page says {len(notices)} times that a Start was refused")
        text, outside = notices[0]
        check(outside, "the notice of a refused Start lies inside the program's window")
        check("thread" in text and "Ende" in text, f"the notice says {text!r}")
        print(f"note: the page refused a Start and said: {text}")
    else:
        running = page.browser.worker_threads()
        check(running >= fresh + clicks - 16,
              f"{running} worker threads for {clicks} Starts, and no word of a refusal")
    check(page.evaluate(window) == designed, "the program's window moved or changed its size")
    page.keep(page.capture(), "many-starts.png")
    page.click("Button10")
    browsers.wait_for(page.all_stopped, PATIENCE, what="every box to stop")
    page_answers(page, "after Ende")
    # Another box starts, and steps.
    page.click_start(11)
    seen = set()

    def box_steps():
        picture = page.box(page.capture(), 11)
        if picture != EMPTY:
            seen.add(picture)
        return len(seen) >= 2

    browsers.wait_for(box_steps, PATIENCE, step=0.1, what="box 11 to animate after Ende")
    page_answers(page, "with box 11 running")
    page.click("Button10")
    browsers.wait_for(page.all_stopped, PATIENCE, what="every box to stop")


def case_keyboard(page, program):
    """The focus starts on the first Start button and Tab goes through the buttons in their
    order; Space and Enter click the focused one, a held Enter once."""
    page.wait_ready()
    focused = "document.activeElement && document.activeElement.dataset.name || null"
    order = [page.evaluate(focused)]
    for _ in range(16):
        page.browser.press("Tab")
        order.append(page.evaluate(focused))
    names = [f"Button{n}" for n in range(1, 18)]
    check(order == names, f"the focus went {order}")
    if not page.browser.keys_activate_buttons:
        # The driver's keys reach the focused button, but do not activate it as typed ones
        # do: what the keys click is checked in the browsers whose driver types them.
        page.evaluate("(window.keysSeen = [], document.addEventListener('keyup', "
                      "e => keysSeen.push([e.key, e.target.dataset.name])), 1)")
        page.evaluate(f"{page.control('Button2')}.focus()")
        page.browser.press(" ")
        check(page.evaluate("keysSeen") == [[" ", "Button2"]], "Space did not reach Button2")
        print(f"note: {page.browser_name}'s driver does not activate buttons by keys")
        return
    # Space starts box 2.
    page.evaluate(f"{page.control('Button2')}.focus()")
    page.browser.press(" ")
    page.browser.wait_for(f"{page.control('Button2')}.getAttribute('aria-description')"
                          " == 'Start box 2, running'", what="Space to start box 2")
    page.evaluate(f"{page.control('Button3')}.focus()")
    page.browser.press("Enter")
    page.browser.wait_for(f"{page.control('Button3')}.getAttribute('aria-description')"
                          " == 'Start box 3, running'", what="Enter to start box 3")
    page.evaluate(f"{page.control('Button10')}.focus()")
    page.browser.press("Enter")
    browsers.wait_for(page.all_stopped, PATIENCE, what="Enter on Ende to stop every box")


def ax_nodes(page):
    nodes = page.browser.accessibility_tree()
    found = []
    for node in nodes:
        if node.get("ignored"):
            continue
        found.append((node.get("role", {}).get("value"), node.get("name", {}).get("value"),
                      node.get("description", {}).get("value")))
    return found


def case_accessibility(page, program):
    """What assistive tools read, from Chromium's accessibility tree."""
    page.wait_ready()
    nodes = ax_nodes(page)
    # The caption's words: names collapse the spaces between them.
    name = " ".join(CAPTIONS[program].split())
    check(("RootWebArea", name, None) in [(r, n, None) for r, n, _ in nodes],
          f"no page named {name!r}: {nodes[:3]}")
    check(any(r == "region" and n == name for r, n, _ in nodes), "no window named by its caption")
    groups = [n for r, n, _ in nodes if r == "group"]
    check(groups == [f"Box {box}" for box in range(1, 17)], f"the boxes read {groups}")
    buttons = [(n, d) for r, n, d in nodes if r == "button"]
    expected = [(caption, f"Start box {int(caption[5:])}, not running" if caption != "Ende"
                 else "Stop all boxes") for caption, *_ in BUTTONS]
    check(buttons == expected, f"the buttons read {buttons}")
    page.click_start(5)

    def said(message):
        return [n for r, n, _ in ax_nodes(page) if n == message and r == "StaticText"]

    browsers.wait_for(lambda: said("Box 5 started"), PATIENCE, what="'Box 5 started'")
    check(("button", "Start5", "Start box 5, running") in ax_nodes(page),
          "Start5 is not described as running")
    page.click("Button10")
    browsers.wait_for(lambda: said("All boxes stopped"), PATIENCE, what="'All boxes stopped'")
    time.sleep(0.5)
    check(len(said("Box 5 started")) == 1 and len(said("All boxes stopped")) == 1,
          "an announcement was made more than once")
    check(not said("Box 5 stopped"), "'Box 5 stopped' was said besides 'All boxes stopped'")
    check(("button", "Start5", "Start box 5, not running") in ax_nodes(page),
          "Start5 is still described as running")


def case_reload(page, program):
    """A reload with sixteen running leaves no worker of the old page behind, and the new
    page works. The workers are threads of the browser's processes: as many as on a fresh
    page, or one more and none of them busy."""
    page.wait_ready()
    fresh = page.browser.worker_threads()
    for box in range(1, 17):
        page.click_start(box)
    page.browser.wait_for(f"{page.control('Button17')}.getAttribute('aria-description')"
                          " == 'Start box 16, running'", what="box 16 to run")
    running = page.browser.worker_threads()
    check(running >= 16, f"only {running} worker threads with sixteen boxes running")
    page.browser.open(page.url)
    page.wait_ready()
    # The old page's workers end with it. Firefox may keep one thread of its pool of workers
    # for a while after, idle: one more than on a fresh page passes if no worker uses the
    # processor. Workers left behind, running or waiting for the old page, would be more.
    def old_workers_gone():
        now = page.browser.worker_threads()
        return now <= fresh or (now <= fresh + 1 and page.browser.workers_idle())

    browsers.wait_for(old_workers_gone, PATIENCE,
                      what=f"the old page's workers to end ({fresh} on a fresh page)")
    page.click_start(6)
    browsers.wait_for(lambda: page.box(page.capture(), 6) != EMPTY, PATIENCE, step=0.1,
                      what="box 6 to animate on the reloaded page")


def case_no_headers(page, program):
    """Served without the headers and without the service worker: the page says why it
    cannot run, in words, and shows no buttons."""
    page.browser.wait_for("document.querySelector('.kringelei-notice') !== null",
                          what="the page's notice")
    text = page.evaluate("document.querySelector('.kringelei-notice').textContent")
    check("cross-origin isolated" in text and "Cross-Origin-Opener-Policy" in text,
          f"the notice says {text!r}")
    check(page.evaluate("document.querySelectorAll('button').length") == 0,
          "the page shows buttons that cannot work")
    page.keep(page.capture(), "no-headers.png")


def case_service_worker(page, program):
    """Served without the headers: the site's service worker adds them, the page reloads
    once, and the program runs."""
    page.wait_ready()
    check(page.evaluate("self.crossOriginIsolated"), "the page is not cross-origin isolated")
    check(page.evaluate("navigator.serviceWorker.controller !== null"),
          "the service worker does not serve the page")
    page.click_start(6)
    browsers.wait_for(lambda: page.box(page.capture(), 6) != EMPTY, PATIENCE, step=0.1,
                      what="box 6 to animate")


def case_index(page, program):
    """The index page shows both programs side by side, each in a frame of its own, both
    cross-origin isolated and ready."""
    page.browser.open(page.server.url)
    frames = ("Array.from(document.querySelectorAll('iframe')).map(f => f.contentWindow."
              "crossOriginIsolated && f.contentDocument.querySelectorAll('.kringelei-button')"
              ".length)")
    page.browser.wait_for(f"{frames}.join() == '17,17'", what="both programs in their frames")
    check(page.evaluate("self.crossOriginIsolated"), "the index page is not isolated")
    titles = page.evaluate("Array.from(document.querySelectorAll('iframe'))"
                           ".map(f => f.contentDocument.title)")
    check(titles == [" ".join(CAPTIONS[p].split()) for p in ("synced", "fast")],
          f"the frames show {titles}")
    check(len(page.evaluate("Array.from(document.querySelectorAll('.kringelei-intro p'))"
                            ".map(p => p.textContent)")) == 3, "the index page has not three lines")
    page.keep(page.capture(), "index.png")
    # The server serves the site's folder and nothing outside it or hidden in it.
    for path in ("../CMakeCache.txt", "..%2fCMakeCache.txt", "%2e%2e/CMakeCache.txt",
                 ".hidden", "/etc/passwd"):
        try:
            with urllib.request.urlopen(page.server.url + path.lstrip("/")) as answer:
                status = answer.status
        except urllib.error.HTTPError as error:
            status = error.code
        check(status == 404, f"the server answered {status} for {path}")


CASES = {
    "index": case_index,
    "window": case_window,
    "trails": case_trails,
    "all-boxes": case_all_boxes,
    "many-starts": case_many_starts,
    "keyboard": case_keyboard,
    "accessibility": case_accessibility,
    "reload": case_reload,
    "no-headers": case_no_headers,
    "service-worker": case_service_worker,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("program", choices=("synced", "fast"))
    parser.add_argument("site")
    parser.add_argument("--browser", default="chromium", choices=("chromium", "firefox"))
    parser.add_argument("--artifacts", default=None)
    args = parser.parse_args()
    artifacts = os.path.join(args.artifacts or os.path.join(args.site, "..", "e2e-artifacts"),
                             f"{args.browser}-{args.program}-{args.case}")
    os.makedirs(artifacts, exist_ok=True)
    isolation = args.case not in ("no-headers", "service-worker")
    hidden = ("/sw.js",) if args.case == "no-headers" else ()
    page = Page(args.browser, args.site, f"{args.program}.html", artifacts, isolation, hidden)
    try:
        CASES[args.case](page, args.program)
    except (Failure, browsers.BrowserError) as error:
        print(f"FAILED: {error}")
        print("\n".join(page.browser.console[-30:]))
        return 1
    finally:
        page.close()
    print(f"passed: {args.case} {args.program} in {args.browser}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
