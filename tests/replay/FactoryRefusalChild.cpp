// A module's factory asked for a port in a child process, whose debugger
// console the test reads.
#include "ChildProcess.h"
#include "ReplayScenario.h"

namespace replay_testing {

CHILD_SCENARIO(FactoryRefusal) { return static_cast<int>(FactoryRefusal(args.at(0))); }

SaidRefusal FactoryRefusalSaid(const std::string& path) {
    const odscapture::CaptureResult run = testing_support::RunChild("FactoryRefusal", {path});
    SaidRefusal said = {run.exit_code, ""};
    for (const std::string& text : run.strings) said.console += text;
    return said;
}

}  // namespace replay_testing
