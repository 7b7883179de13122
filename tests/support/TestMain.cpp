#include <gmock/gmock.h>

#include <stdio.h>
#include <stdlib.h>

#include "ChildProcess.h"

namespace {

// Tells the runner of the test programs (start-test-program.sh) that the
// program has started: a run that ends without this note never did.
void NoteStart() {
    const char* mark = getenv("IOM_START_MARK");
    if (mark == nullptr) return;
    FILE* file = fopen(mark, "w");
    if (file == nullptr) return;
    fputs("started\n", file);
    fclose(file);
}

}  // namespace

// Every test program doubles as the host of its own child scenarios.
int main(int argc, char** argv) {
    int exit_code = 0;
    if (testing_support::RunChildScenarioIfAsked(argc, argv, &exit_code)) return exit_code;
    NoteStart();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
