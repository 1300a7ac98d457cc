#!/usr/bin/env python3
"""End-to-end cases of the browser build: the site's pages in a real browser, driven from
outside as a user would, and looked at in its screenshots.

    kringelei_web_e2e.py CASE PROGRAM SITE --browser chromium|firefox [--artifacts DIR]

CASE is one of: window, trails, all-boxes, many-starts, keyboard, accessibility, reload,
no-headers, service-worker, hosts (the hosts and reloads a visitor may come by), index (which
shows both programs), captions (both browsers' captions of both programs, compared) and axe
(the accessibility checker axe-core, from --axe, on all three pages); PROGRAM names the page
of the cases that take one, synced or fast; SITE is the built site's folder. Each case starts
its own server on a free loopback port and a fresh browser, and ends both. Every wait is for
a condition, with generous patience; no case counts on how many steps a box takes meanwhile.
"""
import argparse
import io
import json
import os
import re
import sys
import time
import urllib.error
import urllib.parse
import urllib.request

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, os.pardir, os.pardir, "packaging", "web"))
sys.path.insert(0, os.path.join(here, os.pardir, "harness"))

from PIL import Image  # noqa: E402

import browsers  # noqa: E402
import design  # noqa: E402
import serve  # noqa: E402
import trail  # noqa: E402
from design import CAPTIONS, FACE  # noqa: E402

PATIENCE = 120

CLIENT = design.CLIENT_SIZE
PANEL = design.PANEL_SIZE
BOX_HEIGHTS = tuple(design.PANELS[box][4] for box in sorted(design.PANELS))
# (caption, left, top, width, height) of Button1, Button2, ...
BUTTONS = [tuple(button[1:]) for button in design.BUTTONS]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


start_button = design.start_button_number


def panel_rect(box):
    return design.PANELS[box][:4]


# Every picture the inside of a box (the panel less its bevel) may show with a whole trail, as
# bytes of RGB: steps 1 ... 8 grow the trail, from step 9 on a lap of 24 repeats.
ALL_TRAILS = None


def whole_trails():
    global ALL_TRAILS
    if ALL_TRAILS is None:
        ALL_TRAILS = {trail.panel_picture(whole, Image).crop((1, 1, PANEL[0] - 1, PANEL[1] - 1))
                      .tobytes() for whole in trail.whole_trails(1, 32)}
    return ALL_TRAILS


EMPTY = Image.new("RGB", (PANEL[0] - 2, PANEL[1] - 2), FACE).tobytes()


class Page:
    """One program's page in a fresh browser, served by a server of its own."""

    def __init__(self, browser_name, site, page, artifacts, isolation=True, hidden=(),
                 block_storage=False, viewport=None, open_now=True):
        self.server = serve.Server(site, isolation=isolation, hidden=hidden)
        try:
            options = {"block_storage": True} if block_storage else {}
            self.browser = browsers.launch(browser_name, **options)
        except BaseException:
            self.server.close()
            raise
        self.browser_name = browser_name
        self.site = site
        self.artifacts = artifacts
        self.shots = 0
        self.path = "/" + page
        self.url = self.server.url + page
        if viewport:
            self.browser.set_viewport(*viewport)
        if open_now:
            self.browser.open(self.url)

    def loads(self, since=0):
        """How often the browser asked the server for the page itself, from its request
        numbered `since` on."""
        return sum(1 for method, asked, _ in self.server.requests[since:]
                   if method == "GET" and urllib.parse.urlsplit(asked).path in
                   ({self.path, "/", "/index.html"} if self.path == "/" else {self.path}))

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
    check(not page.browser.errors, f"errors in the console: {page.browser.errors}")
    # The program's script, and that of its threads where the build has one, came once:
    # its Web Workers start from the page's copy.
    for script in (f"/kringelei_{program}.js", f"/kringelei_{program}.worker.js"):
        asked = sum(1 for _, path, _ in page.server.requests if path == script)
        check(asked <= 1, f"{script} was asked for {asked} times")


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

    browsers.wait_for(trail_seen, PATIENCE, pause=0.1, what="box 6's trail")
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
                      PATIENCE, pause=0.1, what="box 6 to step again after a restart")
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

    browsers.wait_for(all_animating, PATIENCE * 2, pause=0.05, what="all sixteen boxes to animate")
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
        errors = page.browser.errors + [line for line in page.browser.console
                                        if "Aborted" in line]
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

    browsers.wait_for(box_steps, PATIENCE, pause=0.1, what="box 11 to animate after Ende")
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
    browsers.wait_for(lambda: page.box(page.capture(), 6) != EMPTY, PATIENCE, pause=0.1,
                      what="box 6 to animate on the reloaded page")


