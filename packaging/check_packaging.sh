#!/usr/bin/env bash
# Checks what a desktop finds after installing the programs, in a throw-away root; the real
# system is never touched.
#
#   check_packaging.sh install BUILD_DIR APP_ID   cmake --install into a temporary DESTDIR
#   check_packaging.sh deb     BUILD_DIR APP_ID   cpack -G DEB, then unpack the .deb
#
# Either way the tree under <root>/usr must hold both programs, a valid menu entry for each
# whose command and icon are there too, the icon in the hicolor theme (32 x 32 PNG and SVG)
# and valid AppStream metainfo that names both menu entries.
set -euo pipefail

mode="$1"
build="$2"
app_id="$3"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Runs a checking tool; its output is shown only when it fails.
run_check() {
    local output
    if ! output="$("$@" 2>&1)"; then
        fail "$* reported:"
        echo "$output" >&2
    fi
}

check_tree() {
    local usr="$1"
    local share="$usr/share"
    local hicolor="$share/icons/hicolor"

    for program in kringelei_synced kringelei_fast; do
        [[ -f "$usr/bin/$program" && -x "$usr/bin/$program" ]] || fail "bin/$program missing"
    done

    local png="$hicolor/32x32/apps/$app_id.png"
    local svg="$hicolor/scalable/apps/$app_id.svg"
    [[ -f "$png" ]] && file -b "$png" | grep -q '^PNG image data, 32 x 32,' ||
        fail "$png is not a 32 x 32 PNG: $(file -b "$png" 2>&1)"
    [[ -f "$svg" ]] && file -b "$svg" | grep -q 'SVG' ||
        fail "$svg is not an SVG picture: $(file -b "$svg" 2>&1)"

    local entries=("$app_id.Synced.desktop" "$app_id.Fast.desktop")
    for entry in "${entries[@]}"; do
        local desktop="$share/applications/$entry"
        if [[ ! -f "$desktop" ]]; then
            fail "applications/$entry missing"
            continue
        fi
        run_check desktop-file-validate "$desktop"
        for key in 'Name' 'Name\[de\]' 'Comment' 'Comment\[de\]'; do
            grep -q "^$key=." "$desktop" || fail "$entry has no ${key//\\/}"
        done
        # What the menu starts and shows must be installed alongside.
        local exec icon
        exec="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
        [[ -n "$exec" && -x "$usr/bin/$exec" ]] || fail "$entry starts '$exec', not in bin"
        icon="$(sed -n 's/^Icon=//p' "$desktop")"
        [[ "$icon" == "$app_id" ]] || fail "$entry shows icon '$icon', not the installed $app_id"
    done

    local metainfo="$share/metainfo/$app_id.metainfo.xml"
    if [[ -f "$metainfo" ]]; then
        run_check appstreamcli validate --no-net --explain "$metainfo"
        for entry in "${entries[@]}"; do
            grep -q "<launchable type=\"desktop-id\">$entry</launchable>" "$metainfo" ||
                fail "metainfo does not launch $entry"
        done
    else
        fail "metainfo/$app_id.metainfo.xml missing"
    fi
}

case "$mode" in
install)
    DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
    check_tree "$work/root/usr"
    ;;
deb)
    (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null)
    debs=("$work"/out/*.deb)
    [[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || {
        echo "FAIL: cpack made no single .deb: ${debs[*]}" >&2
        exit 1
    }
    deb="${debs[0]}"

    # Everything under /usr, where the desktop looks; nothing under /usr/local or elsewhere.
    contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
    misplaced="$(grep -v -E '^\./$|^\./usr/' <<<"$contents" || true)"
    misplaced+="$(grep -E '^\./usr/local/' <<<"$contents" || true)"
    [[ -z "$misplaced" ]] || fail "files outside /usr: $misplaced"

    # The libraries the programs link, from the package's dependencies.
    depends="$(dpkg-deb -f "$deb" Depends)"
    packages="$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')"
    for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
        grep -q -x -F "$library" <<<"$packages" || fail "Depends lacks $library: $depends"
    done
    [[ "$(dpkg-deb -f "$deb" Package)" == kringelei ]] || fail "package not named kringelei"

    dpkg -x "$deb" "$work/root"
    check_tree "$work/root/usr"
    ;;
*)
    echo "usage: $0 install|deb BUILD_DIR APP_ID" >&2
    exit 2
    ;;
esac

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "$mode: all checks passed"
