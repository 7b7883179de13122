#ifndef IOMANAGER_TRACE_H
#define IOMANAGER_TRACE_H

// The two texts that the trace lines embed: the hex dump of a block and the
// elapsed time between two tick readings.

namespace iomanager {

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
// counter: the unsigned difference, right across a wrap of the counter.
inline unsigned long ElapsedMs(unsigned long start, unsigned long end) {
    return static_cast<unsigned long>(end - start) & 0xFFFFFFFFul;
}

}  // namespace iomanager

#endif
