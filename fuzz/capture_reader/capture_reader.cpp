// The capture reader on any text: it never reads or writes out of bounds,
// and what it reads is records a port can have made, which written out
// again read back whole and the same.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "CaptureFormat.h"

namespace {

using capture::CaptureReading;
using capture::CaptureRecord;

// The reading's records as a capture of their own, read again.
void CheckRecordsReadBack(const CaptureReading& reading) {
    // The room is summed over all records before anything is written, because FormatRecord is
    // given no size and so cannot stop at the end of the block.
    size_t room = sizeof(capture::HEADER) + 1;
    for (unsigned long i = 0; i < reading.Count(); ++i)
        room += capture::RecordTextRoom(capture::RecordByteCount(reading.Record(i)));
    char* text = static_cast<char*>(malloc(room));
    size_t length = strlen(capture::HEADER);
    memcpy(text, capture::HEADER, length);
    // No terminating zero is relied on; Read gets the length instead.
    text[length++] = '\n';
    for (unsigned long i = 0; i < reading.Count(); ++i)
        length += capture::FormatRecord(reading.Record(i), text + length);

    CaptureReading again;
    again.Read(text, length);
    // Equal counts are required first, so that the loop below can index both readings with one i.
    if (again.End() != capture::READ_WHOLE || again.Count() != reading.Count()) abort();
    for (unsigned long i = 0; i < reading.Count(); ++i) {
        const CaptureRecord& first = reading.Record(i);
        const CaptureRecord& second = again.Record(i);
        // The byte counts are compared before memcmp runs, which keeps it within the second
        // record's bytes. Line numbers are not compared.
        const unsigned long bytes = capture::RecordByteCount(first);
        if (first.kind != second.kind || first.at != second.at || first.ms != second.ms ||
            first.asked != second.asked || first.timeout != second.timeout ||
            first.done != second.done || first.result != second.result ||
            first.failed != second.failed || first.error != second.error ||
            bytes != capture::RecordByteCount(second) ||
            memcmp(first.bytes, second.bytes, bytes) != 0)
            abort();
    }
    free(text);
}

void CheckRecord(const CaptureRecord& record, unsigned long previous_line) {
    if (record.line <= previous_line || record.last_line < record.line) abort();
    const bool transfer = record.kind == capture::CALL_WRITE || record.kind == capture::CALL_READ;
    // A partial transfer is no failure: 3 done of 8 asked must have failed unset, 0 done must have
    // it set.
    if (transfer && (record.done > record.asked || record.failed != (record.done == 0))) abort();
    if (!transfer && record.failed == record.result) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CaptureReading reading;
    reading.Read(reinterpret_cast<const char*>(data), size);
    unsigned long previous_line = 1;
    for (unsigned long i = 0; i < reading.Count(); ++i) {
        CheckRecord(reading.Record(i), previous_line);
        previous_line = reading.Record(i).last_line;
    }
    if (reading.LastWholeLine() != previous_line) abort();
    char sentence[512];
    reading.Describe(sentence, sizeof(sentence));
    if ((sentence[0] == '\0') != (reading.End() == capture::READ_WHOLE)) abort();
    // Runs also when the reading ended early: the records kept up to there must still form a whole
    // capture.
    CheckRecordsReadBack(reading);
    return 0;
}
