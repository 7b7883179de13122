/*
 * Holds one page in the scanner's layout and converts it on demand to the layouts the transfers
 * need. Allocate provides the buffer that a scan fills; the writing methods need such a page to be
 * present. WriteDib is the one place that builds a DIB, and both NewDibHandle and SaveBmp wrap its
 * output. They size their buffers with DibSize, so it must match what WriteDib writes byte for
 * byte.
 */
#include "PageImage.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

namespace twain_source {
namespace {

const unsigned long INFO_HEADER_SIZE = 40;
const unsigned long FILE_HEADER_SIZE = 14;
const unsigned long GREY_LEVELS = 256;

// An inch is 0.0254 m, hence dpi * 10000 / 254, with 127 added to round to the nearest: 300 dpi
// gives 3000127 / 254 = 11811.
unsigned long PixelsPerMetre(unsigned dpi) { return (dpi * 10000UL + 127) / 254; }

// Stores the low `size` bytes of `value`, lowest first as BMP fields are, and moves `out` past
// them, so the order of the calls is the layout.
void Put(unsigned char*& out, unsigned long value, unsigned size) {
    for (unsigned i = 0; i < size; ++i) *out++ = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

PageImage::~PageImage() { Release(); }

bool PageImage::Allocate(const PageGeometry& page, unsigned x_dpi, unsigned y_dpi) {
    // The old page goes first, so after a failed allocation the object is Empty.
    Release();
    pixels = static_cast<unsigned char*>(malloc(page.PageBytes()));
    if (!pixels) return false;
    geometry = page;
    x_pixels_per_metre = PixelsPerMetre(x_dpi);
    y_pixels_per_metre = PixelsPerMetre(y_dpi);
    return true;
}

void PageImage::Release() {
    free(pixels);
    pixels = nullptr;
}

unsigned long PageImage::PaletteSize() const { return geometry.bits == 8 ? GREY_LEVELS * 4 : 0; }

unsigned long PageImage::DibSize() const {
    return INFO_HEADER_SIZE + PaletteSize() + geometry.PaddedRowBytes() * geometry.height;
}

void PageImage::WriteDib(unsigned char* out) const {
    const unsigned long padded = geometry.PaddedRowBytes();
    Put(out, INFO_HEADER_SIZE, 4);
    Put(out, geometry.width, 4);
    Put(out, geometry.height, 4);  // positive: rows from bottom to top
    Put(out, 1, 2);                // planes
    Put(out, geometry.bits, 2);
    Put(out, 0, 4);  // BI_RGB
    Put(out, padded * geometry.height, 4);
    Put(out, x_pixels_per_metre, 4);
    Put(out, y_pixels_per_metre, 4);
    Put(out, geometry.bits == 8 ? GREY_LEVELS : 0, 4);  // palette entries
    Put(out, 0, 4);                                     // all of them important
    // Each entry repeats its level in blue, green and red with a zero fourth byte: level 128 is
    // 0x00808080.
    for (unsigned long level = 0; geometry.bits == 8 && level < GREY_LEVELS; ++level)
        Put(out, level | level << 8 | level << 16, 4);
    const unsigned long row_bytes = geometry.RowBytes();
    // `y` is one more than the row copied, because an unsigned counter could not go below 0 to end
    // the loop.
    for (unsigned long y = geometry.height; y > 0; --y, out += padded) {
        const unsigned char* row = pixels + static_cast<size_t>(y - 1) * row_bytes;
        if (geometry.bits == 8) {
            memcpy(out, row, row_bytes);
        } else {
            for (unsigned long x = 0; x < row_bytes; x += 3) {
                out[x] = row[x + 2];
                out[x + 1] = row[x + 1];
                out[x + 2] = row[x];
            }
        }
        // A colour row of 850 pixels has 2550 bytes and is padded to 2552, so two zero bytes
        // follow it.
        memset(out + row_bytes, 0, padded - row_bytes);
    }
}

void* PageImage::NewDibHandle() const {
    HGLOBAL handle = ::GlobalAlloc(GHND, DibSize());
    if (!handle) return nullptr;
    void* bytes = ::GlobalLock(handle);
    if (!bytes) {
        ::GlobalFree(handle);
        return nullptr;
    }
    WriteDib(static_cast<unsigned char*>(bytes));
    ::GlobalUnlock(handle);
    return handle;
}

bool PageImage::SaveBmp(const char* path) const {
    const unsigned long dib_size = DibSize();
    const unsigned long file_size = FILE_HEADER_SIZE + dib_size;
    unsigned char* file = static_cast<unsigned char*>(malloc(file_size));
    if (!file) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    unsigned char* out = file;
    Put(out, 'B' | 'M' << 8, 2);
    Put(out, file_size, 4);
    Put(out, 0, 4);  // reserved
    // Where the pixels start: 14 + 40 = 54 for colour, 1078 for grey with its 1024 bytes of
    // palette.
    Put(out, FILE_HEADER_SIZE + INFO_HEADER_SIZE + PaletteSize(), 4);
    WriteDib(out);
    HANDLE handle =
        ::CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written = 0;
    bool saved = handle != INVALID_HANDLE_VALUE &&
                 ::WriteFile(handle, file, file_size, &written, NULL) && written == file_size;
    // Kept here because closing, deleting and freeing may change the last error.
    const DWORD error = ::GetLastError();
    // CloseHandle stands first in the && so that the file is closed after a failed write too; it
    // was opened without sharing and could not be deleted while open.
    if (handle != INVALID_HANDLE_VALUE) saved = ::CloseHandle(handle) && saved;
    // No part of a page is left behind.
    if (!saved && handle != INVALID_HANDLE_VALUE) ::DeleteFileA(path);
    free(file);
    ::SetLastError(error);
    return saved;
}

void PageImage::CopyPaddedRow(unsigned long row, unsigned char* out) const {
    const unsigned long row_bytes = geometry.RowBytes();
    memcpy(out, pixels + static_cast<size_t>(row) * row_bytes, row_bytes);
    memset(out + row_bytes, 0, geometry.PaddedRowBytes() - row_bytes);
}

}  // namespace twain_source
