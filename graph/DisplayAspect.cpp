/*
 * Works out picture shapes: reducing aspect ratios, converting between display and sample aspects,
 * fitting a picture into a rectangle for zoom modes and letterboxing, reading MPEG sequence header
 * aspect codes, and mapping rectangles between picture and view coordinates. Ratios are
 * whole-number pairs with 0:0 meaning unknown. Conversions multiply in 64 bits, and ReduceAspect
 * brings the result back under 32 bits or gives 0:0. FitZoomRect only chooses a ratio and leaves
 * the placing to FitRatio.
 */
#include "graph/DisplayAspect.h"

#include <cmath>
#include <numeric>

namespace {

// Each reduced term must fit in AspectRatio's uint32_t fields.
constexpr uint64_t kMaxTerm = UINT32_MAX;

}  // namespace

AspectRatio ReduceAspect(uint64_t x, uint64_t y)
{
    if (x == 0 || y == 0)
        return {};
    const uint64_t g = std::gcd(x, y);
    x /= g;
    y /= g;
    // The check comes after dividing by the gcd, so a large pair with a big common factor still
    // fits.
    if (x > kMaxTerm || y > kMaxTerm)
        return {};
    return {uint32_t(x), uint32_t(y)};
}

AspectRatio SampleAspect(int32_t width, int32_t height, AspectRatio display)
{
    if (width <= 0 || height <= 0 || !display.Known())
        return {1, 1};
    // sample = display / (width / height) = display.x * height : display.y * width
    const AspectRatio r = ReduceAspect(uint64_t(display.x) * uint64_t(height), uint64_t(display.y) * uint64_t(width));
    return r.Known() ? r : AspectRatio{1, 1};
}

AspectRatio DisplayAspectOf(int32_t width, int32_t height, AspectRatio sample)
{
    if (width <= 0 || height <= 0)
        return {};
    if (!sample.Known())
        return ReduceAspect(uint64_t(width), uint64_t(height));
    // E.g. 720 x 480 with sample 8:9 gives 5760:4320; the gcd 1440 reduces it to 4:3.
    return ReduceAspect(uint64_t(width) * sample.x, uint64_t(height) * sample.y);
}

double PixelAspect(int32_t width, int32_t height, AspectRatio display)
{
    if (width <= 0 || height <= 0 || !display.Known())
        return 1.0;
    return (double(display.x) * double(height)) / (double(display.y) * double(width));
}

double DisplayRatio(const ZRect& rect, double pixelAspect)
{
    if (rect.Height() <= 0)
        return 0.0;
    return double(rect.Width()) * pixelAspect / double(rect.Height());
}

ZRect FitRatio(float ratio, const ZRect& area)
{
    ZRect f = area;
    const int32_t w = area.Width(), h = area.Height();
    if (h <= 0 || w <= 0 || !(ratio > 0.0f))
        return area;
    // Wider than the area keeps full width. E.g. ratio 2.0 in 1920 x 1080: n = 960, d = 60, so top
    // and bottom move in by 60. With an odd remainder the bands are floored, and the picture keeps
    // the extra pixel.
    if (ratio > float(w) / float(h)) {
        const int32_t n = int32_t(float(w) / ratio);
        const int32_t d = (h - n) / 2;
        f.top += d;
        f.bottom -= d;
    } else {
        const int32_t n = int32_t(ratio * float(h));
        const int32_t d = (w - n) / 2;
        f.left += d;
        f.right -= d;
    }
    return f;
}

ZRect FitZoomRect(int32_t zoomMode, const ZRect& output, const ZRect& crop, double sourcePixelAspect,
                  double outputPixelAspect)
{
    if (!(sourcePixelAspect > 0.0))
        sourcePixelAspect = 1.0;
    if (!(outputPixelAspect > 0.0))
        outputPixelAspect = 1.0;
    float ratio;
    switch (zoomMode) {
    case ZoomKeepOriginal:
        if (crop.Height() <= 0 || crop.Width() <= 0)
            return output;
        // Equal pixel aspects skip the double arithmetic, so square pixels give exactly crop width
        // over height.
        if (sourcePixelAspect == outputPixelAspect)
            ratio = float(crop.Width()) / float(crop.Height());
        else
            ratio = float(double(crop.Width()) * sourcePixelAspect / (double(crop.Height()) * outputPixelAspect));
        break;
    case Zoom16x9:
        // Dividing by the output pixel aspect turns a displayed 16:9 into a ratio of output
        // pixels.
        ratio = outputPixelAspect == 1.0 ? 16.0f / 9.0f : float(16.0 / 9.0 / outputPixelAspect);
        break;
    case Zoom4x3:
        ratio = outputPixelAspect == 1.0 ? 4.0f / 3.0f : float(4.0 / 3.0 / outputPixelAspect);
        break;
    default: return output;
    }
    return FitRatio(ratio, output);
}

