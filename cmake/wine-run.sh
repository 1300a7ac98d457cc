#!/usr/bin/env bash
# Runs a 64-bit Windows program under Wine (Debian's wine64 alone; no 32-bit Wine needed).
#
#   wine-run.sh PROGRAM.exe [ARGUMENT...]
#       Runs the program and exits with its exit status. It runs in the Wine prefix whose path
#       the file $KRINGELEI_WINE_PREFIX_RECORD holds, when that variable is set (a prefix made
#       with --boot); otherwise in a fresh prefix of its own, made in a temporary folder,
#       booted, and ended and removed afterwards.
#   wine-run.sh --boot RECORD
#       Makes a fresh prefix in a new temporary folder, boots it, and writes its path to
#       RECORD. A prefix that RECORD still names from an earlier run is ended first.
#   wine-run.sh --end RECORD
#       Ends every Wine process of the prefix RECORD names (wineserver -k), removes its
#       temporary folder, and RECORD. Without RECORD there is nothing to end.
#   wine-run.sh --stop RECORD
#       Ends every Wine process of the prefix RECORD names and waits until its server has
#       gone; the prefix stays, and the next program starts Wine's desktop process anew, on
#       that program's display.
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

new_prefix() {
    local folder
    folder="$(mktemp -d "${TMPDIR:-/tmp}/$folder_template")"
    local prefix="$folder/prefix"
    # No display for the boot: nothing it might show reaches the user's desktop.
    # Its output goes to stderr: stdout carries the prefix's path.
    if ! in_prefix "$prefix" env -u DISPLAY -u WAYLAND_DISPLAY "$wine" wineboot --init >&2 ||
        ! in_prefix "$prefix" "$wineserver" -w >&2; then
        end_prefix "$prefix"
        fail "booting a Wine prefix in $folder failed"
    fi
    add_fonts "$prefix"
    echo "$prefix"
}

# Wine 8 does not look for its own fonts (MS Sans Serif among them) in its data folder, and
# draws text in whatever fontconfig offers instead: the prefix gets a copy of them, as Wine 10
# finds them anyway.
add_fonts() {
    local fonts=/usr/share/wine/fonts target="$1/drive_c/windows/Fonts"
    [[ -d "$fonts" ]] || return 0
    mkdir -p "$target"
    cp -n "$fonts"/* "$target"/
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

case "${1:-}" in
--boot)
    (($# == 2)) || fail "usage: $0 --boot RECORD"
    record="$2"
    if [[ -s "$record" ]]; then
        end_prefix "$(<"$record")"
    fi
    start=$SECONDS
    prefix="$(new_prefix)"
    echo "$prefix" >"$record"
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
    ;;
--stop)
    (($# == 2)) || fail "usage: $0 --stop RECORD"
    prefix="$(recorded_prefix "$2")"
    stop_prefix "$prefix"
    ;;
"" | -*)
    fail "usage: $0 PROGRAM.exe [ARGUMENT...] | --boot RECORD | --end RECORD | --stop RECORD"
    ;;
*)
    if [[ -n "${KRINGELEI_WINE_PREFIX_RECORD:-}" ]]; then
        prefix="$(recorded_prefix "$KRINGELEI_WINE_PREFIX_RECORD")"
        exec env -u TMPDIR WINEPREFIX="$prefix" "$wine" "$@"
    fi
    prefix="$(new_prefix)"
    # Ended also when the run is cut short; the program's exit status stays the script's.
    trap 'end_prefix "$prefix"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    in_prefix "$prefix" "$wine" "$@"
    ;;
esac
