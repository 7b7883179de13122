/*
 * Turns port calls into lines of text and turns such text back into records. FormatRecord writes a
 * head line and then the bytes in hex, up to 32 to a line. CaptureReading::Read goes the other
 * way: it checks the first line, then for each record parses the head, lets the head say how many
 * bytes must follow, collects them in one pool and adds the record to an array. The helpers pass
 * plain pointers into the caller's text and copy no line. Reading stops at the first line that
 * does not fit and keeps the records before it, and Describe puts that end into words.
 */
#include "CaptureFormat.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace capture {
namespace {

const char HEX_DIGITS[] = "0123456789abcdef";
const char DATA_MARK[] = "= ";
const size_t DATA_MARK_LENGTH = 2;
// The longest head line: the call's name and six values of ten digits.
const size_t HEAD_ROOM = 160;

// Indexed by CallKind, both in CallName and in ParseKind, so the order must be that of the enum.
const char* const CALL_NAMES[] = {"open", "write", "read", "close"};

bool IsTransfer(CallKind kind) { return kind == CALL_WRITE || kind == CALL_READ; }

// One line of the text: [start, end) without its line end; `whole` is false
// for a last line that the text ends before its line feed.
struct Line {
    // Both pointers lead into the text being read, which has no zero at `end`; string functions
    // that look for a terminator would run on into the next lines.
    const char* start;
    const char* end;
    bool whole;
};

Line NextLine(const char** cursor, const char* limit) {
    Line line = {*cursor, *cursor, false};
    // With no line feed left, the line runs to `limit` and the cursor stops there, which ends the
    // loops of the callers. An empty rest gives an empty line that is not whole.
    const char* feed = static_cast<const char*>(memchr(*cursor, '\n', limit - *cursor));
    line.whole = feed != NULL;
    line.end = line.whole ? feed : limit;
    *cursor = line.whole ? feed + 1 : limit;
    // A carriage return before the line feed is dropped, so text with Windows line ends parses the
    // same.
    if (line.end > line.start && line.end[-1] == '\r') --line.end;
    return line;
}

bool LineIs(const Line& line, const char* text) {
    const size_t length = strlen(text);
    return static_cast<size_t>(line.end - line.start) == length &&
           memcmp(line.start, text, length) == 0;
}

bool StartsWith(const char* start, const char* end, const char* text) {
    const size_t length = strlen(text);
    return static_cast<size_t>(end - start) >= length && memcmp(start, text, length) == 0;
}

// Takes capitals too, although PutHexByte writes small letters. -1 marks any other character.
int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

// A decimal number filling [start, end) exactly, of at most 32 bits.
bool ParseNumber(const char* start, const char* end, unsigned long* value) {
    // Ten digits at most keep the sum far inside 64 bits, so the range test after the loop sees
    // the true value: 4294967295 passes, 4294967296 has ten digits too and is refused there.
    if (start == end || end - start > 10) return false;
    unsigned long long number = 0;
    for (const char* digit = start; digit < end; ++digit) {
        if (*digit < '0' || *digit > '9') return false;
        number = number * 10 + static_cast<unsigned long long>(*digit - '0');
    }
    if (number > 0xFFFFFFFFull) return false;
    *value = static_cast<unsigned long>(number);
    return true;
}

// The values of a head line, by the bit of each key that was given.
enum HeadKey { KEY_AT, KEY_MS, KEY_ASKED, KEY_TIMEOUT, KEY_DONE, KEY_RESULT, KEY_ERROR, KEY_COUNT };
// In the order of HeadKey: a key's place here is also its index in `values` and its bit in
// `given`.
const char* const KEY_NAMES[KEY_COUNT] = {"at",   "ms",     "asked", "timeout",
                                          "done", "result", "error"};

bool ParseKind(const char* start, const char* end, CallKind* kind) {
    for (int each = CALL_OPEN; each <= CALL_CLOSE; ++each) {
        const size_t length = strlen(CALL_NAMES[each]);
        if (static_cast<size_t>(end - start) == length &&
            memcmp(start, CALL_NAMES[each], length) == 0) {
            *kind = static_cast<CallKind>(each);
            return true;
        }
    }
    return false;
}

// One "key=value" field into `values`, noting it in `given`.
bool ParseField(const char* start, const char* end, unsigned long* values, unsigned* given) {
    // The first '=' splits the field, so a second one lands in the value and fails as a digit. An
    // empty field, as two spaces in a row make, has no '=' and fails here.
    const char* equals = static_cast<const char*>(memchr(start, '=', end - start));
    if (equals == NULL) return false;
    for (int key = 0; key < KEY_COUNT; ++key) {
        const size_t length = strlen(KEY_NAMES[key]);
        // A key already noted in `given` does not match again, nor does one with a bad number; no
        // other name can fit, so the loop runs out and the whole head is refused.
        if (static_cast<size_t>(equals - start) == length &&
            memcmp(start, KEY_NAMES[key], length) == 0 && !(*given & (1u << key)) &&
            ParseNumber(equals + 1, end, &values[key])) {
            *given |= 1u << key;
            return true;
        }
    }
    return false;
}

// The keys a record of `kind` must have; "error" comes with a failure only.
unsigned RequiredKeys(CallKind kind) {
    // Bit masks over HeadKey: an open needs at, ms and result, which is 1 + 2 + 32 = 35.
    const unsigned timing = (1u << KEY_AT) | (1u << KEY_MS);
    return IsTransfer(kind) ? timing | (1u << KEY_ASKED) | (1u << KEY_TIMEOUT) | (1u << KEY_DONE)
                            : timing | (1u << KEY_RESULT);
}

bool ParseHead(const Line& line, CaptureRecord* record) {
    const char* space = static_cast<const char*>(memchr(line.start, ' ', line.end - line.start));
    const char* word_end = space ? space : line.end;
    if (!ParseKind(line.start, word_end, &record->kind)) return false;
    // Keys that are not given stay 0, which the checks below and the record's unused fields rely
    // on.
    unsigned long values[KEY_COUNT] = {};
    unsigned given = 0;
    for (const char* field = word_end; field < line.end;) {
        ++field;  // the space before it
        const char* next = static_cast<const char*>(memchr(field, ' ', line.end - field));
        const char* field_end = next ? next : line.end;
        if (!ParseField(field, field_end, values, &given)) return false;
        field = field_end;
    }
    // Keys may come in any order, but each required one must be there and none that belongs to the
    // other sort of call: "done" on an open is refused, as is "result" on a read.
    const unsigned required = RequiredKeys(record->kind);
    const unsigned allowed = required | (1u << KEY_ERROR);
    if ((given & required) != required || (given & ~allowed) != 0 || values[KEY_RESULT] > 1)
        return false;
    record->at = values[KEY_AT];
    record->ms = values[KEY_MS];
    record->asked = values[KEY_ASKED];
    record->timeout = values[KEY_TIMEOUT];
    record->done = values[KEY_DONE];
    record->result = values[KEY_RESULT] == 1;
    // Failure is worked out from the outcome instead of being read. The error key must then agree
    // with it: done=0 without "error" is refused, and so is done=5 with it.
    record->failed = IsTransfer(record->kind) ? record->done == 0 : !record->result;
    record->error = values[KEY_ERROR];
    // A count above the length asked is no call that a port may make.
    return (given & (1u << KEY_ERROR)) ? record->failed
                                       : !record->failed && record->done <= record->asked;
}

// The bytes of one data line ("= 4a 0b"), appended at `out`; their number
// in `count`.
bool ParseDataLine(const Line& line, unsigned char* out, unsigned long room, unsigned long* count) {
    *count = 0;
    if (!StartsWith(line.start, line.end, DATA_MARK)) return false;
    const char* digit = line.start + DATA_MARK_LENGTH;
    while (digit < line.end) {
        // Refuses a lone digit, more bytes than the record still lacks, and more than a full line.
        // The test for room comes before the store, so `out` is not overrun. A shorter line is
        // accepted.
        if (line.end - digit < 2 || *count == room || *count == BYTES_PER_LINE) return false;
        const int high = HexValue(digit[0]), low = HexValue(digit[1]);
        if (high < 0 || low < 0) return false;
        out[(*count)++] = static_cast<unsigned char>(high * 16 + low);
        digit += 2;
        // Steps over the single space between two bytes. A space at the very end also passes here,
        // so the return statement looks at the last character.
        if (digit < line.end && *digit++ != ' ') return false;
    }
    return *count > 0 && line.end[-1] != ' ';
}

char* PutHexByte(char* out, unsigned char byte) {
    out[0] = HEX_DIGITS[byte >> 4];
    out[1] = HEX_DIGITS[byte & 15];
    return out + 2;
}

}  // namespace

