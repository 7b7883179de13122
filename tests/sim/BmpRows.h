#ifndef TESTS_SIM_BMPROWS_H
#define TESTS_SIM_BMPROWS_H

#include <vector>

namespace sim_testing {

// The pixel rows of a BMP file or a DIB (from bottom to top, each padded to
// a multiple of 4 bytes, colour as blue, green, red) in the scanner's form:
// rows from top to bottom without padding, colour as red, green, blue, grey
// as it is. `rows` holds all of them.
inline std::vector<unsigned char> ScannerRowsOf(const unsigned char* rows, unsigned width,
                                                unsigned height, unsigned bits) {
    const unsigned bytes_per_pixel = bits / 8;
    const unsigned long stride = (width * bytes_per_pixel + 3) / 4 * 4;
    std::vector<unsigned char> pixels;
    pixels.reserve(static_cast<size_t>(width) * bytes_per_pixel * height);
    for (unsigned y = 0; y < height; ++y) {
        const unsigned char* row = rows + static_cast<size_t>(height - 1 - y) * stride;
        for (unsigned x = 0; x < width; ++x) {
            const unsigned char* pixel = row + x * bytes_per_pixel;
            if (bytes_per_pixel == 1)
                pixels.push_back(pixel[0]);
            else
                pixels.insert(pixels.end(), {pixel[2], pixel[1], pixel[0]});
        }
    }
    return pixels;
}

}  // namespace sim_testing

#endif
