/*
 * Holds the clip editor's working values and the rules applied to them. The constructor takes one
 * entry's trim and picture settings and makes its crop fit the source picture; the setters clamp
 * each typed time, range-selector move, crop edge and slider value; WriteTo copies the result back
 * on OK. The free functions at the end turn a crop into window rectangles, either in the source
 * view or as the zoomed result the preview shows.
 */
#include "editor/ClipEditModel.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "convert/OutputPlan.h"

namespace {

ZRect Intersect(const ZRect& a, const ZRect& b)
{
    return ZRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}

bool Empty(const ZRect& r) { return r.Width() <= 0 || r.Height() <= 0; }

bool Same(const ZRect& a, const ZRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// A width or height of 0 or less falls back to 720 x 480, so the crop and the unit conversions
// never divide by zero.
ClipEditModel::ClipEditModel(const ClipItem& entry, int32_t sourceWidth, int32_t sourceHeight)
    : m_durationMs(std::max<int64_t>(0, entry.lengthMs)),
      m_startMs(entry.trimStartMs),
      m_lengthMs(entry.trimLengthMs),
      m_picture(entry.picture),
      m_sourceWidth(sourceWidth > 0 ? sourceWidth : 720),
      m_sourceHeight(sourceHeight > 0 ? sourceHeight : 480)
{
    // A crop that lies fully outside the picture leaves an empty intersection and becomes the
    // whole picture, so the model always starts with a crop of at least 1 x 1 pixel.
    ZRect crop = Intersect(EffectiveCrop(entry.picture, m_sourceWidth, m_sourceHeight), SourceRect());
    if (Empty(crop))
        crop = SourceRect();
    m_picture.cropLeft = crop.left;
    m_picture.cropTop = crop.top;
    m_picture.cropRight = crop.right;
    m_picture.cropBottom = crop.bottom;
}

void ClipEditModel::WriteTo(ClipItem* entry) const
{
    entry->trimStartMs = m_startMs;
    entry->trimLengthMs = m_lengthMs;
    PictureSettings picture = m_picture;
    // Writing the untouched default instead of 0,0,width,height keeps the entry meaning "whole
    // picture" even for a title of another size.
    if (Same(Crop(), SourceRect())) {
        const PictureSettings defaults;
        picture.cropLeft = defaults.cropLeft;
        picture.cropTop = defaults.cropTop;
        picture.cropRight = defaults.cropRight;
        picture.cropBottom = defaults.cropBottom;
    }
    entry->picture = picture;
}

ZRect ClipEditModel::Crop() const
{
    return ZRect{m_picture.cropLeft, m_picture.cropTop, m_picture.cropRight, m_picture.cropBottom};
}

void ClipEditModel::SetStart(int64_t ms)
{
    const int64_t end = EndMs();
    // With the end at 60000 and 70000 typed, the start becomes 59000 and the length 1000. An end
    // under 1000 gives a negative value, which the next check sets to 0.
    if (ms > end)
        ms = end - 1000;
    if (ms < 0)
        ms = 0;
    m_startMs = ms;
    m_lengthMs = end - ms;
}

void ClipEditModel::SetEnd(int64_t ms)
{
    if (ms > m_durationMs)
        ms = m_durationMs;
    // With the start at 5000 and 3000 typed, the length becomes 1000.
    if (ms < m_startMs)
        ms = m_startMs + 1000;
    m_lengthMs = ms - m_startMs;
}

void ClipEditModel::RangeMoved(int startValue, int endValue, int range)
{
    if (range <= 0)
        return;
    // The start is applied first, against the old end; the end then uses the new start. With a
    // duration of 100000, range 1000, start 250 and end 750, the start is 25000 and the length
    // 75000 - 25000 = 50000.
    if (startValue > 0) {
        const int64_t end = EndMs();
        m_startMs = int64_t(double(m_durationMs) * (double(startValue) / range));
        m_lengthMs = end - m_startMs;
    }
    if (endValue > 0)
        m_lengthMs = int64_t(double(m_durationMs) * (double(endValue) / range)) - m_startMs;
}

int ClipEditModel::StartUnits(int range) const
{
    if (m_durationMs <= 0)
        return 0;
    // Single precision, truncated: a start of 25000 in 100000 on 1000 units gives 250.
    return int(float(m_startMs) / float(m_durationMs) * float(range));
}

int ClipEditModel::EndUnits(int range) const
{
    // With no duration the end marker sits at the far right and the start (above) at 0.
    if (m_durationMs <= 0)
        return range;
    return int(float(EndMs()) / float(m_durationMs) * float(range));
}

double ClipEditModel::StartFraction() const
{
    return m_durationMs > 0 ? std::clamp(double(m_startMs) / double(m_durationMs), 0.0, 1.0) : 0.0;
}

double ClipEditModel::EndFraction() const
{
    return m_durationMs > 0 ? std::clamp(double(EndMs()) / double(m_durationMs), 0.0, 1.0) : 1.0;
}

bool ClipEditModel::SetCropEdge(Edge edge, int32_t value)
{
    ZRect crop = Crop();
    switch (edge) {
    case kLeft:
        // A left edge typed at or past the right edge keeps 1 pixel: with right 720 and 800 typed,
        // left becomes 719. The other edges work the same way.
        if (value >= crop.right)
            value = crop.right - 1;
        if (value == crop.left)
            return false;
        crop.left = value;
        break;
    case kTop:
        if (value >= crop.bottom)
            value = crop.bottom - 1;
        if (value == crop.top)
            return false;
        crop.top = value;
        break;
    case kRight:
        if (value <= crop.left)
            value = crop.left + 1;
        if (value == crop.right)
            return false;
        crop.right = value;
        break;
    case kBottom:
        if (value <= crop.top)
            value = crop.top + 1;
        if (value == crop.bottom)
            return false;
        crop.bottom = value;
        break;
    }
    return SetCrop(crop);
}

bool ClipEditModel::SetCrop(const ZRect& crop)
{
    // Clipping to the picture comes first, so a partly outside rectangle is trimmed, not refused.
    // Returning false on no change lets callers skip redraws and preview updates.
    const ZRect visible = Intersect(crop, SourceRect());
    if (Empty(visible) || Same(visible, Crop()))
        return false;
    m_picture.cropLeft = visible.left;
    m_picture.cropTop = visible.top;
    m_picture.cropRight = visible.right;
    m_picture.cropBottom = visible.bottom;
    return true;
}

void ClipEditModel::SetZoomMode(int32_t zoomMode)
{
    m_picture.zoomMode = std::clamp(zoomMode, 0, 3);
}

void ClipEditModel::SetVolume(int32_t value)
{
    m_picture.volume = std::clamp(value, 0, editor_range::kVolumeMax);
}

void ClipEditModel::SetBrightness(int32_t value)
{
    m_picture.brightness = std::clamp(value, 0, editor_range::kBrightnessMax);
}

void ClipEditModel::SetSaturation(int32_t value)
{
    m_picture.saturation = std::clamp(value, 0, editor_range::kSaturationMax);
}

void ClipEditModel::SetHue(int32_t value)
{
    m_picture.hue = std::clamp(value, -editor_range::kHueOffset, editor_range::kHueOffset);
}

void ClipEditModel::Reset(int page)
{
    switch (page) {
    case kTrimPage:
        m_startMs = 0;
        m_lengthMs = m_durationMs;
        break;
    case kCropPage:
        m_picture.zoomMode = ZoomKeepOriginal;
        m_picture.cropLeft = 0;
        m_picture.cropTop = 0;
        m_picture.cropRight = m_sourceWidth;
        m_picture.cropBottom = m_sourceHeight;
        break;
    case kEffectPage:
        m_picture.brightness = editor_range::kBrightnessNeutral;
        m_picture.saturation = editor_range::kSaturationNeutral;
        m_picture.hue = 0;
        break;
    default: break;
    }
    // Volume is reset whatever the page, including an unknown page number.
    m_picture.volume = editor_range::kVolumeNeutral;
}

std::string ClipEditModel::TimeText(int64_t ms)
{
    const int64_t s = std::max<int64_t>(0, ms) / 1000;
    char text[48];
    // Hours are not wrapped at 24: 3725000 ms gives "01:02:05", and 90000000 ms gives "25:00:00".
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02d:%02d", s / 3600, int(s / 60 % 60), int(s % 60));
    return text;
}

int64_t ClipEditModel::ParseTime(const std::string& text)
{
    int h = 0, m = 0, s = 0;
    // The fields start at 0, so any not read stay 0: "1:02:05" gives 3725000, "5" gives 5 hours,
    // and text that is not a number gives 0.
    std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &s);
    return (int64_t(h) * 3600 + int64_t(m) * 60 + s) * 1000;
}

std::string ClipEditModel::PositionText(int64_t ms)
{
    ms = std::max<int64_t>(0, ms);
    const int64_t s = ms / 1000;
    char text[48];
    // 3725042 ms gives "01:02:05.042"; the milliseconds let neighbouring frames show different
    // texts.
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02d:%02d.%03d", s / 3600, int(s / 60 % 60), int(s % 60),
                  int(ms % 1000));
    return text;
}

