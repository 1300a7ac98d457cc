#!/usr/bin/env bash
# Checks the programs' command line:
#
#   check_command_line.sh VERSION PROGRAM...
#
# -h/--help/--help-all and -v/--version print on standard output, nothing on standard error,
# and exit 0 without reaching a window system: they run with the X11 platform and no display,
# where making the application, let alone a window, would end the program with an error.
# Qt's own options before them change nothing. Any other argument still starts the program:
# on the offscreen platform it is still running a while later.
set -uo pipefail

version="$1"
shift
# Qt warns on standard error when the locale is not UTF-8; the checks are about the programs.
export LC_ALL=C.UTF-8

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Arguments | what standard output must be (help: the usage text; version: one line).
answers=(
    "--help|help"
    "-h|help"
    "--help-all|help"
    "--version|version"
    "-v|version"
    "--version --help|version"
    "-platform offscreen --version|version"
    "-reverse --help|help"
    "--no-such-option -style fusion -h|help"
)
# Arguments the program starts its window with, as it always did.
starts=(
    ""
    "-platform offscreen"
    "--no-such-option"
    "some-word"
    "-reverse -style fusion"
)

for program in "$@"; do
    name="$(basename "$program")"
    for entry in "${answers[@]}"; do
        read -r -a args <<<"${entry%|*}"
        what="${entry#*|}"
        env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
            timeout 30 "$program" "${args[@]}" >"$work/out" 2>"$work/err" </dev/null
        status=$?
        label="$name ${args[*]}"
        [[ $status -eq 0 ]] || fail "$label: exit status $status, $(cat "$work/err")"
        [[ -s "$work/err" ]] && fail "$label: wrote to standard error: $(cat "$work/err")"
        case "$what" in
        version)
            [[ "$(cat "$work/out")" == "$name $version" ]] ||
                fail "$label: printed '$(cat "$work/out")', not '$name $version'"
            ;;
        help)
            head -n1 "$work/out" | grep -q -x -F "Usage: $program [options]" ||
                fail "$label: no usage line: $(head -n1 "$work/out")"
            for option in '-h, --help' '-v, --version' '-platform'; do
                grep -q -F -e "$option" "$work/out" || fail "$label: help does not name $option"
            done
            ;;
        esac
    done

    for entry in "${starts[@]}"; do
        read -r -a args <<<"$entry"
        QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.qpa.*=false' \
            "$program" "${args[@]}" >"$work/out" 2>&1 </dev/null &
        pid=$!
        sleep 2
        if kill -0 "$pid" 2>/dev/null; then
            kill "$pid"
            wait "$pid" 2>/dev/null
        else
            wait "$pid"
            fail "$name ${args[*]}: ended with status $? instead of showing its window: $(cat "$work/out")"
        fi
    done
done

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "command line: all checks passed"
