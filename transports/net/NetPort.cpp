// The network transport module (README.md): a port that carries the bytes
// of each Write and Read unchanged over one TCP connection, with no framing
// of its own, and exports the factory that the I/O manager looks up by name.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <limits.h>
#include <string.h>

#include <new>

#include "DevicePort.h"
#include "NetSettings.h"

namespace {

// How long Open waits for the scanner to accept the connection.
const unsigned long CONNECT_TIMEOUT_MS = 3000;

timeval AsTimeval(unsigned long milliseconds) {
    timeval limit;
    limit.tv_sec = static_cast<long>(milliseconds / 1000);
    limit.tv_usec = static_cast<long>(milliseconds % 1000) * 1000;
    return limit;
}

// send and recv take an int length.
int CallLength(unsigned long length) {
    return length < static_cast<unsigned long>(INT_MAX) ? static_cast<int>(length) : INT_MAX;
}

unsigned long MovedCount(int result) { return result > 0 ? static_cast<unsigned long>(result) : 0; }

// Waits at most `timeout_ms` (0: not at all) until `connection` can send,
// or receive; false when it cannot by then.
bool WaitUntilReady(SOCKET connection, bool for_sending, unsigned long timeout_ms) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(connection, &ready);
    timeval limit = AsTimeval(timeout_ms);
    return ::select(0, for_sending ? NULL : &ready, for_sending ? &ready : NULL, NULL, &limit) == 1;
}

// The IPv4 address of the settings' host and port, or the resolver's error.
int Resolve(const net::NetSettings& settings, sockaddr_in* address) {
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = NULL;
    const int error = ::getaddrinfo(settings.host, NULL, &hints, &found);
    if (error != 0) return error;
    memcpy(address, found->ai_addr, sizeof(*address));
    address->sin_port = ::htons(settings.port);
    ::freeaddrinfo(found);
    return 0;
}

// The port: one TCP connection to the scanner, made by Open. The socket is
// non-blocking, so that every call waits only as long as its time-out.
class NetPort : public DevicePort {
public:
    NetPort() : winsock_started(false), connection(INVALID_SOCKET) {}

    // Also after a failed Open, which leaves its cleaning up to here.
    ~NetPort() override {
        Disconnect();
        if (winsock_started) ::WSACleanup();
    }

    // False with the failed step's error as the last error, such as 10061
    // (WSAECONNREFUSED) when no scanner listens at the address.
    bool Open(IOConfig*) override {
        const int error = Connect();
        if (error == 0) return true;
        ::SetLastError(static_cast<DWORD>(error));
        return false;
    }

    bool Write(const void* data, unsigned long length, unsigned long* done,
               unsigned long timeout) override {
        unsigned long count = 0;
        if (connection != INVALID_SOCKET && WaitUntilReady(connection, true, timeout))
            count = MovedCount(
                ::send(connection, static_cast<const char*>(data), CallLength(length), 0));
        *done = count;
        return count != 0;
    }

    // A connection that the scanner has closed reads as 0 bytes at once.
    bool Read(void* buffer, unsigned long length, unsigned long* done,
              unsigned long timeout) override {
        unsigned long count = 0;
        if (connection != INVALID_SOCKET && WaitUntilReady(connection, false, timeout))
            count =
                MovedCount(::recv(connection, static_cast<char*>(buffer), CallLength(length), 0));
        *done = count;
        return count != 0;
    }

    // The scanner is told that nothing more comes; a connection that is
    // already broken is closed all the same.
    bool Close() override {
        if (connection != INVALID_SOCKET) ::shutdown(connection, SD_SEND);
        return Disconnect();
    }

private:
    // 0, or the error of the step that failed.
    int Connect() {
        WSADATA winsock;
        const int started = ::WSAStartup(MAKEWORD(2, 2), &winsock);
        if (started != 0) return started;
        winsock_started = true;

        net::NetSettings settings;
        const DWORD settings_error = net::ReadNetSettings(&settings);
        if (settings_error != ERROR_SUCCESS) return static_cast<int>(settings_error);
        sockaddr_in address;
        const int resolve_error = Resolve(settings, &address);
        if (resolve_error != 0) return resolve_error;

        connection = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        u_long non_blocking = 1;
        if (connection == INVALID_SOCKET || ::ioctlsocket(connection, FIONBIO, &non_blocking) != 0)
            return ::WSAGetLastError();
        if (::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) !=
                0 &&
            ::WSAGetLastError() != WSAEWOULDBLOCK)
            return ::WSAGetLastError();
        const int connect_error = AwaitConnection();
        if (connect_error != 0) return connect_error;
        // Commands are short and answered before the next one goes out:
        // each must leave at once, not wait for more bytes to join it.
        const BOOL no_delay = TRUE;
        if (::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY,
                         reinterpret_cast<const char*>(&no_delay), sizeof(no_delay)) != 0)
            return ::WSAGetLastError();
        return 0;
    }

    // Winsock tells a failed connection attempt by the exception set and the
    // socket's own error.
    int AwaitConnection() {
        fd_set connected;
        fd_set failed;
        FD_ZERO(&connected);
        FD_ZERO(&failed);
        FD_SET(connection, &connected);
        FD_SET(connection, &failed);
        timeval limit = AsTimeval(CONNECT_TIMEOUT_MS);
        const int ready = ::select(0, NULL, &connected, &failed, &limit);
        if (ready == SOCKET_ERROR) return ::WSAGetLastError();
        if (ready == 0) return WSAETIMEDOUT;
        int socket_error = 0;
        int size = sizeof(socket_error);
        if (::getsockopt(connection, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&socket_error),
                         &size) != 0)
            return ::WSAGetLastError();
        return socket_error;
    }

    // True when no socket is left.
    bool Disconnect() {
        if (connection == INVALID_SOCKET) return true;
        const bool closed = ::closesocket(connection) == 0;
        connection = INVALID_SOCKET;
        return closed;
    }

    bool winsock_started;
    SOCKET connection;
};

}  // namespace

extern "C" __declspec(dllexport) DevicePort* CreateDevicePort() {
    DevicePort* port = new (std::nothrow) NetPort;
    if (port == NULL) ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return port;
}
