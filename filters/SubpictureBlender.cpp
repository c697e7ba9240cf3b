/*
 * Gathers subpicture units from stream packets, decodes each into coloured rectangles with a
 * display interval on the stream's time line, and alpha-blends those due at a picture's time into
 * a YV12 picture. Add collects bytes in m_partial until a unit's size field is met, then
 * DecodeLocked turns the unit into an entry of m_units and closes any open-ended unit before it.
 * Blend drops ended units from the front and draws the rest whose interval covers the time. Every
 * public method takes m_lock before touching the decoder, the partial buffer or the unit list, and
 * DecodeLocked expects it held.
 */
#include "filters/SubpictureBlender.h"

#include <algorithm>

namespace {

// The most units kept at once; older ones go first.
constexpr size_t kMaxUnits = 64;

}  // namespace

CSubpictureBlender::CSubpictureBlender() = default;

CSubpictureBlender::~CSubpictureBlender() = default;

void CSubpictureBlender::SetPalette(const uint32_t palette[16])
{
    std::lock_guard lock(m_lock);
    m_decoder.SetPalette(palette);
}

void CSubpictureBlender::Clear()
{
    std::lock_guard lock(m_lock);
    m_partial.clear();
    m_units.clear();
    m_decoder.Reset();
}

size_t CSubpictureBlender::Count()
{
    std::lock_guard lock(m_lock);
    return m_units.size();
}

void CSubpictureBlender::Add(const uint8_t* data, size_t length, bool timed, REFERENCE_TIME start)
{
    std::lock_guard lock(m_lock);
    // A stamp is remembered so that a unit begun later by an unstamped packet still gets a time.
    if (timed)
        m_lastTime = start;
    // A unit starts with its 16-bit size; a stamped packet starts a new unit.
    if (m_partial.empty() || timed) {
        // Clearing here drops any unfinished unit when a stamped packet arrives.
        m_partial.clear();
        m_partialTime = timed ? start : m_lastTime;
    }
    m_partial.insert(m_partial.end(), data, data + length);
    while (m_partial.size() >= 2) {
        // The size is big-endian and counts the two size bytes too: bytes 0x01 0x20 mean a
        // 288-byte unit, so decoding waits until 288 bytes have gathered.
        const size_t size = size_t(m_partial[0]) << 8 | m_partial[1];
        if (size < 4) {  // not a unit: drop what was gathered
            m_partial.clear();
            return;
        }
        if (m_partial.size() < size)
            return;
        DecodeLocked(m_partial.data(), size, m_partialTime);
        // Bytes past this unit stay in the buffer and are read as the next unit's size, under the
        // same time.
        m_partial.erase(m_partial.begin(), m_partial.begin() + ptrdiff_t(size));
    }
}

void CSubpictureBlender::DecodeLocked(const uint8_t* data, size_t length, REFERENCE_TIME time)
{
    DecodedSubpicture decoded;
    if (!m_decoder.Decode(data, length, &decoded))
        return;
    Unit unit;
    // Milliseconds become 100 ns units: a startMs of 500 adds 5,000,000.
    unit.start = time + REFERENCE_TIME(decoded.startMs) * 10000;
    // A negative stopMs (no stop command) leaves the unit open-ended until a later unit closes it.
    unit.stop = decoded.stopMs < 0 ? INT64_MAX : time + REFERENCE_TIME(decoded.stopMs) * 10000;
    unit.rects = std::move(decoded.rects);

    // A new unit ends the one still open before it; one with nothing to show only does that.
    for (Unit& u : m_units)
        if (u.stop == INT64_MAX && u.start <= unit.start)
            u.stop = unit.start;
    if (unit.rects.empty())
        return;
    m_units.push_back(std::move(unit));
    // The oldest units go first, so at most kMaxUnits are kept.
    while (m_units.size() > kMaxUnits)
        m_units.pop_front();
}

void CSubpictureBlender::Blend(REFERENCE_TIME time, uint8_t* picture, int32_t width, int32_t height)
{
    std::lock_guard lock(m_lock);
    // Units that ended before this picture will not show again (pictures come in order).
    while (!m_units.empty() && m_units.front().stop <= time && m_units.front().stop != INT64_MAX)
        m_units.pop_front();
    uint8_t* yPlane = picture;
    // YV12 stores Y, then V, then U, with chroma at half size each way: for 720x576 the V plane
    // begins at 414720 and the U plane at 518400.
    uint8_t* vPlane = picture + size_t(width) * height;
    uint8_t* uPlane = vPlane + size_t(width / 2) * (height / 2);
    const int32_t cw = width / 2, chh = height / 2;
    for (const Unit& unit : m_units) {
        // The stop is exclusive, and an open unit's INT64_MAX keeps it shown at any later time.
        if (time < unit.start || time >= unit.stop)
            continue;
        for (const SubpictureRect& r : unit.rects) {
            const int32_t x0 = std::max(0, r.x), y0 = std::max(0, r.y);
            // The rectangle is clipped to the picture, so a partly off-screen rectangle draws only
            // its visible part.
            const int32_t x1 = std::min(width, r.x + r.w), y1 = std::min(height, r.y + r.h);
            for (int32_t y = y0; y < y1; ++y) {
                const uint8_t* idx = r.indices.data() + size_t(y - r.y) * r.w;
                uint8_t* row = yPlane + size_t(y) * width;
                for (int32_t x = x0; x < x1; ++x) {
                    const SubpictureRect::Colour& c = r.colours[idx[x - r.x]];
                    // Alpha 255 replaces the sample and alpha 0 leaves it; between the two it is a
                    // weighted mean, e.g. alpha 128 with y 16 over a sample of 200 gives
                    // (200*127+16*128)/255 = 107.
                    if (c.a)
                        row[x] = uint8_t((row[x] * (255 - c.a) + c.y * c.a) / 255);
                }
            }
            // Each chroma sample takes the colour of the luma pixel at (2cx, 2cy), and only
            // samples whose pixel lies in the rectangle change; with y0 at 5 the first row is cy
            // 3, which is luma row 6.
            for (int32_t cy = (y0 + 1) / 2; cy < std::min(chh, (y1 + 1) / 2); ++cy) {
                const int32_t sy = cy * 2;
                if (sy < r.y || sy >= r.y + r.h)
                    continue;
                for (int32_t cx = (x0 + 1) / 2; cx < std::min(cw, (x1 + 1) / 2); ++cx) {
                    const int32_t sx = cx * 2;
                    if (sx < r.x || sx >= r.x + r.w)
                        continue;
                    const SubpictureRect::Colour& c = r.colours[r.indices[size_t(sy - r.y) * r.w + (sx - r.x)]];
                    if (!c.a)
                        continue;
                    // V and U share one offset because both planes are cw wide.
                    uint8_t& v = vPlane[size_t(cy) * cw + cx];
                    uint8_t& u = uPlane[size_t(cy) * cw + cx];
                    v = uint8_t((v * (255 - c.a) + c.v * c.a) / 255);
                    u = uint8_t((u * (255 - c.a) + c.u * c.a) / 255);
                }
            }
        }
    }
}
