// The BMP files of the sample hosts, byte for byte on pages small enough to
// write out by hand: headers, bottom-up rows, blue-green-red order, padding.
#include <gtest/gtest.h>

#include <vector>

#include "BmpFile.h"

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes Le32(unsigned long value) {
    return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

// File header and BITMAPINFOHEADER as a reader expects them.
Bytes Headers(unsigned long file_size, unsigned long pixel_offset, unsigned width, unsigned height,
              unsigned bits, unsigned long image_size, unsigned long colours) {
    Bytes out = {'B', 'M'};
    for (const Bytes& field :
         {Le32(file_size), Le32(0), Le32(pixel_offset), Le32(40), Le32(width), Le32(height)})
        out.insert(out.end(), field.begin(), field.end());
    out.insert(out.end(), {1, 0, static_cast<unsigned char>(bits), 0});
    for (const Bytes& field :
         {Le32(0), Le32(image_size), Le32(11811), Le32(11811), Le32(colours), Le32(0)})
        out.insert(out.end(), field.begin(), field.end());
    return out;
}

TEST(BmpEncoding, ColourPageIsBottomUpBlueGreenRedWithRowsPaddedToFourBytes) {
    hostkit::PageImage page;
    page.width = 2;
    page.height = 2;
    page.bits = 24;
    page.pixels = {1, 2, 3, 4,  5,  6,    // top row: two red-green-blue pixels
                   7, 8, 9, 10, 11, 12};  // bottom row
    Bytes expected = Headers(54 + 16, 54, 2, 2, 24, 16, 0);
    expected.insert(expected.end(), {9, 8, 7, 12, 11, 10, 0, 0,  // bottom row first
                                     3, 2, 1, 6, 5, 4, 0, 0});
    EXPECT_EQ(expected, hostkit::EncodeBmp(page));
}

TEST(BmpEncoding, GreyPageCarriesAGreyPaletteBeforeItsPaddedRows) {
    hostkit::PageImage page;
    page.width = 3;
    page.height = 2;
    page.bits = 8;
    page.pixels = {10, 20, 30, 40, 50, 60};
    Bytes expected = Headers(54 + 1024 + 8, 54 + 1024, 3, 2, 8, 8, 256);
    for (unsigned level = 0; level < 256; ++level) {
        const unsigned char grey = static_cast<unsigned char>(level);
        expected.insert(expected.end(), {grey, grey, grey, 0});
    }
    expected.insert(expected.end(), {40, 50, 60, 0, 10, 20, 30, 0});
    EXPECT_EQ(expected, hostkit::EncodeBmp(page));
}

}  // namespace
