#ifndef TOOLS_IOHOST_HEXTEXT_H
#define TOOLS_IOHOST_HEXTEXT_H

#include <stdio.h>

#include <string>
#include <vector>

namespace iohost {

// Pairs of hex digits (either case), optionally separated by blanks:
// "5201000000" or "52 01 00 00 00". False for any other character or a lone
// digit. An empty text gives no bytes.
bool ParseHex(const std::string& text, std::vector<unsigned char>* bytes);

// Prints `bytes` in rows of 16: offset, hex bytes, printable characters.
void PrintHexDump(FILE* out, const unsigned char* bytes, unsigned long count);

}  // namespace iohost

#endif
