#!/bin/bash
# Builds the fuzz targets of fuzz/ natively with clang-14 and libFuzzer and
# runs each of them, side by side, for the given time:
#   bash scripts/fuzz.sh [--time SECONDS] [TARGET...]
# (60 seconds and every target unless given). Each run starts from the
# target's seed corpus in the tree (fuzz/<target>/corpus) and the inputs
# that earlier runs found ($BUILD/fuzz/<target>/found). A finding stops the
# script with a non-zero exit code, the fuzzer's report and the input that
# caused it ($BUILD/fuzz/<target>/crash-...): fix the fault, then add the
# input to the target's corpus.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/setup.sh"

seconds=60
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
    --time)
        [ $# -ge 2 ] && [[ "$2" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [--time SECONDS] [TARGET...]" >&2; exit 2; }
        seconds="$2"
        shift 2
        ;;
    -*) echo "usage: $0 [--time SECONDS] [TARGET...]" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
    esac
done

install_missing
drop_root_after_install "$ROOT/scripts/fuzz.sh" --time "$seconds" "${targets[@]}"

FUZZ_BUILD="$BUILD/fuzz"
cmake -S "$ROOT/fuzz" -B "$FUZZ_BUILD" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Release >/dev/null
if ! cmake --build "$FUZZ_BUILD" -j "$(nproc)" 2>&1 | { grep -v '^\[' || true; }; then
    echo "error: the fuzz build failed (messages above)" >&2
    exit 1
fi
[ ${#targets[@]} -gt 0 ] || mapfile -t targets <"$FUZZ_BUILD/targets.txt"

# One target's run; its fuzzer's output goes to <target>/fuzz.log.
run_target() {
    local name="$1" work="$FUZZ_BUILD/$1"
    mkdir -p "$work/found"
    rm -f "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*
    "$FUZZ_BUILD/bin/$name" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
        -artifact_prefix="$work/" "$work/found" "$ROOT/fuzz/$name/corpus" >"$work/fuzz.log" 2>&1
}

echo "== fuzzing ${targets[*]} for $seconds s each"
pids=()
for name in "${targets[@]}"; do
    [ -x "$FUZZ_BUILD/bin/$name" ] || { echo "error: no fuzz target '$name' (fuzz/CMakeLists.txt lists them)" >&2; exit 2; }
    run_target "$name" &
    pids+=($!)
done
failed=0
for index in "${!targets[@]}"; do
    name="${targets[$index]}"
    log="$FUZZ_BUILD/$name/fuzz.log"
    if wait "${pids[$index]}"; then
        echo "$name: no finding ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') inputs run)"
    else
        failed=1
        echo "$name: FINDING (the fuzzer's output, from $log):" >&2
        tail -n 60 "$log" >&2
        ls "$FUZZ_BUILD/$name"/crash-* "$FUZZ_BUILD/$name"/leak-* "$FUZZ_BUILD/$name"/timeout-* \
            "$FUZZ_BUILD/$name"/oom-* 2>/dev/null >&2 || true
    fi
done
exit "$failed"
