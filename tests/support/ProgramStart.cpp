#include "ProgramStart.h"

#include <windows.h>

#include <stdio.h>

namespace testing_support {

unsigned long StartWithRetries(const std::string& program,
                               const std::function<unsigned long()>& start) {
    // A short pause lets the load that made the system refuse pass.
    const DWORD PAUSE_MS = 200;
    unsigned long error = 0;
    for (int attempt = 1; attempt <= START_ATTEMPTS; ++attempt) {
        error = start();
        if (error == 0) return 0;
        fprintf(stderr, "harness: %s did not start (error %lu), attempt %d of %d\n",
                program.c_str(), error, attempt, START_ATTEMPTS);
        fflush(stderr);
        if (attempt < START_ATTEMPTS) ::Sleep(PAUSE_MS * attempt);
    }
    return error;
}

}  // namespace testing_support
