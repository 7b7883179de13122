/*
 * Fetches one image from a source in one of three ways. The native way wraps the DIB in a handle
 * as a BMP, the memory way gathers strips into a page and encodes it, and the file way lets the
 * source write the file itself, after SetUpFileTransfer has named it. Data from the source is
 * measured against its buffer or the page before it is copied. The progress meter is told the
 * bytes that arrive, and ExpectedBytes estimates their total. TWRC_FAILURE is already printed by
 * Call, so the transfers print only for other unexpected codes.
 */
#include "ImageTransfer.h"

#include <string.h>

#include "BmpFile.h"
#include "TwainNames.h"

namespace twainscan {
namespace {

// The size of BITMAPFILEHEADER, which a BMP file stores without padding.
const size_t FILE_HEADER_SIZE = 14;
const TW_UINT32 FALLBACK_BUFFER = 65536;

// DIB rows end on a multiple of four bytes. A row of 101 pixels at 8 bits is 808 bits; 839 / 32
// gives 26 words, so 104 bytes.
unsigned long PaddedRow(unsigned long width, unsigned long bits) {
    return (width * bits + 31) / 32 * 4;
}

// The bytes of the packed DIB at `dib` (of `size` bytes): header, palette
// and pixels. 0 when it is not a DIB of 8 or 24 bits that fits.
size_t DibSize(const unsigned char* dib, size_t size) {
    BITMAPINFOHEADER header;
    if (size < sizeof header) return 0;
    memcpy(&header, dib, sizeof header);
    // A negative height is legal and marks a DIB stored from the top row down, so only zero is
    // refused; the width has to be positive.
    if (header.biSize < sizeof header || header.biWidth <= 0 || header.biHeight == 0 ||
        (header.biBitCount != 8 && header.biBitCount != 24) || header.biCompression != BI_RGB)
        return 0;
    const unsigned long height =
        static_cast<unsigned long>(header.biHeight < 0 ? -header.biHeight : header.biHeight);
    // A biClrUsed of zero means the full palette for the depth: 256 entries at 8 bits, none at 24.
    const unsigned long colours = header.biClrUsed != 0    ? header.biClrUsed
                                  : header.biBitCount == 8 ? 256
                                                           : 0;
    // The palette size and the product of row and height are taken in 64 bits, so that a large
    // count does not wrap to a small total. An image of 101 by 10 pixels at 8 bits gives 40 + 1024
    // + 1040 = 2104.
    const unsigned long long total =
        header.biSize + colours * 4ull +
        static_cast<unsigned long long>(PaddedRow(header.biWidth, header.biBitCount)) * height;
    // The DIB's own size is returned, not the block's: a global memory block can be larger than
    // what was asked for.
    return total <= size ? static_cast<size_t>(total) : 0;
}

// A BMP file of the packed DIB: a file header, then the DIB unchanged.
std::vector<unsigned char> BmpOfDib(const unsigned char* dib, size_t dib_size) {
    // Relies on DibSize having accepted this DIB; the header is not checked again.
    BITMAPINFOHEADER header;
    memcpy(&header, dib, sizeof header);
    const unsigned long colours = header.biClrUsed != 0    ? header.biClrUsed
                                  : header.biBitCount == 8 ? 256
                                                           : 0;
    BITMAPFILEHEADER file;
    memset(&file, 0, sizeof file);
    file.bfType = 0x4d42;  // "BM"
    file.bfSize = static_cast<DWORD>(FILE_HEADER_SIZE + dib_size);
    // The pixels follow both headers and the palette: at offset 14 + 40 + 1024 = 1078 for a full
    // 8-bit palette, at 54 for 24 bits without one.
    file.bfOffBits = static_cast<DWORD>(FILE_HEADER_SIZE + header.biSize + colours * 4);
    std::vector<unsigned char> bmp(FILE_HEADER_SIZE + dib_size);
    memcpy(bmp.data(), &file, FILE_HEADER_SIZE);
    memcpy(bmp.data() + FILE_HEADER_SIZE, dib, dib_size);
    return bmp;
}

// The page of `info` that the strips fill: rows without padding, colour as
// red, green, blue.
bool PageOf(const TW_IMAGEINFO& info, hostkit::PageImage* page) {
    // A source that does not know the length in advance reports -1, which is refused here because
    // the page is allocated whole before the first strip.
    if (info.ImageWidth <= 0 || info.ImageLength <= 0 ||
        (info.BitsPerPixel != 8 && info.BitsPerPixel != 24))
        return false;
    page->width = static_cast<unsigned>(info.ImageWidth);
    page->height = static_cast<unsigned>(info.ImageLength);
    page->bits = static_cast<unsigned>(info.BitsPerPixel);
    page->pixels.assign(page->RowSize() * page->height, 0);
    return true;
}

// Lays the rows of one strip into the page; false for a strip that does
// not fit the buffer or the page.
bool LayStrip(const TW_IMAGEMEMXFER& strip, const unsigned char* buffer, TW_UINT32 length,
              hostkit::PageImage* page) {
    const unsigned long row_size = page->RowSize();
    // A strip's rows may be longer than the page's, through padding, but not shorter, and must
    // start at the left edge, so tiles are refused. The sums are done in 64 bits, so huge values
    // cannot wrap past the checks. A field the source left at the caller's 0xff fill fails here
    // too.
    if (strip.BytesPerRow < row_size || strip.XOffset != 0 ||
        static_cast<unsigned long long>(strip.BytesPerRow) * strip.Rows > length ||
        static_cast<unsigned long long>(strip.YOffset) + strip.Rows > page->height)
        return false;
    // Copying row by row drops the padding. With page rows of 101 bytes and strip rows of 104, row
    // 2 of a strip at YOffset 50 is read from byte 208 and written at 52 * 101 = 5252.
    for (TW_UINT32 row = 0; row < strip.Rows; ++row)
        memcpy(page->pixels.data() + (strip.YOffset + row) * row_size,
               buffer + static_cast<size_t>(row) * strip.BytesPerRow, row_size);
    return true;
}

TW_UINT32 BufferSize(DataSource& source) {
    TW_SETUPMEMXFER setup;
    memset(&setup, 0, sizeof setup);
    if (source.Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup) != TWRC_SUCCESS)
        return FALLBACK_BUFFER;
    // The source's preferred size wins, then its minimum; zero and TWON_DONTCARE32 both count as
    // no preference.
    if (setup.Preferred != 0 && setup.Preferred != TWON_DONTCARE32) return setup.Preferred;
    return setup.MinBufSize != 0 ? setup.MinBufSize : FALLBACK_BUFFER;
}

}  // namespace

