// The network transport module (README.md): a port that carries the bytes
// of each Write and Read unchanged over one TCP connection, with no framing
// of its own, and exports the factory that the I/O manager looks up by name.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "DevicePort.h"
#include "NetSettings.h"
#include "ReceiveBuffer.h"

namespace {

// How long Open waits for the scanner to accept the connection, for all the
// addresses of its host together.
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

// Waits at most `timeout_ms` (0: not at all) until `connection` can send,
// or receive: 1 when it can, 0 when it cannot by then, SOCKET_ERROR.
int WaitUntilReady(SOCKET connection, bool for_sending, unsigned long timeout_ms) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(connection, &ready);
    timeval limit = AsTimeval(timeout_ms);
    return ::select(0, for_sending ? NULL : &ready, for_sending ? &ready : NULL, NULL, &limit);
}

// The directions of a transfer, as the socket calls them.
struct Sending {
    static const bool FOR_SENDING = true;
    static int Call(SOCKET connection, const void* data, int length) {
        return ::send(connection, static_cast<const char*>(data), length, 0);
    }
};

struct Receiving {
    static const bool FOR_SENDING = false;
    static int Call(SOCKET connection, void* buffer, int length) {
        return ::recv(connection, static_cast<char*>(buffer), length, 0);
    }
};

// One transfer of at most `length` bytes on the non-blocking `connection`,
// waiting at most `timeout` for the connection to be ready. When the bytes
// are `likely_there`, the call is tried at once and waits only when it
// would have had to, so that bytes already there cost one socket call;
// else it waits first, which saves the call that would fail. Returns the
// bytes moved; when none, the thread's last error says why: WSAETIMEDOUT
// when the time-out passed, WSAEDISCON when the scanner closed the
// connection (its end of the stream), or the socket's own error, such as
// WSAECONNRESET.
template <class Direction, class Bytes>
unsigned long Transfer(SOCKET connection, Bytes* bytes, unsigned long length, unsigned long timeout,
                       bool likely_there) {
    const int asked = CallLength(length);
    int result = likely_there ? Direction::Call(connection, bytes, asked) : SOCKET_ERROR;
    if (!likely_there || (result == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK)) {
        const int ready = WaitUntilReady(connection, Direction::FOR_SENDING, timeout);
        if (ready == 0) {
            ::SetLastError(WSAETIMEDOUT);
            return 0;
        }
        if (ready == SOCKET_ERROR) return 0;
        result = Direction::Call(connection, bytes, asked);
        // Ready by select, yet it would wait again: no byte came in time.
        if (result == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK)
            ::SetLastError(WSAETIMEDOUT);
    }
    if (result > 0) return static_cast<unsigned long>(result);
    if (result == 0 && asked != 0) ::SetLastError(WSAEDISCON);
    return 0;
}

// The resolved addresses of the settings' host, freed with the object.
class HostAddresses {
public:
    HostAddresses() : first(NULL) {}
    ~HostAddresses() {
        if (first != NULL) ::freeaddrinfo(first);
    }
    HostAddresses(const HostAddresses&) = delete;
    HostAddresses& operator=(const HostAddresses&) = delete;

    // IPv4 and IPv6 addresses alike, in the resolver's order; 0 or the
    // resolver's error.
    int Resolve(const net::NetSettings& settings) {
        addrinfo hints;
        memset(&hints, 0, sizeof(hints));
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        hints.ai_flags = AI_NUMERICSERV;
        char service[8];
        snprintf(service, sizeof(service), "%u", static_cast<unsigned>(settings.port));
        return ::getaddrinfo(settings.host, service, &hints, &first);
    }
    const addrinfo* First() const { return first; }

private:
    addrinfo* first;
};

// The milliseconds left until `deadline` (a tick count), 0 once it passed.
unsigned long MsUntil(DWORD deadline) {
    const DWORD left = deadline - ::GetTickCount();
    return left <= CONNECT_TIMEOUT_MS ? left : 0;
}

// The port: one TCP connection to the scanner, made by Open. The socket is
// non-blocking, so that every call waits only as long as its time-out.
class NetPort : public DevicePort {
public:
    NetPort() : winsock_started(false), connection(INVALID_SOCKET), answer_due(false) {}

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
        *done = connection != INVALID_SOCKET
                    ? Transfer<Sending>(connection, data, length, timeout, true)
                    : NotConnected();
        answer_due = answer_due || *done != 0;
        return *done != 0;
    }

    // A connection that the scanner has closed reads as 0 bytes at once.
    bool Read(void* buffer, unsigned long length, unsigned long* done,
              unsigned long timeout) override {
        *done = connection != INVALID_SOCKET ? Receive(buffer, length, timeout) : NotConnected();
        return *done != 0;
    }

    // The scanner is told that nothing more comes; a connection that is
    // already broken is closed all the same.
    bool Close() override {
        if (connection != INVALID_SOCKET) ::shutdown(connection, SD_SEND);
        return Disconnect();
    }