ZRect LetterboxRect(const ZRect& area, int32_t width, int32_t height, AspectRatio display)
{
    if (width <= 0 || height <= 0 || area.Width() <= 0 || area.Height() <= 0)
        return area;
    const AspectRatio shown = display.Known() ? display : ReduceAspect(uint64_t(width), uint64_t(height));
    if (!shown.Known())
        return area;
    // Round the fitted side to the nearest pixel rather than truncating: a 4:3 picture in a
    // 4:3 area must fill it exactly.
    const double w = area.Width(), h = area.Height();
    const double ratio = double(shown.x) / double(shown.y);
    ZRect f = area;
    // E.g. 16:9 in 800 x 600: 1.78 * 600 > 800, so n = lround(800 / 1.78) = 450 and top moves down
    // 75. Bottom is set from top + n, so the fitted side is exactly n whatever the remainder.
    if (ratio * h > w) {
        const int32_t n = int32_t(std::lround(w / ratio));
        f.top += (area.Height() - n) / 2;
        f.bottom = f.top + n;
    } else {
        const int32_t n = int32_t(std::lround(h * ratio));
        f.left += (area.Width() - n) / 2;
        f.right = f.left + n;
    }
    return f;
}

AspectRatio MpegSequenceDisplayAspect(int32_t width, int32_t height, int aspectCode, bool mpeg2)
{
    if (width <= 0 || height <= 0)
        return {};
    // Code 1 is treated as square pixels in both MPEG-1 and MPEG-2, so the display aspect is the
    // frame's own width:height.
    if (aspectCode == 1)
        return ReduceAspect(uint64_t(width), uint64_t(height));
    if (mpeg2) {
        switch (aspectCode) {
        case 2: return {4, 3};
        case 3: return {16, 9};
        case 4: return {221, 100};
        // Code 0 and any code above 4 give 0:0.
        default: return {};
        }
    }
    // Pel height over width in ten-thousandths, codes 1..14.
    static const uint32_t pel[15] = {0,     10000, 6735,  7031,  7615,  8055,  8437, 8935,
                                     9157,  9815,  10255, 10695, 10950, 11575, 12015};
    if (aspectCode < 2 || aspectCode > 14)
        return {};
    // The display aspect is width : height times the pel height over width. The ten-thousandths
    // scale both sides so the ratio stays in integers.
    return ReduceAspect(uint64_t(width) * 10000, uint64_t(height) * pel[aspectCode]);
}

namespace {

int32_t ScaleEdge(int64_t edge, int64_t from, int64_t to)
{
    // Rounds half up with floor(x + 0.5). A non-positive source size gives 0 instead of dividing.
    // E.g. edge 360 of 720 into 1280 gives 640.
    return from > 0 ? int32_t(std::floor(double(edge) / double(from) * double(to) + 0.5)) : 0;
}

}  // namespace

ZRect MapToView(const ZRect& r, int32_t fromWidth, int32_t fromHeight, const ZRect& view)
{
    return ZRect{view.left + ScaleEdge(r.left, fromWidth, view.Width()),
                 view.top + ScaleEdge(r.top, fromHeight, view.Height()),
                 view.left + ScaleEdge(r.right, fromWidth, view.Width()),
                 view.top + ScaleEdge(r.bottom, fromHeight, view.Height())};
}

ZRect MapFromView(const ZRect& r, const ZRect& view, int32_t toWidth, int32_t toHeight)
{
    // Edges are made relative to the view's corner in 64 bits before scaling, so a point left of
    // or above the view maps to a negative coordinate.
    return ZRect{ScaleEdge(int64_t(r.left) - view.left, view.Width(), toWidth),
                 ScaleEdge(int64_t(r.top) - view.top, view.Height(), toHeight),
                 ScaleEdge(int64_t(r.right) - view.left, view.Width(), toWidth),
                 ScaleEdge(int64_t(r.bottom) - view.top, view.Height(), toHeight)};
}
