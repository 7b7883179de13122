#ifndef TRANSPORTS_REPLAY_REPLAYREPORT_H
#define TRANSPORTS_REPLAY_REPLAYREPORT_H

#include <windows.h>

namespace replay {

// The report of one replay: a text file made afresh for each port, and each
// line also on the debugger console. Writing it never fails a call.
class ReplayReport {
public:
    ReplayReport() : file(INVALID_HANDLE_VALUE) {}
    ~ReplayReport();
    ReplayReport(const ReplayReport&) = delete;
    ReplayReport& operator=(const ReplayReport&) = delete;

    // False when the file cannot be made (lines then go to the console only).
    bool Create(const char* path);
    // One formatted line.
    void Line(const char* format, ...);

private:
    HANDLE file;
};

}  // namespace replay

#endif