const char* CallName(CallKind kind) { return CALL_NAMES[kind]; }

// A write counts what was offered, so a failed write of 4 bytes still carries all 4; a read of 64
// that got 10 carries 10. FormatRecord and Read both depend on this count, so a change here
// changes the format.
unsigned long RecordByteCount(const CaptureRecord& record) {
    switch (record.kind) {
    case CALL_WRITE: return record.asked;
    case CALL_READ: return record.done;
    default: return 0;
    }
}

// Each byte takes two digits and one space or line feed, and each line its mark. For 33 bytes that
// is 160 + 2 * 3 + 99 + 1 = 266. A full last line counts one line too many, which leaves a little
// to spare.
size_t RecordTextRoom(unsigned long byte_count) {
    const size_t lines = byte_count / BYTES_PER_LINE + 1;
    return HEAD_ROOM + lines * (DATA_MARK_LENGTH + 1) + static_cast<size_t>(byte_count) * 3 + 1;
}

size_t FormatRecord(const CaptureRecord& record, char* out) {
    int length = sprintf(out, "%s at=%lu ms=%lu", CallName(record.kind), record.at, record.ms);
    if (IsTransfer(record.kind))
        length += sprintf(out + length, " asked=%lu timeout=%lu done=%lu", record.asked,
                          record.timeout, record.done);
    else
        length += sprintf(out + length, " result=%d", record.result ? 1 : 0);
    // Written for failures alone, as ParseHead refuses the key on a call that succeeded.
    if (record.failed) length += sprintf(out + length, " error=%lu", record.error);
    char* cursor = out + length;
    *cursor++ = '\n';
    const unsigned long byte_count = RecordByteCount(record);
    for (unsigned long i = 0; i < byte_count; ++i) {
        const bool line_start = i % BYTES_PER_LINE == 0;
        if (line_start) {
            memcpy(cursor, DATA_MARK, DATA_MARK_LENGTH);
            cursor += DATA_MARK_LENGTH;
        } else {
            *cursor++ = ' ';
        }
        cursor = PutHexByte(cursor, record.bytes[i]);
        // One test covers both a full line and the last byte, so 32 bytes end in one line feed,
        // not two. With 33, i = 31 ends the first line and i = 32 both starts and ends the second.
        if (i + 1 == byte_count || (i + 1) % BYTES_PER_LINE == 0) *cursor++ = '\n';
    }
    *cursor = '\0';
    return static_cast<size_t>(cursor - out);
}

