#!/bin/bash
# Checks that real Windows resolves every import of the given PE files. Wine's
# import libraries, which the cross build links against, describe Wine's
# DLLs, and those export more than Windows' own (ucrtbase.dll's
# __std_terminate, for one): a DLL that loads under Wine may still fail to
# load on a real machine. mingw-w64's import libraries are made from
# Windows' own exports, so each imported function is looked up there.
# Prints "file: DLL!function" for each import Windows would not resolve and
# exits 1 when there is any.
#   WindowsImports.sh [--ours DLL]... FILE...
# --ours names a DLL of ours (IOManager.dll for a host), whose imports are
# not looked up. A FILE @LIST stands for the files that LIST names, one
# path a line.
set -u
MINGW_LIBRARIES=/usr/x86_64-w64-mingw32/lib
status=0
declare -A exports_of_library  # the __imp_ symbols of each import library, read once
declare -A ours                # lower-case names of the DLLs given with --ours
while [ "${1:-}" = "--ours" ]; do
    ours[$(echo "$2" | tr 'A-Z' 'a-z')]=1
    shift 2
done

# "DLL<TAB>function" for each import of a PE file, by name.
imports_of() {
    x86_64-w64-mingw32-objdump -p "$1" | awk '
        /DLL Name:/ { dll = $3; next }
        /^[[:space:]]*vma:/ { next }
        dll != "" && /^\t[0-9a-f]+\t/ { n = split($0, field, /[ \t]+/); print dll "\t" field[n] }
        /^$/ { dll = "" }' | sort -u
}

files=()
for argument in "$@"; do
    if [[ $argument == @* ]]; then
        mapfile -t -O ${#files[@]} files <"${argument#@}" || status=1
    else
        files+=("$argument")
    fi
done
[ ${#files[@]} -gt 0 ] || { echo "no files to check"; exit 1; }

for file in "${files[@]}"; do
    [ -f "$file" ] || { echo "$file: no such file"; status=1; continue; }
    count=0
    while IFS=$'\t' read -r dll function; do
        count=$((count + 1))
        [ -z "${ours[$(echo "$dll" | tr 'A-Z' 'a-z')]:-}" ] || continue
        base=$(echo "${dll%.*}" | tr 'A-Z' 'a-z')
        library="$MINGW_LIBRARIES/lib$base.a"
        if [ ! -f "$library" ]; then
            echo "$file: $dll is no Windows system DLL known to mingw-w64"
            status=1
        else
            [ -n "${exports_of_library[$library]:-}" ] ||
                exports_of_library[$library]=$(x86_64-w64-mingw32-nm "$library" 2>/dev/null |
                    awk '$2 == "I" && $3 ~ /^__imp_/ { print substr($3, 7) }')
            grep -qxF -- "$function" <<<"${exports_of_library[$library]}" && continue
            echo "$file: $dll!$function"
            status=1
        fi
    done < <(imports_of "$file")
    [ "$count" -gt 0 ] || { echo "$file: no imports read"; status=1; }
done
exit $status
