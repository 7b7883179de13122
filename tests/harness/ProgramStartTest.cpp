// Every way the harness starts a Windows program, with the system's
// CreateProcessA refusing (patched in this program's own import table):
// a refused start is tried again and noted, and a program that never
// starts fails the test with the system's error.
#include <windows.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ImportPatch.h"
#include "ProgramRun.h"
#include "ProgramStart.h"

namespace {

const unsigned long REFUSAL = ERROR_NOT_ENOUGH_MEMORY;
const unsigned long CHILD_EXIT = 7;

// CreateProcessA refusing its next `refusals_left` calls.
int refusals_left = 0;
decltype(&::CreateProcessA) real_create_process = nullptr;

BOOL WINAPI RefusingCreateProcess(LPCSTR application, LPSTR command_line,
                                  LPSECURITY_ATTRIBUTES process_attributes,
                                  LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit,
                                  DWORD flags, LPVOID environment, LPCSTR directory,
                                  LPSTARTUPINFOA startup, LPPROCESS_INFORMATION process) {
    if (refusals_left > 0) {
        --refusals_left;
        ::SetLastError(REFUSAL);
        return FALSE;
    }
    return real_create_process(application, command_line, process_attributes, thread_attributes,
                               inherit, flags, environment, directory, startup, process);
}

CHILD_SCENARIO(EndWithSeven) { return static_cast<int>(CHILD_EXIT); }

std::string ThisProgram() {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(NULL, path, MAX_PATH);
    return path;
}

// The two ways, each returning the child's exit code.
unsigned long ThroughRunProgram() {
    return testing_support::RunProgram("\"" + ThisProgram() + "\" --child=EndWithSeven").exit_code;
}
unsigned long ThroughRunChild() { return testing_support::RunChild("EndWithSeven").exit_code; }

struct StartWay {
    const char* name;
    unsigned long (*run)();
    const char* noted_as;  // the program's name in the notes
};

const StartWay WAYS[] = {
    {"RunProgram", ThroughRunProgram, "--child=EndWithSeven"},
    {"RunChild", ThroughRunChild, "child scenario EndWithSeven"},
};

class RefusedStart : public ::testing::Test {
protected:
    RefusedStart()
        : patch(::GetModuleHandleA(NULL), "kernel32.dll", "CreateProcessA",
                reinterpret_cast<const void*>(&RefusingCreateProcess)) {
        real_create_process = patch.Original<decltype(&::CreateProcessA)>();
    }
    ~RefusedStart() override { refusals_left = 0; }
    testing_support::ImportPatch patch;
};

TEST_F(RefusedStart, IsTriedAgainWithANoteForEachRefusal) {
    ASSERT_TRUE(patch.Applied());
    for (const StartWay& way : WAYS) {
        SCOPED_TRACE(way.name);
        refusals_left = testing_support::START_ATTEMPTS - 1;
        ::testing::internal::CaptureStderr();
        const unsigned long exit_code = way.run();
        const std::string notes = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(CHILD_EXIT, exit_code);
        for (int attempt = 1; attempt < testing_support::START_ATTEMPTS; ++attempt) {
            const std::string note = " did not start (error 8), attempt " +
                                     std::to_string(attempt) + " of " +
                                     std::to_string(testing_support::START_ATTEMPTS) + "\n";
            const size_t at = notes.find(note);
            ASSERT_NE(std::string::npos, at) << notes;
            const size_t line = notes.rfind('\n', at) + 1;
            EXPECT_NE(std::string::npos, notes.substr(line, at - line).find(way.noted_as)) << notes;
        }
    }
}

TEST_F(RefusedStart, AtEveryAttemptFailsTheTestWithTheError) {
    ASSERT_TRUE(patch.Applied());
    refusals_left = testing_support::START_ATTEMPTS;
    EXPECT_NONFATAL_FAILURE(ThroughRunProgram(), "never started (error 8)");
    refusals_left = testing_support::START_ATTEMPTS;
    EXPECT_NONFATAL_FAILURE(ThroughRunChild(), "never started (error 8)");
}

// The first wait for a child's debug event timing out, as it does when
// Wine leaves the new child stuck before its first event.
bool first_wait_stuck = false;
decltype(&::WaitForDebugEvent) real_wait_for_debug_event = nullptr;

BOOL WINAPI StuckWaitForDebugEvent(LPDEBUG_EVENT event, DWORD timeout) {
    if (!first_wait_stuck) return real_wait_for_debug_event(event, timeout);
    first_wait_stuck = false;
    ::SetLastError(ERROR_SEM_TIMEOUT);
    return FALSE;
}

TEST(StuckStart, OfAChildIsEndedAndTriedAgain) {
    testing_support::ImportPatch patch(::GetModuleHandleA(NULL), "kernel32.dll",
                                       "WaitForDebugEvent",
                                       reinterpret_cast<const void*>(&StuckWaitForDebugEvent));
    ASSERT_TRUE(patch.Applied());
    real_wait_for_debug_event = patch.Original<decltype(&::WaitForDebugEvent)>();
    first_wait_stuck = true;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CHILD_EXIT, ThroughRunChild());
    EXPECT_EQ("harness: child scenario EndWithSeven did not start (error 258), attempt 1 of 3\n",
              ::testing::internal::GetCapturedStderr());
}

// The first debug event of a child turned into its exit, with the code of
// a process that Wine ended in its start-up: the child has not run its own
// code, and, no longer waited for, it does not end by itself either.
bool first_event_exit = false;
const DWORD INIT_FAILED = 0xC0000142;  // STATUS_DLL_INIT_FAILED

BOOL WINAPI ExitAtFirstWaitForDebugEvent(LPDEBUG_EVENT event, DWORD timeout) {
    if (!real_wait_for_debug_event(event, timeout)) return FALSE;
    if (!first_event_exit) return TRUE;
    first_event_exit = false;
    event->dwDebugEventCode = EXIT_PROCESS_DEBUG_EVENT;
    event->u.ExitProcess.dwExitCode = INIT_FAILED;
    return TRUE;
}

TEST(StartUpEnd, OfAChildBeforeItsOwnCodeIsEndedAndTriedAgain) {
    testing_support::ImportPatch patch(
        ::GetModuleHandleA(NULL), "kernel32.dll", "WaitForDebugEvent",
        reinterpret_cast<const void*>(&ExitAtFirstWaitForDebugEvent));
    ASSERT_TRUE(patch.Applied());
    real_wait_for_debug_event = patch.Original<decltype(&::WaitForDebugEvent)>();
    first_event_exit = true;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CHILD_EXIT, ThroughRunChild());
    EXPECT_EQ("harness: child scenario EndWithSeven did not start (error " +
                  std::to_string(INIT_FAILED) + "), attempt 1 of 3\n",
              ::testing::internal::GetCapturedStderr());
}

}  // namespace
