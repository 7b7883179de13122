#!/bin/bash
# The demonstration's second act: the same scan recorded with the recorder
# in front of the simulated scanner, then replayed from its capture with no
# scanner at all, the replayed page compared with the first act's byte for
# byte, and the timeline of the capture written beside the page
# (docs/record-and-replay.md).
# Sourced at the end of demo.sh, or run on its own after it (demo-act.sh).
source "$(dirname "${BASH_SOURCE[0]}")/demo-act.sh"

ACT="$BUILD/demo/replay"
RECORD="$ACT/record"
REPLAY="$ACT/replay"
SESSION_LOG="$ACT/session-log.txt"
rm -rf "$ACT"
mkdir -p "$RECORD" "$REPLAY"

echo
echo "== second act: the scan recorded, then replayed without the scanner"
# The recorder stands in for the scanner's module under its name; the
# scanner's module, renamed, sits beside it.
cp "$BUILD/bin/IOManager.dll" "$BUILD/bin/iohost.exe" "$RECORD/"
cp "$BUILD/transports/record/qorusb2.dll" "$RECORD/qorusb2.dll"
cp "$BUILD/transports/qorusb2.dll" "$RECORD/simscanner.dll"
printf '[Record]\r\nModule=simscanner.dll\r\nCapture=scan.iocap\r\n' >"$RECORD/qorusb2.ini"
# The log is appended to: this session's lines are those after its end now.
log_start=$(($(stat -c %s "$QUILLORN/Log.txt" 2>/dev/null || echo 0) + 1))
echo "== recording: iohost --scan page.bmp, in $RECORD (qorusb2.ini: Module=simscanner.dll)"
record_result=0
(cd "$RECORD" && "$WINE" iohost.exe --scan page.bmp </dev/null | tr '\r' '\n' | grep -v -e '^Scanning \[' -e '^$') ||
    record_result=$?
if [ "$record_result" -ne 0 ] || [ ! -s "$RECORD/scan.iocap" ]; then
    echo "== the recording failed (iohost exit code $record_result)" >&2
    exit 1
fi
tail -c "+$log_start" "$QUILLORN/Log.txt" >"$SESSION_LOG" 2>/dev/null || true
echo "capture:  $RECORD/scan.iocap ($(grep -c -E '^(open|write|read|close) ' "$RECORD/scan.iocap") calls, $(stat -c %s "$RECORD/scan.iocap") bytes); its first lines:"
grep -v '^= ' "$RECORD/scan.iocap" | sed -n 1,9p  # sed reads on: no broken pipe

# No scanner here: the replayer serves the capture, strictly.
cp "$BUILD/bin/IOManager.dll" "$BUILD/bin/iohost.exe" "$REPLAY/"
cp "$BUILD/transports/replay/qorusb2.dll" "$REPLAY/qorusb2.dll"
cp "$RECORD/scan.iocap" "$REPLAY/qorusb2.iocap"
printf '[Replay]\r\nMode=strict\r\n' >"$REPLAY/qorusb2.ini"
echo "== replaying: iohost --scan page.bmp, in $REPLAY (no scanner module, the replayer and the capture)"
replay_result=0
(cd "$REPLAY" && "$WINE" iohost.exe --scan page.bmp </dev/null | tr '\r' '\n' | grep -v -e '^Scanning \[' -e '^$') ||
    replay_result=$?
echo "report:   $REPLAY/qorusb2.iocap.report.txt"
cat "$REPLAY/qorusb2.iocap.report.txt"
if cmp -s "$APP/page.bmp" "$REPLAY/page.bmp"; then
    echo "page:     $REPLAY/page.bmp is the first act's page byte for byte"
else
    echo "page:     $REPLAY/page.bmp differs from the first act's $APP/page.bmp" >&2
    replay_result=1
fi

echo "== the timeline of the capture, beside the page"
(cd "$RECORD" && "$WINE" "$BUILD/bin/iotrace.exe" scan.iocap --output timeline.html </dev/null | tr -d '\r')
cp "$RECORD/timeline.html" "$APP/timeline.html"
echo "timeline: $APP/timeline.html (open it in a browser; hover over a call for its bytes)"
if [ -s "$SESSION_LOG" ]; then
    (cd "$ACT" && "$WINE" "$BUILD/bin/iotrace.exe" --merge record/scan.iocap session-log.txt \
        --output scan-with-log.iocap </dev/null | tr -d '\r')
    echo "merged:   $ACT/scan-with-log.iocap, the capture with this session's log lines; a transaction of it:"
    grep -m 1 -B 1 -A 7 'Execute: \[6 bytes' <(grep -v '^= ' "$ACT/scan-with-log.iocap")
fi
if [ "$replay_result" -ne 0 ]; then
    echo "== the replay failed"
    exit "$replay_result"
fi
