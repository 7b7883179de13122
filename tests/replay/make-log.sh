#!/bin/bash
# Writes a level-2 "Log.txt" of many scanning sessions, as several hosts
# append it: each session opens the simulated scanner's module after the
# missing USB module, identifies the scanner and reads a page in pieces,
# with now and then an empty read and its retry, a failed transaction or a
# failed open; every fourth session runs beside the next one, their lines
# interleaved, each with its own thread identifier.
#   make-log.sh SIZE OUT       SIZE in bytes (the log stops at the first
#                              session end past it)
set -euo pipefail
size="$1"
out="$2"
awk -v size="$size" '
# Exact in any awk: the products stay far below 2^53.
function random(n) { seed = (seed * 75 + 74) % 65537; return seed % n }
function stamp() { second = (second + 1) % 86400
    return sprintf("[%02d:%02d:%02d] IOManager {%X}: ", int(second / 3600), int(second / 60) % 60, second % 60, thread) }
function say(text) { lines[++count] = stamp() text "\r" }
function dump(n,    text, i) { text = n " bytes:"; for (i = 0; i < n && i < 80; ++i) text = text sprintf(" %02x", (i * 7 + n) % 256); return text }
function transaction(command, response, pieces,    i, piece, got, spent) {
    say("Execute: [" dump(command) "], expected " response " bytes response")
    say("Execute: written " command " bytes (spent 1 ms)")
    say("Execute: written " command " of " command " bytes (spent 1 ms)")
    if (random(200) == 0) {
        say("Execute: read failed (spent 5001 ms)!"); say("Execute: read failed (spent 5001 ms)!")
        say("Execute: read 0 of " response " bytes (spent 11002 ms)"); say("Execute: failed [0 bytes:]!")
        return
    }
    piece = int(response / pieces); got = 0; spent = 0
    for (i = 0; i < pieces; ++i) {
        if (random(400) == 0) { say("Execute: read failed (spent 30 ms)!"); spent += 1030 }
        n = i == pieces - 1 ? response - got : piece
        say("Execute: read " n " bytes (spent " 2 + random(9) " ms)"); got += n; spent += 6
    }
    say("Execute: read " got " of " response " bytes (spent " spent " ms)")
    say("Execute: done [" dump(response) "]")
}
function session(    bands, b) {
    thread = 256 + random(3840); count = 0
    say("IOManager"); say("SetTimeouts: 0, 0"); say("Open: local")
    say("Open: can'"'"'t load module '"'"'C:\\Program Files\\Quillorn\\qordm2_64.dll'"'"' (error: 126)")
    if (random(30) == 0) {
        say("Open: can'"'"'t open port by '"'"'C:\\Program Files\\Quillorn\\qorusb2.dll'"'"' (error: 2)")
        say("Open: device not found!"); say("~IOManager")
        return
    }
    say("Open: port opened by '"'"'C:\\Program Files\\Quillorn\\qorusb2.dll'"'"'")
    transaction(1, 65, 1); transaction(5, 40, 1)
    bands = 5 + random(60)
    for (b = 0; b < bands; ++b) transaction(9, 65536, 4)
    say("~IOManager"); say("Close")
}
BEGIN {
    seed = 20; second = 8 * 3600; written = 0; n = 0
    while (written < size) {
        session(); for (i = 1; i <= count; ++i) first[i] = lines[i]; first_count = count
        if (++n % 4 == 0) {
            session()
            for (i = 1; i <= first_count || i <= count; ++i) {
                if (i <= first_count) { print first[i]; written += length(first[i]) + 1 }
                if (i <= count) { print lines[i]; written += length(lines[i]) + 1 }
            }
        } else {
            for (i = 1; i <= first_count; ++i) { print first[i]; written += length(first[i]) + 1 }
        }
    }
}' >"$out"
