#include <gmock/gmock.h>

#include "ChildProcess.h"
#include "StartMark.h"

// Every test program doubles as the host of its own child scenarios.
int main(int argc, char** argv) {
    int exit_code = 0;
    if (testing_support::RunChildScenarioIfAsked(argc, argv, &exit_code)) return exit_code;
    testing_support::NoteStart();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
