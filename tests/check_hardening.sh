#!/usr/bin/env bash
# Checks that every executable given is hardened the way Debian hardens its packages, by
# reading its ELF data: a position-independent executable, full RELRO (read-only relocations
# bound at start-up), the stack protector, and libc calls checked by _FORTIFY_SOURCE.
# READELF names the readelf to use. Where no libc call of a binary could be fortified (no
# buffer size known at compile time), COMPILE_COMMANDS, the build's compile_commands.json,
# shows whether _FORTIFY_SOURCE was on. Exits non-zero when a property is missing.
set -uo pipefail

readelf="${READELF:-readelf}"
compile_commands="${COMPILE_COMMANDS:-}"
status=0

fail() {
    echo "$1: $2" >&2
    status=1
}

for binary in "$@"; do
    if ! header="$("$readelf" --file-header --wide "$binary")"; then
        fail "$binary" "not readable as ELF"
        continue
    fi
    dynamic="$("$readelf" --dynamic --wide "$binary")"
    segments="$("$readelf" --segments --wide "$binary")"
    symbols="$("$readelf" --dyn-syms --wide "$binary")"

    grep -Eq '^ *Type: +DYN ' <<<"$header" && grep -Eq '\(FLAGS_1\).* PIE' <<<"$dynamic" ||
        fail "$binary" "not a position-independent executable"
    grep -Eq '^ *GNU_RELRO ' <<<"$segments" ||
        fail "$binary" "no RELRO segment"
    grep -Eq '\(BIND_NOW\)|\(FLAGS\).* BIND_NOW|\(FLAGS_1\).* NOW' <<<"$dynamic" ||
        fail "$binary" "relocations not bound at start-up (no BIND_NOW): RELRO is only partial"
    grep -Eq ' __stack_chk_fail(@|$)' <<<"$symbols" ||
        fail "$binary" "no stack protector (__stack_chk_fail is not used)"
    if ! grep -E ' __[a-z0-9_]+_chk(@| |$)' <<<"$symbols" | grep -qv ' __stack_chk_fail'; then
        # No call had a buffer size known at compile time, so the binary cannot show the
        # fortification: then every translation unit must have been compiled with it.
        if [[ -z "$compile_commands" ]]; then
            fail "$binary" "no fortified libc call (no __*_chk function is used)"
        elif unfortified="$(grep -E '"command"' "$compile_commands" |
            grep -Ev -- '-D_FORTIFY_SOURCE=[23].* -O[123s]|-O[123s].* -D_FORTIFY_SOURCE=[23]')"; then
            fail "$binary" "$(wc -l <<<"$unfortified") translation units compiled without _FORTIFY_SOURCE and optimisation"
        fi
    fi
    ((status == 0)) && echo "$binary: hardened"
done
exit "$status"
