// StreamTimeLine: places the time stamps of a program stream on one time line, the same for
// every elementary stream, while the stream's own clock may restart or jump.
//
// - With cells (a source that knows its title's navigation, dvd/TitleTimeLine.h): a time
//   stamp of a packet inside cell k becomes start(k) + (stamp - origin(k)), so every stream
//   of the cell moves by the same amount and the gaps and offsets inside the cell stay as
//   they are. A jump of the pack clock inside a cell moves the rest of the cell along with
//   it; a stamp that lands far outside its cell cannot be placed and is dropped.
// - Without cells (a plain program stream): stamps count from an origin (the first time
//   stamp, or the base a seek chose). Each discontinuity of the pack clock (a system clock
//   reference that goes back, or forward by more than the 0.7 s two packs may lie apart)
//   adds one common offset for all streams from there on, so that the clock continues where
//   the bytes say it would have got to. Offsets are remembered by byte position, so a seek
//   back over a discontinuity read before finds them again.
//
// Times and stamps are in 100 ns. Threads: filled on the control thread before the demux
// runs; then used by the demux worker thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "dvd/TitleTimeLine.h"

class StreamTimeLine {
public:
    // A stamp further than this outside its cell's span is not placed.
    static constexpr int64_t kCellSlack = 50000000;  // 5 s

    // The cells of the source (origins in 90 kHz as the source gives them); `ptsOffset` is
    // what the reader adds to every stamp it converts. Empty: a plain program stream.
    void SetCells(const std::vector<TitleCellTime>& cells, int64_t ptsOffset);
    bool HasCells() const { return !m_cells.empty(); }
    // The first byte of the cell holding `time` (100 ns on the time line), the end of the
    // stream for times past the last cell; 0 without cells.
    int64_t CellStartFor(int64_t time) const;

    // Without cells: the stamp that is time 0.
    void SetOrigin(int64_t origin) { m_origin = origin; }
    // Reading goes on from `position` after a seek (or at the start): the pack clock is
    // followed again from the next pack header on.
    void Restart(int64_t position);

    // A pack header starting at `position` with system clock reference `scr` (100 ns), read at
    // `bytesPerSecond` (0 when not known).
    void OnPack(int64_t position, int64_t scr, int64_t bytesPerSecond);
    // The time of `stamp`, carried by the packet starting at `position`; NoTime when the
    // stamp cannot be placed.
    int64_t Place(int64_t position, int64_t stamp);

    // Without cells: the offset that the discontinuities read so far give `position`.
    int64_t ShiftAt(int64_t position) const;

private:
    struct Cell {
        TitleCellTime cell;
        int64_t origin = 0;     // 100 ns stamp of `cell.start`
        bool originKnown = false;
    };
    struct Discontinuity {
        int64_t position;
        int64_t shift;          // the offset from `position` on
    };

    // The cell holding `position` becomes the current one (a new cell starts its own clock).
    void EnterCell(int64_t position);
    // Follows the pack clock; the change of offset when `scr` breaks it, else 0.
    int64_t ClockStep(int64_t position, int64_t scr, int64_t bytesPerSecond);

    std::vector<Cell> m_cells;
    size_t m_current = SIZE_MAX;  // index in m_cells of the cell being read
    int64_t m_cellShift = 0;      // offset of the pack-clock jumps inside the current cell

    int64_t m_origin = 0;
    int64_t m_shift = 0;
    std::vector<Discontinuity> m_discontinuities;  // by position

    bool m_haveScr = false;
    int64_t m_lastScr = 0;
    int64_t m_lastScrPosition = 0;
};
