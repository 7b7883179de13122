#!/bin/bash
# Installs the build into a prefix and follows the documents as a host or
# module author would: takes the host of README.md ("Using the class in a
# host") and the module of docs/transport-modules.md from their code blocks,
# builds them as projects of their own against the prefix and runs them
# under Wine with the simulated scanner, checking what they print and the
# trace on the debugger console.
#   consumer-test.sh vs_host|mingw_host|module_consumer BUILD SOURCE WORK WINEPREFIX
# vs_host builds the host with clang-cl (Visual Studio ABI, IOManager.lib),
# mingw_host with mingw-w64 g++ (libIOManager.dll.a); module_consumer
# builds the module with clang-cl and runs iohost with it as the document
# says.
set -euo pipefail
PART="$1" BUILD="$2" SOURCE="$3" WORK="$4"
export WINEPREFIX="$5" WINEDEBUG=-all
WINE=/usr/lib/wine/wine64
PREFIX="$WORK/prefix"
# The per-user folder of the prefix that holds Debug.ini (the ctest lock
# "quillorn" keeps other tests out of it meanwhile).
QUILLORN="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Quillorn"
SAVED_QUILLORN="$WORK/saved-quillorn"

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Runs one step quietly; stops the test with its output when it fails.
step() {
    local what="$1"
    shift
    "$@" >"$WORK/step.log" 2>&1 || {
        cat "$WORK/step.log"
        fail "$what"
    }
}

