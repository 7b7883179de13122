#include "Inputs.h"

namespace iotrace {

bool LooksLikeCapture(const std::string& text) {
    const std::string header = std::string(capture::HEADER) + "\n";
    return text.compare(0, header.size(), header) == 0 ||
           text.compare(0, header.size() + 1, std::string(capture::HEADER) + "\r\n") == 0;
}

bool TimelineFromCapture(const std::string& text, Timeline* timeline, std::string* warning) {
    capture::CaptureReading reading;
    reading.Read(text.data(), text.size());
    char description[512];
    reading.Describe(description, sizeof(description));
    *warning = description;
    if (reading.End() == capture::READ_NOT_CAPTURE) return false;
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
