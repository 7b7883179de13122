#ifndef TRANSPORTS_SIM_TESTPAGE_H
#define TRANSPORTS_SIM_TESTPAGE_H

// The generated page of the simulated scanner (PROTOCOL.md, "The test
// page"): colour bars, a red ring on a grid, a grey ramp. Computed pixel by
// pixel, so a page of any size costs no memory.

namespace sim {

struct Colour {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
};

class TestPage {
public:
    TestPage(unsigned width, unsigned height, unsigned bits)
        : width(width), height(height), bytes_per_pixel(bits / 8) {}

    unsigned long Size() const {
        return static_cast<unsigned long>(width) * height * bytes_per_pixel;
    }

    Colour ColourAt(unsigned x, unsigned y) const {
        static const Colour BARS[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                       {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
        const unsigned quarter = height / 4;
        if (y < quarter) return BARS[x * 8 / width];
        if (y >= height - quarter) return Grey(width > 1 ? x * 255 / (width - 1) : 0);
        if (OnRing(x, y)) return Colour{255, 0, 0};
        if (x % GRID == 0 || y % GRID == 0) return Grey(GRID_LEVEL);
        return Grey(255);
    }

    static unsigned char GreyOf(const Colour& colour) {
        return static_cast<unsigned char>(
            (77 * colour.red + 150 * colour.green + 29 * colour.blue + 128) / 256);
    }

    // The page byte at `offset` (below Size()).
    unsigned char ByteAt(unsigned long offset) const {
        const unsigned long pixel = offset / bytes_per_pixel;
        const Colour colour = ColourAt(pixel % width, pixel / width);
        if (bytes_per_pixel == 1) return GreyOf(colour);
        const unsigned char components[3] = {colour.red, colour.green, colour.blue};
        return components[offset % 3];
    }

    // Copies `count` page bytes from `offset` on; the range lies in the page.
    void Copy(unsigned long offset, unsigned char* out, unsigned long count) const {
        for (unsigned long i = 0; i < count; ++i) out[i] = ByteAt(offset + i);
    }

private:
    static const unsigned GRID = 32;
    static const unsigned char GRID_LEVEL = 160;
    static const unsigned RING_HALF_WIDTH = 3;

    static Colour Grey(unsigned level) {
        const unsigned char value = static_cast<unsigned char>(level);
        return Colour{value, value, value};
    }

    bool OnRing(unsigned x, unsigned y) const {
        const long dx = static_cast<long>(x) - static_cast<long>(width / 2);
        const long dy = static_cast<long>(y) - static_cast<long>(height / 2);
        const long distance2 = dx * dx + dy * dy;
        const long radius = static_cast<long>((width < height ? width : height) / 4);
        const long inner =
            radius < static_cast<long>(RING_HALF_WIDTH) ? 0 : radius - RING_HALF_WIDTH;
        const long outer = radius + RING_HALF_WIDTH;
        return inner * inner <= distance2 && distance2 <= outer * outer;
    }

    unsigned width;
    unsigned height;
    unsigned bytes_per_pixel;
};

}  // namespace sim

#endif
