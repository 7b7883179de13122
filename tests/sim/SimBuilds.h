#ifndef TESTS_SIM_SIMBUILDS_H
#define TESTS_SIM_SIMBUILDS_H

#include <algorithm>
#include <string>
#include <vector>

#include "ScenarioFolder.h"
#include "TestPage.h"

namespace sim_testing {

// The builds under test: the simulated scanner module lies in transports\,
// beside the bin\ folder of the test program, iohost.exe in bin\.
inline std::string SimModuleBuild() {
    return testing_support::ProgramFolder() + "..\\transports\\qorusb2.dll";
}
inline std::string IohostBuild() { return testing_support::ProgramFolder() + "iohost.exe"; }
inline std::string OdscaptureBuild() { return testing_support::ProgramFolder() + "odscapture.exe"; }

// The identity block as PROTOCOL.md gives it, behind the status byte.
inline std::vector<unsigned char> DocumentedIdentifyResponse() {
    std::vector<unsigned char> response(65, 0);
    const std::string vendor = "Quillorn", model = "SIM-1 simulated scanner", firmware = "1.0.0";
    std::copy(vendor.begin(), vendor.end(), response.begin() + 1);
    std::copy(model.begin(), model.end(), response.begin() + 1 + 16);
    std::copy(firmware.begin(), firmware.end(), response.begin() + 1 + 48);
    return response;
}

// The whole test page of `width` x `height` as the scanner sends it.
inline std::vector<unsigned char> PageBytes(unsigned width, unsigned height, unsigned bits) {
    const sim::TestPage page(width, height, bits);
    std::vector<unsigned char> bytes(page.Size());
    page.Copy(0, bytes.data(), page.Size());
    return bytes;
}

}  // namespace sim_testing

#endif
