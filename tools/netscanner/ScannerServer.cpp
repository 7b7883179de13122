#include "ScannerServer.h"

#include <ws2tcpip.h>
#include <windows.h>

#include "SimProtocol.h"
#include "SimulatedScanner.h"

namespace netscanner {
namespace {

bool SendAll(SOCKET client, const unsigned char* bytes, unsigned long count) {
    while (count != 0) {
        const int sent =
            ::send(client, reinterpret_cast<const char*>(bytes), static_cast<int>(count), 0);
        if (sent <= 0) return false;
        bytes += sent;
        count -= static_cast<unsigned long>(sent);
    }
    return true;
}

// One connection's device and what it has sent.
class Session {
public:
    Session(SOCKET client, const Misbehaviour& misbehaviour)
        : client(client), misbehaviour(misbehaviour) {}

    // Takes the received command bytes and sends what they answer; false
    // when the connection is to end.
    bool Take(const unsigned char* bytes, unsigned long count) {
        if (misbehaviour.silent) return true;
        scanner.Accept(bytes, count);
        while (scanner.Pending() != 0) {
            unsigned char piece[sim::MAX_TRANSFER];
            // The device moves nothing once in its life (its deliberate empty
            // read); asking again goes on where it stopped.
            const unsigned long moved = scanner.Serve(piece, PieceLimit());
            if (!SendAll(client, piece, moved)) return false;
            sent += moved;
            if (misbehaviour.close_after != 0 && sent >= misbehaviour.close_after) return false;
            if (misbehaviour.piece_size != 0) ::Sleep(PIECE_PAUSE_MS);
        }
        return true;
    }

private:
    unsigned long PieceLimit() const {
        unsigned long limit = sim::MAX_TRANSFER;
        if (misbehaviour.piece_size != 0 && misbehaviour.piece_size < limit)
            limit = misbehaviour.piece_size;
        if (misbehaviour.close_after != 0 && misbehaviour.close_after - sent < limit)
            limit = misbehaviour.close_after - sent;
        return limit;
    }

    const SOCKET client;
    const Misbehaviour& misbehaviour;
    sim::SimulatedScanner scanner;
    unsigned long sent = 0;
};

}  // namespace

ScannerServer::~ScannerServer() {
    if (listener != INVALID_SOCKET) ::closesocket(listener);
}

bool ScannerServer::Listen(const std::string& address, unsigned short port, std::string* error) {
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = ::htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        *error = "not an IPv4 address: '" + address + "'";
        return false;
    }
    listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET ||
        ::bind(listener, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 ||
        ::listen(listener, 1) != 0) {
        *error = "cannot listen on " + address + ":" + std::to_string(port) +
                 " (error: " + std::to_string(::WSAGetLastError()) + ")";
        return false;
    }
    return true;
}

unsigned short ScannerServer::Port() const {
    sockaddr_in bound = {};
    int size = sizeof(bound);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &size);
    return ::ntohs(bound.sin_port);
}

void ScannerServer::Run() {
    for (;;) {
        const SOCKET client = ::accept(listener, NULL, NULL);
        if (client == INVALID_SOCKET) return;
        Serve(client);
    }
}

void ScannerServer::Serve(SOCKET client) const {
    const BOOL no_delay = TRUE;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay),
                 sizeof(no_delay));
    Session session(client, misbehaviour);
    unsigned char received[sim::MAX_TRANSFER];
    for (;;) {
        const int count = ::recv(client, reinterpret_cast<char*>(received), sizeof(received), 0);
        if (count <= 0 || !session.Take(received, static_cast<unsigned long>(count))) break;
    }
    // An orderly end: the host reads the bytes sent, then the end of the
    // stream.
    ::shutdown(client, SD_SEND);
    ::closesocket(client);
}

}  // namespace netscanner
