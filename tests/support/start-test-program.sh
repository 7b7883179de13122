#!/bin/bash
# Runs one test program for ctest:
#   start-test-program.sh EMULATOR... -- PROGRAM ARGUMENTS...
# (the words of the emulator that runs Windows programs, then the program).
# Under load Wine now and then fails to start a program at all: it ends
# before the program's main has run, with no word from the program. The
# test main notes its start in the file that IOM_START_MARK names (as a
# Windows path); a run that ends without that note is a start that failed.
# It is tried again, up to 3 times, each failure noted on standard error
# with the exit code, and a program that never starts says so. A program
# that started ends the script with its own exit code.
set -u
ATTEMPTS=3
emulator=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    emulator+=("$1")
    shift
done
shift
program="$1"
mark="$(mktemp)"
trap 'rm -f "$mark"' EXIT
windows_mark="Z:$(printf '%s' "$mark" | tr / '\\')"
status=0
for attempt in $(seq 1 "$ATTEMPTS"); do
    : >"$mark"
    IOM_START_MARK="$windows_mark" "${emulator[@]}" "$@"
    status=$?
    [ -s "$mark" ] && exit "$status"
    echo "start-test-program: $program did not start (exit code $status), attempt $attempt of $ATTEMPTS" >&2
    [ "$attempt" -lt "$ATTEMPTS" ] && sleep "$attempt"
done
echo "start-test-program: $program never started; the messages above are Wine's and the program's" >&2
[ "$status" -ne 0 ] && exit "$status"
exit 1
