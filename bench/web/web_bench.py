#!/usr/bin/env python3
"""The browser build's benchmark figures, measured in a fresh headless Chromium, and where
said in Firefox ESR too.

    web_bench.py BUILD RESULTS

BUILD is the web preset's build folder (its site, and bench/bench_web.js); the figures go to
RESULTS as files of key=value lines, for bench/report.py:

- handover.txt: the hand-over round trip and the Atomics ping-pong between two workers;
- spins.txt: the spins every processor does at once;
- load-synced.txt, load-fast.txt: with sixteen boxes running, each box's steps per second,
  their sum, and the main thread's time per step (what it spends serving the workers and
  putting the frames, timed around the page's calls into the program); for the fast
  program also the delay of a click (from the browser's time of the event until the page's
  handler runs), with and without boxes running;
- first-paint.txt: the time from the start of loading to the first painted content of each
  program's page, against a page with one button; site.txt: the site's size gzipped;
- changed.txt: sixteen fast boxes with the browser on two processors (the last two this run
  may use, or those KRINGELEI_BENCH_TWO_PROCESSORS names, as "6,7"), in Chromium and in
  Firefox: in how many of 80 screenshots, taken 250 ms apart, each box differs from the
  screenshot before; the median box, the fewest and the most.
"""
import gzip
import json
import os
import statistics
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "web"))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "harness"))
sys.path.insert(0, os.path.join(here, "..", "..", "packaging", "web"))

from PIL import Image  # noqa: E402

import browsers  # noqa: E402
import design  # noqa: E402
import serve  # noqa: E402

PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>bench</title></head>
<body><div id="kringelei"></div>
<script>
var Module = {{ arguments: {arguments}, print: t => console.log(t), printErr: t => console.log(t) }};
</script>
<script src="bench_web.js"></script>
</body></html>
"""

MINIMAL = b"""<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>one button</title></head>
<body><button type="button" style="position:absolute;left:8px;top:456px;width:41px;height:25px">Start1</button>
</body></html>
"""

# Where a click does nothing: the gap between boxes 1, 2, 5 and 6, in the client area.
GAP = (124, 116)


def figures(lines):
    found = {}
    for line in lines:
        if "=" in line and " " not in line:
            key, _, value = line.partition("=")
            found[key] = value
    return found


def write(path, values):
    with open(path, "w") as f:
        f.write(" ".join(f"{key}={value}" for key, value in values.items()) + "\n")


def run_page(server, arguments):
    with browsers.launch("chromium") as browser:
        browser.open(server.url + f"bench-{arguments[0]}.html")
        browsers.wait_for(lambda: "bench done" in browser.console, 600, pause=0.2,
                          what=f"the {arguments[0]} figures")
        return figures(browser.console)


TIMED = """(() => {
  window.benchBusy = 0;
  for (const name of ['_kringelei_serve', '_kringelei_frame']) {
    const call = window[name];
    window[name] = function () {
      const start = performance.now();
      try { return call.apply(this, arguments); } finally { benchBusy += performance.now() - start; }
    };
  }
  window.benchDelays = [];
  document.addEventListener('mousedown', e => benchDelays.push(performance.now() - e.timeStamp), true);
  return true;
})()"""


def load(server, program):
    """Sixteen boxes of `program` running: steps, the main thread's time, clicks."""
    with browsers.launch("chromium") as browser:
        browser.open(server.url + f"bench-{program}.html")
        browser.wait_for("document.querySelectorAll('.kringelei-button').length == 17")
        browser.evaluate(TIMED)
        client = browser.evaluate("(r => [r.left, r.top])(document.querySelector("
                                  "'.kringelei-client').getBoundingClientRect())")
        steps = "Array.from({length: 16}, (_, i) => Module._bench_steps(i + 1))"
        browser.evaluate("Array.from(document.querySelectorAll('.kringelei-button'))"
                         ".filter(b => b.textContent != 'Ende').forEach(b => b.click())")
        # The browser compiles the hot code to its best meanwhile.
        time.sleep(3)
        before = browser.evaluate(f"[performance.now(), benchBusy, {steps}]")
        time.sleep(8 if program == "synced" else 5)
        after = browser.evaluate(f"[performance.now(), benchBusy, {steps}]")
        seconds = (after[0] - before[0]) / 1000
        per_box = [(a - b) / seconds for a, b in zip(after[2], before[2])]
        total = sum(per_box)
        values = {
            "steps_per_s": f"{total:.1f}",
            "slowest_box_per_s": f"{min(per_box):.1f}",
            "fastest_box_per_s": f"{max(per_box):.1f}",
            "main_us_per_step": f"{(after[1] - before[1]) * 1000 / max(total * seconds, 1):.3f}",
        }
        if program == "fast":
            values.update(clicks(browser, client, 300, "p"))
            browser.evaluate("Array.from(document.querySelectorAll('.kringelei-button'))"
                             ".find(b => b.textContent == 'Ende').click()")
            time.sleep(1)
            values.update(clicks(browser, client, 100, "idle_p"))
        return values


