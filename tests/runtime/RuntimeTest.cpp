// The runtime that the Visual Studio ABI build links into IOManager.dll,
// every transport module and a host program, exercised through a DLL and a
// program built with it.
#include <gmock/gmock.h>

#include <windows.h>

#include <stdint.h>

#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ProgramRun.h"
#include "ScenarioFolder.h"

namespace {

// What the probes report: destructions, and what DllMain sees.
std::vector<std::string> notices;

}  // namespace

extern "C" __declspec(dllexport) void RuntimeProbeNotice(const char* what) {
    notices.push_back(what);
}

namespace {

std::string ProbePath() {
    return testing_support::ProgramFolder() + "..\\probes\\runtime_probe.dll";
}

}  // namespace

// Calls the probe's export args[0] with the number args[1], in a process of
// its own, and ends with what it returned (when it returns).
CHILD_SCENARIO(CallProbe) {
    HMODULE module = ::LoadLibraryA(ProbePath().c_str());
    if (module == nullptr) return -1;
    auto probe = reinterpret_cast<size_t (*)(size_t)>(
        reinterpret_cast<void*>(::GetProcAddress(module, args.at(0).c_str())));
    if (probe == nullptr) return -2;
    return static_cast<int>(probe(std::stoul(args.at(1))));
}

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The probe DLL, loaded for one test and unloaded at its end (unless the
// test unloads it itself).
class RuntimeProbe : public ::testing::Test {
protected:
    void SetUp() override {
        notices.clear();
        module = ::LoadLibraryA(ProbePath().c_str());
        ASSERT_NE(nullptr, module) << ::GetLastError();
    }
    void TearDown() override { Unload(); }

    void Unload() {
        if (module != nullptr) ::FreeLibrary(module);
        module = nullptr;
    }

    template <class Function>
    Function Export(const char* name) {
        void* address = reinterpret_cast<void*>(::GetProcAddress(module, name));
        EXPECT_NE(nullptr, address) << name;
        return reinterpret_cast<Function>(address);
    }

    HMODULE module = nullptr;
};

TEST_F(RuntimeProbe, AStaticIsMadeOnceWhenThreadsArriveTogether) {
    auto shared_static = Export<const void* (*)()>("SharedSlowStatic");
    auto made = Export<long (*)()>("SlowStaticsMade");
    const int THREADS = 8;
    std::vector<const void*> seen(THREADS, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i)
        threads.emplace_back([&seen, shared_static, i] { seen[i] = shared_static(); });
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(1, made());
    for (const void* address : seen) EXPECT_EQ(seen[0], address);
    EXPECT_NE(nullptr, seen[0]);
}

TEST_F(RuntimeProbe, AStaticWhoseMakingThrewIsMadeAgainNextTime) {
    auto make = Export<int (*)()>("MakeThrowingStatic");
    auto attempts = Export<int (*)()>("ThrowingStaticAttempts");
    EXPECT_EQ(0, make());  // the first making threw, and was caught
    EXPECT_EQ(1, make());
    EXPECT_EQ(1, make());  // made: not made a third time
    EXPECT_EQ(2, attempts());
}

TEST_F(RuntimeProbe, AllocationFailureReachesCatchAll) {
    const size_t HUGE_SIZE = static_cast<size_t>(1) << 62;
    EXPECT_EQ(1, Export<int (*)(size_t)>("FailedNewIsCaught")(HUGE_SIZE));
    EXPECT_EQ(0, Export<int (*)(size_t)>("FailedNewIsCaught")(16));
    EXPECT_EQ(1, Export<int (*)(size_t)>("FailedNothrowNewIsNull")(HUGE_SIZE));
    EXPECT_EQ(0, Export<int (*)(size_t)>("FailedNothrowNewIsNull")(16));
}

// The loader (through the load configuration) or the entry point replaced
// the default cookie, which an attacker would know, before any code ran.
TEST_F(RuntimeProbe, TheStackCookieIsNotTheDefault) {
    const uintptr_t DEFAULT_SECURITY_COOKIE = 0x00002B992DDFA232ull;
    const uintptr_t cookie = Export<uintptr_t (*)()>("SecurityCookie")();
    EXPECT_NE(DEFAULT_SECURITY_COOKIE, cookie);
    EXPECT_NE(0u, cookie);
}

// Last made, first destroyed; all of it inside FreeLibrary.
TEST_F(RuntimeProbe, StaticDestructorsRunAtUnloadInReverseOrder) {
    Export<void (*)()>("MakeLocalStatic")();
    EXPECT_THAT(notices, IsEmpty());
    Unload();
    EXPECT_THAT(notices, ElementsAre("local", "global"));
}

// What ends a process, and how, seen from its exit code.
TEST(RuntimeProbeProcess, EndsAsTheRuntimeDecides) {
    const unsigned long STACK_BUFFER_OVERRUN = 0xC0000409;
    struct Case {
        const char* probe;
        const char* argument;
        unsigned long exit_code;
    };
    // clang-format off
    const Case CASES[] = {
        {"FillStackBuffer",         "16", 16},                     // fills its buffer and returns
        {"FillStackBuffer",         "64", STACK_BUFFER_OVERRUN},   // the cookie check fast-fails
        {"TerminateThroughHandler", "42", 42},                     // the set_terminate handler ran
    };
    // clang-format on
    for (const Case& c : CASES) {
        const odscapture::CaptureResult result =
            testing_support::RunChild("CallProbe", {c.probe, c.argument});
        EXPECT_EQ(c.exit_code, result.exit_code) << c.probe << "(" << c.argument << ")";
    }
}

// A load that the module refuses leaves it as if it had never been loaded:
// LoadLibrary fails, DllMain sees a detach only after an attach (and while
// the statics still live), and every static made is destroyed.
TEST(RefusedLoad, DllMainSeesADetachOnlyAfterItsAttachAndBeforeTheStaticsGo) {
    struct Case {
        const char* probe;
        std::vector<std::string> notices;
    };
    // clang-format off
    const Case CASES[] = {
        {"startup_c_initialiser_fails", {}},
        {"startup_static_throws",       {"static destroyed"}},
        {"startup_dllmain_refuses",     {"attach", "detach while the statics live", "static destroyed"}},
    };
    // clang-format on
    for (const Case& c : CASES) {
        notices.clear();
        const std::string path =
            testing_support::ProgramFolder() + "..\\probes\\" + c.probe + ".dll";
        HMODULE module = ::LoadLibraryA(path.c_str());
        const DWORD error = ::GetLastError();
        EXPECT_EQ(nullptr, module) << c.probe;
        if (module != nullptr) ::FreeLibrary(module);
        EXPECT_EQ(static_cast<DWORD>(ERROR_DLL_INIT_FAILED), error) << c.probe;
        EXPECT_THAT(notices, ElementsAreArray(c.notices)) << c.probe;
    }
}

std::string ProgramProbe() {
    return testing_support::ProgramFolder() + "..\\probes\\runtime_program_probe.exe";
}

// The program probe prints what its runtime did: statics made before main,
// arguments as given, an exception caught, a virtual call made, and, inside
// exit, the statics destroyed last made first, before the streams are
// flushed; the exit code is the one main returned or gave to exit.
TEST(ProgramRuntime, RunsInitialisersMainAndThenTheExitTable) {
    struct Case {
        const char* arguments;
        unsigned long exit_code;
        const char* listed;
    };
    // clang-format off
    const Case CASES[] = {
        {"return 3 \"two words\"", 3, " [return] [3] [two words]"},
        {"exit 7",                 7, " [exit] [7]"},
        {"",                       0, ""},
    };
    // clang-format on
    for (const Case& c : CASES) {
        const testing_support::ProgramOutput run =
            testing_support::RunProgram("\"" + ProgramProbe() + "\" " + c.arguments);
        ASSERT_TRUE(run.started) << c.arguments;
        EXPECT_EQ(c.exit_code, run.exit_code) << c.arguments;
        EXPECT_EQ(std::string("made: global\r\narguments:") + c.listed +
                      "\r\ncaught: 42\r\nvirtual: probe\r\nmade: local\r\ndestroyed: local\r\n"
                      "destroyed: global\r\n",
                  run.standard_output)
            << c.arguments;
        EXPECT_EQ("", run.standard_error) << c.arguments;
    }
}

// A program's stack cookie is checked like a DLL's: an overrun of a local
// buffer ends the process at once, with no exit table run.
TEST(ProgramRuntime, AStackOverrunEndsTheProgramAtOnce) {
    const testing_support::ProgramOutput in_bounds =
        testing_support::RunProgram("\"" + ProgramProbe() + "\" overrun 8");
    EXPECT_EQ(8u, in_bounds.exit_code);
    const testing_support::ProgramOutput overrun =
        testing_support::RunProgram("\"" + ProgramProbe() + "\" overrun 64");
    ASSERT_TRUE(overrun.started);
    EXPECT_EQ(STATUS_STACK_BUFFER_OVERRUN, overrun.exit_code);
    EXPECT_EQ(std::string::npos, overrun.standard_output.find("destroyed"));
}

// An exception that nothing catches ends the program in std::terminate,
// whose default is abort() (exit code 3): no exit table runs.
TEST(ProgramRuntime, AnUncaughtExceptionEndsInTerminate) {
    const unsigned long ABORTED = 3;
    for (const char* thrower : {"static-throws", "main-throws"}) {
        const testing_support::ProgramOutput run =
            testing_support::RunProgram("\"" + ProgramProbe() + "\" " + thrower);
        ASSERT_TRUE(run.started) << thrower;
        EXPECT_EQ(ABORTED, run.exit_code) << thrower;
        EXPECT_EQ(std::string::npos, run.standard_output.find("destroyed")) << thrower;
    }
}

}  // namespace
