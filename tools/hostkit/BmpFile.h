#ifndef TOOLS_HOSTKIT_BMPFILE_H
#define TOOLS_HOSTKIT_BMPFILE_H

#include <string>
#include <vector>

namespace hostkit {

// A scanned page as the scanner sends it: rows from top to bottom without
// padding; 24 bits per pixel as red, green, blue, or 8 bits of grey.
struct PageImage {
    unsigned width = 0;
    unsigned height = 0;
    unsigned bits = 24;
    std::vector<unsigned char> pixels;

    // The bytes of one row in `pixels`.
    unsigned long RowSize() const { return static_cast<unsigned long>(width) * (bits / 8); }
};

// The page as the bytes of a BMP file: file header, BITMAPINFOHEADER, a
// palette of 256 greys for 8-bit pages, then the rows from bottom to top,
// each padded to a multiple of 4 bytes, 24-bit pixels as blue, green, red.
std::vector<unsigned char> EncodeBmp(const PageImage& page);

}  // namespace hostkit

#endif
