#include "MergedCapture.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "CaptureFormat.h"
#include "LogMessages.h"

namespace iotrace {
namespace {

// A piece of the capture's text: a record with its data lines, or a line
// of anything else (the header, comments).
struct Piece {
    std::string text;
    bool is_record = false;
    capture::CallKind kind = capture::CALL_OPEN;
    unsigned long done = 0;
    bool failed = false;
};

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) lines.push_back(line + "\n");
    return lines;
}

// All lines of a whole capture; of one that stops early, those up to its
// last whole record.
std::vector<Piece> PiecesOf(const std::string& text, const capture::CaptureReading& reading) {
    const std::vector<std::string> lines = SplitLines(text);
    const size_t kept = reading.End() == capture::READ_WHOLE
                            ? lines.size()
                            : std::min<size_t>(lines.size(), reading.LastWholeLine());
    std::vector<Piece> pieces;
    unsigned long record = 0;
    for (size_t line = 1; line <= kept; ++line) {
        Piece piece;
        piece.text = lines[line - 1];
        if (record < reading.Count() && reading.Record(record).line == line) {
            const capture::CaptureRecord& whole = reading.Record(record++);
            for (; line < whole.last_line; ++line) piece.text += lines[line];
            piece.is_record = true;
            piece.kind = whole.kind;
            piece.done = whole.done;
            piece.failed = whole.failed;
        }
        pieces.push_back(piece);
    }
    return pieces;
}

// Whether a line telling of a call of `kind` tells of the call in `piece`.
bool TellsOf(const LogMessage& message, capture::CallKind kind, const Piece& piece) {
    if (!piece.is_record || piece.kind != kind) return false;
    switch (message.event) {
    case LogEvent::Written:
    case LogEvent::Read: return !piece.failed && piece.done == message.count;
    case LogEvent::WriteFailed:
    case LogEvent::ReadFailed:
    case LogEvent::PortNotOpened: return piece.failed;
    default: return !piece.failed;
    }
}

// The merged text is a capture with the same records as the capture's
// whole ones.
bool ReadsBack(const std::string& merged, const capture::CaptureReading& original,
               std::string* warning) {
    capture::CaptureReading reading;
    reading.Read(merged.data(), merged.size());
    if (reading.End() == capture::READ_WHOLE && reading.Count() == original.Count()) return true;
    char description[512];
    reading.Describe(description, sizeof(description));
    *warning = std::string("the merged capture would not read back whole: ") + description;
    return false;
}

}  // namespace

bool MergedCapture(const std::string& capture_text, const std::string& log_text,
                   std::string* merged, std::string* warning) {
    capture::CaptureReading reading;
    reading.Read(capture_text.data(), capture_text.size());
    char description[512];
    reading.Describe(description, sizeof(description));
    *warning = description;
    if (reading.End() == capture::READ_NOT_CAPTURE) return false;

    const std::vector<Piece> pieces = PiecesOf(capture_text, reading);
    size_t next = 0;
    merged->clear();
    for (const std::string& line : SplitLines(log_text)) {
        std::string bare = line;
        while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.pop_back();
        const LogMessage message = ParseLogLine(bare);
        capture::CallKind kind;
        if (FollowsCall(message, &kind)) {
            size_t told = next;
            while (told < pieces.size() && !TellsOf(message, kind, pieces[told])) ++told;
            if (told < pieces.size()) {
                for (; next <= told; ++next) *merged += pieces[next].text;
            }
        }
        // The header, and the comments before the first record, stay first;
        // so do they before a line that tells of a call no record shows.
        if (!FollowsCall(message, &kind) || next == 0)
            for (; next < pieces.size() && !pieces[next].is_record; ++next)
                *merged += pieces[next].text;
        *merged += LOG_COMMENT + bare + "\n";
    }
    for (; next < pieces.size(); ++next) *merged += pieces[next].text;
    return ReadsBack(*merged, reading, warning);
}

}  // namespace iotrace
