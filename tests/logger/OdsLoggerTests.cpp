#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ThreadMark.h"
#include "services/win/OdsLogger.h"

using namespace testing_support;
using odscapture::CaptureResult;

namespace {

TEST(OdsLogger, IsOneDebuggerConsoleLoggerNamedOdsWithModuleAndThread) {
    AbstractLogger& first = OdsLogger();
    EXPECT_EQ(&first, &OdsLogger());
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
    OdsLogger().PrintLine("%s\n%s", "first part", "second 100%");
    OdsLogger().PrintText("text\n");
    return 0;
}

TEST(OdsLogger, PrintsEachLineOnceBehindItsNameAndThread) {
    const CaptureResult result = RunChild("OdsLines");
    ASSERT_EQ(0u, result.exit_code);
    ASSERT_EQ(3u, result.strings.size());
    const std::string thread = HexThreadOfMark(result.strings[0]);
    EXPECT_EQ("ODS {" + thread + "}: first part\nsecond 100%\n", result.strings[1]);
    EXPECT_EQ("text\n", result.strings[2]);
}

}  // namespace
