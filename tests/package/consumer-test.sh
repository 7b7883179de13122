#!/bin/bash
# Installs the build into a prefix, builds a host (mingw-w64) and the
# transport module of docs/transport-modules.md (clang-cl) against it as
# projects of their own, and runs the host with the module under Wine.
#   consumer-test.sh BUILD SOURCE WORK WINEPREFIX
set -euo pipefail
BUILD="$1" SOURCE="$2" WORK="$3"
export WINEPREFIX="$4" WINEDEBUG=-all
PREFIX="$WORK/prefix"
APP="$WORK/app"

# Runs one step quietly; stops the test with its output when it fails.
step() {
    local what="$1"
    shift
    if ! "$@" >"$WORK/step.log" 2>&1; then
        cat "$WORK/step.log"
        echo "FAILED: $what" >&2
        exit 1
    fi
}

# Writes each fenced code block of a document that a line
# "<!-- file: NAME -->" names into the folder, and lists the names.
extract_document_files() {
    awk -v folder="$2" '
        /^<!-- file: [^ ]+ -->$/ { name = $3; next }
        name != "" && /^```/ {
            if (open) { close(folder "/" name); print name; name = ""; open = 0 }
            else { open = 1; printf "" > (folder "/" name) }
            next
        }
        open { print >> (folder "/" name) }
    ' "$1"
}

rm -rf "$WORK"
mkdir -p "$WORK/module" "$APP"

step "installing" cmake --install "$BUILD" --prefix "$PREFIX"
headers="$(cd "$PREFIX/include/iomanager" && ls | paste -sd ' ')"
expected="DevicePort.h IOCallback.h IOConfig.h IOManager.h IOManagerApi.h"
if [ "$headers" != "$expected" ]; then
    echo "FAILED: installed headers: $headers; expected: $expected" >&2
    exit 1
fi

[ -f "$PREFIX/lib/IOManager.pdb" ] || {
    echo "FAILED: no lib/IOManager.pdb installed beside the import libraries" >&2
    exit 1
}

files="$(extract_document_files "$SOURCE/docs/transport-modules.md" "$WORK/module" | sort | paste -sd ' ')"
echo "from docs/transport-modules.md: $files"
if [ "$files" != "CMakeLists.txt LoopbackPort.cpp" ]; then
    echo "FAILED: the document should give CMakeLists.txt and LoopbackPort.cpp" >&2
    exit 1
fi
step "configuring the module" cmake -S "$WORK/module" -B "$WORK/module/build" \
    -DCMAKE_TOOLCHAIN_FILE="$SOURCE/cmake/clang-cl-msvc.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$PREFIX"
step "building the module" cmake --build "$WORK/module/build"

step "configuring the host" cmake -S "$SOURCE/tests/package/host" -B "$WORK/host" \
    -DCMAKE_TOOLCHAIN_FILE="$SOURCE/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$PREFIX"
step "building the host" cmake --build "$WORK/host"

# The program folder: the host, the DLL its build put beside it, and the
# module under the local name that the manager tries second.
cp "$WORK/host/host.exe" "$WORK/host/IOManager.dll" "$APP/"
cp "$WORK/module/build/qorusb2.dll" "$APP/"
# A console program's line ends reach us as CR LF.
output="$(cd "$APP" && /usr/lib/wine/wine64 host.exe | tr -d '\r')" || {
    echo "FAILED: the host ended with $? and printed: $output" >&2
    exit 1
}
echo "the host printed: $output"
[ "$output" = "done, 3 bytes: 49 4f 4d" ] || { echo "FAILED: expected 'done, 3 bytes: 49 4f 4d'" >&2; exit 1; }
