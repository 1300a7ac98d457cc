#!/usr/bin/env bash
# Runs the README's test command (scripts/test.sh: set-up, build, the whole suite, both
# sanitizer builds) on another Debian release, as a user of that release would: in a fresh
# minimal root made with debootstrap, from a clean copy of the committed tree, with nothing
# but what the set-up installs there.
#
#   scripts/test-other-release.sh [RELEASE]
#
# RELEASE defaults to the other one of the two supported releases: trixie (Debian 13) on a
# Debian 12 machine, bookworm (Debian 12) on a Debian 13 one. Needs root (debootstrap,
# chroot, mounts) and the network. Packages come from the Debian mirror the machine's own apt
# uses. Downloaded packages are kept for the next run, one directory per release, under
# KRINGELEI_ROOT_CACHE (default /var/cache/kringelei): the root itself is made afresh every
# time and removed afterwards, whether the tests pass or not.
set -euo pipefail

source_tree="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

host_release="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
case "${1:-}" in
"") case "$host_release" in
    bookworm) release=trixie ;;
    trixie) release=bookworm ;;
    *) echo "Which release? This machine is '$host_release'; give bookworm or trixie." >&2; exit 2 ;;
    esac ;;
bookworm | trixie) release="$1" ;;
*) echo "usage: $0 [bookworm|trixie]" >&2; exit 2 ;;
esac

if ((EUID != 0)); then
    echo "$0 needs root (debootstrap, chroot, mounts)" >&2
    exit 1
fi
for tool in debootstrap chroot git tar mount umount; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

# The Debian mirror this machine's apt fetches its own release from.
mirror="$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(IDENTIFIER)' 2>/dev/null |
    awk -v release="$host_release" '$2 == release && $3 == "Packages" {print $1; exit}')"
mirror="${mirror:-http://deb.debian.org/debian/}"

cache="${KRINGELEI_ROOT_CACHE:-/var/cache/kringelei}/$release"
mkdir -p "$cache/debootstrap" "$cache/apt/partial"

work="$(mktemp -d "${TMPDIR:-/var/tmp}/kringelei-$release.XXXXXX")"
target="$work/root"
mounted=()

# Mount points at or below the root, deepest first.
mounts_below() {
    awk -v root="$target" '$5 == root || index($5, root "/") == 1 {print $5}' \
        /proc/self/mountinfo | sort -r
}

cleanup() {
    local status=$? pid i
    set +e
    # Whatever still runs inside the root was started by this run: end it.
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        [[ "$(readlink "/proc/$pid/root" 2>/dev/null)" == "$target" ]] && kill -KILL "$pid" 2>/dev/null
    done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -R "${mounted[i]}" 2>/dev/null || umount -R -l "${mounted[i]}"
    done
    # Any left by a debootstrap that failed half-way.
    local left
    for left in $(mounts_below); do
        umount -l "$left"
    done
    left="$(mounts_below)"
    if [[ -n "$left" ]]; then
        # Never delete through a mount: /dev of the machine is bound in there.
        echo "Still mounted, $work is left in place:" $left >&2
        exit 1
    fi
    rm -rf --one-file-system "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Prints how long the stage took.
stage() {
    local name="$1" start=$SECONDS
    shift
    echo "== $name"
    "$@"
    local took=$((SECONDS - start))
    printf '== %s: %dm%02ds\n' "$name" $((took / 60)) $((took % 60))
}

make_root() {
    local log="$work/debootstrap.log"
    if ! debootstrap --variant=minbase --cache-dir="$cache/debootstrap" \
        "$release" "$target" "$mirror" >"$log" 2>&1; then
        tail -n 30 "$log" >&2
        return 1
    fi
}

copy_tree() {
    # The committed tree, as a clone would have it: no build directories, no local changes.
    mkdir -p "$target/root/kringelei"
    git -C "$source_tree" archive --format=tar HEAD | tar -x -C "$target/root/kringelei"
    echo "$(git -C "$source_tree" rev-parse --short HEAD) copied to /root/kringelei"
}

bind() { # bind TARGET mount-arguments...
    local at="$target$1"
    shift
    mkdir -p "$at"
    mount "$@" "$at"
    mounted+=("$at")
}

run_suite() {
    bind /proc -t proc proc
    bind /sys -t sysfs sysfs
    # The machine's cgroups, in which the suite's processes run and which a test makes a
    # child of; a fresh sysfs has none mounted.
    bind /sys/fs/cgroup --rbind /sys/fs/cgroup
    mount --make-rslave "$target/sys/fs/cgroup"
    bind /dev --rbind /dev
    mount --make-rslave "$target/dev"
    # Packages apt downloads inside stay for the next run of this release.
    bind /var/cache/apt/archives --bind "$cache/apt"
    cp /etc/resolv.conf "$target/etc/resolv.conf"
    local environment=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
        LANG=C.UTF-8 TERM=dumb CI="${CI:-}" KRINGELEI_OTHER_RELEASE=0)
    # The authorities this machine trusts, for npm in the root: a network that reaches the
    # registry through a proxy of its own has its authority in the machine's list, which a
    # fresh root's list lacks.
    if [[ -r /etc/ssl/certs/ca-certificates.crt ]]; then
        cp /etc/ssl/certs/ca-certificates.crt "$target/root/machine-authorities.crt"
        environment+=(NODE_EXTRA_CA_CERTS=/root/machine-authorities.crt)
    fi
    [[ -n "${KRINGELEI_STRESS_SEED:-}" ]] && environment+=(KRINGELEI_STRESS_SEED="$KRINGELEI_STRESS_SEED")
    # In the background, so that an INT or TERM is handled at once (the clean-up ends what
    # runs inside) rather than when the whole suite is over.
    chroot "$target" /usr/bin/env -i "${environment[@]}" \
        /bin/bash -c 'cd /root/kringelei && scripts/test.sh && apt-get autoclean -qq' </dev/null &
    wait $!
}

echo "Debian $release in $target, from $mirror (packages kept in $cache)"
stage "debootstrap $release" make_root
stage "copy of the tree" copy_tree
stage "scripts/test.sh on $release" run_suite
