// The network module's port driven directly, as the manager's raw Write and
// Read drive it: counts never above the length asked, a time-out of 0 that
// does not wait, a closed port that moves nothing, and the last error that
// says why a call moved nothing.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "CaseTables.h"
#include "LoopbackPeer.h"
#include "ModulePort.h"
#include "NetScenario.h"
#include "ScriptedHub.h"
#include "SimBuilds.h"
#include "SimProtocol.h"
#include "Stopwatch.h"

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

// The port of the module in a folder of its own, opened on the loopback
// `port`, deleted with the object.
class OpenPort {
public:
    explicit OpenPort(unsigned short port) : module(PointedAt(folder, port)) {
        made = module.NewPort();
        testing_support::FakeConfig network(true);
        opened = made != nullptr && made->Open(&network);
    }
    ~OpenPort() {
        if (made != nullptr) made->Delete();
    }
    bool Opened() const { return opened; }
    ModulePort& Port() { return *made; }

private:
    static const NetScenario& PointedAt(NetScenario& folder, unsigned short port) {
        folder.PointAt(port);
        return folder;
    }

    NetScenario folder;
    NetModule module;
    ModulePort* made = nullptr;
    bool opened = false;
};

// What a read that moves nothing leaves as the last error, and how long it
// takes.
struct EmptyRead {
    unsigned long done;
    DWORD error;
    DWORD elapsed;
};

EmptyRead ReadNothing(ModulePort& port, unsigned long timeout) {
    unsigned char byte = 0;
    ::SetLastError(0);
    const testing_support::Stopwatch watch;
    EmptyRead read;
    read.done = ReadCall(port, &byte, 1, timeout);
    read.error = ::GetLastError();
    read.elapsed = watch.ElapsedMs();
    return read;
}

const unsigned long READ_TIMEOUT = 300;
// What a busy machine may add to a call, and how far two clocks (the tick
// counter and the one that ends a wait) may disagree.
const unsigned long SLACK_MS = 250;
const unsigned long TICK_TOLERANCE_MS = 20;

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
    // A read for nothing does not wait for the answer, nor take any of it.
    const DWORD asked_nothing = ::GetTickCount();
    EXPECT_EQ(0u, ReadCall(*port, response.data(), 0, 2000));
    EXPECT_LT(::GetTickCount() - asked_nothing, 1000u);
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
    const EmptyRead closed = ReadNothing(*port, 100);
    EXPECT_EQ(0u, closed.done);
    EXPECT_EQ(static_cast<DWORD>(WSAENOTCONN), closed.error);
    written = 0xDEADBEEF;
    port->Write(identify, sizeof(identify), &written, 100);
    EXPECT_EQ(0u, written);
    port->Delete();
}

// How the peer leaves the connection before the port reads.
enum class PeerEnd { Stays, Closes, Resets };

// The errors a read may report for the end; Wine reports a reset as the
// end of the stream (its server takes the socket's error first), Windows
// as the reset.
struct EndCase {
    const char* name;
    PeerEnd end;
    std::vector<DWORD> errors;
};

class NetPortEnds : public ::testing::TestWithParam<EndCase> {};

// The trace of a failed read and a recording can tell a silent scanner from
// one that went away, and an orderly end from a broken connection.
TEST_P(NetPortEnds, AReadThatMovesNothingSaysWhyInTheLastError) {
    LoopbackPeer peer;
    ASSERT_NE(0, peer.Port());
    OpenPort open(peer.Port());
    ASSERT_TRUE(open.Opened());
    ASSERT_TRUE(peer.Accept());
    if (GetParam().end == PeerEnd::Closes) peer.Close();
    if (GetParam().end == PeerEnd::Resets) peer.Reset();
    // The end reaches the port's side of the loopback.
    ::Sleep(100);

    const EmptyRead read = ReadNothing(open.Port(), READ_TIMEOUT);
    EXPECT_EQ(0u, read.done);
    EXPECT_NE(GetParam().errors.end(),
              std::find(GetParam().errors.begin(), GetParam().errors.end(), read.error))
        << "last error " << read.error;
    const unsigned long least = GetParam().end == PeerEnd::Stays ? READ_TIMEOUT : 0;
    EXPECT_GE(read.elapsed + TICK_TOLERANCE_MS, least);
    EXPECT_LE(read.elapsed, READ_TIMEOUT + SLACK_MS);
}

INSTANTIATE_TEST_SUITE_P(Cases, NetPortEnds,
                         ::testing::ValuesIn(std::vector<EndCase>{
                             {"SilentPeerTimesOut", PeerEnd::Stays, {WSAETIMEDOUT}},
                             {"ClosedConnection", PeerEnd::Closes, {WSAEDISCON}},
                             {"ResetConnection", PeerEnd::Resets, {WSAECONNRESET, WSAEDISCON}},
                         }),
                         testing_support::RowName());

}  // namespace
