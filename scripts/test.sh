#!/usr/bin/env bash
# Sets up and builds, then runs the whole test suite through CTest; then runs the in-process
# tests again in a ThreadSanitizer build and in an AddressSanitizer + UndefinedBehaviorSanitizer
# + LeakSanitizer build. Stops at the first failure.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

"$root/scripts/setup.sh" release
ctest --preset release

for preset in tsan asan; do
    "$root/scripts/setup.sh" "$preset"
    ctest --preset "$preset"
done
