#ifndef TRANSPORTS_NET_RECEIVEBUFFER_H
#define TRANSPORTS_NET_RECEIVEBUFFER_H

#include <string.h>

namespace net {

// The bytes that one receive took from the socket beyond what its Read
// asked for, kept for the Reads that follow: a response arrives whole, and
// a host that reads it in chunks would otherwise pay a socket call for
// every chunk. Reads still get their bytes in order, and never more than
// they ask for.
class ReceiveBuffer {
public:
    // The most bytes one receive asks for: a whole band of a large page
    // (61,441 bytes) with room to spare.
    static const unsigned long SIZE = 128 * 1024;

    ReceiveBuffer() : start(0), end(0) {}

    bool Empty() const { return start == end; }

    // Copies at most `length` kept bytes to `out`; returns how many.
    unsigned long Take(void* out, unsigned long length) {
        const unsigned long count = end - start < length ? end - start : length;
        memcpy(out, bytes + start, count);
        start += count;
        return count;
    }

    // Where a receive puts its bytes once the buffer is empty, and how many
    // it may put there.
    char* Space() { return reinterpret_cast<char*>(bytes); }
    // After a receive of `count` bytes into Space().
    void Received(unsigned long count) {
        start = 0;
        end = count;
    }

    void Clear() { start = end = 0; }

private:
    unsigned char bytes[SIZE];
    unsigned long start;
    unsigned long end;
};

}  // namespace net

#endif
