// Interleaved cells: camera angles and seamless branching lay several cells out as one block
// of interleaved units (ILVUs), unit 1 of each cell, unit 2 of each cell, and so on. A cell's
// own sectors are found as a player finds them: the navigation pack at the start of each unit
// says where the unit ends and where the cell's next unit starts.
//
// Threads: plain functions; the walk runs on the caller's thread and reads through its callback.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "dvd/DvdTitleScan.h"

// What a navigation pack's data search information says of its VOBU's unit.
struct DvdUnitInfo {
    uint16_t vobId = 0;         // the VOB and cell ids the VOBU belongs to
    uint8_t cellId = 0;
    bool inUnit = false;        // the VOBU is part of an interleaved unit
    bool unitStart = false;     // it is the unit's first VOBU
    uint32_t unitEnd = 0;       // sectors from the pack to the unit's last sector
    uint32_t nextUnit = 0;      // sectors from the pack to the start of the cell's next unit;
                                // 0 when the cell has none
    uint32_t nextUnitSize = 0;  // sectors of that unit
};

// Reads the fields from a navigation pack; false when the sector is not one.
bool DvdReadUnitInfo(const uint8_t* sector, DvdUnitInfo* info);

// Reads one 2048-byte sector of the title set's title VOBs; false when it cannot be read.
using DvdSectorRead = std::function<bool(uint32_t sector, uint8_t* out)>;

// The sector runs of an interleaved cell, one per unit, in playback order, each a copy of the
// cell with its own first and last sector. Reads one navigation pack per unit. A unit whose
// pack cannot be read is kept as its predecessor announced it (so that reading it finds the
// damage and records the loss), and the walk goes on at the next VOBU of the title set's
// address map (`vobuStarts`, sorted) whose pack names the same cell. A cell whose first pack
// does not describe a unit is one run, as it stands.
std::vector<DvdCellRun> DvdCellUnits(const DvdCellRun& cell, const DvdSectorRead& read,
                                     const std::vector<uint32_t>& vobuStarts);
