/*
 * Answers benchmark commands over loopback TCP from a buffer in memory. One thread accepts
 * connections and starts a serving thread for each, which gathers a command, derives the answer
 * length from it and sends that many filler bytes. The destructor relies on a strict order: stop
 * accepting, wake and join the serving threads, then close their sockets.
 */
#include "LoopbackServer.h"

#include <ws2tcpip.h>

namespace bench {
namespace {

const unsigned long STREAM_SEND = 256 * 1024;

// The bytes of every answer: never looked at by either side.
const std::vector<char>& AnswerBytes() {
    static const std::vector<char> bytes(STREAM_SEND, '\xA5');
    return bytes;
}

bool SendAll(SOCKET client, unsigned long count) {
    const char* bytes = AnswerBytes().data();
    while (count != 0) {
        const int length = static_cast<int>(count < STREAM_SEND ? count : STREAM_SEND);
        const int sent = ::send(client, bytes, length, 0);
        if (sent <= 0) return false;
        count -= static_cast<unsigned long>(sent);
    }
    return true;
}

unsigned long CommandLength(unsigned char code) {
    return code == NET_SMALL ? NET_SMALL_COMMAND : NET_BAND_COMMAND;
}

unsigned long AnswerLength(const unsigned char* command) {
    if (command[0] == NET_SMALL) return NET_SMALL_RESPONSE;
    if (command[0] == NET_BAND) return NET_BAND_RESPONSE;
    unsigned long count = 0;
    // The count is stored lowest byte first, so the loop starts at the highest: bytes 0, 0, 1, 0
    // give 65536.
    for (int i = 4; i >= 1; --i) count = count << 8 | command[i];
    return count;
}

void SetNoDelay(SOCKET connection) {
    const BOOL no_delay = TRUE;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay),
                 sizeof(no_delay));
}

}  // namespace

LoopbackServer::LoopbackServer() : listener(net_testing::ListenOnLoopback(4, &port)) {
    if (port != 0) acceptor = std::thread([this] { Accept(); });
}

LoopbackServer::~LoopbackServer() {
    ::closesocket(listener);
    // Closing the listener makes accept fail and ends that thread; once it is joined, no client or
    // thread can be added.
    if (acceptor.joinable()) acceptor.join();
    {
        std::lock_guard<std::mutex> lock(guard);
        // Shutdown wakes a thread blocked in recv or send but keeps the handle valid until the
        // joins are done.
        for (SOCKET client : clients) ::shutdown(client, SD_BOTH);
    }
    for (std::thread& thread : threads) thread.join();
    for (SOCKET client : clients) ::closesocket(client);
}

void LoopbackServer::Accept() {
    for (;;) {
        const SOCKET client = ::accept(listener, NULL, NULL);
        if (client == INVALID_SOCKET) return;
        SetNoDelay(client);
        std::lock_guard<std::mutex> lock(guard);
        clients.push_back(client);
        threads.emplace_back([client] { Serve(client); });
    }
}

// Commands may arrive in pieces: each is answered once it is whole.
void LoopbackServer::Serve(SOCKET client) {
    unsigned char command[8];
    unsigned long have = 0;
    for (;;) {
        // Reads never go past the current command, so the next one stays in the socket: with 2
        // bytes of a band command held, 3 are wanted.
        const unsigned long wanted = have == 0 ? 1 : CommandLength(command[0]);
        const int got = ::recv(client, reinterpret_cast<char*>(command + have),
                               static_cast<int>(wanted - have), 0);
        if (got <= 0) return;
        have += static_cast<unsigned long>(got);
        if (have < CommandLength(command[0])) continue;
        have = 0;
        if (!SendAll(client, AnswerLength(command))) return;
    }
}

SOCKET ConnectLoopback(unsigned short port) {
    const SOCKET connection = net_testing::ConnectToLoopback(port);
    if (connection != INVALID_SOCKET) SetNoDelay(connection);
    return connection;
}

}  // namespace bench
