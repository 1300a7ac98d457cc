#!/usr/bin/env python3
"""Prints the benchmark table from the results folder scripts/bench.sh fills."""
import json
import statistics
import sys
from pathlib import Path

UNIT_TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def medians(path):
    """Median aggregate (or the single run) of every benchmark in a JSON file, by name."""
    runs = json.loads(path.read_text())["benchmarks"]
    found = {}
    for run in runs:
        name = run["run_name"].split("/")[0]
        if run.get("error_occurred"):
            sys.exit(f"{name}: {run.get('error_message')}")
        if run["run_type"] == "aggregate" and run["aggregate_name"] == "median":
            found[name] = run
        elif run["run_type"] == "iteration":
            found.setdefault(name, run)
    return found


def real_ns(run):
    return run["real_time"] * UNIT_TO_NS[run["time_unit"]]


def process_figures(path):
    values = {}
    for line in path.read_text().splitlines():
        program, *fields = line.split()
        fields = dict(field.split("=") for field in fields)
        entry = values.setdefault(program, {"first_paint_ms": [], "peak_rss_kb": []})
        entry["first_paint_ms"].append(float(fields["first_paint_ms"]))
        entry["peak_rss_kb"].append(float(fields["peak_rss_kb"]))
    return {program: {key: statistics.median(v) for key, v in entry.items()}
            for program, entry in values.items()}


def key_values(path):
    """The figures desktop_load.py printed: one line of key=value."""
    return {key: float(value) for key, value in
            (field.split("=") for field in path.read_text().split())}


