#!/bin/bash
# Installs what is missing, builds everything and runs all tests under Wine.
# Arguments go to ctest: `bash scripts/test.sh -R manager_tests` runs one
# test program.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/setup.sh"

install_missing
drop_root_after_install "$ROOT/scripts/test.sh" "$@"
# The build and the tests' prefix are this run's alone until it ends:
# another test run of this build waits before it builds, and no script
# stops the prefix's server meanwhile (start_wine keeps the claim).
claim_prefix "$BUILD/wineprefix"
echo "== building in $BUILD"
build_all
start_wine
trap stop_wine EXIT
lay_out_twain_source
echo "== running tests"
without_prefix_locks ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" --timeout 600 "$@"
