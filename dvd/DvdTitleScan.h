// Turns a disc's navigation data (the VMG title table and each title set's IFO) into the disc
// information record and, per title, the cells that make up each chapter in playback order.
//
// Navigation data on real discs is often hostile ("structure protection": dozens of titles,
// cells shared between titles or pointing back) or damaged. Every walk here is bounded by the
// sizes of the tables it walks, every index is checked before use, and broken parts are left
// out (a title whose navigation is unusable keeps its place with zero length and no chapters,
// so title numbers stay those of the disc).
//
// Threads: a scan runs on the caller's thread and touches only its source and its result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <dvdread/ifo_types.h>

#include "dvd/DvdDiscInfo.h"

// A run of sectors of a title set's title VOBs (the cells' own addresses), both ends included:
// one cell of a program chain.
struct DvdCellRun {
    uint32_t firstSector;
    uint32_t lastSector;
    uint32_t lastVobuSector = 0;  // start of the cell's last VOBU, as the chain gives it
    int64_t playTime = 0;         // 90 kHz: the cell's playback time in its chain (DvdTimeTo90k)
    bool commandLeaves = false;   // the cell's command jumps or links away from the chain's order
    uint8_t angle = 0;            // in an angle block: the angle it shows (from 1); 0 outside one
    bool interleaved = false;     // its sectors are interleaved units shared with other cells
};

struct DvdChapterPlan {
    std::vector<DvdCellRun> cells;  // in playback order; an angle block gives one cell per angle
};

// The cells that play at `angle` (from 1): every cell outside angle blocks and, of each angle
// block, the cell of that angle, or of angle 1 when the block has fewer angles.
std::vector<DvdCellRun> DvdAngleCells(const std::vector<DvdCellRun>& cells, int angle);

struct DvdTitlePlan {
    int titleSet = 0;                       // 0 when the title is unusable
    std::vector<DvdChapterPlan> chapters;   // one per chapter of the record, at most 64
};

// Whether a navigation command takes playback away from the chain's order of cells: a jump or
// call to a title or menu, an exit, or a link to another chain, program or cell (a link to the
// next cell or program, or none, does not).
bool DvdCommandLeaves(const vm_cmd_t& command);

struct DvdDiscPlan {
    DvdDiscInfo info{};                     // the record: the first 32 titles of allTitles
    std::vector<DvdTitleInfo> allTitles;    // every title of the disc, up to 99
    std::vector<DvdTitlePlan> titles;       // one per title of allTitles
    std::vector<std::string> notes;         // what was left out and why, for logs and tests
};

// Where the scan gets its tables. Pointers stay valid for the source's lifetime.
class DvdNavigationSource {
public:
    virtual ~DvdNavigationSource() = default;
    // VIDEO_TS.IFO, or nullptr when it cannot be read.
    virtual const ifo_handle_t* Vmg() = 0;
    // VTS_nn_0.IFO (n from 1), or nullptr. Implementations read each one once.
    virtual const ifo_handle_t* TitleSet(int n) = 0;
    // Size of the title set's title VOBs in sectors, 0 when they cannot be opened.
    virtual int64_t TitleVobSectors(int n) = 0;
};

DvdDiscPlan ScanDisc(DvdNavigationSource& source);

// Play time of a program chain in milliseconds: h:m:s in BCD and the frames in BCD in the low
// six bits of the frame byte, whose two top bits give the frame rate (1: 25, 3: 29.97 per
// second). Frames are dropped when the rate code is not one of those.
double DvdTimeToMs(const dvd_time_t& time);

// The same time in 90 kHz ticks counted by frames, as the pictures take it: h:m:s at the
// nominal 30 or 25 frames per second plus the frames, each frame lasting 1001/30000 s or
// 1/25 s (a cell of 90 NTSC frames reads 00:00:03.00 and lasts 3.003 s). With an unknown rate
// code the frames are dropped and the seconds count as they stand.
int64_t DvdTimeTo90k(const dvd_time_t& time);