CaptureReading::CaptureReading()
    : records(NULL), count(0), room(0), pool(NULL), pool_size(0), end(READ_WHOLE), stop_line(0) {}

CaptureReading::~CaptureReading() {
    free(records);
    free(pool);
}

// Doubles the array when it is full: 64, 128, 256. Growing may move the records, so a reference
// from Record holds only until the next Add. If realloc fails, the old array stays in place with
// its records.
bool CaptureReading::Add(const CaptureRecord& record) {
    if (count == room) {
        const unsigned long bigger = room ? room * 2 : 64;
        CaptureRecord* grown =
            static_cast<CaptureRecord*>(realloc(records, bigger * sizeof(CaptureRecord)));
        if (grown == NULL) return false;
        records = grown;
        room = bigger;
    }
    records[count++] = record;
    return true;
}

// Reads the data lines of a record of `count` bytes into the pool, after
// the `pool_size` bytes already there. False with `end` set when they are
// not all there.
bool CaptureReading::ReadBytes(const char** cursor, const char* limit, unsigned long byte_count,
                               unsigned long* line_number) {
    // `got` counts the bytes so far, and pool_size moves on only after the last of them; what a
    // broken record left in the pool belongs to no record.
    unsigned long got = 0;
    while (got < byte_count) {
        if (*cursor == limit) {
            end = READ_CUT;
            return false;
        }
        const Line line = NextLine(cursor, limit);
        ++*line_number;
        unsigned long on_line = 0;
        if (!ParseDataLine(line, pool + pool_size + got, byte_count - got, &on_line)) {
            // A bad line without its line feed counts as cut, since the missing rest may be all
            // that is wrong with it.
            end = line.whole ? READ_BAD_LINE : READ_CUT;
            return false;
        }
        // Even a line that parses is not trusted to be complete without its line feed.
        if (!line.whole) {
            end = READ_CUT;
            return false;
        }
        got += on_line;
    }
    pool_size += byte_count;
    return true;
}