def clicks(browser, client, count, prefix):
    browser.evaluate("benchDelays.length = 0")
    for i in range(count):
        browser.click(client[0] + GAP[0], client[1] + GAP[1])
        time.sleep(0.05 + 0.05 * (i % 7) / 6)
    browsers.wait_for(lambda: browser.evaluate("benchDelays.length") >= count, 60,
                      what="every click to arrive")
    delays = sorted(browser.evaluate("benchDelays"))
    at = lambda q: delays[min(len(delays) - 1, int(q * len(delays)))]  # noqa: E731
    return {f"{prefix}50_ms": f"{at(0.5):.3f}", f"{prefix}99_ms": f"{at(0.99):.3f}",
            f"{'idle_' if prefix.startswith('idle') else ''}max_ms": f"{delays[-1]:.3f}"}


def first_paint(site_server, minimal_server, rounds=5):
    values = {}
    with browsers.launch("chromium") as browser:
        for name, url in (("minimal", minimal_server.url + "minimal.html"),
                          ("synced", site_server.url + "synced.html"),
                          ("fast", site_server.url + "fast.html")):
            times = []
            for _ in range(rounds + 1):
                browser.open("about:blank")
                browser.open(url)
                paint = browser.wait_for(
                    "(e => e ? e.startTime : 0)(performance.getEntriesByName("
                    "'first-contentful-paint')[0])", what=f"{name}'s first paint")
                if name != "minimal":
                    # The first paint that shows the window's buttons.
                    browser.wait_for("document.querySelectorAll('.kringelei-button').length == 17")
                times.append(paint)
            values[f"{name}_ms"] = f"{statistics.median(times[1:]):.1f}"
    return values


def site_size(site):
    raw = packed = 0
    for folder, _, names in os.walk(site):
        for name in sorted(names):
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            raw += len(data)
            packed += len(gzip.compress(data, 9))
    return {"bytes": raw, "gzip_bytes": packed}


def two_processors():
    """The two processors the browsers run on for changed.txt."""
    named = os.environ.get("KRINGELEI_BENCH_TWO_PROCESSORS")
    if named:
        return {int(number) for number in named.split(",")}
    return set(sorted(os.sched_getaffinity(0))[-2:])


SAMPLES = 80


def boxes_changed(server, name, processors):
    """Sixteen fast boxes in `name` on `processors`: in how many of SAMPLES screenshots each
    box differs from the one before."""
    with browsers.launch(name, processors=processors) as browser:
        browser.open(server.url + "fast.html")
        browser.wait_for("document.querySelectorAll('.kringelei-button').length == 17")
        client = browser.evaluate("(r => [r.left, r.top])(document.querySelector("
                                  "'.kringelei-client').getBoundingClientRect())")
        browser.evaluate("Array.from(document.querySelectorAll('.kringelei-button'))"
                         ".filter(b => b.textContent != 'Ende').forEach(b => b.click())")
        # The browser compiles the hot code to its best meanwhile.
        time.sleep(3)
        shot = os.path.join(browser.profile, "sample.png")
        before = None
        changed = [0] * 16
        for _ in range(SAMPLES + 1):
            start = time.monotonic()
            browser.screenshot(shot)
            image = Image.open(shot).convert("RGB")
            boxes = []
            for box in range(1, 17):
                left, top, width, height = design.PANELS[box][:4]
                x, y = round(client[0]) + left, round(client[1]) + top
                boxes.append(image.crop((x + 1, y + 1, x + width - 1, y + height - 1)).tobytes())
            if before:
                changed = [n + (a != b) for n, a, b in zip(changed, boxes, before)]
            before = boxes
            time.sleep(max(0.0, 0.25 - (time.monotonic() - start)))
        return changed


def main():
    build, results = sys.argv[1], sys.argv[2]
    os.makedirs(results, exist_ok=True)
    bench = os.path.join(build, "bench", "web")
    site = os.path.join(build, "site")
    pages = {f"/bench-{mode}.html": PAGE.format(arguments=json.dumps([mode])).encode()
             for mode in ("handover", "spins", "synced", "fast")}
    with serve.Server(bench, pages=pages) as server:
        print("Running the hand-over round trip in Chromium", file=sys.stderr)
        write(os.path.join(results, "handover.txt"), run_page(server, ["handover"]))
        print("Running the spins of every processor in Chromium", file=sys.stderr)
        write(os.path.join(results, "spins.txt"), run_page(server, ["spins"]))
        for program in ("synced", "fast"):
            print(f"Running sixteen {program} boxes in Chromium", file=sys.stderr)
            write(os.path.join(results, f"load-{program}.txt"), load(server, program))
    print("Running the first paint in Chromium", file=sys.stderr)
    with serve.Server(site) as site_server, serve.Server(
            site, pages={"/minimal.html": MINIMAL}) as minimal_server:
        write(os.path.join(results, "first-paint.txt"), first_paint(site_server, minimal_server))
    write(os.path.join(results, "site.txt"), site_size(site))
    processors = two_processors()
    values = {"processors": ",".join(str(p) for p in sorted(processors))}
    with serve.Server(site) as site_server:
        for name in ("chromium", "firefox"):
            print(f"Running sixteen fast boxes in {name} on processors {values['processors']}",
                  file=sys.stderr)
            changed = boxes_changed(site_server, name, processors)
            values.update({f"{name}_median": statistics.median(changed),
                           f"{name}_fewest": min(changed), f"{name}_most": max(changed)})
    write(os.path.join(results, "changed.txt"), values)


if __name__ == "__main__":
    main()
