#ifndef TOOLS_IOTRACE_MERGEDCAPTURE_H
#define TOOLS_IOTRACE_MERGEDCAPTURE_H

#include <string>

namespace iotrace {

// The prefix of a log line merged into a capture.
const char LOG_COMMENT[] = "# log: ";

// The capture with the lines of the same session's "Log.txt" merged in as
// comments, so that it reads like the log: a line that tells of a port call
// ("Execute: written 6 bytes ...", "Open: port opened by ...") follows the
// record of that call, matched by kind and count; every other line comes
// before the next record. `warning` as for ReadCapture; false when
// the capture is no capture, or when the merged text would not read back
// as a capture of the same whole records.
bool MergedCapture(const std::string& capture_text, const std::string& log_text,
                   std::string* merged, std::string* warning);

}  // namespace iotrace

#endif
