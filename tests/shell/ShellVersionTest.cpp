#include <gtest/gtest.h>

#include "Afresh.h"
#include "ShellFakes.h"
#include "services/win/ShellFolderHelpers.h"

using namespace shell_fakes;

namespace {

const char PROBE[] =
    "LoadLibraryA Shell32.dll, GetProcAddress DllGetVersion, DllGetVersion size 20 zeroed, "
    "FreeLibrary fake";

struct VersionCase {
    const char* name;
    ShellLibraryScript script;
    bool shell5_or_later;
    const char* journal;
};

// Sets only the version and status; the other fields keep their defaults, with which the PROBE
// cases expect the library to load and DllGetVersion to be found.
ShellLibraryScript Version(DWORD major, DWORD minor, HRESULT status = S_OK) {
    ShellLibraryScript script;
    script.major = major;
    script.minor = minor;
    script.status = status;
    return script;
}

TEST(IsShell5OrLater, ComparesThePackedVersionWithFiveZero) {
    // With the major version in the high 16 bits, 4.65535 packs to 0x0004FFFF, just below
    // 0x00050000 for 5.0.
    const VersionCase cases[] = {
        {"6.0", Version(6, 0), true, PROBE},
        {"5.0", Version(5, 0), true, PROBE},
        {"4.71", Version(4, 71), false, PROBE},
        {"4.65535", Version(4, 0xFFFF), false, PROBE},
        // Only the low 16 bits of the minor version count.
        {"4.(1 << 16)", Version(4, 0x10000), false, PROBE},
        // The packed version is compared as a signed number.
        {"32768.0", Version(0x8000, 0), false, PROBE},
        {"6.0 with a failing status", Version(6, 0, E_FAIL), false, PROBE},
        {"6.0 with S_FALSE", Version(6, 0, S_FALSE), true, PROBE},
        {"no DllGetVersion", ShellLibraryScript{true, false}, false,
         "LoadLibraryA Shell32.dll, GetProcAddress DllGetVersion, FreeLibrary fake"},
        {"no shell library", ShellLibraryScript{false}, false, "LoadLibraryA Shell32.dll"},
    };
    for (const VersionCase& c : cases) {
        bool result = false;
        std::string journal;
        {
            ShellLibraryPatch library(c.script);
            result = Afresh(IsShell5OrLater);
            // The journal is copied out while the patch still exists, since the checks run after
            // its block has ended.
            journal = library.Journal();
        }
        EXPECT_EQ(c.shell5_or_later, result) << c.name;
        EXPECT_EQ(c.journal, journal) << c.name;
    }
}

TEST(IsShell5OrLater, AsksTheRealShellAfresh) {
    // Wine's shell library is version 6.0.
    EXPECT_TRUE(Afresh(IsShell5OrLater));
    {
        // The patch lasts for this block only, so the last call has to reach the real library
        // again.
        ShellLibraryPatch old_shell(Version(4, 71));
        EXPECT_FALSE(Afresh(IsShell5OrLater));
    }
    EXPECT_TRUE(Afresh(IsShell5OrLater));
}

}  // namespace
