#include "filters/SubpictureCleaning.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Alpha from which a colour counts as drawn.
constexpr uint8_t kOpaque = 128;
// Where the scaled letters are cut into ink and paper: a little below half, so that the thin
// strokes of a DVD's letters come out a little bolder (they read better so).
constexpr double kInkLevel = 96;

struct ColourUse {
    int64_t pixels = 0;
    int64_t borderPixels = 0;  // pixels next to a clear one (or the edge of the picture)
    int luma = 0;
};

bool Clear(const SubpictureRect& r, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= r.w || y >= r.h)
        return true;
    return r.colours[r.indices[size_t(y) * r.w + x]].a < kOpaque;
}

}  // namespace

bool CleanSubpictureText(const DecodedSubpicture& picture, int scale, int margin, GreyImage* out)
{
    *out = GreyImage{};
    scale = std::clamp(scale, 1, 8);
    margin = std::clamp(margin, 0, 256);

    // The area the rectangles cover.
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const SubpictureRect& r : picture.rects) {
        if (r.w <= 0 || r.h <= 0 || r.indices.size() != size_t(r.w) * size_t(r.h))
            continue;
        x0 = std::min(x0, r.x);
        y0 = std::min(y0, r.y);
        x1 = std::max(x1, r.x + r.w);
        y1 = std::max(y1, r.y + r.h);
    }
    if (x0 >= x1 || y0 >= y1 || x1 - x0 > kMaxCleanedSide || y1 - y0 > kMaxCleanedSide)
        return false;

    // How each drawn colour is used. Rectangles keep their own colours, so a colour is known
    // by its brightness and alpha.
    ColourUse uses[256];  // by luma
    bool any = false;
    for (const SubpictureRect& r : picture.rects) {
        if (r.w <= 0 || r.h <= 0 || r.indices.size() != size_t(r.w) * size_t(r.h))
            continue;
        for (int32_t y = 0; y < r.h; ++y)
            for (int32_t x = 0; x < r.w; ++x) {
                const SubpictureRect::Colour& c = r.colours[r.indices[size_t(y) * r.w + x]];
                if (c.a < kOpaque)
                    continue;
                ColourUse& u = uses[c.y];
                u.luma = c.y;
                ++u.pixels;
                if (Clear(r, x - 1, y) || Clear(r, x + 1, y) || Clear(r, x, y - 1) || Clear(r, x, y + 1))
                    ++u.borderPixels;
                any = true;
            }
    }
    if (!any)
        return false;

    // The outline borders the clear area most (by share of its pixels); with one colour
    // alone there is none. The letters stand furthest from it, weighed by how much is drawn.
    int drawn = 0, outline = -1;
    double outlineShare = -1;
    for (int l = 0; l < 256; ++l) {
        if (!uses[l].pixels)
            continue;
        ++drawn;
        const double share = double(uses[l].borderPixels) / double(uses[l].pixels);
        if (share > outlineShare) {
            outlineShare = share;
            outline = l;
        }
    }
    int letters = -1;
    if (drawn == 1) {
        letters = outline;
        outline = -1;
    } else {
        double best = -1;
        for (int l = 0; l < 256; ++l) {
            if (!uses[l].pixels || l == outline)
                continue;
            const double weight = double(std::abs(l - outline)) * double(uses[l].pixels);
            if (weight > best) {
                best = weight;
                letters = l;
            }
        }
    }
    // Ink by brightness: 1 for the letters' colour, 0 for the outline's, shades between.
    uint8_t ink[256];
    for (int l = 0; l < 256; ++l) {
        if (outline < 0 || letters == outline)
            ink[l] = l == letters ? 255 : 0;
        else {
            const double t = double(l - outline) / double(letters - outline);
            ink[l] = uint8_t(std::clamp(t, 0.0, 1.0) * 255 + 0.5);
        }
    }

    // The letters at their own size: 255 ink, 0 elsewhere.
    const int32_t w = x1 - x0, h = y1 - y0;
    std::vector<uint8_t> small(size_t(w) * h, 0);
    for (const SubpictureRect& r : picture.rects) {
        if (r.w <= 0 || r.h <= 0 || r.indices.size() != size_t(r.w) * size_t(r.h))
            continue;
        for (int32_t y = 0; y < r.h; ++y)
            for (int32_t x = 0; x < r.w; ++x) {
                const SubpictureRect::Colour& c = r.colours[r.indices[size_t(y) * r.w + x]];
                if (c.a >= kOpaque)
                    small[size_t(y + r.y - y0) * w + (x + r.x - x0)] =
                        std::max(small[size_t(y + r.y - y0) * w + (x + r.x - x0)], ink[c.y]);
            }
    }

    // Scaled up bilinearly and cut at kInkLevel: smooth edges, two levels.
    out->width = w * scale + 2 * margin;
    out->height = h * scale + 2 * margin;
    out->pixels.assign(size_t(out->width) * out->height, 255);
    for (int32_t Y = 0; Y < h * scale; ++Y) {
        const double sy = (Y + 0.5) / scale - 0.5;
        const int32_t ya = std::clamp(int32_t(sy < 0 ? -1 : sy), 0, h - 1);
        const int32_t yb = std::min(ya + 1, h - 1);
        const double fy = std::clamp(sy - ya, 0.0, 1.0);
        uint8_t* row = out->pixels.data() + size_t(Y + margin) * out->width + margin;
        for (int32_t X = 0; X < w * scale; ++X) {
            const double sx = (X + 0.5) / scale - 0.5;
            const int32_t xa = std::clamp(int32_t(sx < 0 ? -1 : sx), 0, w - 1);
            const int32_t xb = std::min(xa + 1, w - 1);
            const double fx = std::clamp(sx - xa, 0.0, 1.0);
            const double top = small[size_t(ya) * w + xa] * (1 - fx) + small[size_t(ya) * w + xb] * fx;
            const double bottom = small[size_t(yb) * w + xa] * (1 - fx) + small[size_t(yb) * w + xb] * fx;
            const double v = top * (1 - fy) + bottom * fy;
            row[X] = v >= kInkLevel ? 0 : 255;
        }
    }
    return true;
}