# The notices of a page and of the pages in its frames: how many, what one shows, and what
# it keeps folded under Details.
NOTICES = """(() => {
  const documents = [document].concat(Array.from(document.querySelectorAll('iframe'))
      .map(f => f.contentDocument).filter(d => d));
  const notices = documents.flatMap(d => Array.from(d.querySelectorAll('.kringelei-notice')));
  const first = notices[0];
  return {count: notices.length,
          shown: first ? Array.from(first.children).filter(c => c.tagName != 'DETAILS')
                             .map(c => c.textContent).join(' ') : '',
          buttons: documents.reduce((n, d) => n + d.querySelectorAll('button').length, 0)};
})()"""


def check_notice(page, name):
    """The page ends in one plain notice to its visitor: what is missing and what the host
    must do, without the browser's own words or a developer's command, and no buttons."""
    page.browser.wait_for("document.querySelector('.kringelei-notice') !== null",
                          what="the page's notice")
    # Frames that show notices of their own would do so soon after.
    time.sleep(1)
    found = page.evaluate(NOTICES)
    page.keep(page.capture(), f"{name}.png")
    check(found["count"] == 1, f"{found['count']} notices on the page")
    shown = found["shown"]
    for words in ("cross-origin isolated", "Cross-Origin-Opener-Policy: same-origin",
                  "Cross-Origin-Embedder-Policy: require-corp", "HTTPS"):
        check(words in shown, f"the notice does not say {words!r}: {shown!r}")
    # The browser's own words name its interfaces (ServiceWorker, SecurityError, ...).
    raw = re.search(r"\w*(Error|Exception)\b|ServiceWorker|operation is insecure|scripts/|"
                    r"\.sh\b", shown)
    check(not raw, f"the notice shows {raw and raw.group(0)!r} outside its details: {shown!r}")
    check(found["buttons"] == 0, "the page shows buttons that cannot work")


def case_no_headers(page, program):
    """Served without the headers and without the service worker: the page says why it
    cannot run, in words, and shows no buttons."""
    check_notice(page, "no-headers")


def case_service_worker(page, program):
    """Served without the headers: the site's service worker adds them, the page reloads
    once, and the program runs."""
    page.wait_ready()
    check(page.loads() <= 2, f"the page was loaded {page.loads()} times")
    check(page.evaluate("self.crossOriginIsolated"), "the page is not cross-origin isolated")
    check(page.evaluate("navigator.serviceWorker.controller !== null"),
          "the service worker does not serve the page")
    page.click_start(6)
    browsers.wait_for(lambda: page.box(page.capture(), 6) != EMPTY, PATIENCE, pause=0.1,
                      what="box 6 to animate")


def hard_reload(page):
    """After the first visit, a hard reload (Shift-reload), which passes the service
    worker by."""
    page.wait_ready()
    since = len(page.server.requests)
    page.browser.reload_bypassing()
    return since


def update_site(page):
    """After the first visit, the site changes on the host (its service worker with it),
    the visitor comes again, and the browser takes the new worker while the page runs."""
    page.wait_ready()
    with open(os.path.join(page.site, "sw.js"), "rb") as f:
        worker = f.read()
    page.server.pages["/sw.js"] = worker + b"\n// The next version of the site.\n"
    page.browser.open(page.url)
    page.wait_ready()
    page.browser.evaluate("navigator.serviceWorker.getRegistration().then(r => r.update())"
                          ".then(() => true)")
    page.browser.wait_for("navigator.serviceWorker.getRegistration().then(r => !!r.active && "
                          "!r.installing && !r.waiting)", what="the site's new service worker")
    # The page that was open as the new worker came still works.
    page.wait_ready()
    page.click_start(6)
    browsers.wait_for(lambda: page.box(page.capture(), 6) != EMPTY, PATIENCE, pause=0.1,
                      what="box 6 to animate as the new service worker came")
    page.click("Button10")
    browsers.wait_for(page.all_stopped, PATIENCE, what="every box to stop")
    since = len(page.server.requests)
    page.browser.open(page.url)
    return since


