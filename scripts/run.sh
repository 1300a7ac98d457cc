#!/usr/bin/env bash
# Sets up and builds, then starts one of the programs: synced (the default) or fast.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="${1:-synced}"
case "$program" in
    synced | fast) ;;
    *) echo "usage: $0 [synced|fast]" >&2; exit 2 ;;
esac

"$root/scripts/setup.sh" release
exec "$root/build/release/$program/kringelei_$program"
