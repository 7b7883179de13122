// iotrace's log reader and page on any text (and its capture input, on a
// text that begins like a capture): they never read or write out of
// bounds; the reader tells the same whatever pieces the text comes in;
// the digest's sums hold together; and the page stays bounded, with every
// byte of the input escaped (only the page's own two scripts end, and no
// control character but the line end nor any byte of 0x80 and above
// appears as itself).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "Inputs.h"
#include "LogReader.h"
#include "TimelinePage.h"
#include "TraceDigest.h"

namespace {

using iotrace::TraceDigest;

void Digest(const uint8_t* data, size_t size, size_t cut, TraceDigest* digest) {
    iotrace::LogReader reader(digest);
    const char* text = reinterpret_cast<const char*>(data);
    reader.Feed(text, cut);
    reader.Feed(text + cut, size - cut);
    reader.Finish();
    digest->Finish();
}

bool SameSums(const TraceDigest::Totals& a, const TraceDigest::Totals& b) {
    return a.sessions == b.sessions && a.calls == b.calls && a.transactions == b.transactions &&
           a.failed_transactions == b.failed_transactions && a.written == b.written &&
           a.read == b.read && a.failed_calls == b.failed_calls && a.retries == b.retries &&
           a.failed_opens == b.failed_opens && a.end_ms == b.end_ms;
}

void CheckDigest(const TraceDigest& digest) {
    const TraceDigest::Totals& sums = digest.Sums();
    if (sums.failed_transactions > sums.transactions || sums.transactions > sums.calls ||
        sums.retries > sums.calls || sums.failed_calls > sums.calls)
        abort();
    if (digest.Sessions().Seen() != sums.sessions) abort();
    if (digest.Details().size() > TraceDigest::MOST_DETAILS) abort();
    if (!std::is_sorted(digest.Details().begin(), digest.Details().end(),
                        [](const TraceDigest::Detail& a, const TraceDigest::Detail& b) {
                            return a.call.start_ms < b.call.start_ms;
                        }))
        abort();
    uint64_t binned = 0;
    for (const TraceDigest::Bin& bin : digest.Bins()) binned += bin.calls;
    if (binned != sums.calls) abort();
}

void CheckPage(const std::string& page) {
    if (page.size() > 5000000) abort();
    size_t ends = 0;
    for (size_t at = page.find("</script"); at != std::string::npos;
         at = page.find("</script", at + 1))
        ++ends;
    if (ends != 2) abort();
    for (char c : page) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n') || byte >= 0x80) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TraceDigest whole, in_pieces;
    Digest(data, size, size, &whole);
    Digest(data, size, size ? data[0] % size : 0, &in_pieces);
    if (!SameSums(whole.Sums(), in_pieces.Sums())) abort();
    CheckDigest(whole);
    std::ostringstream page;
    iotrace::WritePage(page,
                       iotrace::PageTitle{std::string(reinterpret_cast<const char*>(data),
                                                      std::min<size_t>(size, 64)),
                                          "the log"},
                       whole);
    CheckPage(page.str());

    const std::string text(reinterpret_cast<const char*>(data), size);
    TraceDigest captured;
    std::string warning;
    if (text.compare(0, strlen(capture::HEADER), capture::HEADER) == 0 &&
        iotrace::ReadCapture(text, &captured, &warning)) {
        captured.Finish();
        CheckDigest(captured);
        std::ostringstream capture_page;
        iotrace::WritePage(capture_page, iotrace::PageTitle{"c.iocap", "the capture"}, captured);
        CheckPage(capture_page.str());
    }
    return 0;
}