# What a visitor may come by: (what, the page, whether the host sends the headers, whether
# the visitor blocks the site's storage, paths the host lacks, what happens after the page
# first loads, and whether the page must end in its window or in a notice). A page that
# ends in its window does so after at most one automatic reload.
HOSTS = (
    ("a hard reload without the headers", "{program}.html", False, False, (), hard_reload,
     "window"),
    ("a visit after an update of the site, without the headers", "{program}.html", False,
     False, (), update_site, "window"),
    ("storage blocked, with the headers", "{program}.html", True, True, (), None, "window"),
    ("storage blocked, without the headers", "{program}.html", False, True, (), None,
     "notice"),
    ("the index, without the headers or the service worker", "", False, False, ("/sw.js",),
     None, "notice"),
)


def case_hosts(program, site, artifacts, browser_name):
    """Every reload and every host ends in the working page or in a plain notice, never in
    a blank page."""
    failures = []
    for number, (what, path, isolation, blocked, hidden, action, ending) in enumerate(HOSTS):
        visit = Page(browser_name, site, path.format(program=program), artifacts,
                     isolation=isolation, hidden=hidden, block_storage=blocked)
        try:
            since = action(visit) if action else 0
            if ending == "window":
                visit.wait_ready()
                check(visit.evaluate("self.crossOriginIsolated"), "the page is not isolated")
                loads = visit.loads(since)
                check(loads <= 2, f"the page was loaded {loads} times: more than one automatic "
                                  "reload")
                if not action:
                    visit.click_start(6)
                    browsers.wait_for(lambda: visit.box(visit.capture(), 6) != EMPTY, PATIENCE,
                                      pause=0.1, what="box 6 to animate")
            else:
                check_notice(visit, f"hosts-{number}")
            print(f"passed: {what}")
        except (Failure, browsers.BrowserError) as error:
            try:
                visit.keep(visit.capture(), f"hosts-{number}-failed.png")
            except browsers.BrowserError:
                pass  # a page between two documents shows nothing to capture
            failures.append(f"{what}: {error}")
            print(f"FAILED: {what}: {error}")
            print("\n".join(visit.browser.console[-10:]))
        finally:
            visit.close()
    check(not failures, "; ".join(failures))


# The sizes the index page is tried at, and how its two windows lie there.
VIEWPORTS = ((1024, 768, "one above the other"), (1280, 600, "side by side"),
             (412, 915, "one above the other"))

FRAMES_READY = ("Array.from(document.querySelectorAll('iframe')).map(f => f.contentWindow && "
                "f.contentWindow.crossOriginIsolated && f.contentDocument.querySelectorAll("
                "'.kringelei-form:not([hidden]) .kringelei-button').length).join() == '17,17'")

# Where a frame lies on the page, and where its window and the window's Ende button lie,
# in the page's viewport; whether the frame shows the whole window and needs no scrolling.
FRAME = """(i => {
  const frame = document.querySelectorAll('iframe')[i];
  const inner = frame.contentDocument;
  const box = frame.getBoundingClientRect();
  const at = r => [box.left + frame.clientLeft + r.left, box.top + frame.clientTop + r.top,
                   r.width, r.height];
  const form = inner.querySelector('.kringelei-form').getBoundingClientRect();
  const ende = inner.querySelector('[data-name="Button10"]');
  const root = inner.documentElement;
  return {frame: [box.left, box.top, box.width, box.height], ende: at(ende.getBoundingClientRect()),
          whole: form.left >= 0 && form.top >= 0 && form.right <= frame.clientWidth &&
                 form.bottom <= frame.clientHeight,
          still: root.scrollWidth <= root.clientWidth && root.scrollHeight <= root.clientHeight};
})"""

# Whether the first frame shows the whole of the notice below its window.
NOTICE_IN_FRAME = ("(f => f.contentDocument.querySelector('.kringelei-refusal')"
                   ".getBoundingClientRect().bottom <= f.clientHeight)"
                   "(document.querySelector('iframe'))")

VIEW = "[document.documentElement.clientWidth, document.documentElement.clientHeight, scrollX, scrollY]"

