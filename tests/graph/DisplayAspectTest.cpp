#include <gtest/gtest.h>

#include "graph/DisplayAspect.h"

namespace {

TEST(DisplayAspect, SampleAndDisplayAspectsOfDvdFrames)
{
    struct Case {
        int32_t w, h;
        AspectRatio display, sample;
    } cases[] = {
        {720, 480, {4, 3}, {8, 9}},     {720, 480, {16, 9}, {32, 27}}, {720, 576, {4, 3}, {16, 15}},
        {720, 576, {16, 9}, {64, 45}},  {704, 480, {4, 3}, {10, 11}},  {352, 240, {4, 3}, {10, 11}},
        {640, 480, {4, 3}, {1, 1}},     {720, 480, {0, 0}, {1, 1}},    {0, 480, {4, 3}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(SampleAspect(c.w, c.h, c.display), c.sample);
        if (c.display.Known() && c.w > 0) {
            EXPECT_EQ(DisplayAspectOf(c.w, c.h, c.sample), c.display);
        }
    }
    EXPECT_EQ(DisplayAspectOf(720, 480, {}), (AspectRatio{3, 2}));
    EXPECT_NEAR(PixelAspect(720, 480, {16, 9}), 32.0 / 27.0, 1e-12);
    EXPECT_EQ(PixelAspect(720, 480, {}), 1.0);
    EXPECT_EQ(ReduceAspect(0, 5), AspectRatio{});
    EXPECT_EQ(ReduceAspect(UINT64_MAX, 3), AspectRatio{});
}

TEST(DisplayAspect, ZoomModesFitTheDisplayedShape)
{
    const ZRect out{0, 0, 640, 480};
    const ZRect full{0, 0, 720, 480};
    struct Case {
        const char* what;
        int32_t mode;
        ZRect output, crop;
        double sourcePixel, outputPixel;
        ZRect fitted;
    } cases[] = {
        // Square pixels everywhere: the crop rectangle's own ratio, as the zoom modes always did.
        {"square 704 into 720", ZoomKeepOriginal, {0, 0, 720, 480}, {8, 0, 712, 480}, 1, 1, {8, 0, 712, 480}},
        {"square 720x480 into 640x480", ZoomKeepOriginal, out, full, 1, 1, {0, 27, 640, 453}},
        // DVD pixels: a 4:3 frame fills a 4:3 output, a 16:9 frame is letterboxed.
        {"4:3 NTSC frame", ZoomKeepOriginal, out, full, 8.0 / 9, 1, {0, 0, 640, 480}},
        {"16:9 NTSC frame", ZoomKeepOriginal, out, full, 32.0 / 27, 1, {0, 60, 640, 420}},
        {"4:3 PAL frame", ZoomKeepOriginal, out, {0, 0, 720, 576}, 16.0 / 15, 1, {0, 0, 640, 480}},
        {"16:9 PAL frame in 640x360", ZoomKeepOriginal, {0, 0, 640, 360}, {0, 0, 720, 576}, 64.0 / 45, 1,
         {0, 0, 640, 360}},
        {"4:3 frame in 640x360", ZoomKeepOriginal, {0, 0, 640, 360}, full, 8.0 / 9, 1, {80, 0, 560, 360}},
        {"tall crop of a 16:9 frame", ZoomKeepOriginal, out, {240, 0, 480, 480}, 32.0 / 27, 1, {178, 0, 462, 480}},
        // Non-square output pixels (a 4:3 DV frame of 720x480): a 4:3 source fills it.
        {"4:3 into 4:3 DV", ZoomKeepOriginal, full, full, 8.0 / 9, 8.0 / 9, {0, 0, 720, 480}},
        {"16:9 into 4:3 DV", ZoomKeepOriginal, full, full, 32.0 / 27, 8.0 / 9, {0, 60, 720, 420}},
        // The user's shapes stay shapes as displayed.
        {"16:9 mode", Zoom16x9, out, full, 8.0 / 9, 1, {0, 60, 640, 420}},
        {"4:3 mode", Zoom4x3, out, full, 32.0 / 27, 1, {0, 0, 640, 480}},
        {"4:3 mode in 4:3 DV", Zoom4x3, full, full, 1, 8.0 / 9, {0, 0, 720, 480}},
        {"full screen stretches", ZoomFullScreen, out, full, 32.0 / 27, 1, {0, 0, 640, 480}},
        {"empty crop keeps the output", ZoomKeepOriginal, out, {0, 0, 0, 0}, 1, 1, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ZRect f = FitZoomRect(c.mode, c.output, c.crop, c.sourcePixel, c.outputPixel);
        EXPECT_EQ(f.left, c.fitted.left);
        EXPECT_EQ(f.top, c.fitted.top);
        EXPECT_EQ(f.right, c.fitted.right);
        EXPECT_EQ(f.bottom, c.fitted.bottom);
    }
}

TEST(DisplayAspect, LetterboxPlacesTheWholeFrameByItsDisplayAspect)
{
    struct Case {
        ZRect area;
        int32_t w, h;
        AspectRatio display;
        ZRect placed;
    } cases[] = {
        {{0, 0, 640, 480}, 720, 480, {4, 3}, {0, 0, 640, 480}},
        {{0, 0, 640, 480}, 720, 480, {16, 9}, {0, 60, 640, 420}},
        {{10, 20, 650, 380}, 720, 576, {4, 3}, {90, 20, 570, 380}},
        {{0, 0, 641, 480}, 720, 480, {4, 3}, {0, 0, 640, 480}},
        {{0, 0, 640, 480}, 720, 480, {}, {0, 26, 640, 453}},  // no aspect: square pixels, 427 rows
        {{0, 0, 0, 0}, 720, 480, {4, 3}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const ZRect r = LetterboxRect(c.area, c.w, c.h, c.display);
        EXPECT_EQ(r.left, c.placed.left);
        EXPECT_EQ(r.top, c.placed.top);
        EXPECT_EQ(r.right, c.placed.right);
        EXPECT_EQ(r.bottom, c.placed.bottom);
    }
}

TEST(DisplayAspect, SequenceHeaderAspectCodes)
{
    EXPECT_EQ(MpegSequenceDisplayAspect(720, 480, 2, true), (AspectRatio{4, 3}));
    EXPECT_EQ(MpegSequenceDisplayAspect(720, 576, 3, true), (AspectRatio{16, 9}));
    EXPECT_EQ(MpegSequenceDisplayAspect(720, 480, 4, true), (AspectRatio{221, 100}));
    EXPECT_EQ(MpegSequenceDisplayAspect(720, 480, 1, true), (AspectRatio{3, 2}));
    EXPECT_FALSE(MpegSequenceDisplayAspect(720, 480, 0, true).Known());
    EXPECT_FALSE(MpegSequenceDisplayAspect(720, 480, 9, true).Known());
    // MPEG-1 pel aspects: 352x240 at code 12 (pels 1.095 high) shows close to 4:3.
    EXPECT_NEAR(MpegSequenceDisplayAspect(352, 240, 12, false).Value(), 4.0 / 3.0, 0.02);
    EXPECT_FALSE(MpegSequenceDisplayAspect(352, 240, 15, false).Known());
}

TEST(DisplayAspect, RectanglesMapIntoAViewAndBack)
{
    // The clip editor's crop frame on a 380 x 284 source pane.
    const ZRect pane = MapToView({8, 0, 712, 480}, 720, 480, {0, 0, 380, 284});
    EXPECT_EQ(pane.left, 4);
    EXPECT_EQ(pane.top, 0);
    EXPECT_EQ(pane.right, 376);
    EXPECT_EQ(pane.bottom, 284);
    // Into a letterboxed view and back to source pixels within a pixel's rounding.
    const ZRect view = LetterboxRect({0, 0, 380, 284}, 720, 480, {16, 9});
    const ZRect crop{100, 40, 620, 440};
    const ZRect shown = MapToView(crop, 720, 480, view);
    EXPECT_GE(shown.top, view.top);
    const ZRect back = MapFromView(shown, view, 720, 480);
    EXPECT_NEAR(back.left, crop.left, 2);
    EXPECT_NEAR(back.top, crop.top, 3);
    EXPECT_NEAR(back.right, crop.right, 2);
    EXPECT_NEAR(back.bottom, crop.bottom, 3);
    EXPECT_EQ(MapToView({0, 0, 10, 10}, 0, 0, view).Width(), 0);  // nothing to scale from
}

}  // namespace
