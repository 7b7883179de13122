#include "Trace.h"

#include <stdio.h>
#include <string.h>

namespace iomanager {

namespace {

// Bytes are shown while the text is shorter than this; "..." then takes
// the three positions from here on, the terminating zero the last one.
const unsigned long CUT_POSITION = HEX_DUMP_SIZE - 4;

}  // namespace

const char* FormatHexDump(HexDumpBuffer& dump, const void* block, unsigned long size) {
    // At most 17 characters: the size text always fits.
    unsigned long length =
        static_cast<unsigned long>(snprintf(dump, HEX_DUMP_SIZE, "%lu bytes:", size));

    if (block != NULL) {
        const unsigned char* bytes = static_cast<const unsigned char*>(block);
        unsigned long shown = 0;
        for (; shown < size && length < CUT_POSITION; ++shown, length += 3)
            snprintf(dump + length, 4, " %02x", bytes[shown]);
        if (shown < size) memcpy(dump + CUT_POSITION, "...", 3);
    }
    dump[HEX_DUMP_SIZE - 1] = '\0';
    return dump;
}

}  // namespace iomanager
