#ifndef TRANSPORTS_REPLAY_REPLAYER_H
#define TRANSPORTS_REPLAY_REPLAYER_H

#include "CaptureFormat.h"
#include "ReplayReport.h"

namespace replay {

// What a replayed call waits at most for its recorded time when it has no
// time-out of its own: Open, Close, and a transfer given 0.
const unsigned long UNTIMED_WAIT_BOUND = 3000;

struct ReplayOptions {
    // Development mode: differences are reported and the replay goes on;
    // strict mode stops at the first one.
    bool development;
    // Each answer waits the milliseconds that the recorded call took, at
    // most the call's time-out (UNTIMED_WAIT_BOUND for a call without one).
    bool timing;
};

// Serves the recorded calls of a capture to the calls of a host, in order,
// and reports every difference between the two (docs/record-and-replay.md).
// Failed calls leave the recorded last error, or a code of CaptureErrors.h.
class Replayer {
public:
    Replayer(const capture::CaptureReading& reading, ReplayReport& report,
             const ReplayOptions& options);

    bool Open();
    unsigned long Write(const unsigned char* data, unsigned long length, unsigned long timeout);
    unsigned long Read(unsigned char* buffer, unsigned long length, unsigned long timeout);
    bool Close();
    // The report's last line: how far the replay came.
    void Finish();

private:
    // A host's call as it came.
    struct HostCall {
        capture::CallKind kind;
        const unsigned char* bytes;
        unsigned long length;
        unsigned long timeout;  // 0: none
    };

    const capture::CaptureRecord* Take(const HostCall& call);
    bool Outcome(const capture::CaptureRecord* record);
    void WaitRecordedTime(const capture::CaptureRecord& record, const HostCall& call);
    unsigned long FirstDifference(const capture::CaptureRecord& record, const HostCall& call) const;
    void ReportDifference(const capture::CaptureRecord* expected, const HostCall& call,
                          const char* detail);
    const capture::CaptureRecord* Fail(unsigned long code);

    const capture::CaptureReading& reading;
    ReplayReport& report;
    ReplayOptions options;
    unsigned long next;    // the record that the next call should meet
    unsigned long served;  // bytes of that read record already served
    unsigned long host_calls;
    unsigned long differences;
    bool stopped;
};

}  // namespace replay

#endif
