#!/bin/bash
# Lists the C++ files of the tree that clang-format-14 would change under
# .clang-format, and fails when there is one. `--diff` shows the changes.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CLANG_FORMAT="${CLANG_FORMAT:-clang-format-14}"
command -v "$CLANG_FORMAT" >/dev/null || { echo "error: $CLANG_FORMAT is missing (Debian package clang-format-14)" >&2; exit 2; }

cd "$ROOT"
# Listed first, so that a tree git cannot read fails the check instead of
# passing it with no file checked.
files="$(git ls-files '*.cpp' '*.h' 'runtime/include/new')" ||
    { echo "error: git cannot list the files of $ROOT (Debian package git)" >&2; exit 2; }
[ -n "$files" ] || { echo "error: git lists no C++ files in $ROOT" >&2; exit 2; }
differing=0
while IFS= read -r file; do
    if ! "$CLANG_FORMAT" --style=file "$file" | cmp -s "$file" -; then
        echo "$file"
        [ "${1:-}" = "--diff" ] && "$CLANG_FORMAT" --style=file "$file" | diff -u "$file" - || true
        differing=$((differing + 1))
    fi
done <<<"$files"
if [ "$differing" -gt 0 ]; then
    echo "$differing files differ from .clang-format (run $CLANG_FORMAT -i --style=file on them)" >&2
    exit 1
fi
