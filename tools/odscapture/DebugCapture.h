#ifndef TOOLS_ODSCAPTURE_DEBUGCAPTURE_H
#define TOOLS_ODSCAPTURE_DEBUGCAPTURE_H

#include <functional>
#include <string>
#include <vector>

namespace odscapture {

// Runs a program as a debuggee and receives every string it passes to
// OutputDebugStringA, byte for byte, the way a debugger does.
struct CaptureResult {
    bool started = false;              // false: CreateProcess failed, or the program never
                                       // gave its first debug event (WAIT_TIMEOUT)
    unsigned long start_error = 0;     // its last error
    unsigned long wait_error = 0;      // not 0: waiting for the debuggee's events failed
                                       // with this error, and later strings are missing
    unsigned long exit_code = 0;       // the debuggee's exit code
    bool ran = false;                  // it reached the loader's breakpoint, where its own
                                       // code is about to run: false when it ended before
    std::vector<std::string> strings;  // one entry per OutputDebugStringA call
};

// Called for each string as it arrives, on the capturing thread.
using StringSink = std::function<void(const std::string&)>;

// Called once the program has started, before it has run any code of its
// own: false ends it there.
using StartCheck = std::function<bool()>;

// `command_line` is passed to CreateProcessA as it stands (quote arguments
// yourself). The child inherits this process's standard handles. Strings are
// given to `sink` as they arrive and also collected in the result.
CaptureResult RunUnderDebugger(const std::string& command_line,
                               const StringSink& sink = StringSink(),
                               const char* working_directory = nullptr,
                               const StartCheck& on_start = StartCheck());

}  // namespace odscapture

#endif
