#!/bin/bash
# Installs what is missing, builds everything and runs all tests under Wine.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/setup.sh"

install_missing
echo "== building in $BUILD"
build_all
start_wine
trap stop_wine EXIT
echo "== running tests"
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" --timeout 600
