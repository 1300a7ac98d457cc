#!/usr/bin/env bash
# Runs a 64-bit Windows program under Wine (Debian's wine64 alone; no 32-bit Wine needed).
#
#   wine-run.sh PROGRAM.exe [ARGUMENT...]
#       Runs the program and exits with its exit status. It runs in the Wine prefix whose path
#       the file $KRINGELEI_WINE_PREFIX_RECORD holds, when that variable is set (a prefix made
#       with --boot), on the X display $KRINGELEI_WINE_DISPLAY or else the recorded Xvfb;
#       otherwise in a fresh prefix of its own, made in a temporary folder, booted, and ended
#       and removed afterwards.
#   wine-run.sh --boot RECORD
#       Makes a fresh prefix in a new temporary folder, boots it, and writes its path to
#       RECORD. A prefix that RECORD still names from an earlier run is ended first. It also
#       starts a private Xvfb with openbox for the programs' windows (Wine makes no window
#       without an X display), whose display and processes RECORD.display holds.
#   wine-run.sh --end RECORD
#       Ends every Wine process of the prefix RECORD names (wineserver -k), removes its
#       temporary folder, and RECORD; ends the Xvfb. Without RECORD there is nothing to end.
#   wine-run.sh --prefix PREFIX PROGRAM.exe [ARGUMENT...]
#       Runs the program in the Wine prefix PREFIX, which is kept: booted first when it is
#       new. For a person running the programs (scripts/run.sh windows).
#   wine-run.sh --stop RECORD
#       Ends every Wine process of the prefix RECORD names and waits until its server has
#       gone; the prefix stays, and the next program starts Wine's desktop process anew, on
#       that program's display.
#
# Every prefix gets Wine's own fonts (Debian's fonts-wine) in its Fonts folder: Debian's Wine 8
# finds them nowhere else, and without them Tahoma, MS Sans Serif and the System font, the
# faces of Windows' dialogs, all come out as whatever fontconfig offers (DejaVu Sans), wider.
#
# CMake runs the Windows build's programs through it (CMAKE_CROSSCOMPILING_EMULATOR). Booting
# a prefix takes about 13 s, so the tests of one ctest run share one, made and ended by a
# fixture. Whatever is missing (Wine, the recorded prefix) is an error, never a reason to
# pass.
set -euo pipefail
shopt -s inherit_errexit

fail() {
    echo "wine-run.sh: $*" >&2
    exit 1
}

# Quiet, and neither Mono nor Gecko: with them Wine would offer to download and install them.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# Debian keeps the 64-bit loader and its server in Wine's own folder; the package "wine" adds
# wrappers on the PATH. The first one found of the names given.
find_wine_tool() {
    local name
    for name in "$@"; do
        if [[ -x "/usr/lib/wine/$name" ]]; then
            echo "/usr/lib/wine/$name"
            return
        fi
    done
    for name in "$@"; do
        if command -v "$name" >/dev/null; then
            command -v "$name"
            return
        fi
    done
    fail "no ${1} found: Debian's package wine64 provides it"
}
wine="$(find_wine_tool wine64)"
wineserver="$(find_wine_tool wineserver64 wineserver)"

# Prefixes live in temporary folders named like this, and nothing else is ever removed.
folder_template="kringelei-wine.XXXXXX"
folder_pattern="kringelei-wine.??????"

# recorded_prefix RECORD: the booted prefix the record names.
recorded_prefix() {
    local record="$1" prefix
    [[ -s "$record" ]] || fail "$record names no Wine prefix: its set-up (--boot) did not run"
    prefix="$(<"$record")"
    [[ -f "$prefix/system.reg" ]] || fail "the Wine prefix $prefix is not booted"
    echo "$prefix"
}

# in_prefix PREFIX COMMAND...: runs the command for the prefix. Without TMPDIR: Debian's
# Wine 10 aborts ("free(): invalid pointer") whenever TMPDIR is set, even to /tmp.
in_prefix() {
    local prefix="$1"
    shift
    env -u TMPDIR WINEPREFIX="$prefix" "$@"
}

# boot PREFIX: makes and boots the prefix, with no display: nothing the boot might show
# reaches the user's desktop. Its output goes to stderr.
boot() {
    local prefix="$1"
    in_prefix "$prefix" env -u DISPLAY -u WAYLAND_DISPLAY "$wine" wineboot --init >&2 &&
        in_prefix "$prefix" "$wineserver" -w >&2 &&
        add_fonts "$prefix"
}

