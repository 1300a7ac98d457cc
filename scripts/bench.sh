#!/usr/bin/env bash
# Builds the benchmarks and the two programs in a Release build (build/bench unless
# KRINGELEI_BENCH_BUILD names another folder), runs every benchmark and prints one table:
# each figure, its reference measured in the same run, the ratio, the goal and whether it
# is met. Raw results stay in <build>/bench-results. The table also goes into
# docs/performance.md, between its lines <!-- bench:begin --> and <!-- bench:end -->, under a
# line naming the machine, the release, the Qt version and the date.
#
# The Windows build (preset windows, build/windows) is measured too, under Wine, in a fresh
# Wine prefix made in a temporary folder and removed afterwards, and the browser build (preset
# web, build/web) in headless Chromium. KRINGELEI_BENCH_ONLY=linux, =windows or =web runs
# only the one group of rows; the table then goes to standard output only.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KRINGELEI_BENCH_BUILD:-$root/build/bench}"
rounds="${KRINGELEI_BENCH_ROUNDS:-10}"
only="${KRINGELEI_BENCH_ONLY:-}"
case "$only" in
"" | linux | windows | web) ;;
*)
    echo "KRINGELEI_BENCH_ONLY is linux, windows, web or unset, not $only" >&2
    exit 1
    ;;
esac

tools=(cmake ninja python3 /usr/bin/python3 Xvfb /usr/bin/time)
if [[ "$only" != windows ]]; then
    tools+=(weston xdotool)
fi
if [[ -z "$only" || "$only" == windows ]]; then
    # Debian's wine64 keeps its loader and server in Wine's own folder.
    tools+=(x86_64-w64-mingw32-g++-posix /usr/lib/wine/wine64 /usr/lib/wine/wineserver)
fi
for tool in "${tools[@]}"; do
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
if [[ "$only" == windows ]]; then
    # The Windows rows' start-up figures are taken by the same watcher.
    targets=(bench_first_paint)
elif [[ "$only" == web ]]; then
    targets=()
else
    targets=(bench_handover bench_step bench_drawtrail bench_load bench_wakeup_delay
        bench_minimal_window bench_first_paint kringelei_synced kringelei_fast)
