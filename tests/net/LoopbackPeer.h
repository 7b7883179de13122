#ifndef TESTS_NET_LOOPBACKPEER_H
#define TESTS_NET_LOOPBACKPEER_H

#include <winsock2.h>

namespace net_testing {

// Winsock started for the program's own sockets while the object lives.
class Winsock {
public:
    Winsock();
    ~Winsock();
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;
    bool Started() const { return started; }

private:
    bool started;
};

// A TCP socket that listens on a free port of the loopback address, with
// that port in `port`; 0 in `port` when it does not listen (the socket,
// when there is one, is still the caller's to close).
SOCKET ListenOnLoopback(int backlog, unsigned short* port);

// A TCP peer of the test's own on the loopback address: listens on a free
// port, accepts one connection and ends it as a case needs.
class LoopbackPeer {
public:
    LoopbackPeer();
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    // 0 when it does not listen.
    unsigned short Port() const { return port; }

    // Takes the connection that waits; false when none came.
    bool Accept();
    // An orderly end: the other side reads the end of the stream.
    void Close();
    // An abortive end: the other side's connection is reset.
    void Reset();

private:
    Winsock winsock;
    unsigned short port = 0;
    SOCKET listener;
    SOCKET accepted = INVALID_SOCKET;
};

// A blocking connection of the test's own to `port` on the loopback
// address; INVALID_SOCKET when it could not connect.
SOCKET ConnectToLoopback(unsigned short port);

}  // namespace net_testing

#endif
