#ifndef TOOLS_NETSCANNER_SCANNERSERVER_H
#define TOOLS_NETSCANNER_SCANNERSERVER_H

#include <winsock2.h>

#include <string>

namespace netscanner {

// How the server misbehaves, for tests of the hosts that talk to it.
struct Misbehaviour {
    bool silent = false;            // takes the commands, never answers
    unsigned long piece_size = 0;   // > 0: answers in pieces of this many bytes
    unsigned long close_after = 0;  // > 0: closes a connection after this many response bytes
};

// The pause between two pieces of an answer, so that each reaches the host
// on its own.
const unsigned long PIECE_PAUSE_MS = 20;

// How long the server waits for a client to take an answer (to read) before
// it ends that connection and serves the next.
const unsigned long DEFAULT_IDLE_MS = 30000;

// An IPv6 address written in brackets ("[::1]") without them.
std::string WithoutBrackets(const std::string& address);

// The simulated scanner on the network: listens on one address (IPv4 or
// IPv6) and serves one connection at a time, each with a simulated device
// of its own that starts afresh, as a port of the local module does. The
// bytes received are the commands; each response is sent whole as soon as
// its command is complete. A send that the client does not take within
// `idle_ms` (0: no limit) ends its connection.
class ScannerServer {
public:
    ScannerServer(const Misbehaviour& misbehaviour, unsigned long idle_ms)
        : misbehaviour(misbehaviour), idle_ms(idle_ms) {}
    ~ScannerServer();
    ScannerServer(const ScannerServer&) = delete;
    ScannerServer& operator=(const ScannerServer&) = delete;

    // Binds and listens; port 0 takes a free port. False with a message in
    // `error`.
    bool Listen(const std::string& address, unsigned short port, std::string* error);
    // The port it listens on.
    unsigned short Port() const;
    // Accepts and serves connections one after the other; returns only when
    // accepting fails.
    void Run();

private:
    void Serve(SOCKET client) const;

    const Misbehaviour misbehaviour;
    const unsigned long idle_ms;
    SOCKET listener = INVALID_SOCKET;
};

}  // namespace netscanner

#endif
