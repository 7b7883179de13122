/*
 * Checks that OdsLogger() returns one shared logger with fixed settings, first by looking at the
 * object and then by capturing what a child process prints through it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ThreadMark.h"
#include "services/win/OdsLogger.h"

using namespace testing_support;

namespace {

TEST(OdsLogger, IsOneDebuggerConsoleLoggerNamedOdsWithModuleAndThread) {
    AbstractLogger& first = OdsLogger();
    EXPECT_EQ(&first, &OdsLogger());
    // The cast gives null for another logger type, so the assertion must come before the members
    // are read.
    const auto* ods = dynamic_cast<const Logger<PrintingPolicyDebugConsole>*>(&first);
    ASSERT_NE(nullptr, ods);
    EXPECT_STREQ("ODS", ods->name);
    EXPECT_TRUE(ods->to_policy);
    EXPECT_FALSE(ods->to_debug_console);
    EXPECT_FALSE(ods->show_time);
    EXPECT_TRUE(ods->show_module);
    EXPECT_TRUE(ods->show_thread);
}

CHILD_SCENARIO(OdsLines) {
    EmitThreadMark();
    // The percent sign comes from an argument and is printed as it is. The inner line feed gets no
    // second prefix, and PrintText adds none at all.
    OdsLogger().PrintLine("%s\n%s", "first part", "second 100%");
    OdsLogger().PrintText("text\n");
    return 0;
}

TEST(OdsLogger, PrintsEachLineOnceBehindItsNameAndThread) {
    const MarkedCapture capture = RunMarkedChild("OdsLines");
    ASSERT_EQ(0u, capture.exit_code);
    const std::vector<std::string> expected = {
        "ODS {" + capture.thread + "}: first part\nsecond 100%\n", "text\n"};
    EXPECT_EQ(expected, capture.strings);
}

}  // namespace
