#ifndef TESTS_SIM_SIMSCENARIO_H
#define TESTS_SIM_SIMSCENARIO_H

#include <string>
#include <vector>

#include "IOManagerLibrary.h"
#include "ProgramRun.h"
#include "ScenarioFolder.h"
#include "SimBuilds.h"

namespace sim_testing {

// Runs `iohost` (a path) with `arguments` (quoted as needed) in
// `working_directory`. Its text-mode output ends lines with CR LF; the
// result has LF alone.
inline testing_support::ProgramOutput RunIohost(const std::string& iohost,
                                                const std::string& arguments,
                                                const char* working_directory = nullptr) {
    testing_support::ProgramOutput run =
        testing_support::RunProgram("\"" + iohost + "\" " + arguments, working_directory);
    for (std::string* text : {&run.standard_output, &run.standard_error}) {
        for (size_t at = text->find("\r\n"); at != std::string::npos; at = text->find("\r\n", at))
            text->erase(at, 1);
    }
    return run;
}

// A program folder as a driver installs it: a copy of IOManager.dll, the
// sample host and, unless told otherwise, the simulated scanner under the
// local module name "qorusb2.dll".
class SimScenario : public testing_support::ScenarioFolder {
public:
    explicit SimScenario(bool with_scanner = true) {
        AddFile(IohostBuild(), "iohost.exe");
        if (with_scanner) AddFile(SimModuleBuild(), "qorusb2.dll");
    }

    // Runs the folder's iohost.exe in the folder.
    testing_support::ProgramOutput Iohost(const std::string& arguments) const {
        return RunIohost(PathOf("iohost.exe"), arguments, Path().c_str());
    }
};

// Until the command transaction lands in IOManager.dll, Execute is a stub
// that returns false and does nothing else. It is told from a real failure
// on an open manager: a real Execute writes the command and sets the
// response size; the stub leaves the port idle (a raw Read finds nothing
// pending), the response and its size as they were.
inline bool ExecuteIsTheStub(testing_support::ManagerUnderTest& manager) {
    const unsigned char identify = 0x49;
    const std::vector<unsigned char> untouched(65, 0xEE);
    std::vector<unsigned char> response = untouched;
    unsigned long size = 65;
    if (manager.Execute(&identify, 1, response.data(), &size)) return false;
    unsigned char pending[65];
    return size == 65 && response == untouched && manager.Read(pending, 65) == 0;
}

// The same question for a scenario folder, asked of a manager of its own.
inline bool ExecuteIsTheStub(const SimScenario& folder) {
    testing_support::IOManagerLibrary library(folder.LibraryPath());
    if (!library.Complete()) return false;
    testing_support::ManagerUnderTest manager(library);
    TestConfig local;
    return manager.Open(&local) && ExecuteIsTheStub(manager);
}

#define SKIP_WHILE_EXECUTE_IS_THE_STUB(stub)                                                  \
    do {                                                                                      \
        if (stub)                                                                             \
            GTEST_SKIP() << "IOManager::Execute is still the stub that returns false; this " \
                            "test runs once the command transaction is merged";               \
    } while (0)

}  // namespace sim_testing

#endif
