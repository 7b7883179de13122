# Shared by test.sh and demo.sh: installs what is missing and builds.
# Sourced with ROOT set to the source tree; sets BUILD, WINEPREFIX, WINE.
set -euo pipefail

BUILD="${BUILD:-$ROOT/build/mingw}"
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

install_missing() {
    local missing=()
    command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
    [ -x "$WINE" ] || missing+=(wine64)
    command -v cmake >/dev/null || missing+=(cmake)
    [ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
    if [ ${#missing[@]} -gt 0 ]; then
        echo "== installing: ${missing[*]}"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
}

build_all() {
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$BUILD" -j "$(nproc)" 2>&1 | grep -v '^\[' || true
    [ -f "$BUILD/bin/IOManager.dll" ]
}

# A Wine prefix inside the build folder, never the user's ~/.wine: the
# tests' "$BUILD/wineprefix", or the one given. Its server is started before
# any test and stopped afterwards: the first Wine process would otherwise
# leave services holding the caller's output pipes.
start_wine() {
    export WINEPREFIX="${1:-$BUILD/wineprefix}"
    export WINEDEBUG=-all
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "== creating Wine prefix $WINEPREFIX"
        "$WINE" wineboot -i </dev/null >/dev/null 2>&1 || true
    fi
    "$WINESERVER" -p </dev/null >/dev/null 2>&1 || true  # already running is fine
    "$WINE" wineboot -u </dev/null >/dev/null 2>&1 || true
}

stop_wine() {
    WINEPREFIX="${1:-$BUILD/wineprefix}" "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
}
