// Picture shapes. DVD pictures are stored with pixels that are not square (720 x 480 shown at
// 4:3 or 16:9), so every place that fits a picture somewhere works its shape out here: the
// video conversion's zoom modes, the preview's letterbox, the clip editor's panes and its crop
// frame. Using one set of functions keeps what the windows show and what the file holds alike.
//
// Convention: the display aspect of a stored frame covers the whole frame, every stored column
// (as an MPEG-2 sequence header without a display extension says, and as players show it). A
// 4:3 NTSC frame of 720 x 480 has pixels 8:9 wide, a 16:9 PAL frame of 720 x 576 pixels 64:45.
// ITU-R BT.601 would put a 4:3 picture in the middle 704 columns; the difference is 2.3%.
//
// All functions are pure and may be called from any thread.
#pragma once

#include <cstdint>

#include "graph/FormatBlocks.h"

// A ratio of two whole numbers, x:y (display aspect 16:9, sample aspect 8:9); 0:0 is unknown.
struct AspectRatio {
    uint32_t x = 0;
    uint32_t y = 0;
    bool Known() const { return x != 0 && y != 0; }
    double Value() const { return Known() ? double(x) / double(y) : 0.0; }
    friend bool operator==(const AspectRatio& a, const AspectRatio& b) { return a.x == b.x && a.y == b.y; }
};

// Zoom modes: how the crop rectangle is fitted into the output (the clip editor's combo items,
// in this order).
enum ZoomMode : int32_t {
    ZoomKeepOriginal = 0,  // "Keep Original": the crop rectangle's own shape as displayed, centred
    ZoomFullScreen = 1,    // "Full Screen": the whole output rectangle
    Zoom16x9 = 2,          // "16:9"
    Zoom4x3 = 3,           // "4:3"
};

// x:y with their greatest common divisor taken out; 0:0 when either is 0 or too large.
AspectRatio ReduceAspect(uint64_t x, uint64_t y);

// The sample (pixel) aspect of a width x height frame shown at display aspect `display`, as a
// reduced ratio; 1:1 when the display aspect is unknown or the size is empty.
AspectRatio SampleAspect(int32_t width, int32_t height, AspectRatio display);
// The display aspect of a width x height frame whose pixels have sample aspect `sample`;
// width:height (square pixels) when the sample aspect is unknown.
AspectRatio DisplayAspectOf(int32_t width, int32_t height, AspectRatio sample);
// Width over height of one stored pixel of a width x height frame shown at `display`; 1 when
// unknown.
double PixelAspect(int32_t width, int32_t height, AspectRatio display);

// Width over height of a rectangle of stored pixels as shown on the screen.
double DisplayRatio(const ZRect& rect, double pixelAspect);

// Centres a picture of `ratio` (width over height, in the area's own pixels) in `area`: when it
// is wider than the area, full width and bands above and below; else full height and bands at
// the sides. The fitted side is truncated to whole pixels and each band is half the rest.
ZRect FitRatio(float ratio, const ZRect& area);

// The rectangle of `output` that the zoom mode gives the crop rectangle `crop`. The pixel
// aspects say how the stored pixels of the source and of the output are shown: "Keep Original"
// keeps the crop rectangle's displayed shape, "16:9" and "4:3" give the output picture that
// displayed shape, "Full Screen" (and any other mode) the whole output. With square pixels on
// both sides the arithmetic is exactly that of the crop rectangle's own width:height ratio.
ZRect FitZoomRect(int32_t zoomMode, const ZRect& output, const ZRect& crop, double sourcePixelAspect = 1.0,
                  double outputPixelAspect = 1.0);

// Where a whole width x height frame shown at `display` goes inside `area` (square screen
// pixels): centred, as large as fits, letterboxed or pillarboxed. The area itself for an empty
// frame or area.
ZRect LetterboxRect(const ZRect& area, int32_t width, int32_t height, AspectRatio display);

// The display aspect an MPEG video sequence header's aspect ratio code gives a width x height
// frame: MPEG-2 codes are display aspects (ISO/IEC 13818-2 table 6-3), MPEG-1 codes pel
// aspects (ISO/IEC 11172-2 2.4.3.2). 0:0 for forbidden and reserved codes.
AspectRatio MpegSequenceDisplayAspect(int32_t width, int32_t height, int aspectCode, bool mpeg2);

// Maps a rectangle of a fromWidth x fromHeight picture into `view`, the rectangle where that
// picture is shown: each edge is scaled by the view's size over the picture's and rounded
// (+0.5, cut), then offset by the view's corner.
ZRect MapToView(const ZRect& rect, int32_t fromWidth, int32_t fromHeight, const ZRect& view);
// The other way: a rectangle in view coordinates back to pixels of a toWidth x toHeight
// picture shown in `view`.
ZRect MapFromView(const ZRect& rect, const ZRect& view, int32_t toWidth, int32_t toHeight);