private:
    // Kept bytes first; a Read for less than the buffer holds receives into
    // the buffer, a larger one straight into the host's. A Read for nothing
    // moves nothing at once, and takes no byte from the socket.
    unsigned long Receive(void* buffer, unsigned long length, unsigned long timeout) {
        if (length == 0) return 0;
        if (!kept.Empty()) return kept.Take(buffer, length);
        const bool likely_there = !answer_due;
        answer_due = false;
        if (length >= net::ReceiveBuffer::SIZE)
            return Transfer<Receiving>(connection, buffer, length, timeout, likely_there);
        kept.Received(Transfer<Receiving>(connection, kept.Space(), net::ReceiveBuffer::SIZE,
                                          timeout, likely_there));
        return kept.Take(buffer, length);
    }

    static unsigned long NotConnected() {
        ::SetLastError(WSAENOTCONN);
        return 0;
    }

    // 0, or the error of the step that failed.
    int Connect() {
        WSADATA winsock;
        const int started = ::WSAStartup(MAKEWORD(2, 2), &winsock);
        if (started != 0) return started;
        winsock_started = true;

        net::NetSettings settings;
        const DWORD settings_error = net::ReadNetSettings(&settings);
        if (settings_error != ERROR_SUCCESS) return static_cast<int>(settings_error);
        HostAddresses addresses;
        const int resolve_error = addresses.Resolve(settings);
        if (resolve_error != 0) return resolve_error;
        const int connect_error = ConnectToAny(addresses.First());
        if (connect_error != 0) return connect_error;
        // Commands are short and answered before the next one goes out:
        // each must leave at once, not wait for more bytes to join it.
        const BOOL no_delay = TRUE;
        if (::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY,
                         reinterpret_cast<const char*>(&no_delay), sizeof(no_delay)) != 0)
            return ::WSAGetLastError();
        return 0;
    }

    // Each address in turn until one accepts, all within the one bound;
    // 0, or the error of the last attempt.
    int ConnectToAny(const addrinfo* address) {
        const DWORD deadline = ::GetTickCount() + CONNECT_TIMEOUT_MS;
        int error = WSAETIMEDOUT;
        for (; address != NULL; address = address->ai_next) {
            const unsigned long left = MsUntil(deadline);
            if (left == 0) return WSAETIMEDOUT;
            error = ConnectTo(*address, left);
            if (error == 0) return 0;
            Disconnect();
        }
        return error;
    }

    int ConnectTo(const addrinfo& address, unsigned long timeout_ms) {
        connection = ::socket(address.ai_family, address.ai_socktype, address.ai_protocol);
        u_long non_blocking = 1;
        if (connection == INVALID_SOCKET || ::ioctlsocket(connection, FIONBIO, &non_blocking) != 0)
            return ::WSAGetLastError();
        if (::connect(connection, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0 &&
            ::WSAGetLastError() != WSAEWOULDBLOCK)
            return ::WSAGetLastError();
        return AwaitConnection(timeout_ms);
    }

    // Winsock tells a failed connection attempt by the exception set and the
    // socket's own error.
    int AwaitConnection(unsigned long timeout_ms) {
        fd_set connected;
        fd_set failed;
        FD_ZERO(&connected);
        FD_ZERO(&failed);
        FD_SET(connection, &connected);
        FD_SET(connection, &failed);
        timeval limit = AsTimeval(timeout_ms);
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
        kept.Clear();
        if (connection == INVALID_SOCKET) return true;
        const bool closed = ::closesocket(connection) == 0;
        connection = INVALID_SOCKET;
        return closed;
    }

    bool winsock_started;
    SOCKET connection;
    // Bytes went out since the last Read: their answer takes a round trip,
    // so the next Read waits before it tries.
    bool answer_due;
    net::ReceiveBuffer kept;
};

}  // namespace

extern "C" __declspec(dllexport) DevicePort* CreateDevicePort() {
    DevicePort* port = new (std::nothrow) NetPort;
    if (port == NULL) ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return port;
}
