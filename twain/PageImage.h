#ifndef TWAIN_PAGEIMAGE_H
#define TWAIN_PAGEIMAGE_H

// A scanned page and the forms the transfers hand it over in: a packed DIB
// (native transfer), a BMP file (file transfer), rows padded as the DIB's
// but from top to bottom and in the scanner's byte order (memory transfer).
#include "ScanSettings.h"

namespace twain_source {

class PageImage {
public:
    PageImage() = default;
    ~PageImage();
    PageImage(const PageImage&) = delete;
    PageImage& operator=(const PageImage&) = delete;

    // Room for a page of `page`; false when it cannot be allocated.
    bool Allocate(const PageGeometry& page, unsigned x_dpi, unsigned y_dpi);
    void Release();
    bool Empty() const { return pixels == nullptr; }

    const PageGeometry& Geometry() const { return geometry; }
    // The page as the scanner sends it: rows from top to bottom, no padding,
    // 24-bit pixels as red, green, blue.
    unsigned char* Pixels() const { return pixels; }

    // A BITMAPINFOHEADER, 256 grey palette entries for an 8-bit page, then
    // the rows from bottom to top, each padded to 4 bytes, 24-bit pixels as
    // blue, green, red.
    unsigned long DibSize() const;
    void WriteDib(unsigned char* out) const;
    // The DIB in a new global memory handle (GHND); null when there is no
    // memory for it.
    void* NewDibHandle() const;
    // The BMP file: a BITMAPFILEHEADER and the DIB. False with the last
    // error set when it cannot be written.
    bool SaveBmp(const char* path) const;

    // Row `row` (from the top) as a memory transfer holds it into `out`
    // (PaddedRowBytes() bytes, the padding zero).
    void CopyPaddedRow(unsigned long row, unsigned char* out) const;

private:
    unsigned long PaletteSize() const;

    PageGeometry geometry = {};
    unsigned long x_pixels_per_metre = 0;
    unsigned long y_pixels_per_metre = 0;
    unsigned char* pixels = nullptr;
};

}  // namespace twain_source

#endif
