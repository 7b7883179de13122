#ifndef TOOLS_IOTRACE_TIMELINE_H
#define TOOLS_IOTRACE_TIMELINE_H

#include <string>
#include <vector>

#include "CaptureFormat.h"

namespace iotrace {

typedef std::vector<unsigned char> Bytes;

// One port call on the timeline.
struct TimelineCall {
    capture::CallKind kind = capture::CALL_OPEN;
    unsigned long start_ms = 0;  // from the start of the session
    unsigned long ms = 0;        // the time the call took
    unsigned long asked = 0;
    unsigned long done = 0;
    unsigned long timeout = 0;
    unsigned long error = 0;
    bool failed = false;
    bool retry = false;       // the call repeats one that moved nothing
    bool bytes_known = true;  // false: `bytes` holds only the first ones
    Bytes bytes;              // offered by a write, received by a read
    size_t transaction = 0;   // 1-based; 0 for open and close
};

// A command and its response: a run of writes and the reads after them.
struct TimelineTransaction {
    size_t first_call = 0;
    size_t last_call = 0;
    bool failed = false;
};

// What iotrace shows: the calls of one session, grouped into transactions.
struct Timeline {
    std::string source;  // the input's file name
    std::string origin;  // how the times were found, for the page
    std::vector<TimelineCall> calls;
    std::vector<TimelineTransaction> transactions;
};

// Groups the calls into transactions and marks the retries: a write after
// a read (or first of all) starts a transaction, a call after an empty call
// of the same kind is a retry, and a transaction whose last call moved
// nothing failed.
void GroupTransactions(Timeline* timeline);

// The bytes a call moved or offered, shown on the page.
unsigned long MovedBytes(const TimelineCall& call);

}  // namespace iotrace

#endif
