#ifndef TOOLS_IOTRACE_LOGREADER_H
#define TOOLS_IOTRACE_LOGREADER_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "LogMessages.h"
#include "Timeline.h"

namespace iotrace {

// Reads a "Log.txt" at level 2 as it streams by, in pieces of any size,
// and tells its sessions and their port calls to a sink. Memory stays
// bounded whatever the log's length: a line, the calls of one transaction
// per writer and a bounded number of writers.
//
// The lines of one writer are those of one thread identifier where the
// prefix shows it, and all lines where it does not. A writer's session
// runs from "IOManager", or an open, to "~IOManager", or "Close".
//
// The log keeps no clock finer than its prefix's seconds, so the calls are
// laid end to end on the log's own clock in the order of their lines: each
// takes its "spent" time, and a retry comes after the manager's one-second
// pause.
class LogReader {
public:
    explicit LogReader(TraceSink* sink) : sink(sink) {}

    void Feed(const char* data, size_t size);
    // Ends the sessions still open at the log's end.
    void Finish();
    uint64_t Calls() const { return calls; }

private:
    struct Writer {
        bool in_session = false;
        size_t session = 0;
        bool opened = false, open_failed = false, destroyed = false;
        TransactionTracker tracker;
        bool pause_pending = false;
        capture::CallKind last_kind = capture::CALL_OPEN;
        Bytes command;
        size_t written = 0;
        std::vector<TimelineCall> pending;  // the calls of the transaction under way
        size_t first_read = 0;              // in `pending`
        std::string open_notes;             // why modules gave no port
        uint64_t last_line = 0;
    };

    void TakeLine(std::string_view line);
    Writer& WriterOf(std::string_view thread);
    void Begin(Writer* writer, const LogMessage& message);
    // `by_manager`: "Close" or "~IOManager" ended it, not the log.
    void End(Writer* writer, bool by_manager);
    void EnsureSession(Writer* writer, const LogMessage& message);
    void Take(Writer* writer, const LogMessage& message);
    void TakeOpen(Writer* writer, const LogMessage& message);
    void TakeTransfer(Writer* writer, const LogMessage& message);
    TimelineCall& AddCall(Writer* writer, capture::CallKind kind, uint64_t done, uint64_t ms,
                          bool failed);
    void AddWrite(Writer* writer, uint64_t count, uint64_t ms);
    void GiveResponse(Writer* writer, const Bytes& response);
    void Flush(Writer* writer);

    TraceSink* sink;
    std::map<std::string, Writer, std::less<>> writers;
    std::string partial;  // a line cut by the end of a piece
    uint64_t line = 0;
    uint64_t clock = 0;
    uint64_t calls = 0;
};

}  // namespace iotrace

#endif
