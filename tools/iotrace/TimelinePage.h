#ifndef TOOLS_IOTRACE_TIMELINEPAGE_H
#define TOOLS_IOTRACE_TIMELINEPAGE_H

#include <ostream>
#include <string>

#include "TraceDigest.h"

namespace iotrace {

struct PageTitle {
    std::string source;  // the input's file name
    std::string origin;  // how the times were found
};

// The HTML page of a trace: a summary; the sessions; an index of every
// failure, each a link to its place; and a timeline that fits the window,
// zooms down to single calls and draws bins where there are too many calls
// to draw one by one. One self-contained file that needs no network, its
// size bounded by the digest's, every text from the input escaped; the
// same digest always gives the same page, byte for byte.
void WritePage(std::ostream& page, const PageTitle& title, const TraceDigest& digest);

}  // namespace iotrace

#endif
