// The runtime that the Visual Studio ABI build links into IOManager.dll,
// every transport module and a host program, exercised through a DLL and a
// program built with it.
#include <gmock/gmock.h>

#include <windows.h>

#include <stdint.h>

#include <string>
#include <thread>
#include <vector>

#include "ProgramRun.h"
#include "ScenarioFolder.h"

namespace {

std::vector<std::string> destroyed;

}  // namespace

extern "C" __declspec(dllexport) void RuntimeProbeDestroyed(const char* what) {
    destroyed.push_back(what);
}

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The probe DLL, loaded for one test and unloaded at its end (unless the
// test unloads it itself).
class RuntimeProbe : public ::testing::Test {
protected:
    void SetUp() override {
        destroyed.clear();
        module = ::LoadLibraryA(
            (testing_support::ProgramFolder() + "..\\probes\\runtime_probe.dll").c_str());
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

// Last made, first destroyed; all of it inside FreeLibrary.
TEST_F(RuntimeProbe, StaticDestructorsRunAtUnloadInReverseOrder) {
    Export<void (*)()>("MakeLocalStatic")();
    EXPECT_THAT(destroyed, IsEmpty());
    Unload();
    EXPECT_THAT(destroyed, ElementsAre("local", "global"));
}

std::string ProgramProbe() {
    return testing_support::ProgramFolder() + "..\\probes\\runtime_program_probe.exe";
}

// The program probe prints what its runtime did: statics made before main,
// arguments as given, an exception caught, and, inside exit, the statics
// destroyed last made first, before the streams are flushed; the exit code is
// the one main returned or gave to exit.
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
                      "\r\ncaught: 42\r\nmade: local\r\ndestroyed: local\r\ndestroyed: global\r\n",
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

}  // namespace
