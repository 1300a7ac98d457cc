#!/usr/bin/env bash
# Checks what a desktop finds after installing the programs, in a throw-away root; the real
# system is never touched.
#
#   check_packaging.sh install BUILD_DIR APP_ID   cmake --install into a temporary DESTDIR
#   check_packaging.sh deb     BUILD_DIR APP_ID   cpack -G DEB, then unpack the .deb
#
# Either way the tree under <root>/usr must hold both programs, a valid menu entry for each
# whose command and icon are there too, the icon in the hicolor theme (32 x 32 PNG and SVG),
# a manual page for each program that man finds and shows, the copyright and changelog, and
# AppStream metainfo that names both menu entries and that the validator accepts with no
# issue but the one the project cannot help yet: it has no homepage to name. The .deb must
# also depend on the package of every library the programs link, by the name this Debian
# release gives it, and lintian must report no error and no warning on it.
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

# The validator must find nothing but the missing homepage. AppStream before 1.0 (Debian 12)
# does not know the <developer> element yet, which AppStream 1.0 (Debian 13) asks for: there,
# and only there, that one unknown tag is let pass too.
#   check_appstream validate FILE | validate-tree ROOT
check_appstream() {
    local output status issues unexpected
    status=0
    output="$(appstreamcli "$1" --no-net --explain "$2" 2>&1)" || status=$?
    # One line per issue: "W url-homepage-missing", "I unknown-tag developer", ...
    issues="$(sed -n -E 's/^ *([EWI]): [^ ]+ ([a-z0-9-]+)(.*)$/\1 \2\3/p' <<<"$output")"
    local allowed=('W url-homepage-missing')
    if [[ "$(appstreamcli --version)" =~ version:\ 0\. ]]; then
        allowed+=('I unknown-tag developer')
    fi
    unexpected="$(grep -v -x -F "${allowed[@]/#/-e}" <<<"$issues" || true)"
    if [[ -n "$unexpected" ]] || { ((status)) && [[ -z "$issues" ]]; }; then
        fail "appstreamcli $1 $2 reported:"
        echo "$output" >&2
    fi
}

# The package that installed library file $1. dpkg knows each file by the path its package
# gives, which on a merged /usr may be the other one of /lib/... and /usr/lib/....
package_of() {
    local path="$1" candidate found
    for candidate in "$path" "$(readlink -f "$path")" "/usr${path#/usr}" "${path#/usr}"; do
        # "package[:arch]: path", besides lines about diversions of that path.
        found="$(dpkg -S "$candidate" 2>/dev/null | grep -v '^diversion ' || true)"
        if [[ -n "$found" ]]; then
            head -n1 <<<"$found" | sed 's/[:,].*//'
            return 0
        fi
    done
    return 1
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

    for program in kringelei_synced kringelei_fast; do
        local page="$share/man/man1/$program.1.gz"
        if [[ ! -f "$page" ]]; then
            fail "man/man1/$program.1.gz missing"
            continue
        fi
        gzip -t "$page" || fail "$page is not gzip data"
        [[ "$(MANPATH="$share/man" man -w "$program" 2>&1)" == "$page" ]] ||
            fail "man does not find $program's page: $(MANPATH="$share/man" man -w "$program" 2>&1)"
        local shown
        shown="$(MANPATH="$share/man" MANWIDTH=80 man "$program" 2>&1)" || fail "man $program failed: $shown"
        grep -q -E "^ +$program +- " <<<"$shown" || fail "man $program shows no NAME line: $shown"
        grep -q -F -e '--version' <<<"$shown" || fail "man $program does not describe --version"
    done
    local doc="$share/doc/kringelei"
    grep -q -x -F 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        "$doc/copyright" 2>/dev/null || fail "doc/kringelei/copyright missing or not machine-readable"
    [[ "$(zcat "$doc/changelog.gz" 2>/dev/null | head -n1)" == "kringelei ("* ]] ||
        fail "doc/kringelei/changelog.gz missing or not a changelog"

    local metainfo="$share/metainfo/$app_id.metainfo.xml"
    if [[ -f "$metainfo" ]]; then
        check_appstream validate "$metainfo"
        # As lintian runs it on a package: the whole tree, menu entries and icons too.
        check_appstream validate-tree "$(dirname "$usr")"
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

    [[ "$(dpkg-deb -f "$deb" Package)" == kringelei ]] || fail "package not named kringelei"
    dpkg -x "$deb" "$work/root"
    check_tree "$work/root/usr"

    # Every library a program links (its NEEDED entries, found where the loader finds them)
    # comes from a package, named as this release names it: the package must depend on it.
    # Besides, the Qt platform plugins, without which no window opens.
    depends="$(dpkg-deb -f "$deb" Depends)"
    packages="$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')"
    needed=(qt6-qpa-plugins)
    for program in kringelei_synced kringelei_fast; do
        binary="$work/root/usr/bin/$program"
        resolved="$(ldd "$binary")"
        for soname in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
            # "name => path (address)", or for the loader itself "path (address)".
            path="$(awk -v name="$soname" '$1 == name && $2 == "=>" {print $3}
                $2 != "=>" && substr($1, length($1) - length(name)) == "/" name {print $1}' \
                <<<"$resolved")"
            if [[ -z "$path" || ! -e "$path" ]]; then
                fail "$program: $soname not found"
                continue
            fi
            if ! package="$(package_of "$path")"; then
                fail "$program: no package holds $path ($soname)"
                continue
            fi
            needed+=("$package")
        done
    done
    for package in $(printf '%s\n' "${needed[@]}" | sort -u); do
        grep -q -x -F "$package" <<<"$packages" || fail "Depends lacks $package: $depends"
    done

    # Debian's own checker: no error and no warning.
    if ! report="$(lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1)" ||
        grep -q -E '^[EW]: ' <<<"$report"; then
        fail "lintian reported:"
        echo "$report" >&2
    fi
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
