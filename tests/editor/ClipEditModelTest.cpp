// The clip editor's rules without a window: time texts, trim clamping, the range selector,
// typed crop edges, Reset per page, what OK writes, and the crop's place in the panes.
#include <gtest/gtest.h>

#include "editor/ClipEditModel.h"

// ZRect is a plain struct of the engine; tests compare and print it. (Global, so that
// GoogleTest finds them by the type's namespace.)
static bool operator==(const ZRect& a, const ZRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

static std::ostream& operator<<(std::ostream& os, const ZRect& r)
{
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

ClipItem Entry(int64_t lengthMs)
{
    ClipItem entry;
    entry.lengthMs = lengthMs;
    entry.trimLengthMs = lengthMs;
    return entry;
}

TEST(ClipEditModel, TimeTexts)
{
    const struct {
        int64_t ms;
        const char* text;
    } shown[] = {{0, "00:00:00"}, {999, "00:00:00"}, {3599999, "00:59:59"}, {3600000, "01:00:00"},
                 {360000000, "100:00:00"}, {-5, "00:00:00"}};
    for (const auto& c : shown)
        EXPECT_EQ(ClipEditModel::TimeText(c.ms), c.text) << c.ms;
    const struct {
        const char* text;
        int64_t ms;
    } read[] = {{"01:02:03", 3723000}, {"00:00:07", 7000}, {"1:30", 5400000}, {"", 0}, {"abc", 0},
                {"00:01:xx", 60000}, {"100:00:00", 360000000}};
    for (const auto& c : read)
        EXPECT_EQ(ClipEditModel::ParseTime(c.text), c.ms) << c.text;
    EXPECT_EQ(ClipEditModel::PositionText(3723045), "01:02:03.045");
}

TEST(ClipEditModel, TrimClamping)
{
    struct Case {
        const char* what;
        int64_t start, length;   // before
        bool setStart;           // else the end
        int64_t typed;
        int64_t expectedStart, expectedLength;
    } cases[] = {
        {"a start after the end becomes end - 1 s", 0, 7000, true, 9000, 6000, 1000},
        {"a negative start becomes 0", 5000, 1000, true, -3000, 0, 6000},
        {"a start equal to the end gives length 0", 2000, 5000, true, 7000, 7000, 0},
        {"an end before the start becomes start + 1 s", 6000, 1000, false, 2000, 6000, 1000},
        {"an end beyond the duration becomes the duration", 1000, 2000, false, 90000, 1000, 59000},
        {"an end equal to the start gives length 0", 3000, 2000, false, 3000, 3000, 0},
    };
    for (const Case& c : cases) {
        ClipItem entry = Entry(60000);
        entry.trimStartMs = c.start;
        entry.trimLengthMs = c.length;
        ClipEditModel model(entry, 720, 480);
        if (c.setStart)
            model.SetStart(c.typed);
        else
            model.SetEnd(c.typed);
        EXPECT_EQ(model.StartMs(), c.expectedStart) << c.what;
        EXPECT_EQ(model.LengthMs(), c.expectedLength) << c.what;
    }
}

TEST(ClipEditModel, RangeSelectorAndSliderUnits)
{
    ClipEditModel model(Entry(60000), 720, 480);
    model.RangeMoved(250, 1000, 1000);
    EXPECT_EQ(model.StartMs(), 15000);
    EXPECT_EQ(model.EndMs(), 60000);
    model.RangeMoved(250, 750, 1000);
    EXPECT_EQ(model.EndMs(), 45000);
    // A start marker dragged fully to the left reports 0, which is not applied.
    model.RangeMoved(0, 750, 1000);
    EXPECT_EQ(model.StartMs(), 15000);
    EXPECT_EQ(model.EndMs(), 45000);
    EXPECT_EQ(model.StartUnits(1000), 250);
    EXPECT_EQ(model.EndUnits(1000), 750);
    EXPECT_DOUBLE_EQ(model.StartFraction(), 0.25);
    EXPECT_DOUBLE_EQ(model.EndFraction(), 0.75);
}

TEST(ClipEditModel, TypedCropEdges)
{
    struct Case {
        const char* what;
        ClipEditModel::Edge edge;
        int value;
        ZRect expected;
        bool changed;
    } cases[] = {
        {"800 typed into left while right is 700 stores 699", ClipEditModel::kLeft, 800, {699, 10, 700, 470}, true},
        {"top at or below bottom becomes bottom - 1", ClipEditModel::kTop, 470, {10, 469, 700, 470}, true},
        {"right at or left of left becomes left + 1", ClipEditModel::kRight, 3, {10, 10, 11, 470}, true},
        {"bottom above top becomes top + 1", ClipEditModel::kBottom, 0, {10, 10, 700, 11}, true},
        {"right beyond the picture keeps the part inside", ClipEditModel::kRight, 800, {10, 10, 720, 470}, true},
        {"the same value changes nothing", ClipEditModel::kLeft, 10, {10, 10, 700, 470}, false},
    };
    for (const Case& c : cases) {
        ClipItem entry = Entry(60000);
        entry.picture.cropLeft = 10;
        entry.picture.cropTop = 10;
        entry.picture.cropRight = 700;
        entry.picture.cropBottom = 470;
        ClipEditModel model(entry, 720, 480);
        EXPECT_EQ(model.SetCropEdge(c.edge, c.value), c.changed) << c.what;
        EXPECT_EQ(model.Crop(), c.expected) << c.what;
    }
    ClipEditModel model(Entry(60000), 720, 480);
    EXPECT_FALSE(model.SetCrop(ZRect{800, 0, 900, 100}));   // entirely outside: nothing changes
    EXPECT_EQ(model.Crop(), (ZRect{0, 0, 720, 480}));
}

TEST(ClipEditModel, ResetPerPage)
{
    ClipItem entry = Entry(60000);
    entry.trimStartMs = 5000;
    entry.trimLengthMs = 10000;
    entry.picture = {2, 8, 0, 712, 480, 400, 200, 20, 90};
    ClipEditModel model(entry, 720, 480);
    model.Reset(kEffectPage);
    EXPECT_EQ(model.Picture().brightness, 128);
    EXPECT_EQ(model.Picture().saturation, 64);
    EXPECT_EQ(model.Picture().hue, 0);
    EXPECT_EQ(model.Picture().volume, 256);
    EXPECT_EQ(model.Picture().zoomMode, 2);   // other pages untouched
    EXPECT_EQ(model.StartMs(), 5000);

    model.SetVolume(10);
    model.Reset(kCropPage);
    EXPECT_EQ(model.Picture().zoomMode, 0);
    EXPECT_EQ(model.Crop(), (ZRect{0, 0, 720, 480}));
    EXPECT_EQ(model.Picture().volume, 256);

    model.Reset(kTrimPage);
    EXPECT_EQ(model.StartMs(), 0);
    EXPECT_EQ(model.LengthMs(), 60000);
}

TEST(ClipEditModel, WholePictureCropIsTheUntouchedDefault)
{
    // A PAL title: the default crop stands for all 576 lines, and a whole-picture crop is
    // written back as the default, which every title reads as its whole picture.
    ClipItem entry = Entry(60000);
    ClipEditModel pal(entry, 720, 576);
    EXPECT_EQ(pal.Crop(), (ZRect{0, 0, 720, 576}));
    pal.SetVolume(512);
    ClipItem written = entry;
    pal.WriteTo(&written);
    EXPECT_EQ(written.picture.cropBottom, 480);
    EXPECT_EQ(written.picture.volume, 512);

    pal.SetCropEdge(ClipEditModel::kBottom, 500);
    pal.WriteTo(&written);
    EXPECT_EQ(written.picture.cropBottom, 500);
    // A crop from a larger picture is kept inside this one.
    written.picture.cropBottom = 560;
    ClipEditModel ntsc(written, 720, 480);
    EXPECT_EQ(ntsc.Crop(), (ZRect{0, 0, 720, 480}));
}

TEST(ClipEditModel, CropInThePanes)
{
    // A crop of (8, 0, 712, 480) on a 720 x 480 picture shown in a 380 x 284 pane.
    EXPECT_EQ(ViewOfCrop(ZRect{8, 0, 712, 480}, 720, 480, ZRect{0, 0, 380, 284}), (ZRect{4, 0, 376, 284}));
    // And back from the source view (a 16:9 picture in the editor's source area).
    const ZRect view = LetterboxRect(ZRect{14, 70, 394, 354}, 720, 480, {16, 9});
    EXPECT_EQ(view, (ZRect{14, 105, 394, 319}));
    EXPECT_EQ(CropOfView(view, view, 720, 480), (ZRect{0, 0, 720, 480}));
    EXPECT_EQ(CropOfView(ZRect{109, 105, 299, 319}, view, 720, 480), (ZRect{180, 0, 540, 480}));

    // A 16:9 zoom with a 4:3 output: the picture is letterboxed inside the output's 4:3
    // rectangle of the preview area.
    const OutputShape output{640, 480, {1, 1}};
    const ZRect area{406, 70, 786, 354};
    const ZRect frame = LetterboxRect(area, 640, 480, {4, 3});
    const ZRect zoomed = ZoomRect(area, output, Zoom16x9, ZRect{0, 0, 720, 480}, 720, 480, {16, 9});
    EXPECT_EQ(zoomed.left, frame.left);
    EXPECT_EQ(zoomed.right, frame.right);
    EXPECT_NEAR(zoomed.Height(), frame.Width() * 9.0 / 16.0, 1.0);
    EXPECT_NEAR(zoomed.top - frame.top, frame.bottom - zoomed.bottom, 1.0);
    // Full screen fills the frame; Keep Original keeps a 4:3 crop's shape in a 4:3 frame.
    EXPECT_EQ(ZoomRect(area, output, ZoomFullScreen, ZRect{100, 0, 300, 480}, 720, 480, {16, 9}), frame);
    const ZRect square = ZoomRect(area, output, ZoomKeepOriginal, ZRect{0, 0, 540, 480}, 720, 480, {16, 9});
    EXPECT_EQ(square.left, frame.left);
    EXPECT_EQ(square.right, frame.right);

    EXPECT_DOUBLE_EQ(ZoomPictureRatio(output, ZoomFullScreen), 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(ZoomPictureRatio(output, Zoom16x9), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(ZoomPictureRatio(OutputShape{720, 480, {8, 9}}, ZoomKeepOriginal), 4.0 / 3.0);
}

}  // namespace
