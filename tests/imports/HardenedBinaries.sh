#!/bin/bash
# Checks what every binary of the product build carries, the properties that
# a vendor's binary analyser asks for before a driver ships:
#   HardenedBinaries.sh LIST
# LIST names the binaries, one path a line (product-binaries.txt, which the
# product build writes with every DLL and program it links). For each one:
# - the DLL characteristics ASLR with high-entropy addresses, DEP and
#   Control Flow Guard (DYNAMIC_BASE, HIGH_ENTROPY_VA, NX_COMPAT, GUARD_CF);
# - a load configuration of the full x64 size, 0x138 bytes, whose cookie,
#   guard check and guard dispatch fields point at __security_cookie,
#   __guard_check_icall_fptr and __guard_dispatch_icall_fptr, with more than
#   0 guard functions;
# - CET_COMPAT among the extended characteristics of the debug directory;
# - the PDB beside the binary, named in the debug directory by its file name;
# - the code itself. lld-link sets GUARD_CF and the guard flags even for
#   objects compiled without /guard:cf, so the header fields alone prove
#   nothing: every object that the PDB's build information lists was
#   compiled with stack protection and Control Flow Guard, the code
#   references __guard_dispatch_icall_fptr (guarded indirect calls) where
#   it makes one for certain (the runtime's exit table of a DLL), and it
#   calls __security_check_cookie when the PDB marks any function as
#   protected by a cookie;
# - unwind information that begins at __chkstk, so that an exception raised
#   inside the stack probe (a stack overflow) unwinds to its caller.
# The addresses of those symbols are read from the PDB. Prints "file: what
# is missing" for each failed check and exits 1 when there is any.
set -u
status=0

fail() {
    echo "$1: $2"
    status=1
}

# The address of the public symbol `$3` as a lower-case hex number without
# 0x. `$1` is the binary's image base and section table ("number address"
# lines), `$2` the PDB's public symbols, which give "section:offset" with
# the offset in decimal.
address_of() {
    local base="${1%%$'\n'*}" sections="${1#*$'\n'}" location start
    location=$(awk -v name="\`$3\`" '$NF == name { getline; print $NF; exit }' <<<"$2")
    [ -n "$location" ] || return 1
    start=$(awk -v section="$((10#${location%%:*}))" '$1 == section { print $2 }' <<<"$sections")
    [ -n "$start" ] || return 1
    printf '%x\n' $((base + start + 10#${location##*:}))
}

# The image base, then "number address" for each section.
layout_of() {
    llvm-readobj-14 --file-headers --sections "$1" | awk '
        /ImageBase:/ { print $2 }
        /Number:/ { n = $2 }
        /VirtualAddress:/ { print n, $2 }'
}

# The source files of the objects that the PDB's build information records
# as compiled without stack protection or without Control Flow Guard: each
# object's compiler command line (clang's own, with the options in effect)
# must hold "-stack-protector" and "-cfguard".
sources_built_without_protection() {
    llvm-pdbutil-14 dump --ids "$1" | awk '
        /LF_BUILDINFO/ { line = 0; next }
        line < 5 && /^ +0x[0-9A-F]+: `/ {
            line++
            if (line == 3) source = $2
            if (line == 5 && !(/"-stack-protector"/ && /"-cfguard"/)) print source
        }' | tr -d '`' | sort -u
}

# The value of a field of the load configuration, in lower case.
load_config_field() {
    awk -v field="$2:" '$1 == field { print tolower($2); exit }' <<<"$1"
}

check_binary() {
    local binary="$1" pdb="${1%.*}.pdb" headers code symbol
    headers=$(llvm-readobj-14 --file-headers --coff-load-config --coff-debug-directory "$binary")
    for characteristic in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT GUARD_CF; do
        grep -q "IMAGE_DLL_CHARACTERISTICS_$characteristic " <<<"$headers" ||
            fail "$binary" "no $characteristic"
    done
    [ "$(load_config_field "$headers" Size)" = 0x138 ] ||
        fail "$binary" "no load configuration of 0x138 bytes"
    grep -q "IMAGE_DLL_CHARACTERISTICS_EX_CET_COMPAT" <<<"$headers" || fail "$binary" "no CET_COMPAT"
    [ "$(awk '/PDBFileName:/ { print $2 }' <<<"$headers")" = "$(basename "$pdb")" ] ||
        fail "$binary" "the debug directory does not name $(basename "$pdb")"
    [ "$(load_config_field "$headers" GuardCFFunctionCount)" -gt 0 ] 2>/dev/null ||
        fail "$binary" "no guard functions"
    if [ ! -f "$pdb" ]; then
        fail "$binary" "no PDB beside it"
        return
    fi
    local layout publics
    layout=$(layout_of "$binary")
    publics=$(llvm-pdbutil-14 dump --publics "$pdb")
    declare -A at
    for symbol in __security_cookie __guard_check_icall_fptr __guard_dispatch_icall_fptr \
        __chkstk; do
        at[$symbol]=$(address_of "$layout" "$publics" "$symbol") || {
            fail "$binary" "$symbol is not in its PDB"
            return
        }
    done
    [ "$(load_config_field "$headers" SecurityCookie)" = "0x${at[__security_cookie]}" ] ||
        fail "$binary" "the load configuration's cookie is not __security_cookie"
    [ "$(load_config_field "$headers" GuardCFCheckFunction)" = "0x${at[__guard_check_icall_fptr]}" ] ||
        fail "$binary" "the load configuration's guard check is not __guard_check_icall_fptr"
    [ "$(load_config_field "$headers" GuardCFCheckDispatch)" = "0x${at[__guard_dispatch_icall_fptr]}" ] ||
        fail "$binary" "the load configuration's guard dispatch is not __guard_dispatch_icall_fptr"
    local unprotected
    unprotected=$(sources_built_without_protection "$pdb")
    [ -z "$unprotected" ] ||
        fail "$binary" "objects compiled without /GS or /guard:cf: $(paste -sd ' ' <<<"$unprotected")"
    code=$(llvm-objdump-14 -d --no-show-raw-insn "$binary")
    # A module may have no function with a local buffer; one that has gets
    # its cookie checked.
    if llvm-pdbutil-14 dump --symbols "$pdb" | grep -q "flags = .*secure checks"; then
        local check
        check=$(address_of "$layout" "$publics" __security_check_cookie)
        grep -qE "callq[[:space:]]+0x$check( |$)" <<<"$code" ||
            fail "$binary" "functions with stack cookies, but no call checks one"
    fi
    # A DLL's exit table calls the registered functions through pointers:
    # there the code must call through the guard's dispatch. (A program
    # leaves its exit table to the C runtime DLL and may make no indirect
    # call at all.)
    if grep -qF '`?RunExitTable@iom_runtime@@YAXXZ`' <<<"$publics"; then
        grep -qE "# 0x${at[__guard_dispatch_icall_fptr]}$" <<<"$code" ||
            fail "$binary" "no call goes through the guard's dispatch"
    fi
    llvm-readobj-14 --unwind "$binary" | grep -qi "StartAddress: (0x${at[__chkstk]})" ||
        fail "$binary" "no unwind information for __chkstk"
}

list="$1"
[ -s "$list" ] || {
    echo "$list: no binaries listed"
    exit 1
}
while read -r binary; do
    if [ -f "$binary" ]; then check_binary "$binary"; else fail "$binary" "no such file"; fi
done <"$list"
exit $status
