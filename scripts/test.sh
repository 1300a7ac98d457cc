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
# Each of the browser's tests holds a browser busy, and more browsers than processors slow
# one another until cases fail: they run as many at once as there are processors this run may
# use (nproc counts those its affinity mask leaves it; a test that needs more, PROCESSORS,
# runs with fewer beside it). The preset itself runs one at a time, since CMake's presets can
# only fix a number, which would be too many on a small machine and too few on a large one.
ctest --preset web --parallel "$(nproc)"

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
