#!/bin/bash
# The demonstration's third act: the same page scanned by a TWAIN
# application, twainscan, through Wine's Data Source Manager (twain_32.dll),
# which loads our data source from c:\windows\twain_64\sane.ds with
# IOManager.dll and the simulated scanner beside it; the page is compared
# with the first act's pixel for pixel.
# Sourced at the end of demo.sh, or run on its own after it (demo-act.sh).
source "$(dirname "${BASH_SOURCE[0]}")/demo-act.sh"

ACT="$BUILD/demo/twain"
rm -rf "$ACT"
mkdir -p "$ACT"
cp "$BUILD/bin/twainscan.exe" "$ACT/"

echo
echo "== third act: the same page scanned by a TWAIN application through Wine's DSM"
WINEPREFIX="$PREFIX" lay_out_twain_source
echo "== data source: $PREFIX/drive_c/windows/twain_64/sane.ds (qortwain.ds), IOManager.dll and qorusb2.dll beside it"
# The source's page is a frame of its physical page: in pixels (ICAP_UNITS
# 5, TWUN_PIXELS), the first act's 640 x 480.
frame="--set ICAP_UNITS=5 --set ICAP_FRAMES=0,0,640,480"
echo "== scanning: twainscan --scan page.bmp $frame, in $ACT"
log_start=$(($(stat -c %s "$QUILLORN/Log.txt" 2>/dev/null || echo 0) + 1))
twain_result=0
# shellcheck disable=SC2086  # the frame's options are words of their own
(cd "$ACT" && "$WINE" twainscan.exe --scan page.bmp $frame </dev/null | tr -d '\r') || twain_result=$?
if [ "$twain_result" -ne 0 ] || [ ! -f "$ACT/page.bmp" ]; then
    echo "== the TWAIN scan failed (twainscan exit code $twain_result)" >&2
    exit 1
fi
echo "trace:    $(tail -c "+$log_start" "$QUILLORN/Log.txt" 2>/dev/null | wc -l) lines of the data source's IOManager in $QUILLORN/Log.txt"

# The pixels begin where each file's header says (bytes 10 to 13); the
# headers differ in the resolution they give.
pixels() { tail -c "+$(($(od -An -tu4 -j10 -N4 "$1") + 1))" "$1"; }
if cmp -s <(pixels "$APP/page.bmp") <(pixels "$ACT/page.bmp"); then
    echo "page:     $ACT/page.bmp has the first act's pixels, pixel for pixel"
else
    echo "page:     $ACT/page.bmp differs from the first act's $APP/page.bmp" >&2
    exit 1
fi
