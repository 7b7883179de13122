# The start of the demonstration's later acts (demo-replay.sh and
# demo-twain.sh). Sourced at the end of demo.sh, an act uses demo.sh's ROOT,
# BUILD, WINE, APP, PREFIX (and QUILLORN); run on its own after demo.sh, it
# finds the same folders and starts the demonstration's Wine prefix itself.
# Each act sources this file first.
if [ -z "${BUILD:-}" ]; then
    ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    source "$ROOT/scripts/setup.sh"
fi
APP="${APP:-$BUILD/demo/app}"
PREFIX="${PREFIX:-$BUILD/demo/wineprefix}"
QUILLORN="${QUILLORN:-$PREFIX/drive_c/users/$(whoami)/AppData/Local/Quillorn}"
# The act itself is the file that sourced this one; run on its own, it is $0.
if [ "${BASH_SOURCE[1]}" = "$0" ]; then
    start_wine "$PREFIX"
    trap 'stop_wine "$PREFIX"' EXIT
fi
[ -f "$APP/page.bmp" ] || { echo "== no page of the first act in $APP: run scripts/demo.sh first" >&2; exit 1; }
