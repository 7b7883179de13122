#include "LogMessages.h"

namespace iotrace {
namespace {

const std::string_view MODULE_NAME = "IOManager";

bool Starts(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// Takes `start` off the front of `text` when it is there.
bool Take(std::string_view* text, std::string_view start) {
    if (!Starts(*text, start)) return false;
    text->remove_prefix(start.size());
    return true;
}

// Takes "OPEN...CLOSE" off the front of `text`, giving what is between.
bool TakeEnclosed(std::string_view* text, char open, char close, std::string_view* inside) {
    if (text->empty() || text->front() != open) return false;
    const size_t end = text->find(close);
    if (end == std::string_view::npos) return false;
    *inside = text->substr(1, end - 1);
    text->remove_prefix(end + 1);
    return true;
}

// Splits a line in any of the eight prefix forms, "[T] N {X}: message",
// each of the three parts optional and the parts that are there separated
// by one space. A line whose prefix does not end in ": " is all message.
void SplitPrefix(std::string_view line, LogMessage* message) {
    std::string_view rest = line, time, thread;
    if (TakeEnclosed(&rest, '[', ']', &time) && !Take(&rest, " ")) {
        if (!Take(&rest, ": ")) return void(message->text = line);
        message->time = time;
        message->text = rest;
        return;
    }
    if (Starts(rest, MODULE_NAME) && (Starts(rest.substr(MODULE_NAME.size()), ": ") ||
                                      Starts(rest.substr(MODULE_NAME.size()), " {"))) {
        rest.remove_prefix(MODULE_NAME.size());
        if (Take(&rest, ": ")) {
            message->time = time;
            message->text = rest;
            return;
        }
        Take(&rest, " ");
    }
    if (TakeEnclosed(&rest, '{', '}', &thread) && Take(&rest, ": ")) {
        message->time = time;
        message->thread = thread;
        message->text = rest;
        return;
    }
    message->text = line;
}

// A number as the trace prints it with "%d": a negative one stands for its
// 32-bit unsigned value. False when `text` does not start with such a
// number (one that does not fit in 32 bits is none).
bool TakeNumber(std::string_view* text, uint64_t* value) {
    std::string_view rest = *text;
    const bool negative = Take(&rest, "-");
    size_t used = 0;
    uint64_t number = 0;
    for (; used < rest.size() && rest[used] >= '0' && rest[used] <= '9'; ++used) {
        number = number * 10 + static_cast<uint64_t>(rest[used] - '0');
        if (number > UINT32_MAX) return false;
    }
    if (used == 0 || (negative && number > 0x80000000u)) return false;
    text->remove_prefix(used + (negative ? 1 : 0));
    *value = negative ? static_cast<uint32_t>(0 - number) : number;
    return true;
}

// "N bytes (spent M ms)" with the end given, or "failed (spent M ms)!".
bool TakeMoved(std::string_view text, LogMessage* message) {
    return TakeNumber(&text, &message->count) && Take(&text, " bytes (spent ") &&
           TakeNumber(&text, &message->ms) && text == " ms)";
}

bool TakeFailedCall(std::string_view text, LogMessage* message) {
    return Take(&text, "failed (spent ") && TakeNumber(&text, &message->ms) && text == " ms)!";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The hex dump "N bytes: 0a 0b ..." between the first '[' and the last ']'.
void ParseDump(std::string_view text, LogMessage* message) {
    const size_t open = text.find('['), close = text.rfind(']');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return;
    const std::string_view dump = text.substr(open + 1, close - open - 1);
    size_t at = dump.find(':');
    if (at == std::string_view::npos) return;
    // Each byte is " xx"; a cut dump ends in "..." over the last one.
    for (++at; at + 3 <= dump.size() && dump[at] == ' ' && HexDigit(dump[at + 1]) >= 0 &&
               HexDigit(dump[at + 2]) >= 0 &&
               (at + 3 == dump.size() || dump[at + 3] == ' ' || dump[at + 3] == '.');
         at += 3)
        message->dump.push_back(
            static_cast<unsigned char>(HexDigit(dump[at + 1]) * 16 + HexDigit(dump[at + 2])));
}

// The error code at the end of "... (error: N)".
void ParseError(std::string_view text, LogMessage* message) {
    const size_t at = text.rfind("(error: ");
    if (at == std::string_view::npos) return;
    std::string_view number = text.substr(at + 8);
    TakeNumber(&number, &message->error);
}

// The quoted path of "... by '...'".
void ParseModule(std::string_view text, LogMessage* message) {
    const size_t open = text.find('\''), close = text.rfind('\'');
    if (open != std::string_view::npos && close > open)
        message->module = text.substr(open + 1, close - open - 1);
}

void ParseOpen(std::string_view text, LogMessage* message) {
    if (text == "local" || text == "network") {
        message->event = LogEvent::OpenBegins;
    } else if (Starts(text, "port opened by '")) {
        message->event = LogEvent::PortOpened;
        ParseModule(text, message);
    } else if (Starts(text, "can't open port by")) {
        message->event = LogEvent::PortNotOpened;
        ParseModule(text, message);
        ParseError(text, message);
    } else if (Starts(text, "can't get module name") || Starts(text, "non-full module name") ||
               text == "device not found!" || text == "another IOManager is open") {
        message->event = LogEvent::OpenFailed;
    } else if (Starts(text, "can't ")) {
        message->event = LogEvent::OpenStep;
        ParseError(text, message);
    }
}

void ParseExecute(std::string_view text, LogMessage* message) {
    if (Take(&text, "written ")) {
        if (TakeMoved(text, message)) message->event = LogEvent::Written;
    } else if (Take(&text, "write ")) {
        if (TakeFailedCall(text, message)) message->event = LogEvent::WriteFailed;
    } else if (Take(&text, "read ")) {
        if (TakeMoved(text, message))
            message->event = LogEvent::Read;
        else if (TakeFailedCall(text, message))
            message->event = LogEvent::ReadFailed;
    } else if (Starts(text, "[")) {
        message->event = LogEvent::Command;
        const size_t expected = text.rfind("], expected ");
        if (expected != std::string_view::npos) {
            std::string_view number = text.substr(expected + 12);
            TakeNumber(&number, &message->count);
        }
        ParseDump(text, message);
    } else if (Starts(text, "done [")) {
        message->event = LogEvent::Done;
        ParseDump(text, message);
    } else if (Starts(text, "failed [")) {
        message->event = LogEvent::Failed;
        ParseDump(text, message);
    }
}

}  // namespace

LogMessage ParseLogLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    LogMessage message;
    SplitPrefix(line, &message);
    std::string_view text = message.text;
    if (text == "IOManager")
        message.event = LogEvent::Constructor;
    else if (text == "~IOManager")
        message.event = LogEvent::Destructor;
    else if (text == "Close")
        message.event = LogEvent::Close;
    else if (Take(&text, "Open: "))
        ParseOpen(text, &message);
    else if (Take(&text, "Execute: "))
        ParseExecute(text, &message);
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
