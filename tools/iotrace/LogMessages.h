#ifndef TOOLS_IOTRACE_LOGMESSAGES_H
#define TOOLS_IOTRACE_LOGMESSAGES_H

#include <string>

#include "Timeline.h"

namespace iotrace {

// The trace lines of IOManager.dll that tell of port calls.
enum class LogEvent {
    Other,
    PortOpened,     // "Open: port opened by '%s'"
    PortNotOpened,  // "Open: can't open port by '%s' (error: %d)"
    Command,        // "Execute: [%s], expected %d bytes response"
    Written,        // "Execute: written %d bytes (spent %d ms)"
    WriteFailed,    // "Execute: write failed (spent %d ms)!"
    Read,           // "Execute: read %d bytes (spent %d ms)"
    ReadFailed,     // "Execute: read failed (spent %d ms)!"
    Done,           // "Execute: done [%s]"
    Failed,         // "Execute: failed [%s]!"
    Close           // "Close"
};

struct LogMessage {
    LogEvent event = LogEvent::Other;
    std::string text;         // the message, without the line's prefix
    unsigned long count = 0;  // Written, Read: bytes; Command: response expected
    unsigned long ms = 0;     // the "spent" time of a call
    unsigned long error = 0;  // PortNotOpened
    Bytes dump;               // Command, Done, Failed: the bytes the dump shows
};

// One line of "Log.txt" (any of the logger's prefixes, CR LF or LF).
LogMessage ParseLogLine(const std::string& line);

// True for a line written right after a port call, with that call's kind.
bool FollowsCall(const LogMessage& message, capture::CallKind* kind);

}  // namespace iotrace

#endif
