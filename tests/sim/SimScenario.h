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
// `working_directory`, its lines ending with LF alone.
inline testing_support::ProgramOutput RunIohost(const std::string& iohost,
                                                const std::string& arguments,
                                                const char* working_directory = nullptr) {
    return testing_support::RunTextProgram(iohost, arguments, working_directory);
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
