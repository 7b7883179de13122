// Close and the destructor: what they call, in which order, and what a
// failure of the port's Close or of FreeLibrary leaves for a later Close.
#include <gtest/gtest.h>

#include "ManagerScenario.h"

namespace manager_tests {
namespace {

using testing_support::FakeConfig;
using testing_support::Hub;

TEST(CloseNeverOpened, CloseAndDestructorCallNothing) {
    ManagerScenario scenario;
    scenario.AddModule(USB);
    FreeLibraryWatch free_library(scenario.library.Handle());
    ASSERT_TRUE(free_library.Applied());

    EXPECT_TRUE(scenario.manager.Close());
    scenario.manager.Destroy();
    EXPECT_EQ(0, free_library.calls);
    EXPECT_EQ(Texts{}, Journal());
}

TEST(Destructor, ClosesAnOpenObject) {
    ManagerScenario scenario;
    scenario.AddModule(USB);
    FakeConfig config;
    ASSERT_TRUE(scenario.manager.Open(&config));
    ClearJournal();

    scenario.manager.Destroy();
    EXPECT_EQ(On(USB, {"Close", "Destroyed", "Unloaded"}), Journal());
}

struct CloseCase {
    const char* name;
    bool port_closes;
    bool free_library_fails;
    bool result;
    Texts journal;        // of this Close
    Texts later_journal;  // of the next Close, FreeLibrary working again
};
void PrintTo(const CloseCase& row, std::ostream* os) { *os << row.name; }

class CloseOpened : public ::testing::TestWithParam<CloseCase> {};

// The port never outlives its module: it is deleted before the unload even
// when its Close fails. A module that would not unload is kept and unloaded
// by the next Close.
TEST_P(CloseOpened, PortGoesFirstAndAFailedUnloadIsRetried) {
    const CloseCase& row = GetParam();
    ManagerScenario scenario;
    scenario.AddModule(USB);
    FakeConfig config;
    ASSERT_TRUE(scenario.manager.Open(&config));
    Hub().Script(USB).close_result = row.port_closes;
    FreeLibraryWatch free_library(scenario.library.Handle());
    ASSERT_TRUE(free_library.Applied());
    free_library.fail = row.free_library_fails;
    ClearJournal();

    EXPECT_EQ(row.result, scenario.manager.Close());
    EXPECT_EQ(nullptr, scenario.manager->port);
    EXPECT_EQ(1, free_library.calls);
    EXPECT_EQ(row.journal, Journal());

    free_library.fail = false;
    free_library.calls = 0;
    ClearJournal();
    EXPECT_TRUE(scenario.manager.Close());
    EXPECT_EQ(row.free_library_fails ? 1 : 0, free_library.calls);
    EXPECT_EQ(row.later_journal, Journal());
}

INSTANTIATE_TEST_SUITE_P(
    Results, CloseOpened,
    ::testing::Values(
        CloseCase{"AllCloses", true, false, true, On(USB, {"Close", "Destroyed", "Unloaded"}), {}},
        CloseCase{
            "PortRefuses", false, false, false, On(USB, {"Close", "Destroyed", "Unloaded"}), {}},
        CloseCase{"UnloadFails", true, true, false, On(USB, {"Close", "Destroyed"}),
                  On(USB, {"Unloaded"})},
        CloseCase{"BothFail", false, true, false, On(USB, {"Close", "Destroyed"}),
                  On(USB, {"Unloaded"})}),
    RowName());

}  // namespace
}  // namespace manager_tests
