// netscanner itself: a client that stops reading holds the server only for
// the idle time-out, and the next client is served.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <vector>

#include "LoopbackPeer.h"
#include "NetScenario.h"
#include "SimBuilds.h"
#include "SimProtocol.h"

using namespace net_testing;

namespace {

typedef std::vector<unsigned char> Bytes;

bool SendBytes(SOCKET connection, const Bytes& bytes) {
    return ::send(connection, reinterpret_cast<const char*>(bytes.data()),
                  static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
}

// Receives `size` bytes, each call waiting at most `timeout_ms`; fewer when
// they do not come.
Bytes ReceiveBytes(SOCKET connection, unsigned long size, unsigned long timeout_ms) {
    Bytes bytes(size);
    unsigned long moved = 0;
    while (moved < size) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(connection, &ready);
        timeval limit = {static_cast<long>(timeout_ms / 1000),
                         static_cast<long>(timeout_ms % 1000) * 1000};
        if (::select(0, &ready, NULL, NULL, &limit) != 1) break;
        const int got = ::recv(connection, reinterpret_cast<char*>(bytes.data() + moved),
                               static_cast<int>(size - moved), 0);
        if (got <= 0) break;
        moved += static_cast<unsigned long>(got);
    }
    bytes.resize(moved);
    return bytes;
}

const unsigned long IDLE_MS = 300;
const unsigned long ANSWER_WAIT_MS = 10000;

// The first client asks for a whole large page and reads none of it: the
// server's sends fill both sides' buffers and wait.
TEST(NetScannerIdle, AClientThatNeverReadsIsDroppedAndTheNextIsServed) {
    NetScanner server("--idle " + std::to_string(IDLE_MS));
    ASSERT_NE(0, server.Port());
    Winsock winsock;
    const SOCKET stalled = ConnectToLoopback(server.Port());
    ASSERT_NE(INVALID_SOCKET, stalled);
    Bytes page_request(sim::SET_PARAMETERS_LENGTH + sim::READ_IMAGE_LENGTH);
    sim::EncodeSetParameters(sim::MAX_SIDE, sim::MAX_SIDE, sim::COLOUR_BITS, page_request.data());
    sim::EncodeReadImage(sim::MAX_SIDE * sim::MAX_SIDE * 3,
                         page_request.data() + sim::SET_PARAMETERS_LENGTH);
    ASSERT_TRUE(SendBytes(stalled, page_request));
    ::Sleep(100);

    const SOCKET next = ConnectToLoopback(server.Port());
    ASSERT_NE(INVALID_SOCKET, next);
    const DWORD start = ::GetTickCount();
    ASSERT_TRUE(SendBytes(next, Bytes{sim::COMMAND_IDENTIFY}));
    const Bytes answer = ReceiveBytes(next, sim::IDENTIFY_RESPONSE_SIZE, ANSWER_WAIT_MS);
    const DWORD waited = ::GetTickCount() - start;
    EXPECT_EQ(sim_testing::DocumentedIdentifyResponse(), answer);
    EXPECT_LT(waited, ANSWER_WAIT_MS);
    ::closesocket(next);
    ::closesocket(stalled);
}

}  // namespace
