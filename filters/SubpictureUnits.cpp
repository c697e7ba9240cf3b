/*
 * Reassembles DVD subpicture units from PES payloads and reads the start, stop and forced-display
 * commands of their control sequences. SubpictureUnitAssembler keeps one partial unit, together
 * with the stamp of the payload that began it, and appends each completed unit to the caller's
 * list. ParseSubpictureControl then walks a unit's chain of control sequences to find its display
 * delays.
 */
#include "filters/SubpictureUnits.h"

namespace {

// A control sequence's delay counts 1024 ticks of the 90 kHz clock.
int64_t DelayTime(unsigned delay)
{
    // 1024 ticks of 90 kHz in 100 ns units is delay*1024*10,000,000/90,000 = delay*1024*1000/9, so
    // a delay of 90 gives 10,240,000, which is 1.024 s.
    return int64_t(delay) * 1024 * 1000 / 9;
}

unsigned Be16(const uint8_t* p)
{
    return unsigned(p[0]) << 8 | p[1];
}

constexpr int kMaxSequences = 64;

}  // namespace

bool ParseSubpictureControl(const uint8_t* unit, size_t size, SubpictureControl* control)
{
    *control = SubpictureControl{};
    // The first two bytes must give the unit's exact size, and the next two give the offset of the
    // first control sequence.
    if (!unit || size < 4 || Be16(unit) != size)
        return false;
    size_t at = Be16(unit + 2);
    // The cap ends a chain that keeps moving forward without reaching a sequence that points at
    // itself.
    for (int sequence = 0; sequence < kMaxSequences; ++sequence) {
        if (at < 4 || at + 4 > size)
            return false;
        const int64_t delay = DelayTime(Be16(unit + at));
        const size_t next = Be16(unit + at + 2);
        size_t p = at + 4;
        bool ended = false;
        while (p < size && !ended) {
            const uint8_t command = unit[p++];
            switch (command) {
            case 0x00:  // forced start
            case 0x01:  // start
                // Only the first start command counts, and its kind decides whether the unit is
                // forced.
                if (!control->shows) {
                    control->shows = true;
                    control->forced = command == 0x00;
                    control->startDelay = delay;
                }
                break;
            case 0x02:  // stop
                if (control->stopDelay < 0)
                    control->stopDelay = delay;
                break;
            case 0x03:  // colours
            case 0x04:  // contrast
                // Argument bytes are skipped unread; if they run past the end, the loop exits
                // without 0xFF and the unit is rejected.
                p += 2;
                break;
            case 0x05:  // display area
                p += 6;
                break;
            case 0x06:  // pixel data offsets
                p += 4;
                break;
            case 0x07:  // colour and contrast changes: a size that counts itself
                if (p + 2 > size || Be16(unit + p) < 2)
                    return false;
                p += Be16(unit + p);
                break;
            case 0xFF:
                ended = true;
                break;
            default:
                return false;
            }
        }
        if (!ended)
            return false;
        if (next == at)
            return true;  // the last sequence points at itself
        // Offsets must grow, so a chain cannot turn back on itself.
        if (next < at)
            return false;
        at = next;
    }
    return false;
}

void SubpictureUnitAssembler::Add(const uint8_t* data, size_t length, bool timed, int64_t time,
                                  std::vector<Unit>* done)
{
    if (timed) {
        m_lastTimed = true;
        m_lastTime = time;
    }
    // An unstamped payload that starts a unit takes the last stamp seen, and the timed flag stays
    // as it was.
    if (m_partial.data.empty() || timed) {
        m_partial.data.clear();
        m_partial.timed = m_lastTimed;
        m_partial.time = m_lastTime;
    }
    m_partial.data.insert(m_partial.data.end(), data, data + length);
    while (m_partial.data.size() >= 2) {
        const size_t size = Be16(m_partial.data.data());
        if (size < 4) {
            m_partial.data.clear();
            return;
        }
        if (m_partial.data.size() < size)
            return;
        Unit unit;
        unit.timed = m_partial.timed;
        unit.time = m_partial.time;
        // Every unit completed from the same buffer carries the stamp of the payload that began
        // it.
        unit.data.assign(m_partial.data.begin(), m_partial.data.begin() + ptrdiff_t(size));
        m_partial.data.erase(m_partial.data.begin(), m_partial.data.begin() + ptrdiff_t(size));
        done->push_back(std::move(unit));
    }
}