LIVE = re.compile(r"([\d,]+) steps a second in all boxes, taking (\d+) % of the page's main thread")


def case_index(page, program):
    """The index page shows both programs, each in a frame of its own, both isolated and
    ready: at every size without scrolling on load, side by side where both fit and one
    above the other where not, each window whole and its Ende button in view once the page
    alone is scrolled; under each, a line of what its boxes do, live; nothing in the
    console's errors."""
    for width, height, layout in VIEWPORTS:
        page.browser.set_viewport(width, height)
        page.browser.open(page.server.url)
        page.browser.wait_for(FRAMES_READY, what="both programs in their frames")
        page.browser.wait_for("Array.from(document.querySelectorAll('iframe')).every(f => "
                              "f.contentDocument.fonts.status == 'loaded')", what="the fonts")
        time.sleep(0.5)
        size = f"{width} x {height}"
        check(page.evaluate("self.crossOriginIsolated"), "the index page is not isolated")
        view = page.evaluate(VIEW)
        page.keep(page.capture(), f"index-{width}x{height}.png")
        check(view[2:] == [0, 0], f"at {size} the page scrolled itself to {view[2:]}")
        frames = [page.evaluate(f"{FRAME}({i})") for i in range(2)]
        first, second = (f["frame"] for f in frames)
        beside = first[1] == second[1] and second[0] >= first[0] + first[2]
        below = second[1] >= first[1] + first[3]
        check(beside if layout == "side by side" else below,
              f"at {size} the windows are not {layout}: {first}, {second}")
        for i, frame in enumerate(frames):
            check(frame["whole"] and frame["still"], f"at {size} window {i + 1} is cut off")
            left, top, w, h = frame["ende"]
            page.evaluate(f"scrollTo(Math.max(0, {left + w + 8} + scrollX - {view[0]}), "
                          f"Math.max(0, {top + h + 8} + scrollY - {view[1]}))")
            left, top, w, h = page.evaluate(f"{FRAME}({i})")["ende"]
            inside = page.evaluate(VIEW)
            check(0 <= left and left + w <= inside[0] and 0 <= top and top + h <= inside[1],
                  f"at {size} window {i + 1}'s Ende lies at {left, top} with the page scrolled "
                  f"to {inside[2:]}, outside the view {inside[:2]}")
            page.evaluate("scrollTo(0, 0)")
    words = page.evaluate("document.querySelector('main').innerText")
    check(not re.search(r"\b(left|right)\b", words, re.I), "the page's words name a side")
    titles = page.evaluate("Array.from(document.querySelectorAll('iframe'))"
                           ".map(f => f.contentDocument.title)")
    check(titles == [" ".join(CAPTIONS[p].split()) for p in ("synced", "fast")],
          f"the frames show {titles}")
    # The lines under the programs: sixteen boxes of each running.
    page.evaluate("Array.from(document.querySelectorAll('iframe')).forEach(f => f.contentDocument"
                  ".querySelectorAll('.kringelei-button').forEach(b => b.textContent != 'Ende' "
                  "&& b.click()))")

    def figures():
        lines = page.evaluate("Array.from(document.querySelectorAll('.kringelei-live'))"
                              ".map(p => p.textContent)")
        found = [LIVE.search(line) for line in lines]
        if not all(found):
            return None
        return [(float(f.group(1).replace(",", "")), int(f.group(2))) for f in found]

    synced, fast = browsers.wait_for(figures, PATIENCE, what="both lines to show their figures")
    check(fast[0] > 2 * synced[0], f"the fast boxes make {fast[0]} steps a second, the "
                                   f"synchronised {synced[0]}")
    check(all(0 <= share <= 100 for _, share in (synced, fast)), "a share is no percentage")
    page.keep(page.capture(), "index-running.png")
    page.evaluate("Array.from(document.querySelectorAll('iframe')).forEach(f => Array.from("
                  "f.contentDocument.querySelectorAll('.kringelei-button')).find(b => "
                  "b.textContent == 'Ende').click())")
    page.browser.wait_for("Array.from(document.querySelectorAll('.kringelei-live')).every(p => "
                          "p.textContent == 'No box running.')", what="the lines once all stopped")
    # What a program says below its window (here a stand-in for the notice of a refused
    # Start) shows below the window on the index too: the frame grows to hold it.
    page.evaluate("(d => { const p = d.createElement('p'); p.className = 'kringelei-refusal'; "
                  "p.style.height = '60px'; (d.getElementById('kringelei') || d.body)"
                  ".appendChild(p); })(document.querySelector('iframe').contentDocument)")
    page.browser.wait_for(NOTICE_IN_FRAME, what="the frame to grow round the notice")
    page.evaluate("document.querySelector('iframe').contentDocument"
                  ".querySelector('.kringelei-refusal').scrollIntoView()")
    page.keep(page.capture(), "index-notice.png")
    check(not page.browser.errors, f"errors in the console: {page.browser.errors}")
    # The server sends what it can gzipped, with validators, and answers a browser whose
    # copy is still the one served with 304.
    asked = urllib.request.Request(page.server.url + "kringelei_fast.wasm",
                                   headers={"Accept-Encoding": "gzip"})
    with urllib.request.urlopen(asked) as answer:
        headers = answer.headers
    check(headers.get("Content-Encoding") == "gzip" and headers.get("ETag") and
          headers.get("Cache-Control") == "no-cache", f"the server answered {dict(headers)}")
    asked.add_header("If-None-Match", headers["ETag"])
    try:
        with urllib.request.urlopen(asked) as answer:
            status = answer.status
    except urllib.error.HTTPError as error:
        status = error.code
    check(status == 304, f"the server answered {status} for a copy still the one served")
    # The server serves the site's folder and nothing outside it or hidden in it.
    for path in ("../CMakeCache.txt", "..%2fCMakeCache.txt", "%2e%2e/CMakeCache.txt",
                 ".hidden", "/etc/passwd"):
        try:
            with urllib.request.urlopen(page.server.url + path.lstrip("/")) as answer:
                status = answer.status
        except urllib.error.HTTPError as error:
            status = error.code
        check(status == 404, f"the server answered {status} for {path}")


