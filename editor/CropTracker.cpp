/*
 * Turns pointer presses and moves into a crop rectangle kept inside fixed bounds. HitTest picks a
 * handle band; BeginDrag records it and the press point; each DragTo passes the movement since the
 * last point to Move. Move uses the free rules or, while an aspect lock is set and an edge or
 * corner is dragged, the shape-keeping rules. It stores the new rectangle and calls the notify
 * callback only when something changed. The rectangle is kept in owner pixels; SetRect and GetRect
 * convert to and from positions relative to the bounds.
 */
#include "editor/CropTracker.h"

#include <algorithm>
#include <cmath>

namespace {

bool Same(const ZRect& a, const ZRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Half-open, as pixels are: [left, right) x [top, bottom).
bool Contains(int32_t left, int32_t top, int32_t right, int32_t bottom, CropTracker::Point p)
{
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
}

}  // namespace

void CropTracker::Init(std::function<void()> notify, const ZRect& bounds, int32_t minWidth, int32_t minHeight)
{
    m_notify = std::move(notify);
    m_bounds = bounds;
    m_minWidth = minWidth;
    m_minHeight = minHeight;
    m_rect = bounds;
    m_dragged = kNone;
}

void CropTracker::SetRect(const ZRect& rect)
{
    // Offsets only: with bounds at (10, 20), {0, 0, 100, 50} is stored as {10, 20, 110, 70}.
    m_rect = ZRect{rect.left + m_bounds.left, rect.top + m_bounds.top, rect.right + m_bounds.left,
                   rect.bottom + m_bounds.top};
}

ZRect CropTracker::GetRect() const
{
    return ZRect{m_rect.left - m_bounds.left, m_rect.top - m_bounds.top, m_rect.right - m_bounds.left,
                 m_rect.bottom - m_bounds.top};
}

void CropTracker::SetGrabMargins(int32_t inside, int32_t outside)
{
    // An inside margin of at least 1 keeps every band at least one pixel deep, so edges can always
    // be grabbed.
    m_inside = std::max(1, inside);
    m_outside = std::max(0, outside);
}

int CropTracker::HitTest(Point p) const
{
    const int32_t l = m_rect.left, t = m_rect.top, r = m_rect.right, b = m_rect.bottom;
    // Bands are tested in handle order, so corners win where bands overlap. With l = t = 100, g =
    // 2 and o = 0, the point (101, 101) is top-left, while (105, 101) is top.
    const int32_t g = m_inside, o = m_outside;
    if (Contains(l - o, t - o, l + g, t + g, p))
        return kTopLeft;
    if (Contains(l + g, t - o, r - g, t + g, p))
        return kTop;
    if (Contains(r - g, t - o, r + o, t + g, p))
        return kTopRight;
    if (Contains(r - g, t + g, r + o, b - g, p))
        return kRight;
    if (Contains(r - g, b - g, r + o, b + o, p))
        return kBottomRight;
    if (Contains(l + g, b - g, r - g, b + o, p))
        return kBottom;
    if (Contains(l - o, b - g, l + g, b + o, p))
        return kBottomLeft;
    if (Contains(l - o, t + g, l + g, b - g, p))
        return kLeft;
    if (Contains(l + g, t + g, r - g, b - g, p))
        return kInside;
    return kNone;
}

CropTracker::Cursor CropTracker::CursorFor(int handle)
{
    switch (handle) {
    case kTopLeft:
    case kBottomRight: return Cursor::SizeNWSE;
    case kTopRight:
    case kBottomLeft: return Cursor::SizeNESW;
    case kTop:
    case kBottom: return Cursor::SizeNS;
    case kRight:
    case kLeft: return Cursor::SizeWE;
    case kInside: return Cursor::Move;
    default: return Cursor::Default;
    }
}

bool CropTracker::BeginDrag(Point point, bool pointerHeldElsewhere)
{
    // A second press while a drag is running is refused, so the first drag's handle and last point
    // stay intact.
    if (pointerHeldElsewhere || m_dragged != kNone)
        return false;
    const int handle = HitTest(point);
    if (handle == kNone)
        return false;
    m_dragged = handle;
    m_last = point;
    return true;
}

void CropTracker::DragTo(Point point)
{
    if (m_dragged == kNone)
        return;
    // The movement is relative to the last pointer position, not to the press point, so each step
    // adds to the rectangle's current state.
    Move(m_dragged, point.x - m_last.x, point.y - m_last.y);
    m_last = point;
}

void CropTracker::EndDrag(Point point)
{
    DragTo(point);
    m_dragged = kNone;
}

bool CropTracker::Move(int handle, int32_t dx, int32_t dy)
{
    // The lock applies only to codes 1 to 8; the interior (9) always moves freely and keeps its
    // size.
    const bool locked = m_ratio > 0 && handle >= kTopLeft && handle <= kLeft;
    const ZRect moved = locked ? LockedResize(handle, dx, dy) : FreeMove(handle, dx, dy);
    if (Same(moved, m_rect))
        return false;
    m_rect = moved;
    if (m_notify)
        m_notify();
    return true;
}

ZRect CropTracker::FreeMove(int handle, int32_t dx, int32_t dy) const
{
    int32_t l = m_rect.left, t = m_rect.top, r = m_rect.right, b = m_rect.bottom;
    const int32_t mw = m_minWidth, mh = m_minHeight;
    const int32_t L = m_bounds.left, T = m_bounds.top, R = m_bounds.right, B = m_bounds.bottom;
    // Each edge that moves: its minimum-size correction, then its bound.
    auto moveLeft = [&](int32_t d) {
        l += d;
        // The minimum size is applied before the bound, so the bound wins. With mw 32, R 300 and l
        // 280, dragging right gives r = min(312, 300) = 300, which is only 20 wide.
        if (r - l < mw)
            l = r - mw;
        l = std::max(l, L);
    };
    auto moveRight = [&](int32_t d) {
        r += d;
        if (r - l < mw)
            r = l + mw;
        r = std::min(r, R);
    };
    auto moveTop = [&](int32_t d) {
        t += d;
        if (b - t < mh)
            t = b - mh;
        t = std::max(t, T);
    };
    auto moveBottom = [&](int32_t d) {
        b += d;
        if (b - t < mh)
            b = t + mh;
        b = std::min(b, B);
    };
    switch (handle) {
    case kTopLeft: moveLeft(dx); moveTop(dy); break;
    case kTop: moveTop(dy); break;
    case kTopRight: moveRight(dx); moveTop(dy); break;
    case kRight: moveRight(dx); break;
    case kBottomRight: moveRight(dx); moveBottom(dy); break;
    case kBottom: moveBottom(dy); break;
    case kBottomLeft: moveLeft(dx); moveBottom(dy); break;
    case kLeft: moveLeft(dx); break;
    case kInside: {
        const int32_t w = r - l, h = b - t;
        l += dx;
        r += dx;
        t += dy;
        b += dy;
        // Each side is corrected in turn, keeping the width and height. A rectangle wider than the
        // bounds ends flush with the right bound, because that correction comes last.
        if (l < L) {
            l = L;
            r = l + w;
        }
        if (r > R) {
            r = R;
            l = r - w;
        }
        if (t < T) {
            t = T;
            b = t + h;
        }
        if (b > B) {
            b = B;
            t = b - h;
        }
        break;
    }
    default: break;
    }
    return ZRect{l, t, r, b};
}

// Resizing with the shape kept. A corner keeps the opposite corner in place and follows
// whichever of the pointer's two directions asks for the larger rectangle; an edge keeps the
// opposite edge and grows or shrinks the other direction about the rectangle's middle. The
// minimum size comes first, then the bounds (which shrink the rectangle, shape kept).
ZRect CropTracker::LockedResize(int handle, int32_t dx, int32_t dy) const
{
    const double ratio = m_ratio;
    const int32_t l = m_rect.left, t = m_rect.top, r = m_rect.right, b = m_rect.bottom;
    const int32_t L = m_bounds.left, T = m_bounds.top, R = m_bounds.right, B = m_bounds.bottom;
    // The smallest height must also meet the minimum width at this ratio: with 16:9 and both
    // minimums at 32, 32 / 1.78 is 18, so 32 is used.
    const double minHeight = std::max(double(m_minHeight), m_minWidth / ratio);
    // Rounds half up, to whole pixels.
    auto whole = [](double v) { return int32_t(std::floor(v + 0.5)); };

    const bool corner = handle == kTopLeft || handle == kTopRight || handle == kBottomRight || handle == kBottomLeft;
    if (corner) {
        const int sx = (handle == kTopRight || handle == kBottomRight) ? 1 : -1;
        const int sy = (handle == kBottomRight || handle == kBottomLeft) ? 1 : -1;
        const int32_t ax = sx > 0 ? l : r, ay = sy > 0 ? t : b;
        const double w0 = sx * ((sx > 0 ? r : l) + dx - ax);
        const double h0 = sy * ((sy > 0 ? b : t) + dy - ay);
        // Worked example: bottom-right corner, rectangle {0, 0, 160, 90}, ratio 16:9, bounds {0,
        // 0, 320, 180}, dx 32. Then w0 = 192 and h0 = 90; 192 / ratio = 108 is the larger, so H =
        // 108 and W = 192, giving {0, 0, 192, 108} with the top-left anchor fixed.
        double h = std::max({h0, w0 / ratio, minHeight});
        const double maxW = sx > 0 ? R - ax : ax - L;
        const double maxH = sy > 0 ? B - ay : ay - T;
        h = std::min({h, maxH, maxW / ratio});
        int32_t H = std::min(whole(h), int32_t(maxH));
        int32_t W = std::min(whole(H * ratio), int32_t(maxW));
        H = std::max(H, 1);
        W = std::max(W, 1);
        return ZRect{sx > 0 ? ax : ax - W, sy > 0 ? ay : ay - H, sx > 0 ? ax + W : ax, sy > 0 ? ay + H : ay};
    }

    if (handle == kRight || handle == kLeft) {
        const int sx = handle == kRight ? 1 : -1;
        const int32_t ax = sx > 0 ? l : r;
        double w = sx * ((sx > 0 ? r : l) + dx - ax);
        w = std::max(w, minHeight * ratio);
        // The width is also limited so that its matching height fits the bounds' height.
        w = std::min({w, double(sx > 0 ? R - ax : ax - L), (B - T) * ratio});
        const int32_t W = std::max(whole(w), 1);
        const int32_t H = std::clamp(whole(W / ratio), 1, B - T);
        // Integer halving centres the new height on the old middle, then stays inside the bounds.
        // For {0, 0, 160, 90} dragged right by 32, H = 108 and top = (90 - 108) / 2 = -9, which
        // becomes T.
        const int32_t top = std::clamp((t + b - H) / 2, T, B - H);
        return ZRect{sx > 0 ? ax : ax - W, top, sx > 0 ? ax + W : ax, top + H};
    }

    const int sy = handle == kBottom ? 1 : -1;
    const int32_t ay = sy > 0 ? t : b;
    double h = sy * ((sy > 0 ? b : t) + dy - ay);
    h = std::max(h, minHeight);
    h = std::min({h, double(sy > 0 ? B - ay : ay - T), (R - L) / ratio});
    const int32_t H = std::max(whole(h), 1);
    const int32_t W = std::clamp(whole(H * ratio), 1, R - L);
    // Same as the left and right edges with the axes swapped: the new width is centred on the old
    // middle and kept inside the bounds.
    const int32_t left = std::clamp((l + r - W) / 2, L, R - W);
    return ZRect{left, sy > 0 ? ay : ay - H, left + W, sy > 0 ? ay + H : ay};
}
