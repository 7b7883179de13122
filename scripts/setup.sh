# Shared by test.sh, demo.sh, bench.sh and soak.sh: installs what is missing and builds.
# Sourced with ROOT set to the source tree; sets BUILD, WINEPREFIX, WINE.
set -euo pipefail

BUILD="${BUILD:-$ROOT/build/mingw}"
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
WINE_INCLUDE=/usr/include/wine/wine
WINE_IMPORT_LIBRARIES=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows

# The Debian package of each program or file the build and the tests call.
missing_packages() {
    local missing=()
    need_command() { command -v "$1" >/dev/null 2>&1 || missing+=("$2"); }
    need_file() { [ -e "$1" ] || missing+=("$2"); }
    need_command make make
    need_command cmake cmake
    need_command x86_64-w64-mingw32-gcc-posix gcc-mingw-w64-x86-64-posix
    need_command x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
    need_command x86_64-w64-mingw32-windres binutils-mingw-w64-x86-64
    need_command x86_64-w64-mingw32-dlltool binutils-mingw-w64-x86-64
    need_command x86_64-w64-mingw32-objdump binutils-mingw-w64-x86-64
    need_command x86_64-w64-mingw32-nm binutils-mingw-w64-x86-64
    need_command clang-cl-14 clang-tools-14
    need_command lld-link-14 lld-14
    need_command llvm-lib-14 llvm-14
    need_command llvm-rc-14 llvm-14
    need_command llvm-mt-14 llvm-14
    need_file "$WINE" wine64
    need_file "$WINESERVER" wine64
    need_file "$WINE_INCLUDE/windows/windows.h" wine64-tools
    need_file "$WINE_IMPORT_LIBRARIES/libucrtbase.a" wine64-tools
    need_file /usr/src/googletest/CMakeLists.txt googletest
    need_command chromium chromium  # the timeline page's browser test
    # Chromium's setuid sandbox, for where it may not make user namespaces
    # (a chroot, a container); without a sandbox a normal user's chromium
    # does not start.
    need_file /usr/lib/chromium/chrome-sandbox chromium-sandbox
    need_command git git  # the format check takes the tree's files from git
    need_command clang-format-14 clang-format-14
    need_command clang-tidy-14 clang-tidy-14
    # The fuzz targets (scripts/fuzz.sh): clang-14 with libFuzzer and the
    # sanitizers' runtimes.
    need_command clang++-14 clang-14
    need_file /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a libclang-rt-14-dev
    [ ${#missing[@]} -eq 0 ] || printf '%s\n' "${missing[@]}" | sort -u | paste -sd ' ' -
}

# Installing may need root; building never does. Run as a normal user, the
# packages are installed through sudo when it is there; without it the
# script says what to run as root and stops.
install_missing() {
    local missing
    missing="$(missing_packages)"
    [ -n "$missing" ] || return 0
    local install="DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing"
    echo "== installing: $missing"
    if [ "$(id -u)" -eq 0 ]; then
        apt-get update -qq
        sh -c "$install" >/dev/null
    elif command -v sudo >/dev/null 2>&1; then
        sudo apt-get update -qq
        sudo sh -c "$install" >/dev/null
    else
        echo "error: these packages are missing and there is no sudo to install them. As root, run:" >&2
        echo "    apt-get update && apt-get install -y --no-install-recommends $missing" >&2
        exit 1
    fi
    missing="$(missing_packages)"
    if [ -n "$missing" ]; then
        echo "error: still missing after the installation: $missing" >&2
        exit 1
    fi
}

# Under sudo, everything after the installation runs as the user who called
# sudo, so that the build tree and the Wine prefixes stay theirs (Wine also
# refuses a prefix that belongs to another user). Call with the script's
# own path and arguments.
drop_root_after_install() {
    if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
        echo "== going on as $SUDO_USER"
        exec sudo -u "$SUDO_USER" -H -- bash "$@"
    fi
}

# Configures and builds everything; a failed step stops the script with the
# compiler's messages (the progress lines alone are left out).
build_all() {
    if [ -e "$BUILD" ] && [ ! -O "$BUILD" ]; then
        echo "error: $BUILD belongs to $(stat -c %U "$BUILD"), not to $(id -un) (an earlier run as another user?)." >&2
        echo "Remove it (for example: sudo rm -rf '$BUILD') and run the script again." >&2
        exit 1
    fi
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
    if ! cmake --build "$BUILD" -j "$(nproc)" 2>&1 | { grep -v '^\[' || true; }; then
        echo "error: the build failed (messages above)" >&2
        exit 1
    fi
}

# A Wine prefix inside the build folder, never the user's ~/.wine: the
# tests' "$BUILD/wineprefix", or the one given. Its server is started before
# any test and stopped afterwards: the first Wine process would otherwise
# leave services holding the caller's output pipes. The prefix is claimed
# first (claim_prefix): a script that finds it in use by another waits.
start_wine() {
    export WINEPREFIX="${1:-$BUILD/wineprefix}"
    export WINEDEBUG=-all
    claim_prefix "$WINEPREFIX"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "== creating Wine prefix $WINEPREFIX"
        wine_quietly "$WINE" wineboot -i
        use_null_graphics_driver
    fi
    wine_quietly "$WINESERVER" -p  # already running is fine
    wine_quietly "$WINE" wineboot -u
}

# A Wine prefix serves one script at a time: stopping its server (or
# restarting it for a setting) under a test run leaves every program the
# tests started stuck, and a second run's programs would write the same
# per-user files. start_wine claims the prefix with a lock beside it,
# "PREFIX.lock", held until the script ends or stop_wine releases it; a
# prefix that another script holds is waited for, and never stopped.
declare -gA PREFIX_LOCKS=()  # prefix -> the descriptor that holds its lock

claim_prefix() {
    local prefix descriptor
    prefix="$(realpath -m "$1")"
    [ -z "${PREFIX_LOCKS[$prefix]:-}" ] || return 0
    mkdir -p "$(dirname "$prefix")"
    exec {descriptor}>>"$prefix.lock"
    if ! flock -n "$descriptor"; then
        echo "== waiting for the Wine prefix $prefix: another script (a test run?) uses it"
        flock "$descriptor"
    fi
    PREFIX_LOCKS[$prefix]=$descriptor
}

release_prefix() {
    local prefix descriptor
    prefix="$(realpath -m "$1")"
    descriptor="${PREFIX_LOCKS[$prefix]:-}"
    [ -n "$descriptor" ] || return 0
    exec {descriptor}>&-
    unset 'PREFIX_LOCKS[$prefix]'
}

# True when another script has claimed the prefix.
prefix_held_elsewhere() {
    local prefix descriptor held=0
    prefix="$(realpath -m "$1")"
    [ -z "${PREFIX_LOCKS[$prefix]:-}" ] || return 1
    [ -e "$prefix.lock" ] || return 1
    exec {descriptor}>>"$prefix.lock"
    flock -n "$descriptor" || held=1
    exec {descriptor}>&-
    [ "$held" -eq 1 ]
}

# Runs a command without the descriptors of the claimed prefixes: a Wine
# server or service it starts would otherwise hold a lock on after the
# script has ended.
without_prefix_locks() {
    (
        for descriptor in "${PREFIX_LOCKS[@]}"; do exec {descriptor}>&-; done
        exec "$@"
    )
}

# A Wine command with no input and its output dropped; its failure is
# not the script's.
wine_quietly() {
    without_prefix_locks "$@" </dev/null >/dev/null 2>&1 || true
}

# A window (a TWAIN application needs one for the DSM's messages) can be
# made in a prefix without a display only with Wine's null graphics driver,
# which the wineserver reads when it starts: the key is written and the
# prefix's server stopped, for the caller to start again. A new prefix gets
# it at once, while its server still runs from the creation. A prefix that
# another script uses is left alone.
use_null_graphics_driver() {
    if prefix_held_elsewhere "$WINEPREFIX"; then
        echo "error: the Wine prefix $WINEPREFIX is in use by another script (a test run?): its server is not restarted" >&2
        return 1
    fi
    wine_quietly "$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
    wine_quietly "$WINESERVER" -k
    wine_quietly "$WINESERVER" -w
}

# Stops the prefix's server and releases the prefix; a prefix that another
# script uses (the tests' prefix under a test run) keeps its server.
stop_wine() {
    local prefix="${1:-$BUILD/wineprefix}"
    if prefix_held_elsewhere "$prefix"; then
        echo "== the Wine prefix $prefix is in use by another script (a test run?): its server is left running" >&2
        return 0
    fi
    WINEPREFIX="$prefix" wine_quietly "$WINESERVER" -k
    release_prefix "$prefix"
}

# Wine's Data Source Manager (twain_32.dll) searches no folder: it loads
# exactly c:\windows\twain_64\sane.ds (on Debian's Wine a placeholder
# with nothing behind it) and gphoto2.ds. Our data source takes the place
# of sane.ds, with IOManager.dll, which it loads from its own folder, and
# the transport modules beside it (the simulated scanner as the local one).
# Run after start_wine, on the prefix it started. A prefix made before
# start_wine set Wine's null graphics driver (use_null_graphics_driver) gets
# it here, and its server is started again. The files are copied when they
# changed (once the data source is built), so that a repeated run costs
# almost nothing.
lay_out_twain_source() {
    if ! grep -A3 -F '[Software\\Wine\\Drivers]' "$WINEPREFIX/user.reg" 2>/dev/null |
        grep -qF '"Graphics"="null"'; then
        use_null_graphics_driver
        wine_quietly "$WINESERVER" -p
        wine_quietly "$WINE" wineboot -u
    fi
    local source="$BUILD/twain/qortwain.ds"
    [ -f "$source" ] || return 0
    local folder="$WINEPREFIX/drive_c/windows/twain_64"
    mkdir -p "$folder"
    copy_if_changed "$source" "$folder/sane.ds"
    copy_if_changed "$BUILD/bin/IOManager.dll" "$folder/IOManager.dll"
    copy_if_changed "$BUILD/transports/qorusb2.dll" "$folder/qorusb2.dll"
    copy_if_changed "$BUILD/transports/qornw2_64.dll" "$folder/qornw2_64.dll"
    # The layout is the build's alone: settings a test left behind (the
    # source's network setting, the network module's address) would turn
    # the next run to another scanner.
    rm -f "$folder/qortwain.ini" "$folder/qornw2_64.ini"
}

copy_if_changed() {
    cmp -s "$1" "$2" || cp "$1" "$2"
}

# Runs the benchmark's program iom$1 (bench or soak) of "$BUILD/bench" under
# Wine, in a prefix of its own there, and stops that prefix's server
# afterwards; the remaining arguments go to the program. Returns its exit
# code.
run_bench_program() {
    local name="$1"
    shift
    local prefix="$BUILD/bench/wineprefix-$name"
    start_wine "$prefix"
    local status=0
    (cd "$BUILD/bench" && "$WINE" "./iom$name.exe" "$@") || status=$?
    stop_wine "$prefix"
    return "$status"
}
