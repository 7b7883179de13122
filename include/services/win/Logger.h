#ifndef SERVICES_WIN_LOGGER_H
#define SERVICES_WIN_LOGGER_H

#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "services/win/AbstractLogger.h"

// The formatting of Logger, shared by every printing policy. A print owns
// its buffers on the stack and never allocates, so that it works also when
// memory is exhausted. Texts that would not fit are cut at the limit.
namespace logger_detail {

const size_t NAME_SIZE = 128;
const size_t SCRATCH_SIZE = 256;
const size_t THREAD_TEXT_SIZE = 128;
const size_t LINE_SIZE = 1024;
const size_t MESSAGE_SIZE = 1024;

// Appends to a zero-terminated text in a fixed buffer without ever letting
// it grow beyond `limit` characters.
class BoundedText {
public:
    BoundedText(char* buffer, size_t limit) : text(buffer), length(0), limit(limit) { text[0] = 0; }

    void Append(const char* piece) {
        while (*piece && length < limit) text[length++] = *piece++;
        text[length] = 0;
    }

    void Widen(size_t new_limit) { limit = new_limit; }

private:
    char* text;
    size_t length;
    size_t limit;
};

// The prefix switches of a logger.
struct LineShape {
    bool show_time;
    bool show_module;
    bool show_thread;
};

// Formats into `message`, which holds MESSAGE_SIZE characters; a longer
// message is cut.
inline void FormatMessageText(char* message, const char* format, va_list args) {
    memset(message, 0, MESSAGE_SIZE);
    vsnprintf(message, MESSAGE_SIZE, format, args);
    message[MESSAGE_SIZE - 1] = 0;
}

inline void AppendTime(BoundedText& line) {
    char scratch[SCRATCH_SIZE];
    if (::GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_FORCE24HOURFORMAT, NULL, NULL, scratch,
                         SCRATCH_SIZE) == 0)
        scratch[0] = 0;
    line.Append("[");
    line.Append(scratch);
    line.Append("]");
}

inline void AppendThread(BoundedText& line) {
    char scratch[THREAD_TEXT_SIZE];
    snprintf(scratch, THREAD_TEXT_SIZE, "%lX", static_cast<unsigned long>(::GetCurrentThreadId()));
    line.Append("{");
    line.Append(scratch);
    line.Append("}");
}

// The prefix of a line. The separators follow the switches, not the texts:
// an empty time still gives "[]", an empty name still its separator.
inline void AppendPrefix(BoundedText& line, const LineShape& shape, const char* name) {
    bool has_part = false;
    if (shape.show_time) {
        AppendTime(line);
        has_part = true;
    }
    if (shape.show_module) {
        if (has_part) line.Append(" ");
        line.Append(name);
        has_part = true;
    }
    if (shape.show_thread) {
        if (has_part) line.Append(" ");
        AppendThread(line);
        has_part = true;
    }
    if (has_part) line.Append(": ");
}

// Builds the finished line into `line` (LINE_SIZE characters). A line that
// would not fit loses the end of its message; the line end stays whole.
inline void ComposeLine(char* line, const LineShape& shape, const char* name, const char* line_end,
                        const char* format, va_list args) {
    const size_t line_limit = LINE_SIZE - 1;
    const size_t end_length = strlen(line_end);
    BoundedText text(line, end_length < line_limit ? line_limit - end_length : 0);
    AppendPrefix(text, shape, name);
    char message[MESSAGE_SIZE];
    FormatMessageText(message, format, args);
    text.Append(message);
    text.Widen(line_limit);
    text.Append(line_end);
}

// Replaces each LF of `text` (in a buffer of `size` characters) by
// `line_end`, in place. Every LF is replaced, so a CR LF becomes CR CR LF
// for the line end CR LF. When the converted text would not fit, it is cut
// before the first line end that does not fit whole.
inline void ConvertLineEnds(char* text, size_t size, const char* line_end) {
    if (text == NULL || *text == 0 || strcmp(line_end, "\n") == 0) return;
    const size_t end_length = strlen(line_end);
    const size_t limit = size - 1;
    size_t length = strlen(text);
    for (size_t at = 0; at < length;) {
        if (text[at] != '\n') {
            ++at;
            continue;
        }
        if (at + end_length > limit) {
            text[at] = 0;
            return;
        }
        size_t rest = length - at - 1;
        if (rest > limit - at - end_length) rest = limit - at - end_length;
        memmove(text + at + end_length, text + at + 1, rest);
        memcpy(text + at, line_end, end_length);
        at += end_length;
        length = at + rest;
        text[length] = 0;
    }
}

}  // namespace logger_detail

// A logger that formats lines and hands them to its printing policy and, on
// request, to the debugger console.
//
// What a printing policy provides:
//   static const char* LineEnd();   the text that ends each line of PrintLine
//                                   and replaces each LF of PrintText
//   bool Print(const char* text);   prints one finished text; the logger
//                                   drops the result
//   a default constructor, and a destructor that releases what it holds.
//
// The switches are off when the logger is made; its maker sets them right
// afterwards, and nothing changes them later, so several threads may print
// through one logger at once.
template <class Policy>
class Logger : public AbstractLogger {
public:
    explicit Logger(const char* module_name)
        : to_policy(false),
          to_debug_console(false),
          show_time(false),
          show_module(false),
          show_thread(false),
          policy() {
        lstrcpynA(name, module_name, static_cast<int>(logger_detail::NAME_SIZE));
    }

    // True when lines go to either output: with both off, a print returns
    // at once.
    bool Prints() const { return to_policy || to_debug_console; }

    void PrintLine(const char* format, ...) override {
        if (!Prints()) return;
        const logger_detail::LineShape shape = {show_time, show_module, show_thread};
        char line[logger_detail::LINE_SIZE];
        va_list args;
        va_start(args, format);
        logger_detail::ComposeLine(line, shape, name, Policy::LineEnd(), format, args);
        va_end(args);
        Output(line);
    }

    void PrintText(const char* format, ...) override {
        if (!Prints()) return;
        char message[logger_detail::MESSAGE_SIZE];
        va_list args;
        va_start(args, format);
        logger_detail::FormatMessageText(message, format, args);
        va_end(args);
        logger_detail::ConvertLineEnds(message, logger_detail::MESSAGE_SIZE, Policy::LineEnd());
        Output(message);
    }

    char name[logger_detail::NAME_SIZE];
    bool to_policy;
    bool to_debug_console;
    bool show_time;
    bool show_module;
    bool show_thread;
    Policy policy;

private:
    // The debugger console always comes first.
    void Output(const char* text) {
        if (to_debug_console) ::OutputDebugStringA(text);
        if (to_policy) policy.Print(text);
    }
};

#endif
