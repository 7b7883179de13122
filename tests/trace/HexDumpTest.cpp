#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "Trace.h"

using iomanager::ElapsedMs;
using iomanager::FormatHexDump;
using iomanager::HexDumpBuffer;

namespace {

unsigned char PatternByte(unsigned long index) {
    return static_cast<unsigned char>(index * 37 + 11);
}

// The dump buffer with guard bytes behind it, so that a write past its last
// position shows.
struct GuardedDump {
    HexDumpBuffer dump;
    unsigned char guard[32];
    GuardedDump() {
        memset(dump, 0x5A, sizeof dump);
        memset(guard, 0xA5, sizeof guard);
    }
    bool GuardIntact() const {
        for (unsigned char byte : guard)
            if (byte != 0xA5) return false;
        return true;
    }
};

// What a dump of `size` bytes must show: the size, `whole` bytes, then what
// stands of the next byte (nothing, its space, or its space and first
// digit), then "..." when the block was cut.
std::string ExpectedDump(unsigned long size, unsigned long whole, const std::string& partial,
                         bool cut) {
    char text[32];
    snprintf(text, sizeof text, "%lu bytes:", size);
    std::string expected = text;
    for (unsigned long i = 0; i < whole; ++i) {
        snprintf(text, sizeof text, " %02x", PatternByte(i));
        expected += text;
    }
    expected += partial;
    if (cut) expected += "...";
    return expected;
}

struct DumpCase {
    unsigned long size;
    unsigned long whole;  // bytes shown whole
    int partial_digits;   // -1: nothing of the next byte; 0: its space; 1: space and one digit
    bool cut;
};

std::string Partial(const DumpCase& c) {
    if (c.partial_digits < 0) return "";
    char text[8];
    snprintf(text, sizeof text, " %02x", PatternByte(c.whole));
    return std::string(text, 1 + c.partial_digits);
}

class HexDumpCutPoints : public ::testing::TestWithParam<DumpCase> {};

TEST_P(HexDumpCutPoints, ShowsSizeBytesAndCutAsTheSizeDigitsDictate) {
    const DumpCase c = GetParam();
    unsigned char block[100];
    for (unsigned long i = 0; i < sizeof block; ++i) block[i] = PatternByte(i);

    GuardedDump guarded;
    const char* text = FormatHexDump(guarded.dump, block, c.size);

    EXPECT_EQ(guarded.dump, text);
    EXPECT_EQ(ExpectedDump(c.size, c.whole, Partial(c), c.cut), std::string(text));
    EXPECT_LE(strlen(text), 255u);
    if (c.cut) {
        EXPECT_EQ(255u, strlen(text));
    }
    EXPECT_TRUE(guarded.GuardIntact());
}

// The dump reads only the bytes it shows, so large sizes need no large block.
INSTANTIATE_TEST_SUITE_P(
    SizesAndDigits, HexDumpCutPoints,
    ::testing::Values(DumpCase{0, 0, -1, false}, DumpCase{1, 1, -1, false},
                      DumpCase{9, 9, -1, false}, DumpCase{10, 10, -1, false},
                      DumpCase{81, 81, -1, false}, DumpCase{82, 81, -1, true},
                      DumpCase{99, 81, -1, true}, DumpCase{100, 80, 1, true},
                      DumpCase{1000, 80, 0, true}, DumpCase{10000, 80, -1, true},
                      DumpCase{100000, 79, 1, true}, DumpCase{1000000, 79, 0, true},
                      DumpCase{10000000, 79, -1, true}, DumpCase{100000000, 78, 1, true},
                      DumpCase{4294967295ul, 78, 0, true}));

TEST(HexDump, ShowsBytesInLowerCaseHex) {
    const unsigned char command[] = {0x0a, 0x0b, 0x0c, 0x0d, 0xff};
    HexDumpBuffer dump;
    EXPECT_STREQ("4 bytes: 0a 0b 0c 0d", FormatHexDump(dump, command, 4));
    EXPECT_STREQ("5 bytes: 0a 0b 0c 0d ff", FormatHexDump(dump, command, 5));
}

TEST(HexDump, NullBlockShowsTheSizeAloneAndReadsNothing) {
    GuardedDump guarded;
    EXPECT_STREQ("5 bytes:", FormatHexDump(guarded.dump, NULL, 5));
    EXPECT_STREQ("4294967295 bytes:", FormatHexDump(guarded.dump, NULL, 4294967295ul));
    EXPECT_TRUE(guarded.GuardIntact());
}

TEST(HexDump, ReusedBufferShowsOnlyTheNewBlock) {
    unsigned char block[100];
    for (unsigned long i = 0; i < sizeof block; ++i) block[i] = PatternByte(i);
    HexDumpBuffer dump;
    FormatHexDump(dump, block, 100);
    EXPECT_STREQ("2 bytes: 0b 30", FormatHexDump(dump, block, 2));
}

TEST(Elapsed, IsTheUnsignedDifferenceAcrossTheCounterWrap) {
    EXPECT_EQ(0ul, ElapsedMs(1000, 1000));
    EXPECT_EQ(250ul, ElapsedMs(1000, 1250));
    EXPECT_EQ(0x20ul, ElapsedMs(0xFFFFFFF0ul, 0x10));
    EXPECT_EQ(1ul, ElapsedMs(0xFFFFFFFFul, 0));
}

}  // namespace
