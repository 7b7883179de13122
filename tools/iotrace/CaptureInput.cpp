#include "Inputs.h"

namespace iotrace {

bool TimelineFromCapture(const std::string& text, Timeline* timeline, std::string* warning) {
    capture::CaptureReading reading;
    reading.Read(text.data(), text.size());
    if (reading.End() == capture::READ_NOT_CAPTURE) return false;
    char description[512];
    reading.Describe(description, sizeof(description));
    *warning = description;
    timeline->origin = "the capture's own times";
    for (unsigned long index = 0; index < reading.Count(); ++index) {
        const capture::CaptureRecord& record = reading.Record(index);
        TimelineCall call;
        call.kind = record.kind;
        call.start_ms = record.at;
        call.ms = record.ms;
        call.asked = record.asked;
        call.done = record.done;
        call.timeout = record.timeout;
        call.error = record.error;
        call.failed = record.failed;
        call.bytes.assign(record.bytes, record.bytes + capture::RecordByteCount(record));
        timeline->calls.push_back(call);
    }
    GroupTransactions(timeline);
    return true;
}

}  // namespace iotrace
