// The long-path tests need a scenario folder of an exact length, wherever
// the build lies and whatever the process id: the padding of its path.
#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include "ScenarioFolder.h"

namespace manager_tests {
namespace {

using testing_support::PaddedFolders;

// The longest folder path that the long-path tests ask for, trailing
// backslash included.
const size_t LONGEST_FOLDER = MAX_PATH - 1 - strlen(testing_support::USB);

TEST(ScenarioFolderPadding, ComesToTheLengthAskedForFromEveryBaseLength) {
    for (size_t base_length = 1; base_length < LONGEST_FOLDER; ++base_length) {
        const std::string base(base_length, 'b');
        for (size_t length = base_length + 1; length <= LONGEST_FOLDER; ++length) {
            SCOPED_TRACE(testing::Message() << base_length << " to " << length);
            const std::vector<std::string> folders = PaddedFolders(base, length);
            ASSERT_EQ(length, folders.back().size() + 1);
            // The first folder lengthens the base's own name; each further one
            // lies in the one before it, with a name that a folder may have.
            ASSERT_EQ(std::string::npos, folders.front().find('\\'));
            ASSERT_EQ(base, folders.front().substr(0, base_length));
            for (size_t level = 1; level < folders.size(); ++level) {
                const std::string& outer = folders[level - 1];
                ASSERT_EQ(outer + "\\", folders[level].substr(0, outer.size() + 1));
                const size_t name_length = folders[level].size() - outer.size() - 1;
                ASSERT_TRUE(name_length > 0 && name_length <= 255) << name_length;
            }
        }
    }
}

TEST(ScenarioFolderPadding, LeavesAPathThatIsLongEnoughAsItIs) {
    const std::string base = "C:\\scenarios\\12-3";
    for (size_t length : {size_t(0), base.size(), base.size() + 1})
        EXPECT_EQ(std::vector<std::string>{base}, PaddedFolders(base, length)) << length;
}

// The real folders, from the unpadded length of this run's build folder and
// process id up to the longest: one character more than the unpadded path
// is among them, the length that once came out one too long.
TEST(ScenarioFolderPadding, RealFoldersHaveEveryLengthAskedFor) {
    const size_t unpadded = testing_support::ScenarioFolder().Path().size();
    for (size_t length = unpadded + 1; length <= LONGEST_FOLDER; ++length) {
        const testing_support::ScenarioFolder folder("IOManager.dll", length);
        ASSERT_EQ(length, folder.Path().size());
        const DWORD attributes = ::GetFileAttributesA(folder.Path().c_str());
        ASSERT_TRUE(attributes != INVALID_FILE_ATTRIBUTES &&
                    (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            << folder.Path();
    }
}

}  // namespace
}  // namespace manager_tests
