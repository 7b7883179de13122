// The switches that ReadModuleLogSettings takes from a real "Debug.ini" in
// the test prefix. The reader keeps no state, so it runs in this process;
// its announcement is checked by the module logger's tests.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "QuillornFolder.h"
#include "ThrowingProfileReads.h"
#include "services/win/ModuleLogSettings.h"

using testing_support::QuillornFolder;

namespace {

struct Switches {
    bool to_policy;
    bool to_debug_console;
    bool show_time;
    bool show_module;
    bool show_thread;

    bool operator==(const Switches& other) const {
        return to_policy == other.to_policy && to_debug_console == other.to_debug_console &&
               show_time == other.show_time && show_module == other.show_module &&
               show_thread == other.show_thread;
    }
};

std::ostream& operator<<(std::ostream& out, const Switches& s) {
    return out << "{policy " << s.to_policy << ", console " << s.to_debug_console << ", time "
               << s.show_time << ", module " << s.show_module << ", thread " << s.show_thread
               << "}";
}

const Switches ALL_ON = {true, true, true, true, true};
const Switches ALL_OFF = {false, false, false, false, false};

// Reads the settings of `module` into switches that start as `start`.
Switches Read(const char* module, Switches start, bool* completed) {
    *completed = ReadModuleLogSettings(module, &start.to_policy, &start.to_debug_console,
                                       &start.show_time, &start.show_module, &start.show_thread);
    return start;
}

TEST(ModuleLogSettings, LevelAndFormatKeysSetTheSwitches) {
    const struct {
        const char* settings;  // null: no "Debug.ini"
        const char* module;
        Switches expected;
    } cases[] = {
        {nullptr, "IOManager", ALL_OFF},
        {"[Modules]\nIOManager=0\n", "IOManager", ALL_OFF},
        {"[Modules]\nIOManager=1\n", "IOManager", {false, true, false, false, false}},
        {"[Modules]\nIOManager=2\n", "IOManager", {true, true, false, false, false}},
        // Levels beyond 2 log to the debugger console, as level 1 does.
        {"[Modules]\nIOManager=3\n", "IOManager", {false, true, false, false, false}},
        {"[Modules]\nIOManager=-1\n", "IOManager", {false, true, false, false, false}},
        // The absent-key sentinel itself is a present value.
        {"[Modules]\nIOManager=6844\n", "IOManager", {false, true, false, false, false}},
        // Each module has its own key; the format is shared.
        {"[Modules]\nScanner=2\n[Format]\nShowThread=1\n",
         "IOManager",
         {false, false, false, false, true}},
        {"[Modules]\nScanner=2\nIOManager=1\n", "Scanner", {true, true, false, false, false}},
        {"[Modules]\nIOManager=1\n[Format]\nShowTime=1\nShowModule=6844\nShowThread=5\n",
         "IOManager",
         {false, true, true, true, true}},
        {"[Modules]\nIOManager=2\n[Format]\nShowTime=0\nShowModule=7\nShowThread=0\n",
         "IOManager",
         {true, true, false, true, false}},
        // The keys belong to their own sections.
        {"[Format]\nIOManager=2\n[Modules]\nShowTime=1\n", "IOManager", ALL_OFF},
    };
    for (const auto& c : cases) {
        QuillornFolder folder;
        if (c.settings) folder.WriteSettings(c.settings);
        const char* shown = c.settings ? c.settings : "(no file)";
        // Start every switch opposite to its expected value, so that each
        // must be set.
        const Switches start = {!c.expected.to_policy, !c.expected.to_debug_console,
                                !c.expected.show_time, !c.expected.show_module,
                                !c.expected.show_thread};
        bool completed = false;
        EXPECT_EQ(c.expected, Read(c.module, start, &completed)) << shown;
        EXPECT_TRUE(completed) << shown;
    }
}

TEST(ModuleLogSettings, MissingFolderReadsAsNoSettings) {
    QuillornFolder folder(QuillornFolder::MISSING);
    bool completed = false;
    EXPECT_EQ(ALL_OFF, Read("IOManager", ALL_ON, &completed));
    EXPECT_TRUE(completed);
}

TEST(ModuleLogSettings, ExceptionLeavesTheSwitchesNotYetSetAsTheyWere) {
    const char settings[] =
        "[Modules]\nIOManager=0\n[Format]\nShowTime=0\nShowModule=0\nShowThread=0\n";
    // The values are read in the order level, ShowTime, ShowModule,
    // ShowThread, one call each since none of them is the sentinel.
    const struct {
        int throw_at_call;
        Switches expected;
    } cases[] = {
        {1, ALL_ON},
        {2, {false, false, true, true, true}},
        {3, {false, false, false, true, true}},
        {4, {false, false, false, false, true}},
    };
    for (const auto& c : cases) {
        QuillornFolder folder;
        folder.WriteSettings(settings);
        ThrowingProfileReads throwing(c.throw_at_call);
        ASSERT_TRUE(throwing.Applied());
        bool completed = true;
        EXPECT_EQ(c.expected, Read("IOManager", ALL_ON, &completed)) << c.throw_at_call;
        EXPECT_FALSE(completed) << c.throw_at_call;
    }
}

}  // namespace
