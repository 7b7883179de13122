// The network module's port driven directly, as the manager's raw Write and
// Read drive it: counts never above the length asked, a time-out of 0 that
// does not wait, and a closed port that moves nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "ModulePort.h"
#include "NetScenario.h"
#include "ScriptedHub.h"
#include "SimBuilds.h"
#include "SimProtocol.h"

using namespace net_testing;
using testing_support::ModulePort;
using testing_support::ModulePortFactory;

namespace {

typedef std::vector<unsigned char> Bytes;

// The module's copy in `folder` loaded, so that it reads the folder's
// settings file; unloaded at the end of the test.
class NetModule {
public:
    explicit NetModule(const NetScenario& folder)
        : module(::LoadLibraryA(folder.PathOf("qornw2_64.dll").c_str())) {}
    ~NetModule() {
        if (module) ::FreeLibrary(module);
    }
    ModulePort* NewPort() const {
        const ModulePortFactory factory = reinterpret_cast<ModulePortFactory>(
            reinterpret_cast<void*>(::GetProcAddress(module, "CreateDevicePort")));
        return factory ? factory() : nullptr;
    }

private:
    HMODULE module;
};

unsigned long ReadCall(ModulePort& port, unsigned char* buffer, unsigned long length,
                       unsigned long timeout) {
    unsigned long done = 0xDEADBEEF;
    port.Read(buffer, length, &done, timeout);
    return done;
}

TEST(NetPort, ReadsAtMostTheLengthAskedAndATimeOutOfZeroDoesNotWait) {
    NetScanner server;
    ASSERT_NE(0, server.Port());
    NetScenario folder;
    folder.PointAt(server.Port());
    NetModule module(folder);
    ModulePort* port = module.NewPort();
    ASSERT_NE(nullptr, port);
    testing_support::FakeConfig network(true);
    ASSERT_TRUE(port->Open(&network));

    const unsigned char identify[] = {sim::COMMAND_IDENTIFY};
    unsigned long written = 0;
    port->Write(identify, sizeof(identify), &written, 0);
    EXPECT_EQ(1u, written);
    Bytes response(sim::IDENTIFY_RESPONSE_SIZE + 8, 0xEE);
    EXPECT_EQ(4u, ReadCall(*port, response.data(), 4, 2000));
    // The server sends the whole response at once: the rest is there.
    ::Sleep(100);
    EXPECT_EQ(61u, ReadCall(*port, response.data() + 4, 69, 0));
    const DWORD start = ::GetTickCount();
    EXPECT_EQ(0u, ReadCall(*port, response.data() + 65, 8, 0));
    EXPECT_LT(::GetTickCount() - start, 100u);
    response.resize(sim::IDENTIFY_RESPONSE_SIZE);
    EXPECT_EQ(sim_testing::DocumentedIdentifyResponse(), response);

    EXPECT_TRUE(port->Close());
    unsigned char byte = 0;
    EXPECT_EQ(0u, ReadCall(*port, &byte, 1, 100));
    written = 0xDEADBEEF;
    port->Write(identify, sizeof(identify), &written, 100);
    EXPECT_EQ(0u, written);
    port->Delete();
}

}  // namespace
