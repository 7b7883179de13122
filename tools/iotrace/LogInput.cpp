/*
 * Turns the text of a log into one timeline of port calls. Each line is parsed into a message, and
 * the messages that tell of a call append one to the timeline at a running clock. Commands and
 * responses add no call: their dumps supply the bytes of the writes and reads around them. The
 * lines must come in log order, since clock and byte positions carry over.
 */
#include <algorithm>
#include <sstream>

#include "Inputs.h"
#include "LogMessages.h"

namespace iotrace {
namespace {

// The manager's pause before it repeats a call that moved nothing.
const unsigned long RETRY_PAUSE_MS = 1000;

// Lays the calls of the log end to end while it is read.
class LogTimeline {
public:
    explicit LogTimeline(Timeline* timeline) : timeline(timeline) {}

    void Take(const LogMessage& message) {
        switch (message.event) {
        case LogEvent::PortOpened: AddCall(capture::CALL_OPEN, 0, 0, false); break;
        case LogEvent::PortNotOpened:
            AddCall(capture::CALL_OPEN, 0, 0, true).error = message.error;
            break;
        case LogEvent::Close: AddCall(capture::CALL_CLOSE, 0, 0, false); break;
        case LogEvent::Command:
            command = message.dump;
            written = 0;
            first_read = timeline->calls.size();
            break;
        case LogEvent::Written: AddWrite(message.count, message.ms); break;
        case LogEvent::WriteFailed: AddCall(capture::CALL_WRITE, 0, message.ms, true); break;
        case LogEvent::Read: AddCall(capture::CALL_READ, message.count, message.ms, false); break;
        case LogEvent::ReadFailed: AddCall(capture::CALL_READ, 0, message.ms, true); break;
        case LogEvent::Done:
        case LogEvent::Failed: GiveResponse(message.dump); break;
        case LogEvent::Other: break;
        }
    }

private:
    TimelineCall& AddCall(capture::CallKind kind, unsigned long done, unsigned long ms,
                          bool failed) {
        TimelineCall call;
        call.kind = kind;
        // Only a failed call followed directly by one of the same kind counts as a retry: a read
        // failing after 500 ms from 0 puts the next read at 1500.
        if (pause_pending && !timeline->calls.empty() && timeline->calls.back().kind == kind)
            clock += RETRY_PAUSE_MS;
        call.start_ms = clock;
        call.ms = ms;
        call.done = done;
        // The log line gives only the count moved, so that stands for the count asked too.
        call.asked = done;
        call.failed = failed;
        call.bytes_known = false;
        clock += ms;
        pause_pending = failed;
        timeline->calls.push_back(call);
        // The reference holds only until the next call is added, as the vector may then move its
        // items.
        return timeline->calls.back();
    }

    // The bytes of a write are the next ones of the command, as far as its
    // dump shows them.
    void AddWrite(unsigned long count, unsigned long ms) {
        TimelineCall& call = AddCall(capture::CALL_WRITE, count, ms, false);
        if (written < command.size())
            call.bytes.assign(command.begin() + written,
                              command.begin() + std::min<size_t>(command.size(), written + count));
        written += count;
        // Reads before the latest write get no response bytes.
        first_read = timeline->calls.size();
    }

    // The response's dump, shared out over the reads of the transaction.
    void GiveResponse(const Bytes& response) {
        size_t offset = 0;
        for (size_t index = first_read; index < timeline->calls.size(); ++index) {
            TimelineCall& call = timeline->calls[index];
            if (call.kind != capture::CALL_READ || offset >= response.size()) continue;
            // With 5 bytes shown and reads of 2 and 4, the first gets bytes 0 and 1, the second
            // the remaining 3, and later reads none.
            const size_t end = std::min<size_t>(response.size(), offset + call.done);
            call.bytes.assign(response.begin() + offset, response.begin() + end);
            offset += call.done;
        }
    }

    Timeline* timeline;
    unsigned long clock = 0;
    bool pause_pending = false;
    Bytes command;
    size_t written = 0;
    size_t first_read = 0;
};

}  // namespace

Timeline TimelineFromLog(const std::string& text) {
    Timeline timeline;
    timeline.origin = "the calls' \"spent\" times from the log, laid end to end";
    LogTimeline builder(&timeline);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) builder.Take(ParseLogLine(line));
    // Grouping waits for the last line, because a response fills in calls added earlier.
    GroupTransactions(&timeline);
    return timeline;
}

}  // namespace iotrace
