#ifndef TWAIN_SCANSETTINGS_H
#define TWAIN_SCANSETTINGS_H

// What the application has negotiated for the next scan, and the page it
// gives. The frame is kept in inches whatever ICAP_UNITS says, so that a
// change of units or resolution moves no edge.
#include "TwainDefinitions.h"

namespace twain_source {

// The flatbed's glass: US Letter.
const double PAGE_WIDTH_INCHES = 8.5;
const double PAGE_HEIGHT_INCHES = 11.0;
// The optical resolution and the resolutions offered, in dots per inch. At
// the highest one the whole glass is 2550 x 3300 pixels, inside the
// simulated scanner's 4096 x 4096.
const unsigned NATIVE_DPI = 300;
const unsigned RESOLUTIONS[] = {75, 100, 150, 200, 300};
const unsigned RESOLUTION_COUNT = sizeof(RESOLUTIONS) / sizeof(RESOLUTIONS[0]);
const unsigned DEFAULT_DPI = 100;

struct FrameInches {
    double left;
    double top;
    double right;
    double bottom;
};

struct ScanSettings {
    TW_UINT16 pixel_type = TWPT_RGB;
    TW_UINT16 xfer_mech = TWSX_NATIVE;
    TW_UINT16 units = TWUN_INCHES;
    unsigned x_dpi = DEFAULT_DPI;
    unsigned y_dpi = DEFAULT_DPI;
    // -1: every page the source has (one per scan on a flatbed).
    TW_INT16 xfer_count = -1;
    TW_BOOL indicators = TW_TRUE;
    FrameInches frame = {0.0, 0.0, PAGE_WIDTH_INCHES, PAGE_HEIGHT_INCHES};
};

// The page that the settings give: pixels as the scanner sends them, rows
// from top to bottom without padding.
struct PageGeometry {
    unsigned width;
    unsigned height;
    unsigned bits;  // 24 (red, green, blue) or 8 (grey)

    unsigned long RowBytes() const { return static_cast<unsigned long>(width) * (bits / 8); }
    // A row as a DIB and a memory transfer hold it: padded to 4 bytes.
    unsigned long PaddedRowBytes() const { return (RowBytes() + 3) / 4 * 4; }
    unsigned long PageBytes() const { return RowBytes() * height; }
};

unsigned BitsOf(TW_UINT16 pixel_type);
PageGeometry GeometryOf(const ScanSettings& settings);

// Conversions between inches and ICAP_UNITS along one axis (the
// resolution of that axis for pixels).
double ToInches(double value, TW_UINT16 units, unsigned dpi);
double FromInches(double inches, TW_UINT16 units, unsigned dpi);

TW_FIX32 ToFix32(double value);
double FromFix32(TW_FIX32 value);

// The application's frame in the current units, checked against the glass.
// TWRC_SUCCESS when it lies on the glass, TWRC_CHECKSTATUS when it was cut
// to the glass, TWRC_FAILURE when nothing of it is left (an edge reversed,
// empty, or wholly off the glass): the settings then stay as they were.
TW_UINT16 ApplyFrame(ScanSettings& settings, const TW_FRAME& frame);
TW_FRAME CurrentFrame(const ScanSettings& settings);
TW_FRAME WholeGlass(const ScanSettings& settings);

}  // namespace twain_source

#endif