# add_fonts PREFIX: copies Wine's fonts that the prefix's Fonts folder lacks into it.
wine_fonts=/usr/share/wine/fonts
add_fonts() {
    local fonts="$1/drive_c/windows/Fonts" font
    mkdir -p "$fonts"
    for font in "$wine_fonts"/*; do
        [[ -f "$font" && ! -e "$fonts/$(basename "$font")" ]] || continue
        cp "$font" "$fonts/"
    done
}

new_prefix() {
    local folder
    folder="$(mktemp -d "${TMPDIR:-/tmp}/$folder_template")"
    local prefix="$folder/prefix"
    # stdout carries the prefix's path.
    if ! boot "$prefix"; then
        end_prefix "$prefix"
        fail "booting a Wine prefix in $folder failed"
    fi
    echo "$prefix"
}

# Ends every process of the prefix and waits for its server to go.
stop_prefix() {
    local prefix="$1"
    # -k fails when no server runs any more: nothing is left to end then.
    in_prefix "$prefix" "$wineserver" -k 2>/dev/null || true
    in_prefix "$prefix" "$wineserver" -w 2>/dev/null || true
}

end_prefix() {
    local prefix="$1" folder
    folder="$(dirname "$prefix")"
    stop_prefix "$prefix"
    # Debian's wineserver keeps its socket in a folder /tmp/wine-XXXXXX, whose name it writes
    # into the prefix; the folder outlives the server.
    local socket_folder=""
    [[ -f "$prefix/wineserver" ]] && socket_folder="$(<"$prefix/wineserver")"
    if [[ "$socket_folder" == wine-?????? && -d "/tmp/$socket_folder" ]]; then
        rm -rf --one-file-system "/tmp/$socket_folder"
    fi
    # shellcheck disable=SC2053 # the pattern is meant to match
    if [[ "$(basename "$folder")" == $folder_pattern && -d "$folder" ]]; then
        rm -rf --one-file-system "$folder"
    fi
}

# start_display RECORD: starts an Xvfb on a display number it picks itself, detached from
# this script (ctest waits for whatever holds its output), with openbox on it, and writes
# "DISPLAY XVFB-PID OPENBOX-PID" to RECORD.display.
start_display() {
    local record="$1" number_file pid number=""
    number_file="$(mktemp)"
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$number_file" </dev/null >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 600); do
        number="$(tr -dc 0-9 <"$number_file")"
        [[ -n "$number" ]] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$number_file"
    if [[ -z "$number" ]]; then
        kill "$pid" 2>/dev/null || true
        fail "Xvfb did not start (Debian's package xvfb provides it)"
    fi
    # A window manager, as a desktop has: without one, Wine waits 2 s for every window it
    # destroys to be withdrawn.
    setsid env DISPLAY=":$number" openbox </dev/null >/dev/null 2>&1 &
    echo ":$number $pid $!" >"$record.display"
}

end_display() {
    local record="$1" display pid manager
    [[ -s "$record.display" ]] || return 0
    read -r display pid manager <"$record.display"
    kill "$manager" "$pid" 2>/dev/null || true
    rm -f "$record.display"
}

case "${1:-}" in
--boot)
    (($# == 2)) || fail "usage: $0 --boot RECORD"
    record="$2"
    if [[ -s "$record" ]]; then
        end_prefix "$(<"$record")"
    fi
    end_display "$record"
    start=$SECONDS
    prefix="$(new_prefix)"
    echo "$prefix" >"$record"
    start_display "$record"
    echo "Wine $("$wine" --version) prefix $prefix booted in $((SECONDS - start)) s"
    ;;
--end)
    (($# == 2)) || fail "usage: $0 --end RECORD"
    record="$2"
    # No record: the boot failed (and cleaned up after itself) or never ran.
    if [[ -s "$record" ]]; then
        end_prefix "$(<"$record")"
        rm -f "$record"
    fi
    end_display "$record"
    ;;
--prefix)
    (($# >= 3)) || fail "usage: $0 --prefix PREFIX PROGRAM.exe [ARGUMENT...]"
    prefix="$2"
    shift 2
    export WINEARCH=win64
    if [[ ! -f "$prefix/system.reg" ]]; then
        echo "Making the Wine prefix $prefix (once; it takes a while)" >&2
        mkdir -p "$(dirname "$prefix")"
        boot "$prefix" || fail "booting the Wine prefix $prefix failed"
    fi
    # Also when fonts-wine came after the prefix.
    add_fonts "$prefix"
    exec env -u TMPDIR WINEPREFIX="$prefix" "$wine" "$@"
    ;;
--stop)
    (($# == 2)) || fail "usage: $0 --stop RECORD"
    prefix="$(recorded_prefix "$2")"
    stop_prefix "$prefix"
    ;;
"" | -*)
    fail "usage: $0 PROGRAM.exe [ARGUMENT...] | --prefix PREFIX PROGRAM.exe [ARGUMENT...] | --boot RECORD | --end RECORD | --stop RECORD"
    ;;
*)
    if [[ -n "${KRINGELEI_WINE_PREFIX_RECORD:-}" ]]; then
        record="$KRINGELEI_WINE_PREFIX_RECORD"
        prefix="$(recorded_prefix "$record")"
        # The recorded Xvfb, unless the caller brings a display of its own.
        display="${KRINGELEI_WINE_DISPLAY:-}"
        if [[ -z "$display" ]]; then
            [[ -s "$record.display" ]] || fail "$record.display names no X display"
            read -r display _ <"$record.display"
        fi
        exec env -u TMPDIR -u WAYLAND_DISPLAY DISPLAY="$display" WINEPREFIX="$prefix" "$wine" "$@"
    fi
    prefix="$(new_prefix)"
    # Ended also when the run is cut short; the program's exit status stays the script's.
    trap 'end_prefix "$prefix"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    in_prefix "$prefix" "$wine" "$@"
    ;;
esac
