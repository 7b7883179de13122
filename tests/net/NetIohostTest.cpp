// iohost --network --scan against the network scanner saves the page that
// the local scan saves.
#include <gtest/gtest.h>

#include "NetScenario.h"
#include "QuillornFolder.h"
#include "SimScenario.h"

using namespace net_testing;

namespace {

TEST(NetworkScan, IohostSavesTheSamePageAsTheLocalScan) {
    NetScanner server;
    // Stops here on port 0, because the folder is pointed at this port next.
    ASSERT_NE(0, server.Port());
    NetScenario folder;
    folder.PointAt(server.Port());
    folder.AddFile(sim_testing::IohostBuild(), "iohost.exe");
    folder.AddFile(sim_testing::SimModuleBuild(), "qorusb2.dll");
    const std::string iohost = folder.PathOf("iohost.exe");

    folder.TrackFile("local.bmp");
    folder.TrackFile("network.bmp");
    const testing_support::ProgramOutput local =
        sim_testing::RunIohost(iohost, "--scan local.bmp", folder.Path().c_str());
    // Same program, same folder; apart from the output name, only --network differs from the run
    // above.
    const testing_support::ProgramOutput network =
        sim_testing::RunIohost(iohost, "--network --scan network.bmp", folder.Path().c_str());

    EXPECT_EQ(0u, local.exit_code) << local.standard_error;
    EXPECT_EQ(0u, network.exit_code) << network.standard_error;
    EXPECT_NE(std::string::npos, network.standard_output.find("Saved network.bmp: 640 x 480"))
        << network.standard_output;
    const std::string page = testing_support::ReadFileBytes(folder.PathOf("local.bmp"));
    // 640 x 480 pixels at 3 bytes make 921600, plus 54 bytes of bitmap headers; a row of 1920
    // bytes is a multiple of 4 and needs no padding.
    EXPECT_EQ(921654u, page.size());
    // Compared inside EXPECT_TRUE, so a mismatch does not print two pages of binary data.
    EXPECT_TRUE(page == testing_support::ReadFileBytes(folder.PathOf("network.bmp")));
}

}  // namespace
