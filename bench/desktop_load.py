#!/usr/bin/env python3
"""What sixteen running boxes of a program cost on a real display server, measured from
outside: the program is started on its own display (tests/e2e/desktop.py), all sixteen
Start buttons are clicked, and after a warm-up the process is watched for a while.

    desktop_load.py BINARY synced|fast --display xvfb|weston [--seconds S] [--captures N]

Prints one line of key=value figures:

  gui_cpu          the GUI thread's (the main thread's) processor time over the watch, as a
                   share of one core (/proc/PID/task/PID/stat)
  flushes_per_s    flushes that reached the window per second. On X11: X DAMAGE reports on
                   the window, those at most FLUSH_SPREAD_MS of the server's clock apart
                   counted as one flush (a flush puts its rectangles one after the other,
                   and a busy server takes a few milliseconds over them). On Wayland:
                   commits of the window's surface, counted in the client's own protocol log
                   (WAYLAND_DEBUG=client), in a second run of the program, so that writing
                   the log does not weigh on the other figures
  refresh_hz       the refresh rate of the display; Xvfb reports none, and 60 Hz is what Qt
                   assumes then
  peak_rss_kb      the program's peak resident memory (VmHWM) with sixteen boxes running
  trails_per_capture  whole trails per capture, on average over N captures of the window
"""

import argparse
import os
import re
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from desktop import (  # noqa: E402
    BOX_COUNT, DISPLAYS, PROGRAMS, Program, Trail, read_window, require_tools, wait_for)

ASSUMED_REFRESH_HZ = 60.0
WARM_UP_S = 1.0


def start_all(program):
    before = program.busy_threads()
    for box in range(1, BOX_COUNT + 1):
        program.click_start(box)
    wait_for(lambda: program.busy_threads() >= before + BOX_COUNT, 300,
             "sixteen workers to run")
    time.sleep(WARM_UP_S)


def cpu_seconds(pid, tid):
    with open(f"/proc/{pid}/task/{tid}/stat") as stat:
        fields = stat.read().rpartition(")")[2].split()
    # utime and stime, fields 14 and 15 of the whole line.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_rss_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        return int(re.search(r"^VmHWM:\s+(\d+) kB", status.read(), re.M).group(1))


def x11_refresh_hz(server):
    """The refresh rate of the screen's first active mode, or None when the server tells
    none (Xvfb)."""
    root = server.x.screen().root
    resources = root.xrandr_get_screen_resources()
    for crtc in resources.crtcs:
        info = server.x.xrandr_get_crtc_info(crtc, resources.config_timestamp)
        for mode in resources.modes:
            if mode.id == info.mode and mode.dot_clock and mode.h_total and mode.v_total:
                return mode.dot_clock / (mode.h_total * mode.v_total)
    return None


# Damage reports this close together (server milliseconds) come from one flush: a flush of
# many boxes is many image requests, which a busy server may take over a few milliseconds.
# Flushes paced by the display come a whole refresh apart.
FLUSH_SPREAD_MS = 2


def flushes(stamps):
    """The flushes among the damage reports' time stamps: runs of stamps each at most
    FLUSH_SPREAD_MS after the one before."""
    runs = []
    for stamp in sorted(stamps):
        if runs and stamp - runs[-1][-1] <= FLUSH_SPREAD_MS:
            runs[-1].append(stamp)
        else:
            runs.append([stamp])
    return runs


def x11_flushes(server, program, seconds):
    """Flushes that reached the window in `seconds` of the X server's clock, per second, and
    the raw damage reports."""
    from Xlib import display as xdisplay
    from Xlib.ext import damage

    connection = xdisplay.Display(server.display)
    try:
        connection.damage_query_version()
        window = connection.create_resource_object("window", program.window)
        window.damage_create(damage.DamageReportRawRectangles)
        connection.sync()
        first = None
        stamps = set()
        reports = 0
        deadline = time.monotonic() + seconds + 30
        while time.monotonic() < deadline:
            event = connection.next_event()
            if type(event).__name__ != "DamageNotify":  # python-xlib registers a copy
                continue
            if first is None:
                first = event.timestamp
            elapsed = (event.timestamp - first) & 0xffffffff
            if elapsed >= seconds * 1000:
                return len(flushes(stamps)) / seconds, reports / seconds
            stamps.add(elapsed)
            reports += 1
        raise AssertionError("the window took no damage for the whole watch")
    finally:
        connection.close()


def wayland_commits(binary, design, seconds):
    """Commits of the window's surface per second, from the client's protocol log, in a run
    of its own on a weston of its own."""
    with DISPLAYS["weston"]() as server:
        log = os.path.join(server.runtime_dir.name, "wayland-debug.log")
        with open(log, "wb") as out:
            with Program(server, binary, design, extra_env={"WAYLAND_DEBUG": "client"},
                         log=out) as program:
                start_all(program)
                begin = os.path.getsize(log)
                time.sleep(seconds)
                end = os.path.getsize(log)
        with open(log, "rb") as text:
            whole = text.read().decode(errors="replace")
    # Objects are named interface@id, or interface#id since libwayland 1.23.
    surfaces = re.findall(r"-> xdg_wm_base[@#]\d+\.get_xdg_surface\(new id xdg_surface[@#]\d+, "
                          r"wl_surface[@#](\d+)\)", whole[:begin])
    if not surfaces:
        raise AssertionError("no window surface in the protocol log")
    watched = whole[begin:end]
    commits = len(re.findall(r"-> wl_surface[@#]" + surfaces[-1] + r"\.commit\(\)", watched))
    return commits / seconds


def trails_per_capture(program, captures):
    total = 0
    for _ in range(captures):
        reading = read_window(program.capture(), program.scale)
        total += sum(isinstance(view.trail(), Trail) and view.full_trail
                     for view in reading.boxes.values())
    return total / captures


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary")
    parser.add_argument("program", choices=sorted(PROGRAMS))
    parser.add_argument("--display", choices=("xvfb", "weston"), default="xvfb")
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--captures", type=int, default=60)
    args = parser.parse_args()
    require_tools(args.display)
    binary = os.path.abspath(args.binary)
    design = PROGRAMS[args.program]

    figures = {}
    with DISPLAYS[args.display]() as server:
        with Program(server, binary, design) as program:
            start_all(program)
            pid = program.process.pid
            if program.on_x11:
                began = cpu_seconds(pid, pid)
                clock = time.monotonic()
                figures["flushes_per_s"], figures["damage_per_s"] = x11_flushes(
                    server, program, args.seconds)
                figures["gui_cpu"] = (cpu_seconds(pid, pid) - began) / (time.monotonic() - clock)
                figures["refresh_hz"] = x11_refresh_hz(server) or ASSUMED_REFRESH_HZ
            else:
                began = cpu_seconds(pid, pid)
                clock = time.monotonic()
                time.sleep(args.seconds)
                figures["gui_cpu"] = (cpu_seconds(pid, pid) - began) / (time.monotonic() - clock)
                figures["refresh_hz"] = server.refresh_rate()
            figures["trails_per_capture"] = trails_per_capture(program, args.captures)
            figures["peak_rss_kb"] = peak_rss_kb(pid)
    if not program.on_x11:
        figures["flushes_per_s"] = wayland_commits(binary, design, args.seconds)
    print(" ".join(f"{key}={value:.4g}" for key, value in sorted(figures.items())))


if __name__ == "__main__":
    main()
