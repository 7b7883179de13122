#ifndef TESTS_SUPPORT_PROGRAMRUN_H
#define TESTS_SUPPORT_PROGRAMRUN_H

#include <string>

namespace testing_support {

// What a program printed and how it ended.
struct ProgramOutput {
    bool started = false;           // false: CreateProcess failed at every attempt
    unsigned long start_error = 0;  // then its last error
    unsigned long exit_code = 0;
    std::string standard_output;  // byte for byte
    std::string standard_error;
};

// Runs `command_line` (quote arguments yourself) with its standard output
// and error captured, and waits for its end. A start that the system
// refuses is tried again (StartWithRetries); a program that never starts
// fails the test, with the error.
ProgramOutput RunProgram(const std::string& command_line, const char* working_directory = nullptr);

// `text` with each CR LF as LF alone, as a text-mode program's lines read.
std::string WithLineFeeds(std::string text);

// Runs the program at `path` with `arguments` (quoted as needed), as
// RunProgram does. A text-mode program ends its lines with CR LF; the
// result has LF alone.
ProgramOutput RunTextProgram(const std::string& path, const std::string& arguments,
                             const char* working_directory = nullptr);

}  // namespace testing_support

#endif
