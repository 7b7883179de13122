/*
 * Checks where the log and settings files are placed, with the shell as it is and with a faked
 * older version, and that each path sits in a heap block of exactly its own size. Each result is
 * copied into a HeldText before the next call is made.
 */
#include <gtest/gtest.h>

#include <malloc.h>

#include "Afresh.h"
#include "ShellFakes.h"
#include "services/win/DistributiveNavigator.h"

using namespace shell_fakes;

namespace {

std::string UserName() {
    char name[256] = {};
    DWORD size = sizeof(name);
    ::GetUserNameA(name, &size);
    return name;
}

std::string TemporaryFolder() {
    char path[MAX_PATH + 1] = {};
    ::GetTempPathA(sizeof(path), path);
    return path;
}

// The text and the size of the block that holds it.
struct HeldText {
    std::string text;
    size_t block_size;
};

// Copies at once, because the log and settings paths share one holder and the second call frees
// the first text. Null becomes a readable text, as std::string must not be built from it; any
// other pointer must be the start of a heap block, for _msize.
HeldText Held(const char* text) {
    if (text == nullptr) return {"(null)", 0};
    return {text, _msize(const_cast<char*>(text))};
}

TEST(DistributiveNavigator, PathsLieInQuillornUnderTheLocalApplicationData) {
    const std::string root = "C:\\users\\" + UserName() + "\\AppData\\Local\\Quillorn\\";
    const HeldText log = Held(DistributiveNavigator::PathToLogFile());
    const HeldText settings = Held(DistributiveNavigator::PathToSettingsFile());
    EXPECT_EQ(root + "Log.txt", log.text);
    EXPECT_EQ(root + "Debug.ini", settings.text);
    // The block holds the text and its zero with no slack: 43 characters need a block of 44.
    EXPECT_EQ(log.text.size() + 1, log.block_size);
    EXPECT_EQ(settings.text.size() + 1, settings.block_size);
}

// The temporary folder's path ends in a backslash and is used as it stands.
TEST(DistributiveNavigator, OlderShellPutsQuillornUnderTheTemporaryFolder) {
    ShellLibraryScript old_shell;
    old_shell.major = 4;
    old_shell.minor = 71;
    ShellLibraryPatch library(old_shell);
    const HeldText log = Held(Afresh(DistributiveNavigator::PathToLogFile));
    const HeldText settings = Held(Afresh(DistributiveNavigator::PathToSettingsFile));
    // The expected paths below have two backslashes in a row, which holds only if the folder ends
    // in one.
    ASSERT_EQ('\\', TemporaryFolder().back());
    EXPECT_EQ(TemporaryFolder() + "\\Quillorn\\Log.txt", log.text);
    EXPECT_EQ(TemporaryFolder() + "\\Quillorn\\Debug.ini", settings.text);
    EXPECT_EQ(log.text.size() + 1, log.block_size);
    EXPECT_EQ(settings.text.size() + 1, settings.block_size);
}

}  // namespace
