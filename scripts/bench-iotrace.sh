#!/bin/bash
# Measures iotrace on generated level-2 logs of 1 MB, 10 MB, 100 MB and
# 1 GB (or the sizes given, in MB): iotrace's time and peak memory under
# Wine, the page's size, and headless chromium's time to its first
# screenshot, beside chromium's time for an empty page in the same run.
# The logs and pages go to $BUILD/iotrace-bench (about 1.2 GB of disk).
#   bash scripts/bench-iotrace.sh [MB...]
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/setup.sh"

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 10 100 1000)
install_missing
drop_root_after_install "$ROOT/scripts/bench-iotrace.sh" "${sizes[@]}"
[ -x /usr/bin/time ] || { echo "error: /usr/bin/time is missing: apt-get install -y time" >&2; exit 2; }
echo "== building in $BUILD"
build_all
work="$BUILD/iotrace-bench"
mkdir -p "$work"
start_wine "$work/wineprefix"
trap 'stop_wine "$work/wineprefix"' EXIT

flags=(--headless --disable-gpu --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --window-size=1280,1200)
[ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
# Seconds that chromium takes to load PAGE and write its screenshot.
render_seconds() {
    local profile start
    profile="$(mktemp -d)"
    start=$(date +%s.%N)
    timeout 600 chromium "${flags[@]}" "--user-data-dir=$profile" "--screenshot=$work/shot.png" \
        "file://$1" >/dev/null 2>&1
    awk -v start="$start" -v stop="$(date +%s.%N)" 'BEGIN { printf "%.2f", stop - start }'
    rm -rf "$profile"
}
printf '<!DOCTYPE html>\n<title>empty</title>\n' >"$work/empty.html"
echo "chromium, empty page: $(render_seconds "$work/empty.html") s"
printf '%-8s %12s %10s %12s %10s %12s\n' log bytes iotrace-s peak-MB page-MB chromium-s
for mb in "${sizes[@]}"; do
    log="$work/log-$mb.txt"
    [ -s "$log" ] || bash "$ROOT/tests/replay/make-log.sh" $((mb * 1000000)) "$log"
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$WINE" "$BUILD/bin/iotrace.exe" "$log" \
        --output "$work/page-$mb.html" >/dev/null
    read -r seconds kilobytes <"$work/time.txt"
    page=$(stat -c %s "$work/page-$mb.html")
    printf '%-8s %12s %10s %12s %10s %12s\n' "${mb}MB" "$(stat -c %s "$log")" "$seconds" \
        "$((kilobytes / 1024))" "$(awk -v bytes="$page" 'BEGIN { printf "%.2f", bytes / 1000000 }')" \
        "$(render_seconds "$work/page-$mb.html")"
done
