#ifndef TOOLS_IOTRACE_INPUTS_H
#define TOOLS_IOTRACE_INPUTS_H

#include <string>

#include "Timeline.h"

namespace iotrace {

// The calls of a capture. `warning` gets how the reading ended when it
// stopped before the end (a cut capture still gives its whole records);
// false when the text is no capture at all.
bool TimelineFromCapture(const std::string& text, Timeline* timeline, std::string* warning);

// The calls of a "Log.txt" at level 2, from the trace lines of Execute,
// Open and Close. The log keeps no clock finer than its prefix's seconds,
// so the times are the calls' own "spent" times laid end to end, with the
// manager's one-second pause before each retry.
Timeline TimelineFromLog(const std::string& text);

}  // namespace iotrace

#endif
