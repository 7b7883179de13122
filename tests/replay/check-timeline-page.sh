#!/bin/bash
# Loads the timeline page of iotrace in headless chromium (Debian's package
# "chromium"), checks the elements of the timeline in the page's DOM after
# its script ran, and takes a screenshot beside the page.
#   check-timeline-page.sh PAGE.html CALLS
# CALLS is the number of port calls that the page must draw.
set -euo pipefail
page="$(realpath "$1")"
calls="$2"
screenshot="${page%.html}.png"
dom="${page%.html}.dom.html"

fail() { echo "check-timeline-page: $*" >&2; exit 1; }

browser="$(command -v chromium || true)"
[ -n "$browser" ] || fail "chromium is missing: apt-get install -y --no-install-recommends chromium"
[ -s "$page" ] || fail "no page at $page"

profile="$(mktemp -d)"
trap 'rm -rf "$profile"' EXIT
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync "--user-data-dir=$profile" --window-size=1280,900)
# The sandbox needs user namespaces that root does not get here.
[ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
# Chromium's own messages, shown when it fails: they name the cause (no
# usable sandbox, no writable /dev/shm, ...).
messages="$profile/chromium-messages.txt"
browser_failed() { tail -n 5 "$messages" >&2; fail "$@"; }

timeout 60 "$browser" "${flags[@]}" --dump-dom "file://$page" >"$dom" 2>"$messages" ||
    browser_failed "chromium could not load $page"
expect_count() {  # PATTERN COUNT WHAT
    local found
    found=$(grep -o -- "$1" "$dom" | wc -l)
    [ "$found" -eq "$2" ] || fail "$3: $found in the DOM, $2 expected ($dom)"
}
expect_count '<svg id="timeline"' 1 "timeline drawings"
expect_count '<rect class="call ' "$calls" "calls drawn"
expect_count '<rect class="transaction failed"' 1 "failed transactions"
expect_count '<rect class="transaction done"' 2 "transactions done"
expect_count '<path class="failure-mark"' 3 "failure marks"
expect_count '<circle class="retry-mark"' 2 "retry marks"
expect_count '<polyline class="throughput"' 1 "throughput lines"
expect_count '<title>write #4 (transaction 2)' 1 "hover texts of the second command"
grep -q -- '^52 40 00 00 00</title>' "$dom" || fail "the hover text of write #4 lacks its bytes"

rm -f "$screenshot"
timeout 60 "$browser" "${flags[@]}" "--screenshot=$screenshot" "file://$page" >/dev/null 2>"$messages" ||
    browser_failed "chromium could not take a screenshot of $page"
[ -f "$screenshot" ] || fail "no screenshot at $screenshot"
[ "$(head -c 8 "$screenshot" | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] ||
    fail "$screenshot is not a PNG image"
# A blank page of this size compresses to a few kilobytes; the drawing
# makes it several times larger.
size=$(stat -c %s "$screenshot")
[ "$size" -gt 20000 ] || fail "$screenshot has $size bytes: the page looks empty"
echo "timeline page checked: $calls calls drawn, screenshot $screenshot ($size bytes)"
