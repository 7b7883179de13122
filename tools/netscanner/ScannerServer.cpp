#include "ScannerServer.h"

#include <ws2tcpip.h>
#include <windows.h>

#include <vector>

#include "AnswerAhead.h"
#include "SimProtocol.h"
#include "SimulatedScanner.h"

namespace netscanner {
namespace {

// The most bytes of an answer given to one send: a band of a large page
// whole (4096 colour pixels, 5 rows, 61,441 bytes with its status).
const unsigned long BATCH_SIZE = 256 * 1024;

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
    // when the connection is to end. An answer goes out in as few sends as
    // the buffer allows, each a whole batch of the device's transfers: a
    // send per device transfer costs the host a round of socket calls each.
    bool Take(const unsigned char* bytes, unsigned long count) {
        if (misbehaviour.silent) return true;
        const unsigned long made = MakesAhead() ? ahead.Claim(bytes, count, scanner) : 0;
        const bool answered = made != 0 ? SendMadeAhead(made) : AnswerNow(bytes, count);
        if (answered) PrepareNext(bytes, count);
        return answered;
    }

private:
    bool SendMadeAhead(unsigned long size) {
        if (!SendAll(client, ahead.Answer(), size)) return false;
        sent += size;
        return true;
    }

    // Only an honest server makes answers ahead: the misbehaviours shape
    // each answer as it goes out.
    bool MakesAhead() const {
        return misbehaviour.piece_size == 0 && misbehaviour.close_after == 0;
    }

    // A READ IMAGE command is likely to come again for the next band.
    void PrepareNext(const unsigned char* bytes, unsigned long count) {
        if (MakesAhead() && count == sim::READ_IMAGE_LENGTH && bytes[0] == sim::COMMAND_READ_IMAGE)
            ahead.Prepare(scanner, bytes, count);
    }

    bool AnswerNow(const unsigned char* bytes, unsigned long count) {
        scanner.Accept(bytes, count);
        while (scanner.Pending() != 0) {
            const unsigned long batched = Batch();
            if (!SendAll(client, batch.data(), batched)) return false;
            sent += batched;
            if (misbehaviour.close_after != 0 && sent >= misbehaviour.close_after) return false;
            if (misbehaviour.piece_size != 0) ::Sleep(PIECE_PAUSE_MS);
        }
        return true;
    }

    // Fills the batch with what the device serves, up to the limit of one
    // send; returns its size.
    unsigned long Batch() {
        const unsigned long limit = SendLimit();
        unsigned long batched = 0;
        while (batched < limit && scanner.Pending() != 0) {
            const unsigned long piece =
                limit - batched < sim::MAX_TRANSFER ? limit - batched : sim::MAX_TRANSFER;
            // The device moves nothing once in its life (its deliberate empty
            // read); asking again goes on where it stopped.
            batched += scanner.Serve(batch.data() + batched, piece);
        }
        return batched;
    }

    unsigned long SendLimit() const {
        unsigned long limit = BATCH_SIZE;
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
    std::vector<unsigned char> batch = std::vector<unsigned char>(BATCH_SIZE);
    AnswerAhead ahead{BATCH_SIZE};
};

}  // namespace

ScannerServer::~ScannerServer() {
    if (listener != INVALID_SOCKET) ::closesocket(listener);
}

bool ScannerServer::Listen(const std::string& address, unsigned short port, std::string* error) {
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* local = NULL;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(WithoutBrackets(address).c_str(), service.c_str(), &hints, &local) != 0) {
        *error = "not an IPv4 or IPv6 address: '" + address + "'";
        return false;
    }
    listener = ::socket(local->ai_family, local->ai_socktype, local->ai_protocol);
    const bool listening =
        listener != INVALID_SOCKET &&
        ::bind(listener, local->ai_addr, static_cast<int>(local->ai_addrlen)) == 0 &&
        ::listen(listener, 1) == 0;
    if (!listening)
        *error = "cannot listen on " + address + ":" + service +
                 " (error: " + std::to_string(::WSAGetLastError()) + ")";
    ::freeaddrinfo(local);
    return listening;
}

unsigned short ScannerServer::Port() const {
    sockaddr_storage bound = {};
    int size = sizeof(bound);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &size);
    // The port lies at the same place in both families' addresses.
    return ::ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port);
}

std::string WithoutBrackets(const std::string& address) {
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        return address.substr(1, address.size() - 2);
    return address;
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
    // A send that the client does not take in time fails, and the
    // connection ends: a client that stops reading holds the server no
    // longer than that.
    const DWORD send_limit = idle_ms;
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&send_limit),
                 sizeof(send_limit));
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
