#include "ChildProcess.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string.h>
#include <thread>

#include "ProgramStart.h"

namespace testing_support {
namespace {

std::map<std::string, ChildFunction>& Registry() {
    static std::map<std::string, ChildFunction> registry;
    return registry;
}

std::string ProgramPath() {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(NULL, path, MAX_PATH);
    return path;
}

std::string Quoted(const std::string& argument) { return "\"" + argument + "\""; }

std::string ChildCommandLine(const std::string& name, const std::vector<std::string>& args) {
    std::string line = Quoted(ProgramPath()) + " --child=" + name;
    for (const std::string& argument : args) line += " " + Quoted(argument);
    return line;
}

const char CHILD_FLAG[] = "--child=";

}  // namespace

ChildRegistration::ChildRegistration(const char* name, ChildFunction function) {
    Registry()[name] = function;
}

// A child that did not start, or whose debugger strings were lost, would
// otherwise look like one that printed nothing and ended well: the test
// fails. A start that the system refuses is tried again a few times first
// (StartWithRetries), so that a passing hiccup does not fail the test and
// still shows. A child is this very program, whose start-up always comes
// to its own code: one that ended before it (under load Wine now and then
// ends a new process in its start-up) was refused too, with its exit code
// as the error.
odscapture::CaptureResult RunChild(const std::string& name, const std::vector<std::string>& args) {
    odscapture::CaptureResult result;
    const unsigned long start_error =
        StartWithRetries("child scenario " + name, [&]() -> unsigned long {
            result = odscapture::RunUnderDebugger(ChildCommandLine(name, args));
            if (!result.started) return result.start_error;
            if (!result.ran && result.wait_error == 0)
                return result.exit_code ? result.exit_code : 1;
            return 0;
        });
    if (start_error != 0)
        ADD_FAILURE() << "child scenario " << name << " never started (error " << start_error
                      << ")";
    if (result.wait_error != 0)
        ADD_FAILURE() << "child scenario " << name << ": debugger events lost (error "
                      << result.wait_error << ")";
    return result;
}

std::vector<odscapture::CaptureResult> RunChildrenTogether(
    const std::string& name, const std::vector<std::vector<std::string>>& args_per_child) {
    // A debugger waits for the events of its own debuggees only on the
    // thread that created them, so each child gets a thread of its own.
    std::vector<odscapture::CaptureResult> results(args_per_child.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < args_per_child.size(); ++i)
        threads.emplace_back([&, i] { results[i] = RunChild(name, args_per_child[i]); });
    for (std::thread& thread : threads) thread.join();
    return results;
}

bool RunChildScenarioIfAsked(int argc, char** argv, int* exit_code) {
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], CHILD_FLAG, sizeof(CHILD_FLAG) - 1) != 0) continue;
        const std::string name = argv[i] + sizeof(CHILD_FLAG) - 1;
        const auto found = Registry().find(name);
        if (found == Registry().end()) {
            *exit_code = 99;
            return true;
        }
        *exit_code = found->second(std::vector<std::string>(argv + i + 1, argv + argc));
        return true;
    }
    return false;
}

}  // namespace testing_support
