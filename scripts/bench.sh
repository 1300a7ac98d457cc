#!/usr/bin/env bash
# Builds the benchmarks and the two programs in a Release build (build/bench unless
# KRINGELEI_BENCH_BUILD names another folder), runs every benchmark and prints one table:
# each figure, its reference measured in the same run, the ratio, the goal and whether it
# is met. Raw results stay in <build>/bench-results. The table also goes into
# docs/performance.md, between its lines <!-- bench:begin --> and <!-- bench:end -->, under a
# line naming the machine, the release, the Qt version and the date.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KRINGELEI_BENCH_BUILD:-$root/build/bench}"
rounds="${KRINGELEI_BENCH_ROUNDS:-10}"

for tool in cmake ninja python3 /usr/bin/python3 Xvfb weston xdotool /usr/bin/time; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing: run scripts/setup.sh first" >&2
        exit 1
    fi
done

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
if [[ "$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")" != "Release" ]]; then
    echo "$build is not a Release build" >&2
    exit 1
fi
targets=(bench_handover bench_step bench_drawtrail bench_load bench_wakeup_delay bench_minimal_window
    bench_first_paint kringelei_synced kringelei_fast)
cmake --build "$build" -j2 --target "${targets[@]}" >&2

results="$build/bench-results"
rm -rf "$results"
mkdir -p "$results"
runtime="$(mktemp -d)"
xvfb=""
cleanup() {
    if [[ -n "$xvfb" ]]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$runtime"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$runtime"
export QT_LOGGING_RULES="qt.qpa.*=false"

# In-process figures, on the offscreen platform.
benchmark() {
    local name="$1"
    shift
    echo "Running $name" >&2
    QT_QPA_PLATFORM=offscreen "$build/bench/$name" --benchmark_out="$results/$name.json" \
        --benchmark_out_format=json "$@" >/dev/null
}
interleaved=(--benchmark_repetitions=7 --benchmark_enable_random_interleaving=true)
benchmark bench_handover "${interleaved[@]}" --benchmark_min_time=0.3
benchmark bench_step "${interleaved[@]}" --benchmark_min_time=0.2
benchmark bench_drawtrail "${interleaved[@]}" --benchmark_min_time=0.2
benchmark bench_load --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true

# Whole processes, under a virtual X server with a black root window.
echo "Running start-up and memory, $rounds rounds" >&2
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -br 3>"$results/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [[ -s "$results/display" ]] && break
    sleep 0.1
done
[[ -s "$results/display" ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$results/display")"
programs=(
    "minimal:$build/bench/bench_minimal_window"
    "synced:$build/synced/kringelei_synced"
    "fast:$build/fast/kringelei_fast"
)
# One round to warm the caches, not counted; then the programs take turns.
for round in $(seq 0 "$rounds"); do
    for entry in "${programs[@]}"; do
        line="$("$build/bench/bench_first_paint" --rss -- "${entry#*:}")"
        if ((round > 0)); then
            echo "${entry%%:*} $line" >>"$results/process.txt"
        fi
    done
done

# The fast program with sixteen boxes running on a real display, watched from outside: on
# X11 (a bare Xvfb) and on Wayland (weston nested in an Xvfb), each on a server of its own.
for display in xvfb weston; do
    echo "Running the fast program with sixteen boxes on $display" >&2
    /usr/bin/python3 "$root/bench/desktop_load.py" "$build/fast/kringelei_fast" fast \
        --display "$display" >"$results/desktop-$display.txt"
done

python3 "$root/bench/report.py" "$results" --doc "$root/docs/performance.md"
