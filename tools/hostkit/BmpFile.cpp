/*
 * Turns a page image into the bytes of a BMP file in memory. EncodeBmp works out the sizes first,
 * because the headers at the front state them, and then appends headers, palette and rows in file
 * order to one vector.
 */
#include "BmpFile.h"

#include "SimProtocol.h"

namespace hostkit {
namespace {

const unsigned long FILE_HEADER_SIZE = 14;
const unsigned long INFO_HEADER_SIZE = 40;
const unsigned long GREY_LEVELS = 256;
// 300 / 0.0254 is 11811.02, rounded to a whole number.
const unsigned long PIXELS_PER_METRE = 11811;  // 300 dots per inch

// `size` may be at most 4, the length of `field`.
void Append(std::vector<unsigned char>& out, unsigned long value, unsigned size) {
    unsigned char field[4];
    sim::PutLittleEndian(field, value, size);
    out.insert(out.end(), field, field + size);
}

unsigned long PaddedRowSize(const PageImage& page) { return (page.RowSize() + 3) / 4 * 4; }

void AppendHeaders(std::vector<unsigned char>& out, const PageImage& page,
                   unsigned long palette_size, unsigned long image_size) {
    // 54 for a 24-bit page; 14 + 40 + 1024 = 1078 with the grey palette.
    const unsigned long pixel_offset = FILE_HEADER_SIZE + INFO_HEADER_SIZE + palette_size;
    out.push_back('B');
    out.push_back('M');
    Append(out, pixel_offset + image_size, 4);
    Append(out, 0, 4);  // reserved
    Append(out, pixel_offset, 4);

    Append(out, INFO_HEADER_SIZE, 4);
    Append(out, page.width, 4);
    Append(out, page.height, 4);  // positive: rows from bottom to top
    Append(out, 1, 2);            // planes
    Append(out, page.bits, 2);
    Append(out, 0, 4);  // BI_RGB, no compression
    Append(out, image_size, 4);
    Append(out, PIXELS_PER_METRE, 4);                  // horizontal
    Append(out, PIXELS_PER_METRE, 4);                  // vertical
    Append(out, page.bits == 8 ? GREY_LEVELS : 0, 4);  // palette entries
    Append(out, 0, 4);                                 // all of them important
}

void AppendGreyPalette(std::vector<unsigned char>& out) {
    for (unsigned long level = 0; level < GREY_LEVELS; ++level) {
        const unsigned char entry[4] = {static_cast<unsigned char>(level),
                                        static_cast<unsigned char>(level),
                                        static_cast<unsigned char>(level), 0};
        out.insert(out.end(), entry, entry + 4);
    }
}

void AppendRow(std::vector<unsigned char>& out, const PageImage& page, unsigned y,
               unsigned long padded_size) {
    // `y` counts from the top of the page. `pixels` must hold height times RowSize() bytes, as the
    // length is not checked here.
    const unsigned char* row = page.pixels.data() + y * page.RowSize();
    const size_t start = out.size();
    if (page.bits == 8) {
        out.insert(out.end(), row, row + page.width);
    } else {
        for (unsigned x = 0; x < page.width; ++x) {
            const unsigned char* rgb = row + 3 * x;
            const unsigned char bgr[3] = {rgb[2], rgb[1], rgb[0]};
            out.insert(out.end(), bgr, bgr + 3);
        }
    }
    // Pads from the start of this row, not to a multiple of 4 of the whole vector, because the
    // rows begin at offset 54 or 1078. Ten 24-bit pixels take 30 bytes and get 2 zeros.
    out.resize(start + padded_size, 0);
}

}  // namespace

std::vector<unsigned char> EncodeBmp(const PageImage& page) {
    const unsigned long padded_size = PaddedRowSize(page);
    const unsigned long image_size = padded_size * page.height;
    const unsigned long palette_size = page.bits == 8 ? GREY_LEVELS * 4 : 0;
    std::vector<unsigned char> out;
    out.reserve(FILE_HEADER_SIZE + INFO_HEADER_SIZE + palette_size + image_size);
    AppendHeaders(out, page, palette_size, image_size);
    if (page.bits == 8) AppendGreyPalette(out);
    // Runs from `height` down to 1 and passes y - 1, because an unsigned counter tested with >= 0
    // would never end. A height of 0 adds no rows.
    for (unsigned y = page.height; y > 0; --y) AppendRow(out, page, y - 1, padded_size);
    return out;
}

}  // namespace hostkit
