#!/usr/bin/env bash
# Checks that every Windows executable given stands on its own on any 64-bit Windows: a PE32+
# x86-64 image, with address space layout randomisation (high-entropy, relocatable) and data
# execution prevention on, that imports only DLLs Windows itself ships. A DLL of the compiler's
# runtime (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll) means it was not linked
# statically. OBJDUMP names mingw-w64's objdump. Exits non-zero when a property is missing.
set -uo pipefail

objdump="${OBJDUMP:-x86_64-w64-mingw32-objdump}"
status=0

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
done

exit "$status"