def main():
    results = Path(sys.argv[1])
    handover = medians(results / "bench_handover.json")
    step = medians(results / "bench_step.json")
    trail = medians(results / "bench_drawtrail.json")
    load = medians(results / "bench_load.json")
    process = process_figures(results / "process.txt")

    rows = []

    def row(figure, value, unit, reference=None, ref_value=None, limit=None, goal=None,
            at_least=False):
        ratio = value / ref_value if ref_value else None
        checked = ratio if reference is not None and limit is not None else value
        if limit is None:
            met = ""
        else:
            met = "yes" if (checked >= limit if at_least else checked <= limit) else "no"
        rows.append([
            figure,
            f"{value:.4g} {unit}",
            reference or "",
            f"{ref_value:.4g} {unit}" if ref_value is not None else "",
            f"{ratio:.2f}" if ratio is not None else "",
            goal or "",
            met,
        ])

    sync = handover["BM_Synchronize"]["p50_ns"] / 1e3
    qt = handover["BM_QtBlockingQueuedCall"]["p50_ns"] / 1e3
    cv = handover["BM_ConditionVariablePingPong"]["p50_ns"] / 1e3
    row("1 Hand-over round trip, p50", sync, "µs", "Qt BlockingQueuedConnection", qt, 1.05,
        "ratio ≤ 1.05")
    row("1 Hand-over round trip, p50", sync, "µs", "condition-variable ping-pong", cv, 1.25,
        "ratio ≤ 1.25")

    bare = real_ns(step["BM_BareRepaint"]) / 1e3
    row("2 Synced step (RepaintAndDraw)", real_ns(step["BM_SyncedRepaintAndDraw"]) / 1e3, "µs",
        "bare repaint() of an empty box", bare, 1.5, "ratio ≤ 1.5")
    row("2 Fast step (RepaintBox)", real_ns(step["BM_FastRepaintBox"]) / 1e3, "µs",
        "bare repaint() of an empty box", bare, 1.5, "ratio ≤ 1.5")

    draw = trail["BM_DrawTrail"]
    qt_only = trail["BM_QtNineEllipses"]
    row("3 DrawTrail, time per step", real_ns(draw) / 1e3, "µs",
        "Qt alone: nine setBrush + drawEllipse", real_ns(qt_only) / 1e3, 5.0 / (real_ns(qt_only) / 1e3),
        "≤ 5 µs")
    rows[-1][6] = "yes" if real_ns(draw) / 1e3 <= 5.0 else "no"
    rows.append(["3 DrawTrail, allocations per step, own code",
                 f"{draw['own_allocs_per_step']:.3g}", "Qt alone",
                 f"{qt_only['own_allocs_per_step']:.3g}", "", "0",
                 "yes" if draw["own_allocs_per_step"] == 0 else "no"])
    rows.append(["3 DrawTrail, allocations per step, toolkit",
                 f"{draw['toolkit_allocs_per_step']:.3g}", "Qt alone",
                 f"{qt_only['toolkit_allocs_per_step']:.3g}", "", "0 (aim)",
                 "yes" if draw["toolkit_allocs_per_step"] == 0 else "no"])

    normal_priority = "every thread at normal priority"
    for program, name in (("synced", "BM_SyncedUnderLoad"), ("fast", "BM_FastUnderLoad")):
        run = load[name]
        normal = load[name + "NormalPriority"]
        row(f"4 {program}, 16 boxes: no-op delay p50", run["probe_p50_ms"], "ms")
        row(f"4 {program}, 16 boxes: no-op delay p99", run["probe_p99_ms"], "ms",
            normal_priority, normal["probe_p99_ms"])
        rows[-1][5:7] = ["≤ 2 ms", "yes" if run["probe_p99_ms"] <= 2.0 else "no"]
        row(f"4 {program}, 16 boxes: Ende to last worker gone", run["ende_ms"], "ms",
            "one lone pass", run["lone_pass_ms"], 10.0, "ratio ≤ 10")
        limit = 0.95 if program == "synced" else 0.75
        row(f"4 {program}, 16 boxes: steps per second", run["steps_per_s"], "/s",
            "cores / one spin alone", run["lone_spin_bound_steps_per_s"], limit,
            f"ratio ≥ {limit}", at_least=True)
        row(f"4 {program}, 16 boxes: steps per second", run["steps_per_s"], "/s",
            "spins of every core at once", run["spin_bound_steps_per_s"], limit,
            f"ratio ≥ {limit}", at_least=True)
        row(f"4 {program}, 16 boxes: Ende to last worker gone", run["ende_ms"], "ms",
            normal_priority, normal["ende_ms"], 1.0, "ratio ≤ 1")
        row(f"4 {program}, 16 boxes: steps per second", run["steps_per_s"], "/s",
            normal_priority, normal["steps_per_s"], 0.95, "ratio ≥ 0.95", at_least=True)
        for figure, key, limit in (("p99", "p99", 5.0), ("max", "max", 3.0)):
            row(f"4 {program}, 16 boxes: other process's wake-up delay {figure}",
                run[f"wake_{key}_ms"], "ms", "no box running", run[f"wake_idle_{key}_ms"],
                limit, f"ratio ≤ {limit:g}")
            row(f"4 {program}, 16 boxes, {normal_priority}: other process's wake-up delay "
                f"{figure}", normal[f"wake_{key}_ms"], "ms", "no box running",
                normal[f"wake_idle_{key}_ms"])
        row(f"4 {program}, 16 boxes: GUI thread's waits for a box lock", run["gui_lock_waits"],
            "", normal_priority, normal["gui_lock_waits"])
        rows[-1][5:7] = ["0", "yes" if run["gui_lock_waits"] == 0 else "no"]
        row(f"4 {program}, 16 boxes: processors kept busy by other programs and the host",
            run["others_busy_cores"], "", normal_priority, normal["others_busy_cores"])

    minimal = process["minimal"]
    for program in ("synced", "fast"):
        figures = process[program]
        row(f"5 {program}: start-up to first painted window", figures["first_paint_ms"], "ms",
            "minimal Qt window, one button", minimal["first_paint_ms"], 1.15, "ratio ≤ 1.15")
        row(f"5 {program}: peak resident memory", figures["peak_rss_kb"] / 1024, "MiB",
            "minimal Qt window, one button", minimal["peak_rss_kb"] / 1024, 1.15, "ratio ≤ 1.15")

    x11 = key_values(results / "desktop-xvfb.txt")
    wayland = key_values(results / "desktop-weston.txt")
    for name, figures in (("X11", x11), ("Wayland", wayland)):
        row(f"6 fast, 16 boxes, {name}: GUI thread CPU", 100 * figures["gui_cpu"],
            "% of a core", limit=25.0, goal="≤ 25 %")
        row(f"6 fast, 16 boxes, {name}: flushes reaching the window",
            figures["flushes_per_s"], "/s", "refresh rate", figures["refresh_hz"], 1.1,
            "ratio ≤ 1.1")
    row("6 fast, 16 boxes: peak resident memory on Wayland", wayland["peak_rss_kb"] / 1024,
        "MiB", "the same on X11", x11["peak_rss_kb"] / 1024, 1.2, "ratio ≤ 1.2")
    for name, figures in (("X11", x11), ("Wayland", wayland)):
        row(f"6 fast, 16 boxes, {name}: whole trails per capture",
            figures["trails_per_capture"], "", limit=3.0, goal="≥ 3", at_least=True)

    header = ["Figure", "Measured", "Reference", "Reference value", "Ratio", "Goal", "Met"]
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" for _ in header) + "|")
    for r in rows:
        print("| " + " | ".join(r) + " |")


if __name__ == "__main__":
    main()
