#include "TimelinePage.h"

#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace iotrace {
namespace {

// The drawing, in SVG user units (pixels).
const double LEFT = 110;
const double RIGHT = 30;
const double PLOT_WIDTH = 900;
const double MIN_STEP = 18;  // between the starts of two calls
const double TRANSACTION_TOP = 30, TRANSACTION_HEIGHT = 26;
const double BARS_TOP = 80, BARS_BOTTOM = 260;
const double THROUGHPUT_TOP = 290, THROUGHPUT_BOTTOM = 390;
const double AXIS_Y = 410;
const double HEIGHT = 450;
const size_t MAX_TICKS = 12;
const double LABEL_CHARACTER_WIDTH = 7;

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Number(double value) {
    char text[32];
    snprintf(text, sizeof(text), "%.1f", value);
    return text;
}

std::string Hex(const Bytes& bytes, size_t limit) {
    std::string text;
    char pair[4];
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        snprintf(pair, sizeof(pair), i % 16 == 0 ? (i ? "\n%02x" : "%02x") : " %02x", bytes[i]);
        text += pair;
    }
    return text;
}

// The calls' places on the time axis: in proportion to their times, but
// never closer than MIN_STEP, so that calls of no measurable time show too.
struct Layout {
    std::vector<double> x;
    std::vector<double> width;
    double right = LEFT;
};

Layout PlaceCalls(const Timeline& timeline) {
    Layout layout;
    unsigned long total_ms = 1;
    for (const TimelineCall& call : timeline.calls)
        total_ms = std::max(total_ms, call.start_ms + call.ms);
    const double scale = PLOT_WIDTH / total_ms;
    for (const TimelineCall& call : timeline.calls) {
        double x = LEFT + scale * call.start_ms;
        if (!layout.x.empty()) x = std::max(x, layout.x.back() + MIN_STEP);
        layout.x.push_back(x);
        layout.width.push_back(std::max(MIN_STEP - 6, scale * call.ms));
    }
    for (size_t i = 0; i < layout.x.size(); ++i)
        layout.right = std::max(layout.right, layout.x[i] + layout.width[i]);
    return layout;
}

struct Totals {
    unsigned long written = 0, read = 0, failures = 0, retries = 0, duration_ms = 0, largest = 1;
};

Totals Sum(const Timeline& timeline) {
    Totals totals;
    for (const TimelineCall& call : timeline.calls) {
        if (call.kind == capture::CALL_WRITE) totals.written += call.done;
        if (call.kind == capture::CALL_READ) totals.read += call.done;
        totals.failures += call.failed ? 1 : 0;
        totals.retries += call.retry ? 1 : 0;
        totals.duration_ms = std::max(totals.duration_ms, call.start_ms + call.ms);
        totals.largest = std::max(totals.largest, MovedBytes(call));
    }
    return totals;
}

std::string Throughput(unsigned long bytes, unsigned long ms) {
    if (ms == 0) return "no measurable time";
    char text[64];
    snprintf(text, sizeof(text), "%.0f bytes/s", bytes * 1000.0 / ms);
    return text;
}

// What a transaction moved, how long it took and its command's bytes.
struct TransactionSums {
    unsigned long written = 0, read = 0, ms = 0;
    Bytes command;
};

TransactionSums SumOf(const Timeline& timeline, const TimelineTransaction& transaction) {
    TransactionSums sums;
    for (size_t i = transaction.first_call; i <= transaction.last_call; ++i) {
        const TimelineCall& call = timeline.calls[i];
        (call.kind == capture::CALL_WRITE ? sums.written : sums.read) += call.done;
        if (call.kind == capture::CALL_WRITE && sums.command.empty()) sums.command = call.bytes;
    }
    const TimelineCall& first = timeline.calls[transaction.first_call];
    const TimelineCall& last = timeline.calls[transaction.last_call];
    sums.ms = last.start_ms + last.ms - first.start_ms;
    return sums;
}

