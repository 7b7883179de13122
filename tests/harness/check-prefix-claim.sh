#!/bin/bash
# The Wine prefixes of scripts/setup.sh serve one script at a time: while
# one script holds a prefix (start_wine), another one's stop_wine and
# null-driver restart leave its server alone and its start_wine waits; once
# the holder has ended, all of them work. Wine is a stand-in that notes
# each call.
set -u
export root="$(cd "$(dirname "$0")/../.." && pwd)"
export work="$(mktemp -d)"
trap 'touch "$work/release"; wait; rm -rf "$work"' EXIT
prefix="$work/wineprefix"
mkdir -p "$prefix"
touch "$prefix/system.reg"
cat >"$work/wine" <<'STAND_IN'
#!/bin/bash
echo "$CALLER $(basename "$0") $*" >>"$(dirname "$0")/calls"
STAND_IN
chmod +x "$work/wine"
ln -s wine "$work/wineserver"

# As a script of ours: setup.sh with the stand-ins, then the commands given.
as_script() {  # CALLER COMMANDS
    CALLER="$1" ROOT="$root" WORK="$work" bash -c "source \"\$ROOT/scripts/setup.sh\"
        WINE=\"\$WORK/wine\" WINESERVER=\"\$WORK/wineserver\"
        $2"
}
failed=0
fail() {
    echo "FAILED: $*" >&2
    failed=1
}
calls_of() { grep -c "^$1 " "$work/calls" 2>/dev/null; }

as_script holder "start_wine '$prefix'; touch '$work/held'
    while [ ! -e '$work/release' ]; do sleep 0.1; done" &
for _ in $(seq 100); do [ -e "$work/held" ] && break; sleep 0.1; done
[ -e "$work/held" ] || fail "the holder never claimed the prefix"

message="$(as_script other "stop_wine '$prefix'" 2>&1)"
[[ "$message" == *"in use by another script"* ]] || fail "stop_wine beside a holder said: $message"
as_script other "WINEPREFIX='$prefix' use_null_graphics_driver" 2>/dev/null &&
    fail "the null driver was set in a prefix another script holds"
[ "$(calls_of other)" = 0 ] || fail "Wine was called on a held prefix: $(cat "$work/calls")"
message="$(timeout 2 bash -c "$(declare -f as_script); as_script waiter \"start_wine '$prefix'\"" 2>&1)"
[ $? -eq 124 ] || fail "a second start_wine did not wait for the holder"
[[ "$message" == *"== waiting for the Wine prefix"* ]] || fail "the waiting start_wine said: $message"
[ "$(calls_of waiter)" = 0 ] || fail "the waiting start_wine called Wine"

touch "$work/release"
wait
as_script other "stop_wine '$prefix'" 2>/dev/null
grep -qx "other wineserver -k" "$work/calls" || fail "stop_wine of a free prefix did not stop its server"
timeout 10 bash -c "$(declare -f as_script); as_script later \"start_wine '$prefix'; stop_wine '$prefix'\"" ||
    fail "start_wine of a free prefix did not go through"
[ "$(calls_of later)" = 3 ] || fail "start and stop of a free prefix: $(grep '^later' "$work/calls")"
exit "$failed"
