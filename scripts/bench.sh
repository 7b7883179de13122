#!/bin/bash
# Installs what is missing, builds everything and runs the benchmark under
# Wine: IOManager.dll over an in-memory transport module, each figure side
# by side with its reference, printed as a table (docs/performance.md).
# `bash scripts/bench.sh net` measures the network module on the loopback
# address and a scan through netscanner instead; `--short` runs a few short
# rounds only.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/setup.sh"

install_missing
drop_root_after_install "$ROOT/scripts/bench.sh" "$@"
echo "== building in $BUILD"
build_all
echo "== benchmark (under a minute; --short: seconds)"
run_bench_program bench "$@"
