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

}  // namespace sim_testing

#endif
