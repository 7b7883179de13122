// The binary slot order of the manager's calls on a port: a module whose
// port table is laid out by hand (tests/fakes/SlotProbe.cpp) reports the
// slot each call reached. DevicePort's table in the Visual Studio ABI:
// 1 destructor, 2 Open, 3 Write, 4 Read, 5 reserved, 6 Close.
#include <gmock/gmock.h>

#include <stdint.h>

#include <utility>
#include <vector>

#include "ManagerScenario.h"

namespace manager_tests {
namespace {

typedef std::pair<int, unsigned long long> Reached;  // slot and its first argument
std::vector<Reached> reached;

}  // namespace
}  // namespace manager_tests

extern "C" __declspec(dllexport) void SlotProbeReached(int slot, unsigned long long argument) {
    manager_tests::reached.emplace_back(slot, argument);
}

namespace manager_tests {
namespace {

using ::testing::ElementsAre;

const unsigned long long DELETE_STORAGE = 1;  // the scalar deleting destructor's flag

TEST(SlotOrder, EachCallReachesItsSlot) {
    ManagerScenario scenario;
    scenario.AddModule(USB, FakeVariant::SlotProbe);
    testing_support::FakeConfig config;
    reached.clear();

    ASSERT_TRUE(scenario.manager.Open(&config));
    EXPECT_THAT(reached, ElementsAre(Reached(2, reinterpret_cast<uintptr_t>(&config))));

    const unsigned char command[5] = {1, 2, 3, 4, 5};
    unsigned char response[7] = {};
    reached.clear();
    EXPECT_EQ(5u, scenario.manager.Write(command, 5));
    EXPECT_EQ(7u, scenario.manager.Read(response, 7));
    EXPECT_THAT(reached, ElementsAre(Reached(3, 5), Reached(4, 7)));

    reached.clear();
    unsigned long response_size = 2;
    EXPECT_TRUE(scenario.manager.Execute(command, 3, response, &response_size));
    EXPECT_THAT(reached, ElementsAre(Reached(3, 3), Reached(4, 2)));

    reached.clear();
    EXPECT_TRUE(scenario.manager.Close());
    EXPECT_THAT(reached, ElementsAre(Reached(6, 0), Reached(1, DELETE_STORAGE)));
}

}  // namespace
}  // namespace manager_tests
