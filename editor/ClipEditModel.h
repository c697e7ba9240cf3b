// ClipEditModel: what the clip editor edits and the rules it follows, without a window. It
// holds the working copy of one entry (trim, zoom, crop, volume, brightness, saturation, hue),
// loaded when the editor opens and written back whole on OK, and applies the editor's rules to
// it: the clamping of typed times, the range selector, the crop edits, Reset per page. The
// dialog (CCropDlg) draws it and forwards the user's input; the crop tracker works on the
// source view in window pixels, mapped with ViewOfCrop / CropOfView.
//
// Times are milliseconds from the entry's start; the crop rectangle is in source-picture
// pixels (right and bottom are coordinates, not margins).
//
// Threads: belongs to the user-interface thread; nothing locks.
#pragma once

#include <cstdint>
#include <string>

#include "graph/DisplayAspect.h"
#include "titles/ClipItem.h"

// The editor's pages, in the order of their tabs.
enum EditorPage : int { kTrimPage = 0, kCropPage = 1, kEffectPage = 2 };

// Value ranges and neutral values of the editor's sliders.
namespace editor_range {
inline constexpr int kVolumeMax = 512, kVolumeNeutral = 256;
inline constexpr int kBrightnessMax = 256, kBrightnessNeutral = 128;
inline constexpr int kSaturationMax = 128, kSaturationNeutral = 64;
inline constexpr int kHueSliderMax = 360, kHueOffset = 180;   // slider position - 180 = hue
inline constexpr int kSliderUnits = 1000;                     // position slider and range selector
inline constexpr int kMinimumCrop = 32;                       // smallest crop dragged with the mouse (view pixels)
}  // namespace editor_range

class ClipEditModel {
public:
    enum Edge { kLeft, kTop, kRight, kBottom };

    // The working copy of `entry` for a title whose pictures are sourceWidth x sourceHeight.
    // The entry's crop is taken as EffectiveCrop gives it (the untouched default means the
    // whole picture) and kept inside the picture.
    ClipEditModel(const ClipItem& entry, int32_t sourceWidth, int32_t sourceHeight);

    // OK: start, length and the picture settings into the entry. A crop of the whole picture
    // is written as the untouched default, which stands for the whole picture of any title.
    void WriteTo(ClipItem* entry) const;

    int64_t DurationMs() const { return m_durationMs; }
    int64_t StartMs() const { return m_startMs; }
    int64_t LengthMs() const { return m_lengthMs; }
    int64_t EndMs() const { return m_startMs + m_lengthMs; }
    const PictureSettings& Picture() const { return m_picture; }
    ZRect Crop() const;
    ZRect SourceRect() const { return ZRect{0, 0, m_sourceWidth, m_sourceHeight}; }
    int32_t SourceWidth() const { return m_sourceWidth; }
    int32_t SourceHeight() const { return m_sourceHeight; }

    // Set start: a start after the current end becomes end - 1 s, a negative one 0; the end
    // stays where it was.
    void SetStart(int64_t ms);
    // Set end: beyond the duration becomes the duration, before the start start + 1 s; the
    // start stays.
    void SetEnd(int64_t ms);
    // The range selector's markers moved: values in units of `range` (maximum - minimum). A
    // start value above 0 moves the start (the end stays), then an end value above 0 moves
    // the end. A value of 0 is not applied.
    void RangeMoved(int startValue, int endValue, int range);
    // Where the trim's start and end fall on a slider of `range` units (single precision,
    // truncated).
    int StartUnits(int range) const;
    int EndUnits(int range) const;
    // The trim's ends as fractions of the duration (the range selector's markers).
    double StartFraction() const;
    double EndFraction() const;

    // A typed crop edge: left >= right becomes right - 1, top >= bottom bottom - 1, right <=
    // left left + 1, bottom <= top top + 1; then the rectangle's part inside the picture is
    // kept (nothing changes when that is empty). True when the crop changed.
    bool SetCropEdge(Edge edge, int32_t value);
    // A crop rectangle from the mouse or the preview: its part inside the picture; false and
    // nothing changed when that is empty.
    bool SetCrop(const ZRect& crop);
    void SetZoomMode(int32_t zoomMode);

    // Sliders: each value clamped to its range. Hue is -180 ... 180.
    void SetVolume(int32_t value);
    void SetBrightness(int32_t value);
    void SetSaturation(int32_t value);
    void SetHue(int32_t value);

    // Reset of a page: trim -> start 0, whole duration; crop -> zoom "Keep Original", whole
    // picture; effect -> brightness 128, saturation 64, hue 0. Every page sets volume 256.
    void Reset(int page);

    // "%02d:%02d:%02d" of the whole seconds (hours not wrapped).
    static std::string TimeText(int64_t ms);
    // The same pattern read back; fields that cannot be read count 0.
    static int64_t ParseTime(const std::string& text);
    // "%02d:%02d:%02d.%03d": a position to the millisecond (frames are told apart).
    static std::string PositionText(int64_t ms);

private:
    int64_t m_durationMs = 0;
    int64_t m_startMs = 0;
    int64_t m_lengthMs = 0;
    PictureSettings m_picture;
    int32_t m_sourceWidth = 720, m_sourceHeight = 480;
};

// Where the crop rectangle lies in the source view (the source picture shown in `view`,
// window pixels), and back: edges rounded to whole pixels.
ZRect ViewOfCrop(const ZRect& crop, int32_t sourceWidth, int32_t sourceHeight, const ZRect& view);
ZRect CropOfView(const ZRect& viewRect, const ZRect& view, int32_t sourceWidth, int32_t sourceHeight);

// What the preview area shows of the output, as the conversion writes it.
struct OutputShape {
    int32_t width = 640, height = 480;   // the profile's picture
    AspectRatio sample{1, 1};            // its pixels' shape
    AspectRatio Display() const { return DisplayAspectOf(width, height, sample); }
};

// The rectangle of `area` that the cropped picture takes in the preview: the output frame
// fitted into the area by its displayed shape, then the crop fitted into the frame by the
// zoom mode (the video conversion's own fit). `sourceDisplay` is the display aspect of the
// whole source picture.
ZRect ZoomRect(const ZRect& area, const OutputShape& output, int32_t zoomMode, const ZRect& crop,
               int32_t sourceWidth, int32_t sourceHeight, AspectRatio sourceDisplay);
// The shape (width / height as displayed) a crop needs to fill the zoom's picture area
// without bands or distortion: 16:9 and 4:3 for those zooms, the output frame's otherwise.
double ZoomPictureRatio(const OutputShape& output, int32_t zoomMode);
