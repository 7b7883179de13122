#ifndef TESTS_SUPPORT_CHECKREPORTTEXT_H
#define TESTS_SUPPORT_CHECKREPORTTEXT_H

#include <windows.h>

#include <string>

namespace testing_support {

// The system's message for an error code, as a failed check's context
// shows it (with the message's own line break).
inline std::string SystemMessage(DWORD code) {
    char text[1024] = {};
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code,
                     LANG_USER_DEFAULT, text, sizeof text, NULL);
    return text;
}

// A failed check's report as the debugger console receives it from the
// "ODS" logger. The line number of the check is written as "#" unless the
// test gives it: the line is the one thing a test cannot know without
// counting lines of the source.
//   thread     the reporting thread's identifier, upper-case hexadecimal
//   signature  the enclosing function's signature as the compiler spells it
//   source     the path of the file that holds the check
inline std::string ReportText(const std::string& thread, const std::string& expression,
                              const std::string& context, const std::string& signature,
                              const std::string& source, const std::string& line = "#") {
    return "ODS {" + thread + "}: Expression  " + expression + "  failed!\nContext: " + context +
           " \n" + signature + ",\n" + source + "(" + line + ")\n";
}

// A captured report with its line number replaced by "#", for comparing with
// ReportText. Other texts are returned unchanged.
inline std::string WithoutCheckLine(const std::string& captured) {
    const size_t open = captured.rfind('(');
    const std::string tail = ")\n";
    if (open == std::string::npos || captured.size() < open + 1 + tail.size() + 1 ||
        captured.compare(captured.size() - tail.size(), tail.size(), tail) != 0)
        return captured;
    const std::string digits = captured.substr(open + 1, captured.size() - tail.size() - open - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return captured;
    return captured.substr(0, open) + "(#)\n";
}

}  // namespace testing_support

#endif
