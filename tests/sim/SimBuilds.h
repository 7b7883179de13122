#ifndef TESTS_SIM_SIMBUILDS_H
#define TESTS_SIM_SIMBUILDS_H

#include <algorithm>
#include <string>
#include <vector>

#include "IOConfig.h"
#include "ScenarioFolder.h"

namespace sim_testing {

// The builds under test: the simulated scanner module lies in transports\,
// beside the bin\ folder of the test program, iohost.exe in bin\.
inline std::string SimModuleBuild() {
    return testing_support::ProgramFolder() + "..\\transports\\qorusb2.dll";
}
inline std::string IohostBuild() { return testing_support::ProgramFolder() + "iohost.exe"; }

// A host configuration for a local or a network device.
class TestConfig : public IOConfig {
public:
    explicit TestConfig(bool network = false) : network(network) {}
    bool IsNetwork(int, int) override { return network; }

private:
    bool network;
};

// The identity block as PROTOCOL.md gives it, behind the status byte.
inline std::vector<unsigned char> DocumentedIdentifyResponse() {
    std::vector<unsigned char> response(65, 0);
    const std::string vendor = "Quillorn", model = "SIM-1 simulated scanner", firmware = "1.0.0";
    std::copy(vendor.begin(), vendor.end(), response.begin() + 1);
    std::copy(model.begin(), model.end(), response.begin() + 1 + 16);
    std::copy(firmware.begin(), firmware.end(), response.begin() + 1 + 48);
    return response;
}

}  // namespace sim_testing

#endif