# Writes each fenced code block of a document that a line
# "<!-- file: NAME -->" names into the folder, and lists the names. Between
# the headings FROM and TO every code block must have a name: one that
# nothing builds makes the extraction fail.
extract_document_files() {
    awk -v folder="$2" -v from="${3:-}" -v to="${4:-}" '
        from != "" && $0 == from { inside = 1 }
        to != "" && $0 == to { inside = 0 }
        /^<!-- file: [^ ]+ -->$/ { name = $3; next }
        /^```/ {
            if (open) {
                if (name != "") { close(folder "/" name); print name }
                name = ""; open = 0
            } else {
                open = 1
                if (name != "") printf "" > (folder "/" name)
                else if (inside) { print "unnamed code block at line " NR > "/dev/stderr"; bad = 1 }
            }
            next
        }
        open && name != "" { print >> (folder "/" name) }
        END { exit bad }
    ' "$1"
}

# extract FOLDER DOCUMENT EXPECTED_NAMES [FROM TO]
extract() {
    local folder="$1" document="$2" expected="$3" files
    mkdir -p "$folder"
    files="$(extract_document_files "$SOURCE/$document" "$folder" "${@:4}" | sort | paste -sd ' ')" ||
        fail "$document has a code block that no test builds"
    echo "from $document: $files"
    [ "$files" = "$expected" ] || fail "$document should give $expected"
}

install_prefix() {
    step "installing" cmake --install "$BUILD" --prefix "$PREFIX"
    local headers expected="DevicePort.h IOCallback.h IOConfig.h IOManager.h IOManagerApi.h"
    headers="$(cd "$PREFIX/include/iomanager" && ls | paste -sd ' ')"
    [ "$headers" = "$expected" ] || fail "installed headers: $headers; expected: $expected"
    [ -f "$PREFIX/lib/IOManager.pdb" ] || fail "no lib/IOManager.pdb installed beside the import libraries"
}

# build_project FOLDER TOOLCHAIN: the project's build folder is FOLDER/build.
build_project() {
    step "configuring $1" cmake -S "$1" -B "$1/build" -DCMAKE_TOOLCHAIN_FILE="$SOURCE/cmake/$2" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$PREFIX"
    step "building $1" cmake --build "$1/build"
}

# The trace of the next runs goes to the debugger console alone, without
# prefixes; the folder as it was comes back when the test ends.
trace_to_debugger_console() {
    if [ -e "$QUILLORN" ]; then mv "$QUILLORN" "$SAVED_QUILLORN"; fi
    trap restore_quillorn EXIT
    mkdir -p "$QUILLORN"
    printf '[Modules]\r\nIOManager=1\r\n' >"$QUILLORN/Debug.ini"
}

restore_quillorn() {
    rm -rf "$QUILLORN"
    if [ -e "$SAVED_QUILLORN" ]; then mv "$SAVED_QUILLORN" "$QUILLORN"; fi
}

# run_captured FOLDER PROGRAM ARGS...: runs the program in FOLDER under
# odscapture, its output in FOLDER/output.txt (line ends as Linux writes
# them) and the debugger console's strings in FOLDER/trace.txt.
run_captured() {
    local folder="$1" status=0
    shift
    (cd "$folder" && "$WINE" "$BUILD/bin/odscapture.exe" --output trace.txt "$@" >output.raw) ||
        status=$?
    tr -d '\r' <"$folder/output.raw" >"$folder/output.txt"
    [ "$status" -eq 0 ] || {
        cat "$folder/output.txt"
        fail "$* ended with $status"
    }
}

# The folder as Windows programs see it under Wine.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The trace of the README's host, with the times, the callbacks' addresses,
# the program folder and the user's name in placeholders. The announcement
# ends in LF alone, every trace line in CR LF.
expected_host_trace() {
    local identity="00 51 75 69 6c 6c 6f 72 6e 00 00 00 00 00 00 00 00 53 49 4d 2d 31 20 73 69 6d 75"
    identity+=" 6c 61 74 65 64 20 73 63 61 6e 6e 65 72 00 00 00 00 00 00 00 00 00 31 2e 30 2e 30"
    identity+=" 00 00 00 00 00 00 00 00 00 00 00"
    local constructor="IOManager
SetTimeouts: 0, 0
SetWriteCallback: 0x0, 65536
SetReadCallback: 0x0, 65536"
    local open="Open: local
Open: can't load module 'APP\\qordm2_64.dll' (error: 126)
Open: port opened by 'APP\\qorusb2.dll'"
    cat <<EOF
Module IOManager logs to debug console. For settings see: C:\\users\\USER\\AppData\\Local\\Quillorn\\Debug.ini
$constructor
SetTimeouts: 2000, 10000
SetWriteCallback: 0xADDR, 4096
SetReadCallback: 0xADDR, 16
$open
Execute: [1 bytes: 49], expected 65 bytes response
Execute: written 1 bytes (spent N ms)
Execute: written 1 of 1 bytes (spent N ms)
Execute: read 16 bytes (spent N ms)
Execute: read 16 bytes (spent N ms)
Execute: read 16 bytes (spent N ms)
Execute: read 16 bytes (spent N ms)
Execute: read 1 bytes (spent N ms)
Execute: read 65 of 65 bytes (spent N ms)
Execute: done [65 bytes: $identity]
Close
~IOManager
$constructor
$open
~IOManager
Close
EOF
}

check_host_trace() {
    local app="$1" trace
    trace="$(cat "$app/trace.txt")"
    [[ "$trace" == *$'\n'* && "${trace%%$'\n'*}" != *$'\r' ]] ||
        fail "the announcement should end in LF alone"
    [ "$(tail -n +2 "$app/trace.txt" | grep -vc $'\r$')" = 0 ] ||
        fail "every trace line should end in CR LF"
    trace="$(tr -d '\r' <"$app/trace.txt" |
        sed -E 's/spent [0-9]+ ms/spent N ms/; s/Callback: 0x[1-9a-f][0-9a-f]*,/Callback: 0xADDR,/')"
    trace="${trace//"$(windows_path "$app")"/APP}"
    trace="${trace//"C:\\users\\$(id -un)\\"/C:\\users\\USER\\}"
    [ "$trace" = "$(expected_host_trace)" ] || {
        diff <(expected_host_trace) <(echo "$trace") || true
        fail "the host's trace differs from the expected one (above: expected, then got)"
    }
}

# The README's host, built with the toolchain file and run, as the README
# says, with the simulated scanner beside the IOManager.dll its build copied.
host_test() {
    local toolchain="$1" host="$WORK/host"
    extract "$host" README.md "CMakeLists.txt host-output.txt host.cpp" \
        "## Using the class in a host" "## Tracing"
    build_project "$host" "$toolchain"
    local app="$host/build"
    [ -f "$app/IOManager.dll" ] || fail "the host's build put no IOManager.dll beside host.exe"
    cp "$BUILD/transports/qorusb2.dll" "$app/"
    trace_to_debugger_console
    run_captured "$app" '.\host.exe'
    diff "$host/host-output.txt" "$app/output.txt" ||
        fail "the host's output differs from the README's (above: README, then got)"
    check_host_trace "$app"
    echo "the host printed the README's output and traced as expected"
}

# The module of docs/transport-modules.md, built with clang-cl and watched
# opening a port as the document says: beside IOManager.dll and iohost.
module_test() {
    local module="$WORK/module" app="$WORK/module/app"
    extract "$module" docs/transport-modules.md "CMakeLists.txt LoopbackPort.cpp iohost-output.txt"
    build_project "$module" clang-cl-msvc.cmake
    mkdir -p "$app"
    cp "$PREFIX/bin/IOManager.dll" "$BUILD/bin/iohost.exe" "$module/build/qorusb2.dll" "$app/"
    trace_to_debugger_console
    run_captured "$app" '.\iohost.exe' --exec "49 4f 4d" --expect 3
    diff "$module/iohost-output.txt" "$app/output.txt" ||
        fail "iohost's output differs from the document's (above: document, then got)"
    grep -qxF "Open: port opened by '$(windows_path "$app")\\qorusb2.dll'"$'\r' "$app/trace.txt" ||
        fail "the trace shows no port opened by the module: $(cat "$app/trace.txt")"
    echo "iohost printed the document's output through the module, which opened the port"
}

rm -rf "$WORK"
mkdir -p "$WORK"
install_prefix
case "$PART" in
vs_host)
    host_test clang-cl-msvc.cmake
    # A Visual Studio host loads on real Windows: every import but those of
    # IOManager.dll is one of Windows' own system DLLs.
    step "checking the host's imports" bash "$SOURCE/tests/imports/WindowsImports.sh" \
        --ours IOManager.dll "$WORK/host/build/host.exe"
    ;;
mingw_host) host_test mingw-w64-x86_64.cmake ;;
module_consumer) module_test ;;
*) fail "unknown part $PART" ;;
esac
