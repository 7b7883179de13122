/*
 * Answers the host's calls from the records of a capture. Open, Close, Write and Read all go
 * through Take, which finds the record for the call, compares a write's bytes with it, waits the
 * recorded time when asked to, and returns null with the last error set when nothing answers.
 * `next` is the record due and `served` how much of a read record the host already has; Take moves
 * past every kind but reads, which Read itself finishes. In strict mode the first difference sets
 * `stopped` and all later calls fail; development mode reports it and carries on.
 */
#include "Replayer.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "CaptureErrors.h"

namespace replay {
namespace {

using capture::CaptureRecord;

// The bytes a description shows at most.
const unsigned long SHOWN_BYTES = 32;
// The longest byte description has 117 characters: 10 digits, 7 for " bytes:", 32 times 3 for the
// bytes and 4 for the dots. DescribeBytes sums the results of snprintf as offsets, so raising
// SHOWN_BYTES means checking this size too.
const size_t DESCRIPTION_SIZE = 256;

void DescribeBytes(const unsigned char* bytes, unsigned long count, char* out, size_t size) {
    int length = snprintf(out, size, "%lu bytes:", count);
    for (unsigned long i = 0; i < count && i < SHOWN_BYTES; ++i)
        length += snprintf(out + length, size - length, " %02x", bytes[i]);
    if (count > SHOWN_BYTES) snprintf(out + length, size - length, " ...");
}

void DescribeRecord(const CaptureRecord* record, char* out, size_t size) {
    if (record == NULL) {
        snprintf(out, size, "the end of the capture");
        return;
    }
    char bytes[DESCRIPTION_SIZE];
    switch (record->kind) {
    case capture::CALL_WRITE:
        // Uses the count asked, not the count done: the bytes asked are what FirstDifference
        // compares.
        DescribeBytes(record->bytes, record->asked, bytes, sizeof(bytes));
        snprintf(out, size, "write of %s", bytes);
        break;
    case capture::CALL_READ:
        snprintf(out, size, "read of up to %lu bytes (recorded: %lu came)", record->asked,
                 record->done);
        break;
    default: snprintf(out, size, "%s", capture::CallName(record->kind)); break;
    }
}

}  // namespace

// Only keeps hold of its arguments: ReplayPort builds it before the capture is read, so no record
// may be looked at here. The reading and the report must outlive it.
Replayer::Replayer(const capture::CaptureReading& reading, ReplayReport& report,
                   const ReplayOptions& options)
    : reading(reading),
      report(report),
      options(options),
      next(0),
      served(0),
      host_calls(0),
      differences(0),
      stopped(false) {}

bool Replayer::Open() {
    // No time-out comes with an open or a close, so a timed replay bounds its wait by
    // UNTIMED_WAIT_BOUND.
    const HostCall call = {capture::CALL_OPEN, NULL, 0, 0};
    return Outcome(Take(call));
}

bool Replayer::Close() {
    const HostCall call = {capture::CALL_CLOSE, NULL, 0, 0};
    return Outcome(Take(call));
}

unsigned long Replayer::Write(const unsigned char* data, unsigned long length,
                              unsigned long timeout) {
    const HostCall call = {capture::CALL_WRITE, data, length, timeout};
    const CaptureRecord* record = Take(call);
    if (record == NULL) return 0;
    if (record->failed) ::SetLastError(record->error);
    // In development mode a longer record can answer a shorter write: with 10 bytes recorded as
    // done and 6 from the host, the result is 6.
    return record->done < length ? record->done : length;
}

// The recorded pieces one by one; a host that asks for less than a piece
// gets the rest of it in its next read.
unsigned long Replayer::Read(unsigned char* buffer, unsigned long length, unsigned long timeout) {
    const HostCall call = {capture::CALL_READ, NULL, length, timeout};
    const CaptureRecord* record = Take(call);
    if (record == NULL) return 0;
    if (record->failed) {
        // Take leaves `next` on a read, so a failed one is passed here; otherwise every later read
        // would meet it again.
        ++next;
        ::SetLastError(record->error);
        return 0;
    }
    // A record of 10 bytes read 4 at a time gives 4, 4 and 2; `next` moves on only with the last
    // of them, when `served` goes back to 0.
    const unsigned long left = record->done - served;
    const unsigned long count = left < length ? left : length;
    memcpy(buffer, record->bytes + served, count);
    served += count;
    if (served == record->done) {
        served = 0;
        ++next;
    }
    return count;
}

void Replayer::Finish() {
    // `next` also counts records that development mode passed over, but not a read that the host
    // has only partly taken.
    report.Line("replay ended after %lu of %lu records and %lu calls of the host: %lu %s", next,
                reading.Count(), host_calls, differences,
                differences == 1 ? "difference" : "differences");
}

bool Replayer::Outcome(const CaptureRecord* record) {
    if (record == NULL) return false;
    if (record->failed) ::SetLastError(record->error);
    return record->result;
}

// The record that answers `call`, or null with the last error set. Strict
// mode takes the next record only; development mode passes over records of
// other calls to the next of the same kind, except for a read, which only
// the response of the last command can answer.
const CaptureRecord* Replayer::Take(const HostCall& call) {
    ++host_calls;
    if (stopped) return Fail(capture::ERROR_REPLAY_STOPPED);
    unsigned long index = next;
    if (options.development && call.kind != capture::CALL_READ) {
        while (index < reading.Count() && reading.Record(index).kind != call.kind) ++index;
    }
    const CaptureRecord* expected = next < reading.Count() ? &reading.Record(next) : NULL;
    if (index == reading.Count() || reading.Record(index).kind != call.kind) {
        ReportDifference(expected, call, NULL);
        // A development search that runs to the end gives ERROR_REPLAY_END although records are
        // left; a read that meets another kind gives ERROR_REPLAY_DIFFERENCE. `next` does not
        // move, so in development mode a later call starts from the same record.
        return Fail(expected == NULL || index == reading.Count()
                        ? capture::ERROR_REPLAY_END
                        : capture::ERROR_REPLAY_DIFFERENCE);
    }
    if (index > next) {
        char detail[DESCRIPTION_SIZE];
        snprintf(detail, sizeof(detail), "the host left out %lu recorded calls, up to line %lu",
                 index - next, reading.Record(index).line - 1);
        ReportDifference(expected, call, detail);
        // A read among the records passed over may have been partly served; its offset must not
        // carry over to the next read.
        served = 0;
    }
    const CaptureRecord& record = reading.Record(index);
    const unsigned long difference = FirstDifference(record, call);
    if (difference != ~0ul) {
        char detail[DESCRIPTION_SIZE];
        if (difference < record.asked && difference < call.length)
            snprintf(detail, sizeof(detail),
                     "first difference at byte %lu: expected %02x, came %02x", difference,
                     record.bytes[difference], call.bytes[difference]);
        else
            snprintf(detail, sizeof(detail), "first difference at byte %lu: one of them ends there",
                     difference);
        ReportDifference(&record, call, detail);
        // Only strict mode has stopped here; development mode answers the changed write with the
        // recorded outcome.
        if (stopped) return Fail(capture::ERROR_REPLAY_DIFFERENCE);
    }
    next = call.kind == capture::CALL_READ ? index : index + 1;
    if (options.timing) WaitRecordedTime(record, call);
    return &record;
}

// A replayed call never waits longer than the host let it take: a recorded
// time above that is reported and cut to it.
void Replayer::WaitRecordedTime(const CaptureRecord& record, const HostCall& call) {
    const unsigned long bound = call.timeout != 0 ? call.timeout : UNTIMED_WAIT_BOUND;
    if (record.ms > bound) {
        char limit[DESCRIPTION_SIZE];
        if (call.timeout != 0)
            snprintf(limit, sizeof(limit), "the call's time-out of %lu ms", bound);
        else
            snprintf(limit, sizeof(limit), "the %lu ms that a call without time-out waits at most",
                     bound);
        report.Line(
            "line %lu of the capture (record %lu): the recorded %lu ms exceed %s: the "
            "replay waits %lu ms",
            record.line, static_cast<unsigned long>(&record - &reading.Record(0)) + 1, record.ms,
            limit, bound);
    }
    ::Sleep(record.ms < bound ? record.ms : bound);
}

// The offset of the first byte where a write differs from the recorded
// one, ~0 when they are the same.
unsigned long Replayer::FirstDifference(const CaptureRecord& record, const HostCall& call) const {
    if (call.kind != capture::CALL_WRITE) return ~0ul;
    const unsigned long common = record.asked < call.length ? record.asked : call.length;
    for (unsigned long i = 0; i < common; ++i)
        if (record.bytes[i] != call.bytes[i]) return i;
    // With equal bytes up to the shorter length, the difference is where that one ends: 8 recorded
    // and 5 sent gives 5.
    return record.asked == call.length ? ~0ul : common;
}

// `expected` is null or one of the reading's own records, since its number is worked out from its
// distance to the first.
void Replayer::ReportDifference(const CaptureRecord* expected, const HostCall& call,
                                const char* detail) {
    ++differences;
    char expected_text[DESCRIPTION_SIZE], came_text[DESCRIPTION_SIZE];
    DescribeRecord(expected, expected_text, sizeof(expected_text));
    if (call.kind == capture::CALL_WRITE) {
        char bytes[DESCRIPTION_SIZE];
        DescribeBytes(call.bytes, call.length, bytes, sizeof(bytes));
        snprintf(came_text, sizeof(came_text), "write of %s", bytes);
    } else if (call.kind == capture::CALL_READ) {
        snprintf(came_text, sizeof(came_text), "read of up to %lu bytes", call.length);
    } else {
        snprintf(came_text, sizeof(came_text), "%s", capture::CallName(call.kind));
    }
    if (expected != NULL)
        report.Line("difference at line %lu of the capture (record %lu), call %lu of the host:",
                    expected->line, static_cast<unsigned long>(expected - &reading.Record(0)) + 1,
                    host_calls);
    else
        report.Line("difference after the last record of the capture, call %lu of the host:",
                    host_calls);
    report.Line("  expected: %s", expected_text);
    report.Line("  came:     %s", came_text);
    if (detail != NULL) report.Line("  %s", detail);
    if (options.development) {
        report.Line("  development mode: the replay goes on");
    } else {
        stopped = true;
        report.Line("  strict mode: the replay stops; every later call fails (error %lu)",
                    capture::ERROR_REPLAY_STOPPED);
    }
}

const CaptureRecord* Replayer::Fail(unsigned long code) {
    ::SetLastError(code);
    return NULL;
}

}  // namespace replay