// Zero means the size cannot be told from the image info. Otherwise, 100 by 50 pixels at 24 bits
// have rows of 300 bytes: 15000 for a memory transfer, 15040 with the DIB header for a native one,
// 15054 with the file header as well. The padded row makes the memory figure an estimate, since a
// source chooses its own BytesPerRow.
unsigned long ExpectedBytes(const TW_IMAGEINFO& info, Transfer transfer) {
    if (info.ImageWidth <= 0 || info.ImageLength <= 0 || info.BitsPerPixel <= 0) return 0;
    const unsigned long pixels = PaddedRow(info.ImageWidth, info.BitsPerPixel) * info.ImageLength;
    if (transfer == Transfer::Memory) return pixels;
    const unsigned long dib =
        sizeof(BITMAPINFOHEADER) + (info.BitsPerPixel == 8 ? 256 * 4 : 0) + pixels;
    return transfer == Transfer::Native ? dib : FILE_HEADER_SIZE + dib;
}

// A native image is a global memory handle with either DSM (Windows'
// convention, which TWAIN 2 keeps): the application locks and frees it
// with the global memory functions, not with the DSM's.
bool TransferNative(DataSource& source, hostkit::ProgressBar& meter,
                    std::vector<unsigned char>* bmp) {
    TW_HANDLE handle = NULL;
    const TW_UINT16 rc = source.Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
    // A finished image is reported as TWRC_XFERDONE; even TWRC_SUCCESS is not accepted here.
    if (rc != TWRC_XFERDONE) {
        if (rc != TWRC_FAILURE)
            PrintError("the native transfer ended with %s", ReturnCodeName(rc).c_str());
        // A handle filled in despite the unexpected code belongs to the application, so it is
        // released on this path as well.
        if (handle) ::GlobalFree(handle);
        return false;
    }
    const unsigned char* dib =
        handle ? static_cast<const unsigned char*>(::GlobalLock(handle)) : nullptr;
    // A null handle or a failed lock ends up as size 0, the same as an unusable DIB, so one test
    // below covers all three.
    const size_t dib_size = dib ? DibSize(dib, ::GlobalSize(handle)) : 0;
    if (dib_size != 0) {
        *bmp = BmpOfDib(dib, dib_size);
        // The meter reads the DIB itself, so this has to happen before the unlock.
        meter.OnTransfer(dib, static_cast<unsigned long>(dib_size));
    }
    if (dib) ::GlobalUnlock(handle);
    if (handle) ::GlobalFree(handle);
    if (dib_size == 0) PrintError("the native transfer's handle holds no DIB of 8 or 24 bits");
    return dib_size != 0;
}

