// The crop tracker without a window: hit codes and their order, the move rules (minimum size
// before bounds, sliding along a bound), drags, notifications only on a change, and resizing
// with the shape kept.
#include <gtest/gtest.h>

#include <random>

#include "editor/CropTracker.h"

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

// Bounds (10, 20)-(410, 320), minimum 32 x 32, the rectangle (100, 100)-(200, 180).
class Tracker : public testing::Test {
protected:
    void SetUp() override
    {
        tracker.Init([this] { ++notified; }, ZRect{10, 20, 410, 320}, 32, 32);
        tracker.SetRect(ZRect{90, 80, 190, 160});
    }
    CropTracker tracker;
    int notified = 0;
};

TEST_F(Tracker, InitTakesTheWholeBoundsAndRectanglesAreRelativeToThem)
{
    CropTracker fresh;
    fresh.Init({}, ZRect{10, 20, 410, 320}, 32, 32);
    EXPECT_EQ(fresh.Rect(), (ZRect{10, 20, 410, 320}));
    EXPECT_EQ(fresh.GetRect(), (ZRect{0, 0, 400, 300}));
    EXPECT_EQ(tracker.Rect(), (ZRect{100, 100, 200, 180}));
    EXPECT_EQ(tracker.GetRect(), (ZRect{90, 80, 190, 160}));
    EXPECT_EQ(notified, 0);   // SetRect tells nobody
}

TEST_F(Tracker, HitCodesAndCursors)
{
    struct Case {
        int x, y;
        int code;
    } cases[] = {
        {100, 100, 1}, {101, 101, 1},                   // the corner pixel is the corner, not an edge
        {102, 100, 2}, {197, 101, 2},                   // top edge
        {198, 100, 3}, {199, 101, 3},                   // top-right corner
        {199, 102, 4}, {198, 177, 4},                   // right edge
        {199, 179, 5}, {198, 178, 5},                   // bottom-right corner
        {150, 179, 6},                                  // bottom edge
        {100, 179, 7}, {101, 178, 7},                   // bottom-left corner
        {100, 150, 8}, {101, 102, 8},                   // left edge
        {102, 102, 9}, {150, 140, 9}, {197, 177, 9},    // interior
        {99, 150, 0}, {200, 150, 0}, {150, 99, 0}, {150, 180, 0}, {0, 0, 0},   // outside: no hit
    };
    for (const Case& c : cases)
        EXPECT_EQ(tracker.HitTest({c.x, c.y}), c.code) << c.x << "," << c.y;

    EXPECT_EQ(CropTracker::CursorFor(1), CropTracker::Cursor::SizeNWSE);
    EXPECT_EQ(CropTracker::CursorFor(5), CropTracker::Cursor::SizeNWSE);
    EXPECT_EQ(CropTracker::CursorFor(3), CropTracker::Cursor::SizeNESW);
    EXPECT_EQ(CropTracker::CursorFor(7), CropTracker::Cursor::SizeNESW);
    EXPECT_EQ(CropTracker::CursorFor(2), CropTracker::Cursor::SizeNS);
    EXPECT_EQ(CropTracker::CursorFor(6), CropTracker::Cursor::SizeNS);
    EXPECT_EQ(CropTracker::CursorFor(4), CropTracker::Cursor::SizeWE);
    EXPECT_EQ(CropTracker::CursorFor(8), CropTracker::Cursor::SizeWE);
    EXPECT_EQ(CropTracker::CursorFor(9), CropTracker::Cursor::Move);
    EXPECT_EQ(tracker.UpdateCursor({0, 0}), CropTracker::Cursor::Default);
}

