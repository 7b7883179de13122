#!/bin/bash
# Loads iotrace's pages in headless chromium (Debian's package "chromium"):
# the page of a small capture, whose calls are drawn one by one, and the
# page of a log of many sessions, which a script beside the page then uses
# as a person would: it pages the session list, follows a link of the
# failure index, zooms the timeline in and out with the buttons and the
# wheel, and writes what it saw into the page. The checks read the DOM
# after the scripts ran; a screenshot of the log's page shows its bins.
#   check-timeline-page.sh CAPTURE_PAGE.html CALLS LOG_PAGE.html
# CALLS is the number of port calls that the capture's page must draw.
set -euo pipefail
capture_page="$(realpath "$1")"
calls="$2"
log_page="$(realpath "$3")"
driven_page="${log_page%.html}.driven.html"
screenshot="${log_page%.html}.png"

fail() { echo "check-timeline-page: $*" >&2; exit 1; }

browser="$(command -v chromium || true)"
[ -n "$browser" ] || fail "chromium is missing: apt-get install -y --no-install-recommends chromium"
[ -s "$capture_page" ] || fail "no page at $capture_page"
[ -s "$log_page" ] || fail "no page at $log_page"

profile="$(mktemp -d)"
trap 'rm -rf "$profile"' EXIT
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync "--user-data-dir=$profile" --window-size=1280,1200)
# The sandbox needs user namespaces that root does not get here.
[ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
# Chromium's own messages, shown when it fails: they name the cause (no
# usable sandbox, no writable /dev/shm, ...).
messages="$profile/chromium-messages.txt"
browser_failed() { tail -n 5 "$messages" >&2; fail "$@"; }

# The DOM of a page after its scripts ran, timers included.
dump_dom() {  # PAGE DOM
    timeout 60 "$browser" "${flags[@]}" --virtual-time-budget=5000 --dump-dom "file://$1" \
        >"$2" 2>"$messages" || browser_failed "chromium could not load $1"
}
expect_count() {  # PATTERN COUNT WHAT DOM
    local found
    found=$(grep -o -- "$1" "$4" | wc -l)
    [ "$found" -eq "$2" ] || fail "$3: $found in the DOM, $2 expected ($4)"
}

# One session's calls, one by one.
dom="${capture_page%.html}.dom.html"
dump_dom "$capture_page" "$dom"
expect_count '<svg id="timeline"[^>]*data-drawn="calls"' 1 "timelines drawing single calls" "$dom"
expect_count '<rect class="call ' "$calls" "calls drawn" "$dom"
expect_count '<path class="failure-mark"' 3 "failure marks" "$dom"
expect_count '<circle class="retry-mark"' 2 "retry marks" "$dom"
expect_count '<polyline class="throughput"' 1 "throughput lines" "$dom"
expect_count '<tr class="failure failed-transaction"' 1 "failed transactions in the index" "$dom"
expect_count '<title>write #4 (transaction 2), session 1' 1 "hover texts of the second command" "$dom"
grep -q -- '^52 40 00 00 00$' "$dom" || fail "the hover text of write #4 lacks its bytes"

# Many sessions, used through the page's own controls.
{
    sed '/^<\/body>/,$d' "$log_page"
    printf '<script>\n'
    cat "$(dirname "$(realpath "$0")")/timeline-page-driver.js"
    printf '</script>\n</body>\n</html>\n'
} >"$driven_page"
dom="${log_page%.html}.dom.html"
dump_dom "$driven_page" "$dom"
grep -q '^<pre id="driver-report">' "$dom" || fail "the driver did not finish ($dom)"
sed -n '/^<pre id="driver-report">/,/<\/pre>/p' "$dom"
! grep -q '^FAIL ' "$dom" || fail "the page did not behave ($dom)"
grep -q '^PASS ' "$dom" || fail "the driver checked nothing ($dom)"

rm -f "$screenshot"
timeout 60 "$browser" "${flags[@]}" "--screenshot=$screenshot" "file://$log_page" >/dev/null \
    2>"$messages" || browser_failed "chromium could not take a screenshot of $log_page"
[ -f "$screenshot" ] || fail "no screenshot at $screenshot"
[ "$(head -c 8 "$screenshot" | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] ||
    fail "$screenshot is not a PNG image"
# A blank page of this size compresses to a few kilobytes; the tables and
# the bins make it many times larger.
size=$(stat -c %s "$screenshot")
[ "$size" -gt 40000 ] || fail "$screenshot has $size bytes: the page looks empty"
echo "timeline pages checked: $calls calls drawn; sessions, failures and zoom driven; screenshot $screenshot ($size bytes)"