std::string CallTitle(const Timeline& timeline, size_t index) {
    const TimelineCall& call = timeline.calls[index];
    std::ostringstream text;
    text << capture::CallName(call.kind) << " #" << index + 1;
    if (call.transaction) text << " (transaction " << call.transaction << ")";
    text << "\nat " << call.start_ms << " ms, took " << call.ms << " ms";
    if (call.kind == capture::CALL_WRITE || call.kind == capture::CALL_READ) {
        if (call.timeout) text << ", time-out " << call.timeout << " ms";
        text << "\nasked " << call.asked << ", moved " << call.done << " bytes";
    }
    if (call.failed) text << "\nfailed, last error " << call.error;
    if (call.retry) text << "\nretry of the empty call before it";
    if (!call.bytes.empty()) {
        text << "\n" << Hex(call.bytes, HOVER_BYTES);
        if (call.bytes.size() > HOVER_BYTES) text << " ...";
        if (call.bytes.size() > HOVER_BYTES || !call.bytes_known)
            text << "\n(" << std::min<size_t>(call.bytes.size(), HOVER_BYTES) << " bytes shown)";
    }
    return text.str();
}

void DrawTransactions(std::ostream& svg, const Timeline& timeline, const Layout& layout) {
    svg << "<g class=\"transactions\">\n<text class=\"lane\" x=\"10\" y=\"" << TRANSACTION_TOP + 17
        << "\">transactions</text>\n";
    for (size_t number = 0; number < timeline.transactions.size(); ++number) {
        const TimelineTransaction& transaction = timeline.transactions[number];
        const double x = layout.x[transaction.first_call];
        const double end = layout.x[transaction.last_call] + layout.width[transaction.last_call];
        const TransactionSums sums = SumOf(timeline, transaction);
        const unsigned long moved = sums.written + sums.read;
        svg << "<rect class=\"transaction " << (transaction.failed ? "failed" : "done") << "\" x=\""
            << Number(x) << "\" y=\"" << TRANSACTION_TOP << "\" width=\"" << Number(end - x)
            << "\" height=\"" << TRANSACTION_HEIGHT << "\"><title>transaction " << number + 1
            << ": " << moved << " bytes in " << sums.ms << " ms (" << Throughput(moved, sums.ms)
            << "), " << (transaction.failed ? "failed" : "done") << "</title></rect>\n";
        svg << "<text class=\"label\" x=\"" << Number(x + 3) << "\" y=\"" << TRANSACTION_TOP + 17
            << "\">" << number + 1 << "</text>\n";
    }
    svg << "</g>\n";
}

double BarHeight(unsigned long bytes, unsigned long largest) {
    return 4 + (BARS_BOTTOM - BARS_TOP - 4) * std::log2(1.0 + bytes) / std::log2(1.0 + largest);
}

void DrawCalls(std::ostream& svg, const Timeline& timeline, const Layout& layout,
               const Totals& totals) {
    svg << "<g class=\"calls\">\n<text class=\"lane\" x=\"10\" y=\"" << BARS_TOP + 10
        << "\">bytes per call</text>\n<text class=\"note\" x=\"10\" y=\"" << BARS_TOP + 24
        << "\">(log scale)</text>\n";
    for (size_t i = 0; i < timeline.calls.size(); ++i) {
        const TimelineCall& call = timeline.calls[i];
        const double height = call.failed ? 4 : BarHeight(MovedBytes(call), totals.largest);
        svg << "<rect class=\"call " << capture::CallName(call.kind)
            << (call.failed ? " failed" : "") << (call.retry ? " retry" : "") << "\" data-call=\""
            << i + 1 << "\" x=\"" << Number(layout.x[i]) << "\" y=\""
            << Number(BARS_BOTTOM - height) << "\" width=\"" << Number(layout.width[i])
            << "\" height=\"" << Number(height) << "\"><title>" << Escaped(CallTitle(timeline, i))
            << "</title></rect>\n";
    }
    svg << "</g>\n<g class=\"marks\">\n";
    for (size_t i = 0; i < timeline.calls.size(); ++i) {
        const TimelineCall& call = timeline.calls[i];
        const double middle = layout.x[i] + layout.width[i] / 2;
        if (call.failed)
            svg << "<path class=\"failure-mark\" d=\"M" << Number(middle - 5) << " "
                << BARS_BOTTOM - 22 << " l10 10 m0 -10 l-10 10\"/>\n";
        if (call.retry)
            svg << "<circle class=\"retry-mark\" cx=\"" << Number(middle) << "\" cy=\""
                << BARS_TOP - 8 << "\" r=\"5\"><title>retry of call #" << i
                << "</title></circle>\n";
    }
    svg << "</g>\n";
}