# How far the two browsers' pictures of a caption may differ, in levels (of 255) of any
# colour: each browser smooths a letter's edges its own way, by up to about 50 levels here,
# while a letter a pixel off, another face or a narrowed caption differs by far more.
CAPTION_TOLERANCE = 80

# The title bar and each button's inside (its border left out), in the page's viewport.
CAPTION_PLACES = """(() => {
  const inside = r => [r.left, r.top, r.right, r.bottom].map(Math.round);
  const places = {title: inside(document.querySelector('.kringelei-title').getBoundingClientRect())};
  document.querySelectorAll('.kringelei-button').forEach(b => {
    const r = b.getBoundingClientRect();
    places[b.dataset.name] = inside({left: r.left + 1, top: r.top + 1, right: r.right - 1,
                                     bottom: r.bottom - 1});
  });
  return places;
})()"""


def case_captions(program, site, artifacts, browser_name):
    """The captions of both programs' windows come out the same in Chromium and Firefox,
    within CAPTION_TOLERANCE."""
    pictures = {}
    for name in ("chromium", "firefox"):
        for shown in ("synced", "fast"):
            visit = Page(name, site, f"{shown}.html", artifacts)
            try:
                visit.wait_ready()
                visit.browser.wait_for("document.fonts.status == 'loaded'", what="the fonts")
                # The focus ring is no caption.
                visit.evaluate("document.activeElement.blur(), 1")
                time.sleep(0.3)
                image = visit.capture()
                visit.keep(image, f"captions-{shown}-{name}.png")
                pictures[name, shown] = {key: image.crop(tuple(place)) for key, place in
                                         visit.evaluate(CAPTION_PLACES).items()}
            finally:
                visit.close()
    failures = []
    worst_seen = 0
    for shown in ("synced", "fast"):
        for key, chromium in pictures["chromium", shown].items():
            firefox = pictures["firefox", shown][key]
            if chromium.size != firefox.size:
                failures.append(f"{shown} {key}: {chromium.size} against {firefox.size}")
                continue
            worst = max(abs(a - b) for pa, pb in zip(chromium.getdata(), firefox.getdata())
                        for a, b in zip(pa, pb))
            worst_seen = max(worst_seen, worst)
            ink = min(min(p) for p in chromium.getdata()) < 128 or key == "title"
            if worst > CAPTION_TOLERANCE or not ink:
                failures.append(f"{shown} {key}: differs by {worst}" + ("" if ink else ", no text"))
                side = Image.new("RGB", (chromium.width, 2 * chromium.height + 1), (255, 0, 255))
                side.paste(chromium, (0, 0))
                side.paste(firefox, (0, chromium.height + 1))
                side.resize((side.width * 8, side.height * 8), Image.NEAREST).save(
                    os.path.join(artifacts, f"captions-{shown}-{key}.png"))
    print(f"the captions differ by at most {worst_seen} levels")
    check(not failures, "captions differ between Chromium and Firefox: " + "; ".join(failures))


