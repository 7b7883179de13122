#!/bin/bash
# Installs what is missing, builds everything, and scans a page with the
# simulated scanner through IOManager.dll under Wine: the sample host
# iohost runs under odscapture, which shows the DLL's debugger-console
# trace; then the page and the log file are shown. Its second act
# (demo-replay.sh) records and replays the scan; its third (demo-twain.sh)
# scans the same page with twainscan through Wine's TWAIN DSM.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/setup.sh"

DEMO="$BUILD/demo"
APP="$DEMO/app"
PREFIX="$DEMO/wineprefix"
TRACE="$DEMO/trace.txt"

install_missing
drop_root_after_install "$ROOT/scripts/demo.sh" "$@"
echo "== building in $BUILD"
build_all

# The program folder as a driver installs it: the DLL, its host and the one
# transport module, the simulated scanner under the local module name.
rm -rf "$APP"
mkdir -p "$APP"
cp "$BUILD/bin/IOManager.dll" "$BUILD/bin/iohost.exe" "$BUILD/transports/qorusb2.dll" "$APP/"
echo "== program folder: IOManager.dll and qorusb2.dll (the simulated scanner) in the Visual Studio C++ ABI, iohost.exe (mingw-w64)"

start_wine "$PREFIX"
trap 'stop_wine "$PREFIX"' EXIT

# The user's local application-data folder as Wine gives it to programs;
# should Wine not tell, the profile Wine names after the user.
local_appdata_windows="$("$WINE" cmd.exe /c echo %LOCALAPPDATA% </dev/null | tr -d '\r')"
if [ -n "$local_appdata_windows" ] && [ "$local_appdata_windows" != "%LOCALAPPDATA%" ]; then
    LOCAL_APPDATA="$(realpath -m "$("$WINE" winepath.exe -u "$local_appdata_windows" </dev/null)")"
else
    LOCAL_APPDATA="$PREFIX/drive_c/users/$(whoami)/AppData/Local"
fi
QUILLORN="$LOCAL_APPDATA/Quillorn"
mkdir -p "$QUILLORN"
printf '[Modules]\r\nIOManager=2\r\n\r\n[Format]\r\nShowTime=1\r\nShowModule=1\r\nShowThread=1\r\n' \
    >"$QUILLORN/Debug.ini"
rm -f "$QUILLORN/Log.txt"  # the log is appended to: start this run's afresh
echo "== settings: $QUILLORN/Debug.ini (IOManager=2: trace to the debugger console and Log.txt)"

echo "== scanning: iohost --scan page.bmp, in $APP"
iohost_windows="$("$WINE" winepath.exe -w "$APP/iohost.exe" </dev/null)"
started_ms=$(($(date +%s%N) / 1000000))
scan_result=0
(cd "$APP" && "$WINE" "$BUILD/bin/odscapture.exe" --output "$("$WINE" winepath.exe -w "$TRACE" </dev/null)" \
    "$iohost_windows" --scan page.bmp </dev/null) || scan_result=$?
elapsed_ms=$(($(date +%s%N) / 1000000 - started_ms))

# The beginning shows the open, the identification, the parameters and the
# first band of the page with its one empty read and the retry after it;
# the end shows the last band and the close.
TRACE_HEAD=33
TRACE_TAIL=10
echo "== debugger-console trace, as odscapture received it ($TRACE)"
if [ -s "$TRACE" ]; then
    trace_lines=$(wc -l <"$TRACE")
    if [ "$trace_lines" -gt $((TRACE_HEAD + TRACE_TAIL + 1)) ]; then
        head -n "$TRACE_HEAD" "$TRACE"
        echo "... ($((trace_lines - TRACE_HEAD - TRACE_TAIL)) lines left out; all $trace_lines lines are in $TRACE)"
        tail -n "$TRACE_TAIL" "$TRACE"
    else
        cat "$TRACE"
    fi
else
    echo "(none: odscapture received no trace; check the settings file $QUILLORN/Debug.ini written above)"
fi

echo "== results (the scan took $elapsed_ms ms)"
if [ -f "$APP/page.bmp" ]; then
    echo "page:     $APP/page.bmp ($(stat -c %s "$APP/page.bmp") bytes)"
else
    echo "page:     none written"
fi
if [ -f "$QUILLORN/Log.txt" ]; then
    echo "log file: $QUILLORN/Log.txt ($(wc -l <"$QUILLORN/Log.txt") lines), its first lines:"
    head -n 12 "$QUILLORN/Log.txt"
else
    echo "log file: $QUILLORN/Log.txt is missing: check the settings file Debug.ini beside it and the Wine prefix $PREFIX"
fi
if [ "$scan_result" -ne 0 ]; then
    echo "== the scan failed (iohost exit code $scan_result)"
    exit "$scan_result"
fi

# The second act: the same scan recorded, replayed from its capture without
# the scanner, and its timeline written beside the page.
source "$ROOT/scripts/demo-replay.sh"

# The third act: the same page scanned by twainscan through Wine's DSM.
source "$ROOT/scripts/demo-twain.sh"
