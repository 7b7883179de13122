#include "LogMessages.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>

namespace iotrace {
namespace {

const std::string MODULE_NAME = "IOManager";

// The message part of a line in any of the eight prefix forms:
// "[T] N {X}: message", each of the three parts optional.
std::string MessageOf(const std::string& line) {
    size_t at = 0;
    if (line.compare(0, 1, "[") == 0) {
        const size_t close = line.find(']');
        if (close == std::string::npos) return line;
        at = close + 1;
        if (line.compare(at, 2, ": ") == 0) return line.substr(at + 2);
        if (line.compare(at, 1, " ") == 0) ++at;
    }
    if (line.compare(at, MODULE_NAME.size() + 2, MODULE_NAME + ": ") == 0)
        return line.substr(at + MODULE_NAME.size() + 2);
    if (line.compare(at, MODULE_NAME.size() + 2, MODULE_NAME + " {") == 0)
        at += MODULE_NAME.size() + 1;
    if (line.compare(at, 1, "{") == 0) {
        const size_t close = line.find("}: ", at);
        if (close != std::string::npos) return line.substr(close + 3);
    }
    return line.substr(at);
}

// True when sscanf took `expected` values and the text up to its end.
bool WholeMatch(const std::string& text, int got, int expected, int end) {
    return got == expected && end == static_cast<int>(text.size());
}

bool MatchesCall(const std::string& text, const char* format, long* count, long* ms) {
    int end = -1;
    const int got = sscanf(text.c_str(), format, count, ms, &end);
    return WholeMatch(text, got, 2, end);
}

bool MatchesFailedCall(const std::string& text, const char* format, long* ms) {
    int end = -1;
    const int got = sscanf(text.c_str(), format, ms, &end);
    return WholeMatch(text, got, 1, end);
}

// The hex dump "N bytes: 0a 0b ..." between the first '[' and the last ']'.
void ParseDump(const std::string& text, LogMessage* message) {
    const size_t open = text.find('['), close = text.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open) return;
    const std::string dump = text.substr(open + 1, close - open - 1);
    size_t at = dump.find(':');
    if (at == std::string::npos) return;
    // Each byte is " xx"; a cut dump ends in "..." over the last one.
    for (++at; at + 3 <= dump.size() && dump[at] == ' ' && isxdigit(dump[at + 1]) &&
               isxdigit(dump[at + 2]) &&
               (at + 3 == dump.size() || dump[at + 3] == ' ' || dump[at + 3] == '.');
         at += 3)
        message->dump.push_back(
            static_cast<unsigned char>(strtoul(dump.substr(at + 1, 2).c_str(), nullptr, 16)));
}

}  // namespace

LogMessage ParseLogLine(const std::string& line) {
    LogMessage message;
    std::string trimmed = line;
    while (!trimmed.empty() && (trimmed.back() == '\r' || trimmed.back() == '\n'))
        trimmed.pop_back();
    message.text = MessageOf(trimmed);
    const std::string& text = message.text;
    long count = 0, ms = 0;
    if (text.compare(0, 22, "Open: port opened by '") == 0) {
        message.event = LogEvent::PortOpened;
    } else if (text.compare(0, 24, "Open: can't open port by") == 0) {
        message.event = LogEvent::PortNotOpened;
        const size_t error = text.rfind("(error: ");
        if (error != std::string::npos)
            message.error = strtoul(text.c_str() + error + 8, nullptr, 10);
    } else if (text == "Close") {
        message.event = LogEvent::Close;
    } else if (MatchesCall(text, "Execute: written %ld bytes (spent %ld ms)%n", &count, &ms)) {
        message.event = LogEvent::Written;
    } else if (MatchesFailedCall(text, "Execute: write failed (spent %ld ms)!%n", &ms)) {
        message.event = LogEvent::WriteFailed;
    } else if (MatchesCall(text, "Execute: read %ld bytes (spent %ld ms)%n", &count, &ms)) {
        message.event = LogEvent::Read;
    } else if (MatchesFailedCall(text, "Execute: read failed (spent %ld ms)!%n", &ms)) {
        message.event = LogEvent::ReadFailed;
    } else if (text.compare(0, 10, "Execute: [") == 0) {
        message.event = LogEvent::Command;
        const size_t expected = text.rfind("], expected ");
        if (expected != std::string::npos)
            count = strtol(text.c_str() + expected + 12, nullptr, 10);
        ParseDump(text, &message);
    } else if (text.compare(0, 15, "Execute: done [") == 0) {
        message.event = LogEvent::Done;
        ParseDump(text, &message);
    } else if (text.compare(0, 17, "Execute: failed [") == 0) {
        message.event = LogEvent::Failed;
        ParseDump(text, &message);
    }
    // The trace prints counts with "%d": a negative one stands for its
    // unsigned value.
    message.count = static_cast<unsigned long>(count);
    message.ms = static_cast<unsigned long>(ms);
    return message;
}

bool FollowsCall(const LogMessage& message, capture::CallKind* kind) {
    switch (message.event) {
    case LogEvent::PortOpened:
    case LogEvent::PortNotOpened: *kind = capture::CALL_OPEN; return true;
    case LogEvent::Written:
    case LogEvent::WriteFailed: *kind = capture::CALL_WRITE; return true;
    case LogEvent::Read:
    case LogEvent::ReadFailed: *kind = capture::CALL_READ; return true;
    default: return false;
    }
}

}  // namespace iotrace
