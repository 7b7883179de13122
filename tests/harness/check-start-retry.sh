#!/bin/bash
# start-test-program.sh with a stand-in for Wine that fails to start the
# program at its first attempts: the start is tried again and noted, the
# exit code of the program that started passes through, and a program that
# never starts fails with its notes.
set -u
runner="$(cd "$(dirname "$0")/../support" && pwd)/start-test-program.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Fails to start (exit 53, no start noted) until its FAILURES are used up;
# then "starts", notes it and ends with 5.
cat >"$work/wine" <<'STAND_IN'
#!/bin/bash
count="$(dirname "$0")/count"
tries=$(( $(cat "$count" 2>/dev/null || echo 0) + 1 ))
echo "$tries" >"$count"
[ "$tries" -gt "$FAILURES" ] || exit 53
echo started >"$(printf '%s' "${IOM_START_MARK#Z:}" | tr '\\' /)"
exit 5
STAND_IN
failed=0
check() {  # FAILURES EXPECTED_STATUS EXPECTED_NOTES
    rm -f "$work/count"
    FAILURES="$1" bash "$runner" bash "$work/wine" -- test.exe --gtest_brief 2>"$work/notes"
    local status=$?
    local notes
    notes="$(grep -c 'start-test-program: test.exe did not start (exit code 53), attempt' "$work/notes")"
    if [ "$status" -ne "$2" ] || [ "$notes" -ne "$3" ]; then
        echo "FAILED: $1 failed starts gave exit code $status (expected $2) and $notes notes (expected $3):" >&2
        cat "$work/notes" >&2
        failed=1
    fi
}
check 0 5 0
check 2 5 2
check 3 53 3
grep -q 'test.exe never started' "$work/notes" || { echo "FAILED: no word that it never started" >&2; failed=1; }
exit "$failed"
