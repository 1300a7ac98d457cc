#!/usr/bin/env bash
# Checks that every C++ source of the tree is laid out as the tree's .clang-format says:
# names each file that is not, with what clang-format would change, and fails.
#
#   check_format.sh SOURCE_DIR
#
# CLANG_FORMAT names the clang-format to use.
set -euo pipefail

source_dir="$1"
clang_format="${CLANG_FORMAT:-clang-format}"
command -v "$clang_format" >/dev/null || { echo "$clang_format is missing" >&2; exit 1; }
cd "$source_dir"

mapfile -d '' files < <(find core window synced fast platform tests bench packaging \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
((${#files[@]})) || { echo "no C++ sources found in $source_dir" >&2; exit 1; }

status=0
for file in "${files[@]}"; do
    if ! "$clang_format" --style=file --dry-run -Werror "$file" 2>/dev/null; then
        echo "$file is not laid out as .clang-format says; clang-format would change:"
        "$clang_format" --style=file "$file" | diff -u "$file" - | sed -n '3,40p' || true
        status=1
    fi
done
echo "${#files[@]} files checked with $("$clang_format" --version)"
exit "$status"