void DrawThroughput(std::ostream& svg, const Timeline& timeline, const Layout& layout,
                    const Totals& totals) {
    const double all = std::max<double>(1, totals.written + totals.read);
    svg << "<g class=\"throughput-lane\">\n<text class=\"lane\" x=\"10\" y=\""
        << THROUGHPUT_TOP + 10 << "\">bytes so far</text>\n<text class=\"note\" x=\"10\" y=\""
        << THROUGHPUT_TOP + 24
        << "\">(slope: throughput)</text>\n<polyline class=\"throughput\" points=\"" << Number(LEFT)
        << "," << THROUGHPUT_BOTTOM;
    double moved = 0;
    // Flat between calls, rising over each call by the bytes it moved.
    for (size_t i = 0; i < timeline.calls.size(); ++i) {
        const double before =
            THROUGHPUT_BOTTOM - (THROUGHPUT_BOTTOM - THROUGHPUT_TOP) * moved / all;
        moved += MovedBytes(timeline.calls[i]);
        const double after = THROUGHPUT_BOTTOM - (THROUGHPUT_BOTTOM - THROUGHPUT_TOP) * moved / all;
        svg << " " << Number(layout.x[i]) << "," << Number(before) << " "
            << Number(layout.x[i] + layout.width[i]) << "," << Number(after);
    }
    svg << "\"/>\n</g>\n";
}

void DrawAxis(std::ostream& svg, const Timeline& timeline, const Layout& layout) {
    svg << "<g class=\"axis\">\n<line x1=\"" << LEFT << "\" y1=\"" << AXIS_Y << "\" x2=\""
        << Number(layout.right) << "\" y2=\"" << AXIS_Y
        << "\"/>\n<text class=\"lane\" x=\"10\" y=\"" << AXIS_Y + 4 << "\">ms</text>\n";
    const size_t count = timeline.calls.size();
    const size_t step = std::max<size_t>(1, (count + MAX_TICKS - 1) / MAX_TICKS);
    double free_from = 0;  // where the next label may begin without overlap
    for (size_t i = 0; i < count; i += step) {
        if (layout.x[i] < free_from) continue;
        const std::string label = std::to_string(timeline.calls[i].start_ms);
        svg << "<line class=\"tick\" x1=\"" << Number(layout.x[i]) << "\" y1=\"" << AXIS_Y
            << "\" x2=\"" << Number(layout.x[i]) << "\" y2=\"" << AXIS_Y + 6
            << "\"/><text class=\"tick-label\" x=\"" << Number(layout.x[i]) << "\" y=\""
            << AXIS_Y + 20 << "\">" << label << "</text>\n";
        free_from = layout.x[i] + LABEL_CHARACTER_WIDTH * (label.size() + 1);
    }
    svg << "</g>\n";
}

void WriteSummary(std::ostream& page, const Timeline& timeline, const Totals& totals) {
    size_t failed = 0;
    for (const TimelineTransaction& transaction : timeline.transactions)
        failed += transaction.failed ? 1 : 0;
    page << "<dl class=\"summary\">\n"
         << "<dt>calls</dt><dd id=\"calls\">" << timeline.calls.size() << "</dd>\n"
         << "<dt>transactions</dt><dd id=\"transactions\">" << timeline.transactions.size() << " ("
         << failed << " failed)</dd>\n"
         << "<dt>bytes written</dt><dd>" << totals.written << "</dd>\n"
         << "<dt>bytes read</dt><dd>" << totals.read << "</dd>\n"
         << "<dt>failed calls</dt><dd id=\"failures\">" << totals.failures << "</dd>\n"
         << "<dt>retries</dt><dd id=\"retries\">" << totals.retries << "</dd>\n"
         << "<dt>duration</dt><dd>" << totals.duration_ms << " ms</dd>\n"
         << "<dt>throughput</dt><dd>"
         << Throughput(totals.written + totals.read, totals.duration_ms) << "</dd>\n"
         << "<dt>times</dt><dd>" << Escaped(timeline.origin) << "</dd>\n</dl>\n";
}

