#ifndef TOOLS_IOTRACE_TIMELINE_H
#define TOOLS_IOTRACE_TIMELINE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "CaptureFormat.h"

namespace iotrace {

typedef std::vector<unsigned char> Bytes;

// One port call on the timeline. Times and counts are 64-bit: a log of
// weeks adds up to more than 2^32 bytes and milliseconds.
struct TimelineCall {
    capture::CallKind kind = capture::CALL_OPEN;
    uint64_t start_ms = 0;  // on the trace's own clock (see Inputs.h)
    uint64_t ms = 0;        // the time the call took
    uint64_t asked = 0;
    uint64_t done = 0;
    uint64_t timeout = 0;
    uint64_t error = 0;
    uint64_t line = 0;  // of the input that tells of the call
    bool failed = false;
    bool retry = false;  // the call repeats one of its kind that moved nothing
    bool starts_transaction = false;
    Bytes bytes;  // offered by a write, received by a read, as far as the input shows them
};

// How a session ended.
enum SessionOutcome {
    OUTCOME_CLOSED,       // the port was open and was closed
    OUTCOME_OPEN_FAILED,  // no module opened a port
    OUTCOME_NOT_OPENED,   // the manager went without an open
    OUTCOME_UNFINISHED    // the input ends, or another session of its writer begins
};

// Where a session begins: its line in the input and, when the log's prefix
// shows them, the time of day and the writing thread.
struct SessionStart {
    uint64_t line = 0;
    std::string time;
    std::string thread;
};

// What the readers of logs and captures tell, in the input's order. Each
// call belongs to the session begun last with its number.
class TraceSink {
public:
    virtual ~TraceSink() = default;
    // Returns the session's number, 0 for the first.
    virtual size_t BeginSession(const SessionStart& start) = 0;
    virtual void Call(size_t session, const TimelineCall& call) = 0;
    // The port's module, from the line that tells it opened ("port opened by").
    virtual void Module(size_t session, const std::string& path) = 0;
    // An open that failed as a whole ("Open: device not found!") or a line
    // that tells why a module gave no port.
    virtual void OpenFailure(size_t session, uint64_t line, const std::string& message) = 0;
    virtual void EndSession(size_t session, SessionOutcome outcome) = 0;
};

// Groups the calls of one session into transactions as they come and marks
// the retries: a write after a read (or first of all) starts a transaction,
// a call after an empty call of the same kind is a retry, and a transaction
// whose last call moved nothing failed. An open or a close ends the
// transaction before it.
class TransactionTracker {
public:
    // Sets the call's `starts_transaction` and `retry`.
    void Mark(TimelineCall* call);

private:
    bool in_transaction = false;
    capture::CallKind last_kind = capture::CALL_OPEN;
    bool last_failed = false;
};

// The bytes a call moved.
uint64_t MovedBytes(const TimelineCall& call);

bool IsTransfer(const TimelineCall& call);

}  // namespace iotrace

#endif