void CaptureReading::Read(const char* text, size_t length) {
    const char* cursor = text;
    // Expects the empty state that the constructor leaves. The pool gets its full size here and
    // never moves, so the `bytes` pointers of the records stay valid for the life of this object,
    // even when the array of records grows.
    const char* limit = text + length;
    // Two hex digits per byte at least: the pool never needs more.
    pool = static_cast<unsigned char*>(malloc(length / 2 + 1));
    if (pool == NULL) {
        end = READ_NO_MEMORY;
        return;
    }
    Line first = NextLine(&cursor, limit);
    // A header without its line feed is refused too, and so is an empty text.
    if (!first.whole || !LineIs(first, HEADER)) {
        end = READ_NOT_CAPTURE;
        return;
    }
    unsigned long line_number = 1;
    while (cursor < limit) {
        const Line line = NextLine(&cursor, limit);
        const unsigned long head_line = ++line_number;
        if (line.start == line.end || *line.start == '#') {
            if (line.whole) continue;
            break;  // a comment cut short is still no record lost
        }
        CaptureRecord record = {};
        record.line = head_line;
        // An unfinished head is a cut even when it parses: "result=1" or "done=12" may have lost
        // digits.
        if (!ParseHead(line, &record) || !line.whole) {
            end = line.whole ? READ_BAD_LINE : READ_CUT;
            stop_line = head_line;
            return;
        }
        // Taken before ReadBytes moves pool_size on, so it marks where this record's bytes start.
        const size_t offset = pool_size;
        if (!ReadBytes(&cursor, limit, RecordByteCount(record), &line_number)) {
            // A cut tells the record it cuts; a bad line tells itself.
            stop_line = end == READ_CUT ? head_line : line_number;
            return;
        }
        record.bytes = pool + offset;
        record.last_line = line_number;
        if (!Add(record)) {
            end = READ_NO_MEMORY;
            return;
        }
    }
}

void CaptureReading::Describe(char* out, size_t size) const {
    const char* stop = NULL;  // what stopped the reading before the end
    switch (end) {
    case READ_WHOLE: snprintf(out, size, "%s", ""); return;
    case READ_NOT_CAPTURE:
        snprintf(out, size, "not a capture: its first line is not \"%s\"", HEADER);
        return;
    case READ_NO_MEMORY:
        snprintf(out, size, "not enough memory to read the capture (%lu records read)", count);
        return;
    case READ_CUT: stop = "the capture is cut in the middle of the record at line"; break;
    case READ_BAD_LINE: stop = "the capture is damaged at line"; break;
    }
    snprintf(out, size, "%s %lu: read up to line %lu, the end of its last whole record (%lu %s)",
             stop, stop_line, LastWholeLine(), count, count == 1 ? "record" : "records");
}

}  // namespace capture