ZRect ViewOfCrop(const ZRect& crop, int32_t sourceWidth, int32_t sourceHeight, const ZRect& view)
{
    return MapToView(crop, sourceWidth, sourceHeight, view);
}

ZRect CropOfView(const ZRect& viewRect, const ZRect& view, int32_t sourceWidth, int32_t sourceHeight)
{
    return MapFromView(viewRect, view, sourceWidth, sourceHeight);
}

double ZoomPictureRatio(const OutputShape& output, int32_t zoomMode)
{
    switch (zoomMode) {
    case Zoom16x9: return 16.0 / 9.0;
    case Zoom4x3: return 4.0 / 3.0;
    default: {
        const AspectRatio display = output.Display();
        // An output whose display aspect is not known is treated as 4:3.
        return display.Known() ? display.Value() : 4.0 / 3.0;
    }
    }
}

ZRect ZoomRect(const ZRect& area, const OutputShape& output, int32_t zoomMode, const ZRect& crop,
               int32_t sourceWidth, int32_t sourceHeight, AspectRatio sourceDisplay)
{
    // The output frame is placed in the preview area first. The zoom fit is then done in output
    // pixels, using the source and output pixel shapes (an unknown output sample counts as
    // square), and the result is mapped into that frame, so the preview matches the conversion's
    // fit.
    const ZRect frame = LetterboxRect(area, output.width, output.height, output.Display());
    const ZRect outputRect{0, 0, output.width, output.height};
    const double sourcePixel = PixelAspect(sourceWidth, sourceHeight, sourceDisplay);
    const double outputPixel = output.sample.Known() ? output.sample.Value() : 1.0;
    const ZRect fitted = FitZoomRect(zoomMode, outputRect, crop, sourcePixel, outputPixel);
    return MapToView(fitted, output.width, output.height, frame);
}
