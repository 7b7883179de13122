#ifndef IOMANAGER_TRACE_H
#define IOMANAGER_TRACE_H

// What the trace lines embed: numbers and addresses as the trace shows them,
// the hex dump of a block and the elapsed time between two tick readings.

#include <stdint.h>

namespace iomanager {

// The trace shows counts, sizes and times with "%d", so values of 2^31 and
// more print negative (the largest as -1)...
inline int AsTraceNumber(unsigned long value) { return static_cast<int>(value); }

// ...and callbacks with "0x%x", by the low 32 bits of their address.
inline unsigned int AsTraceAddress(const void* address) {
    return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(address));
}

// A hex dump is built in a buffer of the calling transaction and is at most
// 255 characters long.
const unsigned long HEX_DUMP_SIZE = 256;
typedef char HexDumpBuffer[HEX_DUMP_SIZE];

// "N bytes:" followed by " %02x" for each byte of the block, as many as fit
// before position 252; a block that does not fit ends in "..." at positions
// 252 to 254, so a cut text is exactly 255 characters long. Nothing is ever
// written past position 255. Returns `dump`.
//
// A null `block` shows the size part alone: nothing is read through it.
const char* FormatHexDump(HexDumpBuffer& dump, const void* block, unsigned long size);

// Milliseconds from `start` to `end`, two readings of the 32-bit tick
// counter: the unsigned 32-bit difference, right across a wrap of the
// counter.
inline unsigned long ElapsedMs(uint32_t start, uint32_t end) { return end - start; }

}  // namespace iomanager

#endif
