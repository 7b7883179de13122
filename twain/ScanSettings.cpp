/*
 * Converts between the application's measures and the inches in which the frame is stored, and
 * derives the page's pixels from them. In ApplyFrame fixed-point values in the current units
 * become inches, are cut to the glass and are stored. CurrentFrame and WholeGlass go the other way
 * through the same units, and GeometryOf turns the stored frame into the width, height and depth
 * of the next scan.
 */
#include "ScanSettings.h"

namespace twain_source {
namespace {

const double CENTIMETRES_PER_INCH = 2.54;
const double FIX32_ONE = 65536.0;
// Edges closer than this to the glass's edge count as on it: a frame given
// in centimetres or pixels rarely lands exactly on 8.5 inches.
const double EDGE_TOLERANCE = 1.0 / 1200.0;

unsigned long PixelsAcross(double inches, unsigned dpi) {
    const double pixels = inches * dpi + 0.5;
    return pixels < 1.0 ? 1 : static_cast<unsigned long>(pixels);
}

double Clamp(double value, double low, double high) {
    return value < low ? low : (value > high ? high : value);
}

}  // namespace

unsigned BitsOf(TW_UINT16 pixel_type) { return pixel_type == TWPT_GRAY ? 8 : 24; }

PageGeometry GeometryOf(const ScanSettings& settings) {
    const FrameInches& frame = settings.frame;
    PageGeometry page;
    page.width = static_cast<unsigned>(PixelsAcross(frame.right - frame.left, settings.x_dpi));
    page.height = static_cast<unsigned>(PixelsAcross(frame.bottom - frame.top, settings.y_dpi));
    page.bits = BitsOf(settings.pixel_type);
    return page;
}

// A unit without a case passes through as inches, so supporting another one takes a line both here
// and in FromInches.
double ToInches(double value, TW_UINT16 units, unsigned dpi) {
    if (units == TWUN_CENTIMETERS) return value / CENTIMETRES_PER_INCH;
    if (units == TWUN_PIXELS) return value / dpi;
    return value;
}

double FromInches(double inches, TW_UINT16 units, unsigned dpi) {
    if (units == TWUN_CENTIMETERS) return inches * CENTIMETRES_PER_INCH;
    if (units == TWUN_PIXELS) return inches * dpi;
    return inches;
}

TW_FIX32 ToFix32(double value) {
    // Rounded to the nearest 1/65536; Frac is always the positive part.
    const long scaled = static_cast<long>(value * FIX32_ONE + (value < 0 ? -0.5 : 0.5));
    TW_FIX32 fix;
    // The shift rounds down, which keeps Frac positive: -0.25 scales to -16384, giving Whole -1
    // and Frac 49152, and -1 + 0.75 is -0.25.
    fix.Whole = static_cast<TW_INT16>(scaled >> 16);
    fix.Frac = static_cast<TW_UINT16>(scaled & 0xFFFF);
    return fix;
}

double FromFix32(TW_FIX32 value) { return value.Whole + value.Frac / FIX32_ONE; }

TW_UINT16 ApplyFrame(ScanSettings& settings, const TW_FRAME& frame) {
    const FrameInches asked = {ToInches(FromFix32(frame.Left), settings.units, settings.x_dpi),
                               ToInches(FromFix32(frame.Top), settings.units, settings.y_dpi),
                               ToInches(FromFix32(frame.Right), settings.units, settings.x_dpi),
                               ToInches(FromFix32(frame.Bottom), settings.units, settings.y_dpi)};
    const FrameInches cut = {
        Clamp(asked.left, 0.0, PAGE_WIDTH_INCHES), Clamp(asked.top, 0.0, PAGE_HEIGHT_INCHES),
        Clamp(asked.right, 0.0, PAGE_WIDTH_INCHES), Clamp(asked.bottom, 0.0, PAGE_HEIGHT_INCHES)};
    // Clamping moves both edges of a frame beside the glass onto the same line, so this test
    // catches it too: left 9 and right 10 both become 8.5.
    if (cut.right <= cut.left || cut.bottom <= cut.top) return TWRC_FAILURE;
    // Judged on the uncut edges: a right edge at 8.5005 inches counts as on the glass, one at 8.51
    // gives TWRC_CHECKSTATUS, and both are stored as 8.5.
    const bool on_glass = asked.left >= -EDGE_TOLERANCE && asked.top >= -EDGE_TOLERANCE &&
                          asked.right <= PAGE_WIDTH_INCHES + EDGE_TOLERANCE &&
                          asked.bottom <= PAGE_HEIGHT_INCHES + EDGE_TOLERANCE;
    settings.frame = cut;
    return on_glass ? TWRC_SUCCESS : TWRC_CHECKSTATUS;
}

namespace {

TW_FRAME FrameInUnits(const FrameInches& inches, const ScanSettings& settings) {
    TW_FRAME frame;
    frame.Left = ToFix32(FromInches(inches.left, settings.units, settings.x_dpi));
    frame.Top = ToFix32(FromInches(inches.top, settings.units, settings.y_dpi));
    frame.Right = ToFix32(FromInches(inches.right, settings.units, settings.x_dpi));
    frame.Bottom = ToFix32(FromInches(inches.bottom, settings.units, settings.y_dpi));
    return frame;
}

}  // namespace

TW_FRAME CurrentFrame(const ScanSettings& settings) {
    return FrameInUnits(settings.frame, settings);
}

TW_FRAME WholeGlass(const ScanSettings& settings) {
    // A default ScanSettings supplies the frame alone; units and resolution still come from
    // `settings`.
    return FrameInUnits(ScanSettings().frame, settings);
}

}  // namespace twain_source
