/*
 * Replays the records of a capture into a trace sink, grouped into sessions. ReadCapture parses
 * the text first, then hands the records in order to CaptureSessions, which begins and ends
 * sessions as open and close calls go by. Times run on one line across the sessions, each
 * continuing where the one before ended.
 */
#include <algorithm>

#include "Inputs.h"

namespace iotrace {
namespace {

// Lays the records of a capture out as sessions.
class CaptureSessions {
public:
    explicit CaptureSessions(TraceSink* sink) : sink(sink) {}

    void Take(const capture::CaptureRecord& record) {
        // A record outside any session starts one too, so a capture that begins in mid-session
        // loses no calls.
        if (record.kind == capture::CALL_OPEN || !in_session) Begin(record);
        TimelineCall call;
        call.kind = record.kind;
        call.start_ms = base + record.at;
        call.ms = record.ms;
        call.asked = record.asked;
        call.done = record.done;
        call.timeout = record.timeout;
        call.error = record.error;
        call.failed = record.failed;
        call.line = record.line;
        const unsigned long count = capture::RecordByteCount(record);
        // At most 256 bytes are kept, even if the record counts more.
        call.bytes.assign(record.bytes, record.bytes + std::min<unsigned long>(count, 256));
        tracker.Mark(&call);
        sink->Call(session, call);
        // Must come before End() and the next Begin(), which takes `end` as its base.
        end = std::max(end, call.start_ms + call.ms);
        if (record.kind == capture::CALL_OPEN) opened = !record.failed;
        if (record.kind == capture::CALL_CLOSE) End(true);
    }

    void End(bool closed) {
        // Makes a second call do nothing, as when the last record was a close and ReadCapture then
        // ends the run.
        if (!in_session) return;
        in_session = false;
        sink->EndSession(session, closed && opened ? OUTCOME_CLOSED
                                  : opened         ? OUTCOME_UNFINISHED
                                                   : OUTCOME_OPEN_FAILED);
    }

private:
    void Begin(const capture::CaptureRecord& record) {
        End(false);
        SessionStart start;
        start.line = record.line;
        session = sink->BeginSession(start);
        in_session = true;
        // Without an open call to judge by, the port is taken as already open, so the session
        // cannot end as OUTCOME_OPEN_FAILED.
        opened = record.kind != capture::CALL_OPEN;
        tracker = TransactionTracker();
        // If the last session ended at 500 ms, a record at 20 is placed at 520.
        base = end;
    }

    TraceSink* sink;
    TransactionTracker tracker;
    size_t session = 0;
    bool in_session = false, opened = false;
    uint64_t base = 0, end = 0;
};

}  // namespace

bool ReadCapture(const std::string& text, TraceSink* sink, std::string* warning) {
    capture::CaptureReading reading;
    reading.Read(text.data(), text.size());
    if (reading.End() == capture::READ_NOT_CAPTURE) return false;
    char description[512];
    reading.Describe(description, sizeof(description));
    *warning = description;
    CaptureSessions sessions(sink);
    for (unsigned long index = 0; index < reading.Count(); ++index)
        sessions.Take(reading.Record(index));
    sessions.End(false);
    return true;
}

}  // namespace iotrace
