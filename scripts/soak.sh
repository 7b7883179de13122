#!/bin/bash
# Installs what is missing, builds everything and runs the endurance run
# under Wine: 1,000,000 transactions and 10,000 Open/Close cycles at level 0,
# then a shorter run at level 2 whose every line must be in "Log.txt", with
# memory, handles and modules before, at 10 % and at the end
# (docs/performance.md). `bash scripts/soak.sh --short` runs fewer steps.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/setup.sh"

install_missing
drop_root_after_install "$ROOT/scripts/soak.sh" "$@"
echo "== building in $BUILD"
build_all
echo "== endurance run (about a minute and a half; --short: seconds)"
run_bench_program soak "$@"
