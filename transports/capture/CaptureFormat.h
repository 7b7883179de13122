#ifndef TRANSPORTS_CAPTURE_CAPTUREFORMAT_H
#define TRANSPORTS_CAPTURE_CAPTUREFORMAT_H

// The capture file of the record and replay modules (docs/capture-format.md):
// writing one record as text, and reading a whole capture back. Used by the
// modules and by iotrace, so it keeps to the C runtime: no C++ standard
// library, no exceptions.
#include <stddef.h>

namespace capture {

// The first line of every capture; the number is the format's version.
const char HEADER[] = "iocapture 1";
// Bytes on one data line.
const unsigned long BYTES_PER_LINE = 32;

enum CallKind { CALL_OPEN, CALL_WRITE, CALL_READ, CALL_CLOSE };

// The name of a call in the capture: "open", "write", "read", "close".
const char* CallName(CallKind kind);

// One port call. `bytes` are the bytes offered by a write (`asked` of
// them) or received by a read (`done` of them); open and close have none.
struct CaptureRecord {
    CallKind kind;
    unsigned long at;       // ms from the port's creation to the call's start
    unsigned long ms;       // ms the call took
    unsigned long asked;    // write and read: the length asked
    unsigned long timeout;  // write and read: the time-out given
    unsigned long done;     // write and read: the count moved
    bool result;            // open and close: the result
    bool failed;            // done was 0, or result false
    unsigned long error;    // the last error after the call, when failed
    const unsigned char* bytes;
    unsigned long line;       // reading: the line of the record's head
    unsigned long last_line;  // reading: its last data line (its head when it has none)
};

// The number of bytes a record carries.
unsigned long RecordByteCount(const CaptureRecord& record);

// Room that FormatRecord needs for a record of `byte_count` bytes, its
// terminating zero included.
size_t RecordTextRoom(unsigned long byte_count);

// Writes the record's lines into `out` (RecordTextRoom of it) and returns
// their length.
size_t FormatRecord(const CaptureRecord& record, char* out);

// How the reading of a capture ended.
enum ReadEnd {
    READ_WHOLE,        // every line read
    READ_NOT_CAPTURE,  // the first line is not HEADER
    READ_CUT,          // the text ends in the middle of a record
    READ_BAD_LINE,     // a line that is no part of a record
    READ_NO_MEMORY
};

// A capture read from its text: its whole records, in order. On a cut or a
// bad line, the records before it.
class CaptureReading {
public:
    CaptureReading();
    ~CaptureReading();
    CaptureReading(const CaptureReading&) = delete;
    CaptureReading& operator=(const CaptureReading&) = delete;

    // Reads `length` characters of capture text.
    void Read(const char* text, size_t length);

    ReadEnd End() const { return end; }
    // The last line of the last whole record, 1 when there was none.
    unsigned long LastWholeLine() const { return count ? records[count - 1].last_line : 1; }
    unsigned long Count() const { return count; }
    const CaptureRecord& Record(unsigned long index) const { return records[index]; }

    // A sentence for the user on how the reading ended, without line end:
    // empty for READ_WHOLE.
    void Describe(char* out, size_t size) const;

private:
    bool Add(const CaptureRecord& record);
    bool ReadBytes(const char** cursor, const char* limit, unsigned long count,
                   unsigned long* line);

    CaptureRecord* records;
    unsigned long count;
    unsigned long room;
    unsigned char* pool;  // the bytes of all records
    size_t pool_size;
    ReadEnd end;
    unsigned long stop_line;
};

}  // namespace capture

#endif
