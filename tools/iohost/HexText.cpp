/*
 * Converts between typed hex and bytes: the parser walks the text pair by pair, and the dump cuts
 * a buffer into fixed-width rows.
 */
#include "HexText.h"

namespace iohost {
namespace {

const unsigned long BYTES_PER_ROW = 16;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void PrintRow(FILE* out, const unsigned char* row, unsigned long offset, unsigned long count) {
    fprintf(out, "  %04lx ", offset);
    for (unsigned long i = 0; i < BYTES_PER_ROW; ++i) {
        if (i < count)
            fprintf(out, " %02x", row[i]);
        else
            fputs("   ", out);
    }
    // The loop above fills each missing byte with three blanks, so the text column of a short last
    // row stays aligned with the rows above.
    fputs("  ", out);
    for (unsigned long i = 0; i < count; ++i)
        fputc(row[i] >= 0x20 && row[i] < 0x7f ? row[i] : '.', out);
    fputc('\n', out);
}

}  // namespace

bool ParseHex(const std::string& text, std::vector<unsigned char>* bytes) {
    std::vector<unsigned char> parsed;
    for (size_t i = 0; i < text.size();) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        const int high = HexDigit(text[i]);
        // Blanks may stand between pairs but not inside one: "5 2" fails here because the blank
        // gives -1, as does the end of the text.
        const int low = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (high < 0 || low < 0) return false;
        parsed.push_back(static_cast<unsigned char>(high * 16 + low));
        i += 2;
    }
    // Swapped in only after the whole text has parsed, so a failure leaves `*bytes` untouched.
    bytes->swap(parsed);
    return true;
}

void PrintHexDump(FILE* out, const unsigned char* bytes, unsigned long count) {
    for (unsigned long offset = 0; offset < count; offset += BYTES_PER_ROW) {
        const unsigned long left = count - offset;
        PrintRow(out, bytes + offset, offset, left < BYTES_PER_ROW ? left : BYTES_PER_ROW);
    }
}

}  // namespace iohost
