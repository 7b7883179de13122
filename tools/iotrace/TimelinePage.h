#ifndef TOOLS_IOTRACE_TIMELINEPAGE_H
#define TOOLS_IOTRACE_TIMELINEPAGE_H

#include <string>

#include "Timeline.h"

namespace iotrace {

// The bytes of a call that its hover text shows at most.
const unsigned long HOVER_BYTES = 256;

// The HTML page of a timeline: a summary, an SVG timeline (transactions,
// bytes per call, cumulative bytes, failures and retries marked, each
// call's details and hex on hover) and a table of the transactions. The
// same timeline always gives the same page, byte for byte.
std::string TimelinePage(const Timeline& timeline);

}  // namespace iotrace

#endif