def axe_run(page, source, documents):
    """The checker's violations of every rule, its experimental ones too, in the page (and
    the pages of its frames): (rule, what it found) pairs."""
    inject = ("(d => { const s = d.createElement('script'); s.textContent = " + json.dumps(source)
              + "; d.head.appendChild(s); return true; })")
    for document in documents:
        page.evaluate(f"{inject}({document})")
    found = page.evaluate("""axe.run(document, {rules: Object.fromEntries(axe.getRules()
        .map(r => [r.ruleId, {enabled: true}])), resultTypes: ['violations']})
        .then(r => r.violations.map(v => [v.id, v.nodes.map(n => n.target.join(' ')).join(', ')]))""")
    return [tuple(v) for v in found]


def case_axe(page, program, axe):
    """axe-core, with all its rules, finds nothing on the three pages, before and after
    every box is started."""
    with open(axe, encoding="utf-8") as f:
        source = f.read()
    failures = []
    for shown in ("", "synced.html", "fast.html"):
        name = shown or "index.html"
        page.browser.open(page.server.url + shown)
        frames = ["document"]
        if shown:
            page.wait_ready()
        else:
            page.browser.wait_for(FRAMES_READY, what="both programs in their frames")
            frames += [f"document.querySelectorAll('iframe')[{i}].contentDocument" for i in (0, 1)]
        found = axe_run(page, source, frames)
        failures += [f"{name}: {rule} ({where})" for rule, where in found]
        start = ("(d => d.querySelectorAll('.kringelei-button').forEach(b => b.textContent != "
                 "'Ende' && b.click()))")
        for document in frames[-2:] if not shown else frames:
            page.evaluate(f"{start}({document}), 1")
        time.sleep(1)
        found = axe_run(page, source, [])
        failures += [f"{name}, boxes running: {rule} ({where})" for rule, where in found]
        print(f"{name}: {len(failures)} violations so far")
    check(not failures, "axe-core finds " + "; ".join(failures))


# The cases that open their pages themselves, each in a fresh browser.
PAGES_OF_THEIR_OWN = ("hosts", "captions")

CASES = {
    "index": case_index,
    "hosts": case_hosts,
    "captions": case_captions,
    "axe": case_axe,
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
    parser.add_argument("--axe", default=None, help="axe-core's axe.min.js, for the case axe")
    args = parser.parse_args()
    artifacts = os.path.join(args.artifacts or os.path.join(args.site, "..", "e2e-artifacts"),
                             f"{args.browser}-{args.program}-{args.case}")
    os.makedirs(artifacts, exist_ok=True)
    isolation = args.case not in ("no-headers", "service-worker")
    hidden = ("/sw.js",) if args.case == "no-headers" else ()
    if args.case in PAGES_OF_THEIR_OWN:
        # Each of these opens the pages it needs, in browsers of their own.
        try:
            CASES[args.case](args.program, args.site, artifacts, args.browser)
        except (Failure, browsers.BrowserError) as error:
            print(f"FAILED: {error}")
            return 1
        print(f"passed: {args.case} {args.program} in {args.browser}")
        return 0
    if args.case == "axe" and not (args.axe and os.path.isfile(args.axe)):
        print(f"FAILED: no axe-core at {args.axe} (scripts/setup.sh web installs it)")
        return 1
    # The cases that go to their pages themselves: a page still loading when they go
    # elsewhere would leave its aborted loads in the console.
    page = Page(args.browser, args.site, f"{args.program}.html", artifacts, isolation, hidden,
                open_now=args.case not in ("index", "axe"))
    extra = (args.axe,) if args.case == "axe" else ()
    try:
        CASES[args.case](page, args.program, *extra)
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
