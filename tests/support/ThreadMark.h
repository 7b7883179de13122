#ifndef TESTS_SUPPORT_THREADMARK_H
#define TESTS_SUPPORT_THREADMARK_H

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace testing_support {

// A child scenario whose lines show the thread identifier first passes the
// identifier of its thread to the parent, in decimal, as a debugger string
// of its own; the parent then spells it as the lines should.
inline void EmitThreadMark() {
    char mark[32];
    snprintf(mark, sizeof mark, "thread %lu", static_cast<unsigned long>(::GetCurrentThreadId()));
    ::OutputDebugStringA(mark);
}

// The identifier of a mark in upper-case hexadecimal without leading zeros;
// empty when the text is no mark.
inline std::string HexThreadOfMark(const std::string& mark) {
    const std::string label = "thread ";
    if (mark.compare(0, label.size(), label) != 0) return std::string();
    std::ostringstream hex;
    hex << std::uppercase << std::hex << strtoul(mark.c_str() + label.size(), NULL, 10);
    return hex.str();
}

// What a child scenario that begins with EmitThreadMark printed.
struct MarkedCapture {
    unsigned long exit_code = 0;
    std::string thread;                // from the mark; empty without one
    std::vector<std::string> strings;  // the strings after the mark
};

inline MarkedCapture RunMarkedChild(const std::string& name,
                                    const std::vector<std::string>& args = {}) {
    const odscapture::CaptureResult result = RunChild(name, args);
    MarkedCapture capture;
    capture.exit_code = result.exit_code;
    if (result.strings.empty()) return capture;
    capture.thread = HexThreadOfMark(result.strings[0]);
    capture.strings.assign(result.strings.begin() + 1, result.strings.end());
    return capture;
}

}  // namespace testing_support

#endif
