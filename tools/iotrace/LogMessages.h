#ifndef TOOLS_IOTRACE_LOGMESSAGES_H
#define TOOLS_IOTRACE_LOGMESSAGES_H

#include <stdint.h>

#include <string>
#include <string_view>

#include "Timeline.h"

namespace iotrace {

// The trace lines of IOManager.dll that iotrace reads.
enum class LogEvent {
    Other,
    Constructor,    // "IOManager"
    Destructor,     // "~IOManager"
    OpenBegins,     // "Open: local", "Open: network"
    OpenStep,       // "Open: can't load module '%s' (error: %d)" and the other "can't"s
    PortOpened,     // "Open: port opened by '%s'"
    PortNotOpened,  // "Open: can't open port by '%s' (error: %d)"
    OpenFailed,     // "Open: device not found!", "Open: another IOManager is open", ...
    Command,        // "Execute: [%s], expected %d bytes response"
    Written,        // "Execute: written %d bytes (spent %d ms)"
    WriteFailed,    // "Execute: write failed (spent %d ms)!"
    Read,           // "Execute: read %d bytes (spent %d ms)"
    ReadFailed,     // "Execute: read failed (spent %d ms)!"
    Done,           // "Execute: done [%s]"
    Failed,         // "Execute: failed [%s]!"
    Close           // "Close"
};

// One line of "Log.txt". The views point into the line given to
// ParseLogLine.
struct LogMessage {
    LogEvent event = LogEvent::Other;
    std::string_view text;    // the message, without the line's prefix
    std::string_view time;    // the prefix's time of day, empty when not shown
    std::string_view thread;  // the prefix's thread identifier, empty when not shown
    std::string_view module;  // PortOpened, PortNotOpened: the quoted path
    uint64_t count = 0;       // Written, Read: bytes; Command: response expected
    uint64_t ms = 0;          // the "spent" time of a call
    uint64_t error = 0;       // PortNotOpened, OpenStep
    Bytes dump;               // Command, Done, Failed: the bytes the dump shows
};

// One line of "Log.txt" (any of the logger's prefixes; a CR or LF at its
// end is left out).
LogMessage ParseLogLine(std::string_view line);

// True for a line written right after a port call, with that call's kind.
bool FollowsCall(const LogMessage& message, capture::CallKind* kind);

}  // namespace iotrace

#endif