void WriteTransactionTable(std::ostream& page, const Timeline& timeline) {
    page << "<table class=\"transaction-table\">\n<tr><th>#</th><th>at "
            "(ms)</th><th>ms</th><th>written</th>"
            "<th>read</th><th>calls</th><th>result</th><th>command</th></tr>\n";
    for (size_t number = 0; number < timeline.transactions.size(); ++number) {
        const TimelineTransaction& transaction = timeline.transactions[number];
        const TransactionSums sums = SumOf(timeline, transaction);
        page << "<tr class=\"" << (transaction.failed ? "failed" : "done") << "\"><td>"
             << number + 1 << "</td><td>" << timeline.calls[transaction.first_call].start_ms
             << "</td><td>" << sums.ms << "</td><td>" << sums.written << "</td><td>" << sums.read
             << "</td><td>" << transaction.last_call - transaction.first_call + 1 << "</td><td>"
             << (transaction.failed ? "failed" : "done") << "</td><td><code>"
             << Hex(sums.command, 16) << (sums.command.size() > 16 ? " ..." : "")
             << "</code></td></tr>\n";
    }
    page << "</table>\n";
}

const char STYLE[] =
    "body{font-family:sans-serif;margin:16px;color:#222}\n"
    "dl.summary{display:grid;grid-template-columns:max-content auto;gap:2px 12px}\n"
    "dt{font-weight:bold}dd{margin:0}\n"
    "svg{border:1px solid #ccc;background:#fcfcfc}\n"
    "text{font-size:11px}text.lane{font-weight:bold}text.note{fill:#777}\n"
    "rect.transaction.done{fill:#cfe8cf;stroke:#4a4}rect.transaction.failed{fill:#f4c7c7;stroke:#"
    "c33}\n"
    "rect.call.write{fill:#4a7bd0}rect.call.read{fill:#3c9a5a}\n"
    "rect.call.open,rect.call.close{fill:#999}rect.call.failed{fill:#d33}\n"
    "rect.call:hover{stroke:#000;stroke-width:2}\n"
    "path.failure-mark{stroke:#d33;stroke-width:2.5}circle.retry-mark{fill:none;stroke:#e90;stroke-"
    "width:2}\n"
    "polyline.throughput{fill:none;stroke:#a5c;stroke-width:2}\n"
    ".axis line{stroke:#555}text.tick-label{fill:#555}\n"
    "pre#detail{background:#f3f3f3;padding:8px;min-height:4em}\n"
    "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:2px 6px;font-size:12px}\n"
    "tr.failed{background:#fbe3e3}\n";

// Shows the hover text of a call in the panel below the timeline as well.
const char SCRIPT[] =
    "var detail=document.getElementById('detail');\n"
    "document.querySelectorAll('rect.call').forEach(function(call){\n"
    "  "
    "call.addEventListener('mouseenter',function(){detail.textContent=call.querySelector('title')."
    "textContent;});\n"
    "});\n";

}  // namespace

std::string TimelinePage(const Timeline& timeline) {
    const Layout layout = PlaceCalls(timeline);
    const Totals totals = Sum(timeline);
    std::ostringstream page;
    page << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>iotrace: "
         << Escaped(timeline.source) << "</title>\n<style>\n"
         << STYLE << "</style>\n</head>\n<body>\n<h1>" << Escaped(timeline.source) << "</h1>\n";
    WriteSummary(page, timeline, totals);
    page << "<svg id=\"timeline\" xmlns=\"http://www.w3.org/2000/svg\" width=\""
         << Number(layout.right + RIGHT) << "\" height=\"" << HEIGHT << "\" viewBox=\"0 0 "
         << Number(layout.right + RIGHT) << " " << HEIGHT << "\">\n";
    DrawTransactions(page, timeline, layout);
    DrawCalls(page, timeline, layout, totals);
    DrawThroughput(page, timeline, layout, totals);
    DrawAxis(page, timeline, layout);
    page << "</svg>\n<p>Blue: writes, green: reads, red: calls that moved nothing (marked &#215;), "
            "orange "
            "rings: retries. Hover over a call for its details and bytes.</p>\n<pre "
            "id=\"detail\"></pre>\n";
    WriteTransactionTable(page, timeline);
    page << "<script>\n" << SCRIPT << "</script>\n</body>\n</html>\n";
    return page.str();
}

}  // namespace iotrace
