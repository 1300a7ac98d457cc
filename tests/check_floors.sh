#!/usr/bin/env bash
# The platform's floors (docs/design.md, "The platform"): an include runs only towards the
# interface. platform/api/ includes nothing else of platform/, platform/testing/ only api/,
# platform/base/ only api/ and itself, and a layer's folder no other layer's (the Qt layer
# the POSIX threads'). Names every include that runs the other way.
set -euo pipefail
root="${1:?usage: check_floors.sh SOURCE_DIR}"
cd "$root/platform"
layers=(qt win32 web posix)
wrong=0
check() {  # check FOLDER ALLOWED-FLOOR...
    local folder="$1" allowed
    shift
    allowed="$(IFS='|'; echo "$*")"
    while IFS= read -r hit; do
        echo "platform/$hit"
        wrong=1
    done < <(grep -rnE '#include "platform/' "$folder" | grep -vE "#include \"platform/($allowed)/" || true)
}
check api api
check testing api
check base api base
for layer in "${layers[@]}"; do
    case "$layer" in
        qt) check "$layer" api base qt posix ;;
        *) check "$layer" api base "$layer" ;;
    esac
done
if ((wrong)); then
    echo "the includes above run away from the interface" >&2
    exit 1
fi
echo "every include inside platform/ runs towards the interface"
