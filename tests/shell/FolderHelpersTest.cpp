/*
 * Checks the functions that return shell folder paths as C strings: how their buffers grow, what
 * they ask of the shell and how long a returned text lives. The growth tests play a path of a
 * chosen length through a fake system call, then compare the text and the buffer sizes that the
 * fake saw. Each patch is declared before the call under test, because a fake is in place for the
 * life of its patch object. The last test reads the heap's journal instead.
 */
#include <gtest/gtest.h>

#include <malloc.h>

#include "Afresh.h"
#include "ShellFakes.h"
#include "services/win/DistributiveNavigator.h"
#include "services/win/ShellFolderHelpers.h"

using namespace shell_fakes;

namespace {

typedef std::vector<size_t> Sizes;

struct PathLengthCase {
    size_t path_length;
    Sizes sizes_tried;
};

// A path fits when two bytes of the buffer stay free behind its zero.
TEST(GetPathByPIDL, DoublesTheBufferUntilThePathFits) {
    // With its zero, a path of 2045 takes 2046 of 2048 bytes and leaves two free, so the first try
    // is enough; 2046 leaves one, so 4096 is tried. 4093 and 4094 stand on the same edge one size
    // up.
    const PathLengthCase cases[] = {
        {2045, {2048}},
        {2046, {2048, 4096}},
        {4093, {2048, 4096}},
        {4094, {2048, 4096, 8192}},
    };
    for (const PathLengthCase& c : cases) {
        ShellAllocatorPatch allocator;
        PathFromListScript script;
        script.path_length = c.path_length;
        PathFromListPatch shell(script);
        const char* path =
            Afresh([] { return GetPathByPIDL(reinterpret_cast<LPITEMIDLIST>(PIDL_A)); });
        ASSERT_NE(nullptr, path) << c.path_length;
        EXPECT_EQ(FakePath(c.path_length), path) << c.path_length;
        EXPECT_EQ(c.sizes_tried, shell.BufferSizes()) << c.path_length;
        EXPECT_EQ(static_cast<const void*>(PIDL_A), shell.LastList());
        // However many sizes were tried, the list is freed once, before the allocator is released.
        EXPECT_EQ("Free A, Release", allocator.Journal()) << c.path_length;
    }
}

TEST(GetPathByFolderID, HandsTheShellsListToGetPathByPIDL) {
    ShellAllocatorPatch allocator;
    FolderLocationPatch folders(S_OK);
    PathFromListPatch shell{PathFromListScript()};
    const char* path = Afresh([] { return GetPathByFolderID(CSIDL_PERSONAL); });
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(FakePath(PathFromListScript().path_length), path);
    EXPECT_EQ(nullptr, folders.LastOwner());
    EXPECT_EQ(CSIDL_PERSONAL, folders.LastFolder());
    EXPECT_EQ(static_cast<const void*>(PIDL_A), shell.LastList());
    EXPECT_EQ("Free A, Release", allocator.Journal());
}

// GetTempPathA returns the length without the zero when the path fits, and
// the size it needs otherwise; one more than the length must stay below the
// buffer's size.
TEST(PathToTemporaryRootFolder, DoublesTheBufferUntilThePathFits) {
    // The system can write 511 characters into 512 bytes, but 511 + 1 is not below 512, so the
    // buffer still doubles. For 600 the system asks for 601, yet the next size is 1024: sizes
    // double and do not follow the request.
    const PathLengthCase cases[] = {
        {510, {512}},
        {511, {512, 1024}},
        {600, {512, 1024}},
        {1023, {512, 1024, 2048}},
    };
    for (const PathLengthCase& c : cases) {
        TempPathScript script;
        script.path_length = static_cast<DWORD>(c.path_length);
        TempPathPatch temp(script);
        const char* path = Afresh(PathToTemporaryRootFolder);
        ASSERT_NE(nullptr, path) << c.path_length;
        EXPECT_EQ(FakeTempPath(script.path_length), path) << c.path_length;
        EXPECT_EQ(c.sizes_tried, temp.BufferSizes()) << c.path_length;
        EXPECT_TRUE(temp.BuffersMatchTheirSizes()) << c.path_length;
    }
}

TEST(PathToTemporaryRootFolder, GivesTheSystemsTemporaryFolder) {
    char expected[MAX_PATH + 1];
    ASSERT_NE(0u, ::GetTempPathA(sizeof(expected), expected));
    EXPECT_STREQ(expected, PathToTemporaryRootFolder());
}

// Which functions share a process-wide holder: a call of the second frees
// the text that the first returned exactly when they share one.
TEST(FolderHelpers, PairsThatShareAHolderEndEachOthersText) {
    typedef const char* (*PathFunction)();
    struct Case {
        const char* name;
        PathFunction first;
        PathFunction second;
        bool shared;
    };
    // A lambda without captures converts to a plain function pointer, so a call that needs an
    // argument fits the same table.
    const PathFunction local_appdata = [] { return GetPathByFolderID(CSIDL_LOCAL_APPDATA); };
    const PathFunction windows_folder = [] { return GetPathByFolderID(CSIDL_WINDOWS); };
    const Case cases[] = {
        {"folder then folder", local_appdata, windows_folder, true},
        {"log then settings", DistributiveNavigator::PathToLogFile,
         DistributiveNavigator::PathToSettingsFile, true},
        {"settings then log", DistributiveNavigator::PathToSettingsFile,
         DistributiveNavigator::PathToLogFile, true},
        {"temporary then folder", PathToTemporaryRootFolder, local_appdata, false},
        {"folder then temporary", local_appdata, PathToTemporaryRootFolder, false},
        {"log then folder", DistributiveNavigator::PathToLogFile, local_appdata, false},
    };
    for (const Case& c : cases) {
        std::string journal;
        std::string first_name;
        {
            HeapPatch heap(0, true);
            const char* first = Afresh(c.first);
            Afresh(c.second);
            // The text may be freed by now, so its address is looked up and not read through.
            first_name = heap.NameOf(first);
            journal = heap.Journal();
        }
        ASSERT_NE("?", first_name) << c.name;
        // The separator after the name keeps "free #1" from matching "free #10"; the one added to
        // the journal lets its last entry match.
        const bool freed = (journal + ", ").find("free " + first_name + ", ") != std::string::npos;
        EXPECT_EQ(c.shared, freed) << c.name << ": " << journal;
    }
}

}  // namespace
