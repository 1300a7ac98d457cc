#!/usr/bin/env bash
# Sets up and builds, then starts one of the programs: synced (the default) or fast. It builds
# only the program it starts (no tests, no benchmarks): scripts/test.sh builds everything.
#
#   run.sh [synced|fast]            the Linux program (build/release)
#   run.sh windows [synced|fast]    the Windows program (build/windows) under Wine, in a Wine
#                                   prefix kept in ~/.cache/kringelei/wine
#   run.sh web [synced|fast]        the site (build/web/site), served on 127.0.0.1 with the
#                                   headers of cross-origin isolation; prints the address of
#                                   the program's page and opens it in the desktop's browser
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
system=linux
if [[ "${1:-}" == windows || "${1:-}" == web ]]; then
    system="$1"
    shift
fi
program="${1:-synced}"
case "$program" in
    synced | fast) ;;
    *) echo "usage: $0 [synced|fast] | $0 windows [synced|fast] | $0 web [synced|fast]" >&2; exit 2 ;;
esac

if [[ "$system" == web ]]; then
    "$root/scripts/setup.sh" web kringelei_web_site
    exec /usr/bin/python3 "$root/packaging/web/serve.py" --open "$program.html" "$root/build/web/site"
fi

if [[ "$system" == windows ]]; then
    "$root/scripts/setup.sh" windows "kringelei_$program"
    exe="$root/build/windows/$program/kringelei_$program.exe"
    [[ -f "$exe" ]] || { echo "$0: the Windows build made no $exe" >&2; exit 1; }
    exec "$root/cmake/wine-run.sh" --prefix "${XDG_CACHE_HOME:-$HOME/.cache}/kringelei/wine" "$exe"
fi

"$root/scripts/setup.sh" release "kringelei_$program"
exec "$root/build/release/$program/kringelei_$program"