fi
if ((${#targets[@]})); then
    cmake --build "$build" -j2 --target "${targets[@]}" >&2
fi

web_build="$root/build/web"
if [[ -z "$only" || "$only" == web ]]; then
    if [[ ! -f "$web_build/CMakeCache.txt" ]]; then
        (cd "$root" && cmake --preset web >/dev/null)
    fi
    (cd "$root" && cmake --build --preset web -j2 --target bench_web kringelei_web_site >&2)
fi

windows_build="$root/build/windows"
if [[ -z "$only" || "$only" == windows ]]; then
    if [[ ! -f "$windows_build/CMakeCache.txt" ]]; then
        (cd "$root" && cmake --preset windows >/dev/null)
    fi
    (cd "$root" && cmake --build --preset windows -j2 --target kringelei_synced kringelei_fast \
        bench_win32_minimal_window bench_win32_handover bench_win32_click_delay >&2)
fi

results="$build/bench-results"
rm -rf "$results"
mkdir -p "$results"
# The processors the run may use (all, or those a taskset leaves it), which the goals of a
# few rows follow.
nproc >"$results/processors"
runtime="$(mktemp -d)"
xvfb=""
wine_folder=""
cleanup() {
    if [[ -n "$wine_folder" ]]; then
        end_wine
    fi
    if [[ -n "$xvfb" ]]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$runtime"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$runtime"
export QT_LOGGING_RULES="qt.qpa.*=false"

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
# Makes a fresh Wine prefix in a temporary folder and boots it, with no display; then keeps
# Wine's server, its system processes and the desktop process running until end_wine, as
# they run on a Windows desktop, so that the programs' rounds measure the programs alone.
# Wine is quiet and offers to install neither Mono nor Gecko; it runs without TMPDIR, which
# some of Debian's Wine releases abort on.
boot_wine() {
    wine_folder="$(mktemp -d "${TMPDIR:-/tmp}/kringelei-bench-wine.XXXXXX")"
    unset TMPDIR
    export WINEPREFIX="$wine_folder/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    env -u DISPLAY -u WAYLAND_DISPLAY "$wine" wineboot --init >/dev/null 2>&1
    "$wineserver" -w
    # Wine 8 finds its own fonts only in the prefix.
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
    "$wineserver" -p </dev/null >/dev/null 2>&1
    # A process that waits for input that never comes keeps the desktop in use (and its
    # process running); nothing of Wine's inherits this script's output.
    mkfifo "$wine_folder/idle"
    "$wine" cmd.exe <"$wine_folder/idle" >/dev/null 2>&1 &
    exec 8>"$wine_folder/idle"
}
end_wine() {
    exec 8>&- || true
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    # Debian's wineserver keeps its socket in a folder /tmp/wine-XXXXXX, whose name it writes
    # into the prefix; the folder outlives the server.
    local socket_folder=""
    [[ -f "$WINEPREFIX/wineserver" ]] && socket_folder="$(<"$WINEPREFIX/wineserver")"
    if [[ "$socket_folder" == wine-?????? && -d "/tmp/$socket_folder" ]]; then
        rm -rf --one-file-system "/tmp/$socket_folder"
    fi
    rm -rf --one-file-system "$wine_folder"
    wine_folder=""
}

# In-process figures, on the offscreen platform.
if [[ -z "$only" || "$only" == linux ]]; then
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
fi

# The browser build in headless Chromium.
if [[ -z "$only" || "$only" == web ]]; then
    /usr/bin/python3 "$root/bench/web/web_bench.py" "$web_build" "$results/web"
fi
if [[ "$only" == web ]]; then
    python3 "$root/bench/report.py" "$results"
    exit 0
fi

# Whole processes, under a virtual X server with a black root window.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -br 3>"$results/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [[ -s "$results/display" ]] && break
    sleep 0.1
done
[[ -s "$results/display" ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$results/display")"
if [[ -z "$only" || "$only" == linux ]]; then
echo "Running start-up and memory, $rounds rounds" >&2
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

# The synchronised program as its users run it: as an ordinary user and as root, pinned to
# two processors beside busy loops, each on an Xvfb of its own.
echo "Running clicks and closing on two busy processors" >&2
/usr/bin/python3 "$root/bench/loaded_desktop.py" "$build/synced/kringelei_synced" \
    >"$results/loaded.txt"
fi

# The Windows build under Wine, on the same X server as the start-up rows above.
if [[ -z "$only" || "$only" == windows ]]; then
    echo "Booting a Wine prefix" >&2
    boot_wine
    wine_results="$results/windows"
    mkdir -p "$wine_results"
    "$wine" --version >"$wine_results/wine-version.txt"

    echo "Running the hand-over round trip under Wine" >&2
    "$wine" "$windows_build/bench/bench_win32_handover.exe" </dev/null \
        >"$wine_results/handover.txt"

    # The watcher starts wine64, which becomes the program's process (its peak memory is
    # the program's); Wine's server and desktop run already. No window manager: the watcher
    # would take its frame for the program's window.
    echo "Running start-up and memory under Wine, $rounds rounds" >&2
    programs=(
        "minimal:$windows_build/bench/bench_win32_minimal_window.exe"
        "synced:$windows_build/synced/kringelei_synced.exe"
        "fast:$windows_build/fast/kringelei_fast.exe"
    )
    for round in $(seq 0 "$rounds"); do
        for entry in "${programs[@]}"; do
            # Through a file: a process of Wine's that outlived the program would hold a pipe.
            "$build/bench/bench_first_paint" --rss -- "$wine" "${entry#*:}" \
                </dev/null >"$wine_results/round"
            if ((round > 0)); then
                echo "${entry%%:*} $(<"$wine_results/round")" >>"$wine_results/process.txt"
            fi
        done
    done
    rm -f "$wine_results/round"

    echo "Running clicks with sixteen fast boxes under Wine" >&2
    /usr/bin/python3 "$root/bench/click_delay.py" -- \
        "$wine" "$windows_build/bench/bench_win32_click_delay.exe" \
        >"$wine_results/click-delay.txt"
    end_wine
fi

if [[ -z "$only" ]]; then
    python3 "$root/bench/report.py" "$results" --doc "$root/docs/performance.md"
else
    python3 "$root/bench/report.py" "$results"
fi
