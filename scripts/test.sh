#!/usr/bin/env bash
# Sets up and builds, then runs the whole test suite through CTest; then builds the Windows
# programs (cross-compiled with mingw-w64) and runs their tests under Wine; then builds the
# site with Emscripten and runs its tests in headless Chromium and Firefox; then runs the
# in-process tests again in a ThreadSanitizer build and in an AddressSanitizer +
# UndefinedBehaviorSanitizer + LeakSanitizer build. Then does all of that once more on the
# other supported Debian release, in a fresh minimal root (scripts/test-other-release.sh:
# root, through sudo when not root, and Debian's archive); KRINGELEI_OTHER_RELEASE=0 leaves
# that part out. Stops at the first failure.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

"$root/scripts/setup.sh" release
ctest --preset release

"$root/scripts/setup.sh" windows
ctest --preset windows

"$root/scripts/setup.sh" web
ctest --preset web

for preset in tsan asan; do
    "$root/scripts/setup.sh" "$preset"
    ctest --preset "$preset"
done

if [[ "${KRINGELEI_OTHER_RELEASE:-1}" != 0 ]]; then
    sudo=()
    if ((EUID != 0)); then
        sudo=(sudo)
    fi
    "${sudo[@]}" "$root/scripts/test-other-release.sh"
fi
