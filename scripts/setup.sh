#!/usr/bin/env bash
# Installs the Debian packages that are missing (scripts/debian-packages.txt), then
# configures and builds the given CMake preset (release by default; "windows" builds the
# Windows programs with mingw-w64). The list holds what every preset needs, so any preset is
# set up by the same installation.
#
#   setup.sh [PRESET [TARGET...]]
#
# With no target it builds everything of the preset: programs, tests and benchmarks. Given
# targets, it builds only those and what they need (scripts/run.sh builds just the program
# it starts, e.g. "setup.sh release kringelei_fast").
#
# A line of the list may name alternatives, "new-name | old-name": the package counts as
# there when any of them is installed, and otherwise the first name this release's archive
# knows is installed. So one list serves Debian 12 and Debian 13.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${1:-release}"
shift $(($# ? 1 : 0))
targets=("$@")

# Whether the package is installed, or provided by one that is (NodeSource's nodejs, say,
# brings npm).
installed() {
    [[ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" == "installed" ]] ||
        dpkg-query -W -f='${db:Status-Status}\t${Provides}\n' 2>/dev/null | awk -F'\t' -v name="$1" '
            $1 == "installed" {
                n = split($2, provided, ", ")
                for (i = 1; i <= n; i++) { sub(/ .*/, "", provided[i]); if (provided[i] == name) found = 1 }
            }
            END { exit !found }'
}

# The lines none of whose names is installed, each as its names separated by spaces.
missing=()
while IFS= read -r line; do
    line="${line%%#*}"
    read -r -a names <<<"${line//|/ }"
    ((${#names[@]})) || continue
    found=0
    for name in "${names[@]}"; do
        if installed "$name"; then
            found=1
            break
        fi
    done
    ((found)) || missing+=("${names[*]}")
done <"$root/scripts/debian-packages.txt"

if ((${#missing[@]})); then
    sudo=()
    if ((EUID != 0)); then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq
    # Of each line's names, the first one the archive offers (one with an install candidate).
    packages=()
    for line in "${missing[@]}"; do
        read -r -a names <<<"$line"
        chosen=""
        for name in "${names[@]}"; do
            policy="$(apt-cache policy "$name" 2>/dev/null)"
            if grep -q '^ *Candidate: [^(]' <<<"$policy"; then
                chosen="$name"
                break
            fi
        done
        if [[ -z "$chosen" ]]; then
            echo "No package of '${line// / | }' is known to this release's archive" >&2
            exit 1
        fi
        packages+=("$chosen")
    done
    echo "Installing: ${packages[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${packages[@]}" </dev/null
fi

cd "$root"
if [[ "$preset" == web ]]; then
    # What the browser build's tests run in the pages (the accessibility checker), from the
    # npm registry at the versions tests/web/npm/package-lock.json pins, into the build's
    # own folder.
    npm_dir="$root/build/web/npm"
    if ! cmp -s "$root/tests/web/npm/package-lock.json" "$npm_dir/package-lock.json" ||
        [[ ! -d "$npm_dir/node_modules" ]]; then
        rm -rf "$npm_dir"
        mkdir -p "$npm_dir"
        cp "$root/tests/web/npm/package.json" "$root/tests/web/npm/package-lock.json" "$npm_dir/"
        # Node trusts its own list of authorities, not the system's; a network that reaches
        # the registry through a proxy of its own is trusted through the system's list.
        system_authorities=/etc/ssl/certs/ca-certificates.crt
        if [[ -z "${NODE_EXTRA_CA_CERTS:-}" && -r "$system_authorities" ]]; then
            export NODE_EXTRA_CA_CERTS="$system_authorities"
        fi
        (cd "$npm_dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
    fi
fi
cmake --preset "$preset" >/dev/null
if ((${#targets[@]})); then
    cmake --build --preset "$preset" --target "${targets[@]}"
else
    cmake --build --preset "$preset"
fi
