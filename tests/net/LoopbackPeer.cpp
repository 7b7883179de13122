/*
 * Sets up both ends of a TCP connection on the loopback address. The listener binds to a port the
 * system picks and reports it, a client connects there, and the peer accepts that connection and
 * ends it in order or by a reset. Winsock must be started before any socket call.
 */
#include "LoopbackPeer.h"

namespace net_testing {
namespace {

sockaddr_in Loopback(unsigned short port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    address.sin_port = ::htons(port);
    return address;
}

}  // namespace

Winsock::Winsock() {
    WSADATA data;
    started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

Winsock::~Winsock() {
    if (started) ::WSACleanup();
}

SOCKET ListenOnLoopback(int backlog, unsigned short* port) {
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Port 0 asks the system for a free port; getsockname below then overwrites the address with
    // the one chosen.
    sockaddr_in address = Loopback(0);
    int size = sizeof(address);
    *port = 0;
    if (listener != INVALID_SOCKET &&
        ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        ::listen(listener, backlog) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        *port = ::ntohs(address.sin_port);
    return listener;
}

// Members initialize in declaration order: Winsock starts, port gets its 0, and only then does
// this call fill port in.
LoopbackPeer::LoopbackPeer() : listener(ListenOnLoopback(1, &port)) {}

LoopbackPeer::~LoopbackPeer() {
    if (accepted != INVALID_SOCKET) ::closesocket(accepted);
    ::closesocket(listener);
}

bool LoopbackPeer::Accept() {
    accepted = ::accept(listener, NULL, NULL);
    return accepted != INVALID_SOCKET;
}

void LoopbackPeer::Close() {
    ::shutdown(accepted, SD_SEND);
    ::closesocket(accepted);
    accepted = INVALID_SOCKET;
}

void LoopbackPeer::Reset() {
    // Linger on with a timeout of 0 makes closesocket discard unsent data and reset the
    // connection.
    const linger abortive = {1, 0};
    ::setsockopt(accepted, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
                 sizeof(abortive));
    ::closesocket(accepted);
    accepted = INVALID_SOCKET;
}

SOCKET ConnectToLoopback(unsigned short port) {
    const SOCKET connection = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in address = Loopback(port);
    if (connection != INVALID_SOCKET &&
        ::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::closesocket(connection);
        return INVALID_SOCKET;
    }
    return connection;
}

}  // namespace net_testing
