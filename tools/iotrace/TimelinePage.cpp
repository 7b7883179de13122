/*
 * Streams a finished trace digest as one HTML page. WritePage sends the head and style, the
 * summary list, the static markup, a script that assigns the digest's contents to a DATA object,
 * and last the page script. The helpers write fragments directly to the stream and some leave an
 * object open for their caller to close, so the order of the calls is the syntax of the output.
 * The digest's Finish must have run before, because the details are written as differences between
 * neighbours in start order.
 */
#include "TimelinePage.h"

#include <stdio.h>

#include "PageText.h"

namespace iotrace {
namespace {

// The cast comes before the multiplication, so the product is a double and cannot wrap in 64 bits.
// 3000 bytes in 1500 ms give 3000 * 1000 / 1500, "2000 bytes/s". Zero time is answered first, as
// there is nothing to divide by.
std::string Throughput(uint64_t bytes, uint64_t ms) {
    if (ms == 0) return "no measurable time";
    char text[64];
    snprintf(text, sizeof(text), "%.0f bytes/s", static_cast<double>(bytes) * 1000.0 / ms);
    return text;
}

std::string HexOf(const Bytes& bytes) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string hex;
    // Taking each byte as unsigned keeps the shift from yielding a negative index. 0xa5 gives
    // digit 10 and digit 5, "a5".
    for (unsigned char byte : bytes) {
        hex += DIGITS[byte >> 4];
        hex += DIGITS[byte & 15];
    }
    return hex;
}

// The value goes into the markup as it is, so a caller with text from the input must pass it
// through HtmlEscaped first, as the "times" item does.
void WriteItem(std::ostream& page, const char* name, const char* id, const std::string& value) {
    page << "<div><dt>" << name << "</dt><dd id=\"" << id << "\">" << value << "</dd></div>\n";
}

void WriteSummary(std::ostream& page, const PageTitle& title, const TraceDigest& digest) {
    const TraceDigest::Totals& sums = digest.Sums();
    page << "<dl class=\"summary\">\n";
    WriteItem(page, "sessions", "sessions-total", std::to_string(sums.sessions));
    WriteItem(page, "calls", "calls", std::to_string(sums.calls));
    WriteItem(page, "transactions", "transactions",
              std::to_string(sums.transactions) + " (" + std::to_string(sums.failed_transactions) +
                  " failed)");
    WriteItem(page, "bytes written", "written", std::to_string(sums.written));
    WriteItem(page, "bytes read", "read", std::to_string(sums.read));
    WriteItem(page, "failed calls", "failures", std::to_string(sums.failed_calls));
    WriteItem(page, "retries", "retries", std::to_string(sums.retries));
    WriteItem(page, "failed opens", "failed-opens", std::to_string(sums.failed_opens));
    WriteItem(page, "port time", "duration", std::to_string(sums.end_ms) + " ms");
    // The divisor is the latest end of a call in the trace, the same number shown as port time, so
    // idle stretches lower the result.
    WriteItem(page, "throughput", "throughput", Throughput(sums.written + sums.read, sums.end_ms));
    WriteItem(page, "times", "origin", HtmlEscaped(title.origin));
    page << "</dl>\n";
}

// A list of strings as a script array.
template <typename Items, typename Text>
void WriteStrings(std::ostream& page, const Items& items, Text text) {
    page << "[";
    // Empty for the first item and a comma from then on, so an empty list becomes "[]" and no
    // comma trails.
    const char* comma = "";
    for (const auto& item : items) page << comma << ScriptString(text(item)), comma = ",";
    page << "]";
}

// Writes the head rows and then the tail rows into one array and leaves the object open: the
// caller adds its own properties and the closing brace. The head's size tells where in the array
// the tail begins, which is where the left out items belong.
template <typename Item, typename Row>
void WriteRows(std::ostream& page, const HeadAndTail<Item>& items, Row row) {
    page << "{left:" << items.Left() << ",head:" << items.Head().size() << ",rows:[";
    const char* comma = "";
    for (const Item& item : items.Head()) page << comma, row(item), comma = ",";
    for (const Item& item : items.Tail()) page << comma, row(item), comma = ",";
    page << "]";
}

// Pointers to the items in the order WriteRows writes them, so that a list of strings made from
// them matches the rows by position. They point into the digest and hold only while it is
// unchanged.
template <typename Item>
std::vector<const Item*> AllOf(const HeadAndTail<Item>& items) {
    std::vector<const Item*> all;
    for (const Item& item : items.Head()) all.push_back(&item);
    for (const Item& item : items.Tail()) all.push_back(&item);
    return all;
}

void WriteSessions(std::ostream& page, const TraceDigest& digest) {
    const HeadAndTail<TraceDigest::Session>& sessions = digest.Sessions();
    // Ended sessions in the order they ended; the page lists them by number.
    WriteRows(page, sessions, [&page](const TraceDigest::Session& s) {
        // The position in the row is the only name a number has in the page, so a column added or
        // moved here changes the data's format. The enum goes out as its number.
        page << "[" << s.number << "," << s.line << "," << s.module << "," << s.start_ms << ","
             << s.end_ms << "," << s.first_call << "," << s.calls << "," << s.transactions << ","
             << s.failed_transactions << "," << s.written << "," << s.read << "," << s.failed_calls
             << "," << s.retries << "," << static_cast<int>(s.outcome) << "]";
    });
    const std::vector<const TraceDigest::Session*> all = AllOf(sessions);
    page << ",time:";
    WriteStrings(page, all, [](const TraceDigest::Session* s) { return s->time; });
    page << ",thread:";
    WriteStrings(page, all, [](const TraceDigest::Session* s) { return s->thread; });
    page << "}";
}

// A failure carries its message as an index into the reasons written after the rows, so a text
// shared by many failures is written once. The reasons are written whole to keep those indexes
// right.
void WriteFailures(std::ostream& page, const TraceDigest& digest) {
    const HeadAndTail<TraceDigest::Failure>& failures = digest.Failures();
    WriteRows(page, failures, [&page](const TraceDigest::Failure& f) {
        page << "[" << static_cast<int>(f.kind) << "," << f.session << "," << f.call << ","
             << f.at_ms << "," << f.ms << "," << f.error << "," << static_cast<int>(f.call_kind)
             << "," << f.message << "," << f.line << "]";
    });
    page << ",reasons:";
    WriteStrings(page, digest.Reasons(), [](const std::string& reason) { return reason; });
    page << "}";
}

// Ten numbers a call, its start and index as the difference to the call
// before.
void WriteDetails(std::ostream& page, const TraceDigest& digest) {
    page << "calls:[";
    // Both start at zero, so the first call's differences are its absolute start and index.
    uint64_t start = 0, index = 0;
    const char* comma = "";
    for (const TraceDigest::Detail& d : digest.Details()) {
        const TimelineCall& c = d.call;
        // The kind takes the two low bits, so its values must stay below 4; the three marks follow
        // as 4, 8 and 16. A failed retry of kind 1 that starts no transaction gives 1 + 4 + 8 =
        // 13.
        const int flags = static_cast<int>(c.kind) | (c.failed ? 4 : 0) | (c.retry ? 8 : 0) |
                          (c.starts_transaction ? 16 : 0);
        // The start difference is unsigned and relies on the details being sorted by start. The
        // index may step back in that order, so its difference is made signed: 7 after 9 is
        // written as -2, not as a huge number.
        page << comma << c.start_ms - start << "," << c.ms << "," << c.done << "," << c.asked << ","
             << c.timeout << "," << c.error << "," << flags << "," << d.session << ","
             << d.transaction << "," << static_cast<int64_t>(d.index - index);
        start = c.start_ms;
        index = d.index;
        comma = ",";
    }
    page << "],hex:";
    WriteStrings(page, digest.Details(),
                 [](const TraceDigest::Detail& d) { return HexOf(d.call.bytes); });
    page << ",gaps:[";
    comma = "";
    // The pairs are written flat, two numbers a gap.
    for (const auto& gap : digest.Gaps())
        page << comma << gap.first << "," << gap.second, comma = ",";
    page << "]";
}

void WriteBins(std::ostream& page, const TraceDigest& digest) {
    const std::vector<TraceDigest::Bin>& bins = digest.Bins();
    // Only the empty bins at the end are cut. Those between stay, because a bin's place gives its
    // time: bin i begins at i * binMs.
    size_t used = bins.size();
    while (used > 0 && bins[used - 1].calls == 0) --used;
    page << "binMs:" << digest.BinMs() << ",bins:[";
    for (size_t i = 0; i < used; ++i)
        page << (i ? "," : "") << bins[i].calls << "," << bins[i].bytes << "," << bins[i].failures
             << "," << bins[i].retries;
    page << "]";
}

// Joins the fragments into one object. WriteBins and WriteDetails write bare properties without
// braces, so the commas between them are put here.
void WriteData(std::ostream& page, const PageTitle& title, const TraceDigest& digest) {
    page << "<script>\nvar DATA={source:" << ScriptString(title.source)
         << ",endMs:" << digest.Sums().end_ms << ",callCount:" << digest.Sums().calls
         << ",\nmodules:";
    WriteStrings(page, digest.Modules(), [](const std::string& path) { return path; });
    page << ",\nsessions:";
    WriteSessions(page, digest);
    page << ",\nfailures:";
    WriteFailures(page, digest);
    page << ",\n";
    WriteBins(page, digest);
    page << ",\n";
    WriteDetails(page, digest);
    page << "};\n</script>\n";
}

// The table bodies and drawings are empty in the markup; their contents travel in DATA. The ids
// are the handles by which a script can find them.
const char BODY[] =
    "<section id=\"sessions-section\"><h2>Sessions</h2>\n"
    "<table id=\"sessions\"><thead><tr><th>#</th><th>began</th><th>thread</th><th>port "
    "time</th><th>module</th><th>transactions</th><th>failed</th><th>written</th><th>read</th>"
    "<th>failed calls</th><th>retries</th><th>outcome</th></tr></thead><tbody></tbody></table>\n"
    "<div class=\"pager\" id=\"sessions-pager\"></div></section>\n"
    "<section id=\"failures-section\"><h2>Failures</h2>\n"
    "<table id=\"failure-index\"><thead><tr><th>what</th><th>session</th><th>call</th><th>at</th>"
    "<th>line</th>"
    "<th>details</th></tr></thead><tbody></tbody></table>\n"
    "<div class=\"pager\" id=\"failures-pager\"></div></section>\n"
    "<section id=\"timeline-section\"><h2>Timeline</h2>\n"
    "<div class=\"controls\"><button id=\"zoom-in\" type=\"button\">zoom in</button> "
    "<button id=\"zoom-out\" type=\"button\">zoom out</button> "
    "<button id=\"zoom-all\" type=\"button\">whole trace</button> "
    "<span id=\"view-range\"></span></div>\n"
    "<svg id=\"overview\" xmlns=\"http://www.w3.org/2000/svg\" height=\"50\"></svg>\n"
    "<svg id=\"timeline\" xmlns=\"http://www.w3.org/2000/svg\" height=\"330\"></svg>\n"
    "<p class=\"legend\">Blue: writes, green: reads, red: calls that moved nothing, orange "
    "rings: retries; grey bars: bins of many calls, their red tops the failures among them. "
    "Drag on the strip above the timeline to choose a stretch, or turn the wheel over the "
    "timeline. Point at a call or a bin for its details.</p>\n"
    "<pre id=\"detail\"></pre>\n"
    "<table id=\"calls-in-view\"><thead><tr><th>call</th><th>kind</th><th>at</th><th>ms</th>"
    "<th>asked</th><th>moved</th><th>session</th><th>transaction</th><th>result</th>"
    "<th>bytes</th></tr></thead><tbody></tbody></table>\n"
    "<div class=\"pager\" id=\"calls-pager\"></div></section>\n";

}  // namespace

// The markup precedes both scripts, and DATA precedes the page script, so that the script finds
// the elements and the data in place when it runs.
void WritePage(std::ostream& page, const PageTitle& title, const TraceDigest& digest) {
    page << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>iotrace: "
         << HtmlEscaped(title.source) << "</title>\n<style>\n"
         << PAGE_STYLE << "</style>\n</head>\n<body>\n<h1>" << HtmlEscaped(title.source)
         << "</h1>\n";
    WriteSummary(page, title, digest);
    page << BODY;
    WriteData(page, title, digest);
    page << "<script>\n";
    // The script is an array of string parts that ends with a null pointer, not with a count.
    for (const char* const* part = PAGE_SCRIPT; *part; ++part) page << *part;
    page << "</script>\n</body>\n</html>\n";
}

}  // namespace iotrace
