#!/usr/bin/env bash
# Sets up and builds, then runs the whole test suite through CTest.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/setup.sh" release
ctest --preset release
