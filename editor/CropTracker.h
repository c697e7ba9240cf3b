// CropTracker: moves and resizes the clip editor's crop rectangle with the mouse. A plain value
// owned by the editor, not a window: the editor forwards the pointer to it and is told through
// the notify callback after every change of the rectangle. It knows nothing about the video;
// it works in the owner's pixels inside a bounding rectangle (the source view rectangle).
//
// Handles (hit codes) are bands along the rectangle's edges, tested in the order of their
// codes, so a corner wins over the edges next to it:
//   1 top-left, 2 top, 3 top-right, 4 right, 5 bottom-right, 6 bottom, 7 bottom-left, 8 left,
//   9 the interior (moves the whole rectangle); 0 no hit.
// The bands are `inside` pixels thick inside the edge (2 by default) and reach `outside`
// pixels beyond it (0 by default).
//
// Threads: belongs to the thread of its owner (the user-interface thread); nothing locks.
#pragma once

#include <cstdint>
#include <functional>

#include "graph/FormatBlocks.h"

class CropTracker {
public:
    enum Handle : int {
        kNone = 0,
        kTopLeft = 1,
        kTop = 2,
        kTopRight = 3,
        kRight = 4,
        kBottomRight = 5,
        kBottom = 6,
        kBottomLeft = 7,
        kLeft = 8,
        kInside = 9,
    };
    // The cursor a handle shows; the owner maps these to its own cursors.
    enum class Cursor { Default, SizeWE, SizeNS, SizeNWSE, SizeNESW, Move };

    struct Point {
        int32_t x = 0, y = 0;
    };

    // Stores the callback, the bounds (owner pixels) and the smallest size the user can drag
    // to; the rectangle becomes the whole bounds.
    void Init(std::function<void()> notify, const ZRect& bounds, int32_t minWidth, int32_t minHeight);
    // `rect` is relative to the bounds' top-left corner; stored without clamping and without
    // notification.
    void SetRect(const ZRect& rect);
    // The rectangle relative to the bounds' top-left corner.
    ZRect GetRect() const;
    // The rectangle in owner pixels.
    const ZRect& Rect() const { return m_rect; }
    const ZRect& Bounds() const { return m_bounds; }

    // How far the handle bands reach inside and outside the rectangle's edges.
    void SetGrabMargins(int32_t inside, int32_t outside);
    // Resizing keeps width / height at `ratio` (owner pixels); 0 resizes freely. Moving the
    // whole rectangle is not affected.
    void SetAspectLock(double ratio) { m_ratio = ratio > 0 ? ratio : 0; }
    double AspectLock() const { return m_ratio; }

    int HitTest(Point point) const;
    static Cursor CursorFor(int handle);
    // The cursor for the pointer at `point`: the handle's when there is a hit (the owner then
    // reports the cursor as set), Cursor::Default otherwise.
    Cursor UpdateCursor(Point point) const { return CursorFor(HitTest(point)); }

    // A left-button press at `point`. Starts a drag of the handle under it and returns true;
    // returns false and does nothing when another window holds the pointer or nothing is hit.
    bool BeginDrag(Point point, bool pointerHeldElsewhere = false);
    // While dragging: the pointer moved to `point`; the handle moves by the difference from
    // the last point.
    void DragTo(Point point);
    // The button was released at `point` (a last move), or the drag was cancelled (no point).
    void EndDrag(Point point);
    void CancelDrag() { m_dragged = kNone; }
    bool Dragging() const { return m_dragged != kNone; }
    int DraggedHandle() const { return m_dragged; }

    // Applies the move rules to `handle` with the pointer moved by (dx, dy): the minimum size
    // first, then the bounds. A rectangle that differs becomes current and is notified; true
    // then.
    bool Move(int handle, int32_t dx, int32_t dy);

private:
    ZRect FreeMove(int handle, int32_t dx, int32_t dy) const;
    ZRect LockedResize(int handle, int32_t dx, int32_t dy) const;

    std::function<void()> m_notify;
    ZRect m_bounds;
    int32_t m_minWidth = 0, m_minHeight = 0;
    ZRect m_rect;
    int32_t m_inside = 2, m_outside = 0;
    double m_ratio = 0;
    int m_dragged = kNone;
    Point m_last;
};
