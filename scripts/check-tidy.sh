#!/bin/bash
# Runs clang-tidy-14 with the checks of .clang-tidy on IOManager.dll's
# sources and the TWAIN data source's (and the tree's headers they
# include), with the flags of the cross build: its inner build's compile
# database. Fails on any finding.
#   scripts/check-tidy.sh [BUILD]     BUILD defaults to build/mingw, built
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build/mingw}"
CLANG_TIDY="${CLANG_TIDY:-clang-tidy-14}"
command -v "$CLANG_TIDY" >/dev/null || { echo "error: $CLANG_TIDY is missing (Debian package clang-tidy-14)" >&2; exit 2; }
DATABASE="$BUILD/product"
[ -f "$DATABASE/compile_commands.json" ] || { echo "error: no $DATABASE/compile_commands.json: build $BUILD first" >&2; exit 2; }

cd "$ROOT"
"$CLANG_TIDY" --quiet -p "$DATABASE" iomanager/*.cpp twain/*.cpp 2>&1 |
    { grep -v '^[0-9]* warnings generated\.$' || true; }
echo "clang-tidy: no findings in" iomanager/*.cpp twain/*.cpp
