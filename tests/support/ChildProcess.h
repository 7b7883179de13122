#ifndef TESTS_SUPPORT_CHILDPROCESS_H
#define TESTS_SUPPORT_CHILDPROCESS_H

#include <string>
#include <vector>

#include "DebugCapture.h"

namespace testing_support {

// Scenarios that must run in a process of their own (everything that is
// read once per process, and everything seen on the debugger console) are
// registered in the test program under a name; a test then runs the same
// program again as `PROGRAM --child=NAME ARGS...` under the debugger capture.
using ChildFunction = int (*)(const std::vector<std::string>& args);

struct ChildRegistration {
    ChildRegistration(const char* name, ChildFunction function);
};

// Defines a child scenario: CHILD_SCENARIO(Name) { ...; return exit_code; }
#define CHILD_SCENARIO(name)                                                              \
    static int name##_Child([[maybe_unused]] const std::vector<std::string>& args);       \
    static ::testing_support::ChildRegistration name##_registration(#name, name##_Child); \
    static int name##_Child([[maybe_unused]] const std::vector<std::string>& args)

// Runs this program's child scenario `name` under the debugger capture and
// returns its exit code and debugger-console strings.
odscapture::CaptureResult RunChild(const std::string& name,
                                   const std::vector<std::string>& args = {});

// Several children at once; returns when all have ended.
std::vector<odscapture::CaptureResult> RunChildrenTogether(
    const std::string& name, const std::vector<std::vector<std::string>>& args_per_child);

// Used by the test main: runs the child scenario named by a "--child=NAME"
// argument. Returns false when there is none.
bool RunChildScenarioIfAsked(int argc, char** argv, int* exit_code);

}  // namespace testing_support

#endif