TEST_F(Tracker, WiderGrabBandsReachOutsideAndCornersStillWin)
{
    tracker.SetGrabMargins(6, 4);
    struct Case {
        int x, y;
        int code;
    } cases[] = {
        {96, 96, 1}, {105, 105, 1},   // a corner square reaching 4 out and 6 in
        {106, 96, 2}, {150, 105, 2},
        {96, 150, 8}, {95, 150, 0},   // 4 pixels outside the left edge, not 5
        {203, 150, 4}, {204, 150, 0},
        {106, 106, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tracker.HitTest({c.x, c.y}), c.code) << c.x << "," << c.y;
}

TEST_F(Tracker, MoveRules)
{
    struct Case {
        const char* what;
        int handle, dx, dy;
        ZRect expected;
    } cases[] = {
        {"right edge dragged left past the left edge stops at the minimum width", 4, -150, 0, {100, 100, 132, 180}},
        {"left edge dragged right past the right edge", 8, 150, 0, {168, 100, 200, 180}},
        {"top edge dragged down past the bottom", 2, 0, 200, {100, 148, 200, 180}},
        {"bottom edge dragged up past the top", 6, 0, -200, {100, 100, 200, 132}},
        {"left edge stops at the bound", 8, -500, 0, {10, 100, 200, 180}},
        {"top edge stops at the bound", 2, 0, -500, {100, 20, 200, 180}},
        {"bottom-right corner stops at both bounds", 5, 500, 500, {100, 100, 410, 320}},
        {"top-left corner", 1, -20, 30, {80, 130, 200, 180}},
        {"top-left corner past the opposite one: minimum size", 1, 300, 300, {168, 148, 200, 180}},
        {"top-right corner", 3, 10, -10, {100, 90, 210, 180}},
        {"bottom-left corner", 7, -10, 10, {90, 100, 200, 190}},
        {"no movement changes nothing", 4, 0, 0, {100, 100, 200, 180}},
        {"the whole rectangle moves", 9, 15, -25, {115, 75, 215, 155}},
        {"the whole rectangle slides along the left bound", 9, -500, 40, {10, 140, 110, 220}},
        {"and into the bottom-right corner, its size kept", 9, 500, 500, {310, 240, 410, 320}},
    };
    for (const Case& c : cases) {
        tracker.SetRect(ZRect{90, 80, 190, 160});
        notified = 0;
        const bool changed = tracker.Move(c.handle, c.dx, c.dy);
        EXPECT_EQ(tracker.Rect(), c.expected) << c.what;
        const bool differs = !(c.expected == ZRect{100, 100, 200, 180});
        EXPECT_EQ(changed, differs) << c.what;
        EXPECT_EQ(notified, differs ? 1 : 0) << c.what;
    }
}

TEST_F(Tracker, MinimumSizeComesBeforeTheBound)
{
    // Only the edge that moves is corrected: the right edge dragged far left stops at the
    // minimum width from the left edge.
    tracker.SetRect(ZRect{0, 0, 40, 40});
    tracker.Move(4, -100, 0);
    EXPECT_EQ(tracker.GetRect(), (ZRect{0, 0, 32, 40}));
    // The minimum is applied before the bound: near the right bound a rectangle narrower than
    // the minimum stays as it is (the bound cuts the minimum's correction).
    tracker.SetRect(ZRect{380, 0, 400, 40});
    tracker.Move(4, 0, 0);
    EXPECT_EQ(tracker.GetRect(), (ZRect{380, 0, 400, 40}));
    tracker.Move(4, -5, 0);
    EXPECT_EQ(tracker.GetRect(), (ZRect{380, 0, 400, 40}));
}

TEST_F(Tracker, DragsStartOnlyOnAHandleAndNotifyOnlyChanges)
{
    EXPECT_FALSE(tracker.BeginDrag({50, 50}));                 // outside the rectangle
    EXPECT_FALSE(tracker.Dragging());
    EXPECT_FALSE(tracker.BeginDrag({150, 140}, true));         // another window holds the pointer
    EXPECT_FALSE(tracker.Dragging());

    ASSERT_TRUE(tracker.BeginDrag({199, 179}));                // bottom-right corner
    EXPECT_EQ(tracker.DraggedHandle(), 5);
    tracker.DragTo({199, 179});                                // no movement: nothing told
    EXPECT_EQ(notified, 0);
    tracker.DragTo({219, 189});
    tracker.DragTo({229, 199});
    EXPECT_EQ(notified, 2);
    tracker.EndDrag({239, 199});
    EXPECT_EQ(notified, 3);
    EXPECT_FALSE(tracker.Dragging());
    EXPECT_EQ(tracker.Rect(), (ZRect{100, 100, 240, 200}));
    tracker.DragTo({300, 300});                                // after the release: nothing
    EXPECT_EQ(notified, 3);

    // A drag out of the bounds and back: the rectangle follows the pointer's movement, not its
    // place, as the rules apply to each step.
    ASSERT_TRUE(tracker.BeginDrag({150, 150}));
    tracker.DragTo({-500, 150});
    EXPECT_EQ(tracker.Rect(), (ZRect{10, 100, 150, 200}));
    tracker.EndDrag({-490, 150});
    EXPECT_EQ(tracker.Rect(), (ZRect{20, 100, 160, 200}));
}

TEST_F(Tracker, ShapeKeptWhileResizing)
{
    tracker.SetAspectLock(4.0 / 3.0);
    struct Case {
        const char* what;
        int handle, dx, dy;
        ZRect expected;
    } cases[] = {
        {"a corner follows the larger of its two directions", 5, 40, 0, {110, 120, 270, 240}},
        {"a corner stops at the nearer bound, shape kept", 5, 1000, 1000, {110, 120, 377, 320}},
        {"an edge grows the other direction about the middle", 4, 40, 0, {110, 105, 270, 225}},
        {"a corner dragged past the opposite one: minimum size in shape", 1, 500, 500, {187, 178, 230, 210}},
        {"the top edge keeps the bottom one", 2, 0, -30, {90, 90, 250, 210}},
        {"moving the whole rectangle is not affected", 9, 5, 5, {115, 125, 235, 215}},
    };
    for (const Case& c : cases) {
        tracker.SetRect(ZRect{100, 100, 220, 190});   // (110,120)-(230,210): 120 x 90, 4:3
        tracker.Move(c.handle, c.dx, c.dy);
        EXPECT_EQ(tracker.Rect(), c.expected) << c.what;
    }

    // Whatever the pointer does, the rectangle stays inside the bounds, at least the minimum
    // and in shape to a pixel.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> handle(1, 9), step(-120, 120);
    for (int i = 0; i < 2000; ++i) {
        tracker.Move(handle(random), step(random), step(random));
        const ZRect r = tracker.Rect();
        ASSERT_GE(r.left, 10);
        ASSERT_GE(r.top, 20);
        ASSERT_LE(r.right, 410);
        ASSERT_LE(r.bottom, 320);
        ASSERT_GE(r.Width(), 32);
        ASSERT_GE(r.Height(), 24);
        ASSERT_NEAR(double(r.Width()), r.Height() * 4.0 / 3.0, 1.0) << r;
    }
}

}  // namespace
