#!/usr/bin/env bash
# Checks that every Windows executable given stands on its own on any 64-bit Windows: a PE32+
# x86-64 image, with address space layout randomisation (high-entropy, relocatable) and data
# execution prevention on, that imports only DLLs Windows itself ships. A DLL of the compiler's
# runtime (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll) means it was not linked
# statically. OBJDUMP names mingw-w64's objdump. Exits non-zero when a property is missing.
#
#   check_windows_executable.sh [--resources | --program] EXECUTABLE...
#
# --resources: each also carries the programs' resources (the icon, a version resource and
# the manifest; see check_windows_resources.py). --program: each is one of the programs, so
# besides its resources it is a GUI program (no console window opens with it) of at most
# 2 MiB.
set -uo pipefail

objdump="${OBJDUMP:-x86_64-w64-mingw32-objdump}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
status=0

resources=0
program=0
case "${1:-}" in
--resources) resources=1; shift ;;
--program) resources=1; program=1; shift ;;
-*) echo "usage: $0 [--resources | --program] EXECUTABLE..." >&2; exit 2 ;;
esac
max_program_bytes=$((2 * 1024 * 1024))

# Windows' own DLLs that the programs and tests may import. Add one only if every Windows
# the programs run on ships it.
system_dlls=(kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll msvcrt.dll comctl32.dll
    comdlg32.dll ole32.dll oleaut32.dll oleacc.dll uxtheme.dll dwmapi.dll shcore.dll winmm.dll
    version.dll)

fail() {
    echo "$1: $2" >&2
    status=1
}

for exe in "$@"; do
    if ! headers="$("$objdump" --file-headers --private-headers "$exe")"; then
        fail "$exe" "not readable as a PE image"
        continue
    fi
    if ! grep -Eq 'file format pei-x86-64' <<<"$headers"; then
        fail "$exe" "not an x86-64 PE image"
        continue
    fi
    grep -Eq '^Magic[[:space:]]+020b' <<<"$headers" || fail "$exe" "not PE32+"

    characteristics="$(awk '$1 == "DllCharacteristics" {print $2}' <<<"$headers")"
    for flag in 0x20:HIGH_ENTROPY_VA 0x40:DYNAMIC_BASE 0x100:NX_COMPAT; do
        ((0x${characteristics:-0} & ${flag%%:*})) || fail "$exe" "${flag#*:} is off"
    done

    dlls="$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")"
    [[ -n "$dlls" ]] || fail "$exe" "imports no DLL at all: not what mingw-w64 links"
    while read -r dll; do
        [[ -z "$dll" ]] && continue
        [[ " ${system_dlls[*]} " == *" ${dll,,} "* ]] ||
            fail "$exe" "imports $dll, which Windows does not ship"
    done <<<"$dlls"

    if ((program)); then
        subsystem="$(awk '$1 == "Subsystem" {print $2}' <<<"$headers")"
        [[ "$subsystem" == 00000002 ]] ||
            fail "$exe" "subsystem ${subsystem:-unknown}, not the Windows GUI (00000002)"
        bytes="$(stat -c %s "$exe")"
        ((bytes <= max_program_bytes)) || fail "$exe" "$bytes bytes, more than 2 MiB"
    fi
    if ((resources)); then
        python3 "$here/check_windows_resources.py" "$exe" || status=1
    fi
done

exit "$status"
