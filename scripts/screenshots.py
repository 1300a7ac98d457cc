#!/usr/bin/python3
"""Remakes the README's screenshots, docs/kringelei_synced.png, docs/kringelei_fast.png and
docs/kringelei_synced_scale2.png: each program as built, all sixteen boxes running, on a
private Xvfb server; the last at twice the scale (QT_SCALE_FACTOR=2).

    scripts/screenshots.py [BUILD_DIR]

BUILD_DIR is build/release unless given; nothing is built here (scripts/setup.sh does that).
Needs what the end-to-end tests need: Xvfb, xdotool, xwininfo, xprop, and Debian's
python3 with python3-xlib and python3-pil.
"""

import argparse
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from desktop import (  # noqa: E402
    BOX_COUNT, PROGRAMS, Program, XServer, read_window, require_tools, wait_for)

ALL_BOXES = range(1, BOX_COUNT + 1)
# The fast trails are on screen only now and then: the capture showing most of them wins.
FAST_CAPTURES = 80


def start_all(program):
    before = program.thread_count()
    for box in ALL_BOXES:
        program.click_start(box)
    wait_for(lambda: program.thread_count() >= before + BOX_COUNT, 300,
             "sixteen workers to run")


def synced_picture(program):
    # Every box stepping, each trail grown to its nine circles.
    def all_full():
        picture = program.capture()
        reading = read_window(picture, program.scale)
        return picture if all(view.full_trail for view in reading.boxes.values()) else None

    return wait_for(all_full, 300, "full trails in all sixteen boxes", pause=0)


def fast_picture(program):
    best, best_score = None, None
    for _ in range(FAST_CAPTURES):
        picture = program.capture()
        reading = read_window(picture)
        score = (len(reading.showing()),
                 sum(len(view.trail_pixels) for view in reading.boxes.values()))
        if best_score is None or score > best_score:
            best, best_score = picture, score
    print(f"fast: best of {FAST_CAPTURES} captures shows trails in {best_score[0]} boxes")
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir", nargs="?", default=os.path.join(ROOT, "build", "release"))
    args = parser.parse_args()
    require_tools()

    docs = os.path.join(ROOT, "docs")
    os.makedirs(docs, exist_ok=True)
    shots = (("synced", synced_picture, 1, "kringelei_synced.png"),
             ("fast", fast_picture, 1, "kringelei_fast.png"),
             ("synced", synced_picture, 2, "kringelei_synced_scale2.png"))
    for name, take, scale, file_name in shots:
        binary = os.path.join(os.path.abspath(args.build_dir), name, f"kringelei_{name}")
        if not os.access(binary, os.X_OK):
            raise SystemExit(f"{binary} is missing: build first (scripts/setup.sh)")
        extra_env = {"QT_SCALE_FACTOR": str(scale)} if scale != 1 else {}
        with XServer() as server, \
                Program(server, binary, PROGRAMS[name], scale, extra_env) as program:
            start_all(program)
            picture = take(program)
        path = os.path.join(docs, file_name)
        picture.save(path)
        print(f"wrote {os.path.relpath(path, ROOT)}")

if __name__ == "__main__":
    main()
