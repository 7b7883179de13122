#ifndef TOOLS_IOTRACE_INPUTS_H
#define TOOLS_IOTRACE_INPUTS_H

#include <string>

#include "Timeline.h"

namespace iotrace {

// Tells the sessions and calls of a capture to `sink`. A session runs from
// an open to a close; its calls keep the capture's own times, after the
// end of the session before (each port's clock starts at its creation).
// `warning` gets how the reading ended when it stopped before the end (a
// cut capture still gives its whole records); false when the text is no
// capture at all.
bool ReadCapture(const std::string& text, TraceSink* sink, std::string* warning);

}  // namespace iotrace

#endif