bool TransferMemory(DataSource& source, const TW_IMAGEINFO& info, hostkit::ProgressBar& meter,
                    std::vector<unsigned char>* bmp) {
    hostkit::PageImage page;
    if (!PageOf(info, &page)) {
        PrintError("DAT_IMAGEINFO describes no image of 8 or 24 bits");
        return false;
    }
    const TW_UINT32 length = BufferSize(source);
    std::vector<unsigned char> buffer(length);
    // A source sends at least one row a strip: more strips than rows is a
    // source that never ends.
    for (int strips = 0; strips <= info.ImageLength; ++strips) {
        // Set up afresh on each pass, because the source writes its answers into the same
        // structure.
        TW_IMAGEMEMXFER strip;
        memset(&strip, 0xff, sizeof strip);  // TWON_DONTCARE in every field the source fills
        // The buffer stays the application's and is passed as a plain pointer, not as a handle to
        // lock.
        strip.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        strip.Memory.Length = length;
        strip.Memory.TheMem = buffer.data();
        const TW_UINT16 rc = source.Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
        // TWRC_SUCCESS means more strips follow. TWRC_XFERDONE comes with the last strip, which
        // still carries rows, so it is laid into the page before the loop ends.
        if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) {
            if (rc != TWRC_FAILURE)
                PrintError("the memory transfer ended with %s", ReturnCodeName(rc).c_str());
            return false;
        }
        if (!LayStrip(strip, buffer.data(), length, &page)) {
            PrintError("a strip does not fit the image: %lu rows of %lu bytes at row %lu",
                       static_cast<unsigned long>(strip.Rows),
                       static_cast<unsigned long>(strip.BytesPerRow),
                       static_cast<unsigned long>(strip.YOffset));
            return false;
        }
        // Counts the bytes the source says it wrote, padding included, while the page keeps only
        // the pixels.
        meter.OnTransfer(buffer.data(), strip.BytesWritten);
        if (rc == TWRC_XFERDONE) {
            *bmp = hostkit::EncodeBmp(page);
            return true;
        }
    }
    PrintError("the memory transfer sent more strips than the image has rows");
    return false;
}

bool SetUpFileTransfer(DataSource& source, const std::string& path) {
    TW_SETUPFILEXFER setup;
    memset(&setup, 0, sizeof setup);
    // The field must also hold the terminator, so a path of exactly its size is refused. The
    // memset above supplies that terminator, as only the characters are copied.
    if (path.size() >= sizeof setup.FileName) {
        PrintError("the file name is longer than TWAIN takes (%u characters)",
                   static_cast<unsigned>(sizeof setup.FileName - 1));
        return false;
    }
    memcpy(setup.FileName, path.c_str(), path.size());
    setup.Format = TWFF_BMP;
    return source.Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup) == TWRC_SUCCESS;
}

bool TransferFile(DataSource& source, const std::string& path, hostkit::ProgressBar& meter) {
    // The triplet carries no data: the source writes to the name it was given earlier, and `path`
    // serves only to find the result, so it has to be the same one.
    const TW_UINT16 rc = source.Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, NULL);
    if (rc != TWRC_XFERDONE) {
        if (rc != TWRC_FAILURE)
            PrintError("the file transfer ended with %s", ReturnCodeName(rc).c_str());
        return false;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        PrintError("the source reported the file transfer done, but %s is not there", path.c_str());
        return false;
    }
    // The data never passed through this process, so the meter gets a byte count with no buffer.
    meter.OnTransfer(NULL, data.nFileSizeLow);
    return true;
}

}  // namespace twainscan
