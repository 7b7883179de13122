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

}  // namespace testing_support

#endif
