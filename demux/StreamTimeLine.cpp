/*
 * Maps the stamps of packets onto one time line in two modes. With cells, a stamp is placed
 * relative to its cell's origin and start, and a pack-clock break inside the cell moves the rest
 * of that cell. Without cells, each pack-clock break becomes a running offset, stored by byte
 * position. OnPack should see each pack header before Place is asked about the stamps behind it.
 * Restart resets the clock-following state after a seek.
 */
#include "demux/StreamTimeLine.h"

#include <algorithm>

#include "demux/Packet.h"

namespace {

// Two pack clock references lie at most 0.7 s apart; with some slack, more than this forward
// (or any step back beyond rounding) is a new clock.
constexpr int64_t kClockForwardLimit = 10000000;  // 1 s
constexpr int64_t kClockBackSlack = 10000;        // 1 ms

}  // namespace

// Each known origin is converted from 90 kHz to 100 ns and gets the reader's offset. A negative
// origin marks the cell's origin as unknown, to be taken from the first stamp read in that cell.
void StreamTimeLine::SetCells(const std::vector<TitleCellTime>& cells, int64_t ptsOffset)
{
    m_cells.clear();
    for (const TitleCellTime& c : cells) {
        Cell cell;
        cell.cell = c;
        cell.originKnown = c.origin >= 0;
        if (cell.originKnown)
            cell.origin = c.origin * 10000 / 90 + ptsOffset;
        m_cells.push_back(cell);
    }
    m_current = SIZE_MAX;
}

int64_t StreamTimeLine::CellStartFor(int64_t time) const
{
    if (m_cells.empty())
        return 0;
    const TitleCellTime& last = m_cells.back().cell;
    // Times at or past the end of the last cell map to last.endByte. Otherwise the last cell in
    // list order whose start is at or before `time` wins, and earlier times get the first cell's
    // byte.
    if (time >= last.start + last.length)
        return last.endByte;
    int64_t byte = m_cells.front().cell.firstByte;
    for (const Cell& c : m_cells)
        if (c.cell.start <= time)
            byte = c.cell.firstByte;
    return byte;
}

void StreamTimeLine::Restart(int64_t position)
{
    m_haveScr = false;
    m_current = SIZE_MAX;
    m_cellShift = 0;
    // The offset is looked up in the stored discontinuities, so a seek resumes with the shift that
    // was in force at that byte.
    m_shift = ShiftAt(position);
}

int64_t StreamTimeLine::ShiftAt(int64_t position) const
{
    int64_t shift = 0;
    for (const Discontinuity& d : m_discontinuities) {
        if (d.position > position)
            break;
        shift = d.shift;
    }
    return shift;
}

void StreamTimeLine::EnterCell(int64_t position)
{
    if (m_current < m_cells.size()) {
        const TitleCellTime& c = m_cells[m_current].cell;
        if (position >= c.firstByte && position < c.endByte)
            return;
    }
    auto it = std::upper_bound(m_cells.begin(), m_cells.end(), position,
                               [](int64_t p, const Cell& c) { return p < c.cell.firstByte; });
    // upper_bound finds the first cell starting after `position`, so the cell before it holds the
    // position. A position before every cell falls to cell 0. Staying in the same cell keeps its
    // shift and clock.
    const size_t index = it == m_cells.begin() ? 0 : size_t(it - m_cells.begin()) - 1;
    if (index == m_current)
        return;
    m_current = index;
    m_cellShift = 0;
    m_haveScr = false;
}

int64_t StreamTimeLine::ClockStep(int64_t position, int64_t scr, int64_t bytesPerSecond)
{
    int64_t step = 0;
    if (m_haveScr && position > m_lastScrPosition &&
        (scr + kClockBackSlack < m_lastScr || scr - m_lastScr > kClockForwardLimit)) {
        // The clock would have advanced by the bytes in between at the stream's rate.
        const int64_t bytes = position - m_lastScrPosition;
        // For example, if the clock drops from 50 s to 0 after 1000000 bytes at 1000000 B/s, the
        // advance is 10000000 and the step is 510000000. The next times then continue at 51 s.
        const int64_t advance = bytesPerSecond > 0 ? bytes * 10000000 / bytesPerSecond : 0;
        step = m_lastScr + advance - scr;
    }
    m_haveScr = true;
    m_lastScr = scr;
    m_lastScrPosition = position;
    return step;
}

void StreamTimeLine::OnPack(int64_t position, int64_t scr, int64_t bytesPerSecond)
{
    if (!m_cells.empty()) {
        EnterCell(position);
        m_cellShift += ClockStep(position, scr, bytesPerSecond);
        return;
    }
    const int64_t step = ClockStep(position, scr, bytesPerSecond);
    if (step == 0)
        return;
    m_shift += step;
    auto it = std::lower_bound(m_discontinuities.begin(), m_discontinuities.end(), position,
                               [](const Discontinuity& d, int64_t p) { return d.position < p; });
    // A pack at the same byte (read again after a seek) overwrites its offset instead of adding a
    // second entry. This keeps the list sorted and free of duplicates.
    if (it != m_discontinuities.end() && it->position == position)
        it->shift = m_shift;
    else
        m_discontinuities.insert(it, Discontinuity{position, m_shift});
}

int64_t StreamTimeLine::Place(int64_t position, int64_t stamp)
{
    if (m_cells.empty())
        return stamp - m_origin + m_shift;
    EnterCell(position);
    Cell& c = m_cells[m_current];
    if (!c.originKnown) {
        // No navigation pack: the cell's first stamp read stands for its start.
        c.origin = stamp + m_cellShift;
        c.originKnown = true;
    }
    const int64_t t = c.cell.start + (stamp - c.origin) + m_cellShift;
    // For example, a cell starting at 60 s and lasting 20 s accepts times from 55 s to 85 s;
    // anything else is NoTime.
    if (t < c.cell.start - kCellSlack || t > c.cell.start + c.cell.length + kCellSlack)
        return NoTime;
    return t;
}
