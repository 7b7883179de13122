#ifndef BENCH_LOOPBACKSERVER_H
#define BENCH_LOOPBACKSERVER_H

// The network benchmark's server on the loopback address: it answers from
// memory, so that what is measured against it is the client's path. Every
// connection is served by a thread of its own, and takes commands whose
// first byte fixes their length and answer:
//
//   'S' + 3 bytes   a small transaction: a 2-byte answer
//   'B' + 4 bytes   a band: a 61,440-byte answer
//   'T' + 4 bytes   a raw stream: as many bytes as the little-endian count
//                   says, in sends as large as the stream buffer

#include <winsock2.h>

#include <mutex>
#include <thread>
#include <vector>

#include "LoopbackPeer.h"

namespace bench {

using net_testing::Winsock;

const unsigned char NET_SMALL = 'S';
const unsigned char NET_BAND = 'B';
const unsigned char NET_STREAM = 'T';
const unsigned long NET_SMALL_COMMAND = 4;
const unsigned long NET_SMALL_RESPONSE = 2;
const unsigned long NET_BAND_COMMAND = 5;
const unsigned long NET_BAND_RESPONSE = 61440;
const unsigned long NET_STREAM_COMMAND = 5;

class LoopbackServer {
public:
    LoopbackServer();
    // Closes the listener and every connection, and waits for the threads.
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // 0 when it does not listen.
    unsigned short Port() const { return port; }

private:
    void Accept();
    static void Serve(SOCKET client);

    unsigned short port;
    SOCKET listener;
    std::mutex guard;
    std::vector<SOCKET> clients;
    std::vector<std::thread> threads;
    std::thread acceptor;
};

// A blocking TCP connection of the benchmark's own to 127.0.0.1:`port`,
// without the Nagle delay, as the module's; INVALID_SOCKET when it could
// not connect.
SOCKET ConnectLoopback(unsigned short port);

}  // namespace bench

#endif
