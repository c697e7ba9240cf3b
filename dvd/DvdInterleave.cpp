#include "dvd/DvdInterleave.h"

#include <algorithm>

namespace {

constexpr int kSector = 2048;
constexpr uint32_t kNoUnit = 0x7FFFFFFF;

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
bool StartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

}  // namespace

bool DvdReadUnitInfo(const uint8_t* s, DvdUnitInfo* info)
{
    // Pack header, system header, the presentation control packet (private stream 2, first
    // byte 0x00), then the data search packet (first byte 0x01): dsi_gi of 32 bytes (vob id
    // at +24, cell id at +27), then SML_PBI: category (u16: 0x4000 in a unit, 0x2000 its first
    // VOBU), unit end (u32), next unit start (u32), next unit size (u16).
    if (!StartCode(s) || s[3] != 0xBA || (s[4] & 0xC0) != 0x40)
        return false;
    size_t pos = 14 + (s[13] & 0x07);
    if (pos + 6 > kSector || !StartCode(s + pos) || s[pos + 3] != 0xBB)
        return false;
    pos += 6 + Be16(s + pos + 4);
    if (pos + 7 > kSector || !StartCode(s + pos) || s[pos + 3] != 0xBF || s[pos + 6] != 0x00)
        return false;
    pos += 6 + Be16(s + pos + 4);
    if (pos + 7 + 44 > kSector || !StartCode(s + pos) || s[pos + 3] != 0xBF || s[pos + 6] != 0x01 ||
        Be16(s + pos + 4) < 1 + 44)
        return false;
    const uint8_t* dsi = s + pos + 7;
    const uint16_t category = Be16(dsi + 32);
    info->vobId = Be16(dsi + 24);
    info->cellId = dsi[27];
    info->inUnit = category & 0x4000;
    info->unitStart = category & 0x2000;
    info->unitEnd = Be32(dsi + 34);
    const uint32_t next = Be32(dsi + 38);
    // The last unit says none: 0, or the "none" address, or one with the backward bit.
    info->nextUnit = next == kNoUnit || (next & 0x80000000u) ? 0 : next;
    info->nextUnitSize = info->nextUnit ? Be16(dsi + 42) : 0;
    return true;
}

std::vector<DvdCellRun> DvdCellUnits(const DvdCellRun& cell, const DvdSectorRead& read,
                                     const std::vector<uint32_t>& vobuStarts)
{
    uint8_t sector[kSector];
    DvdUnitInfo info;
    auto readInfo = [&](uint32_t at, DvdUnitInfo* out) { return read(at, sector) && DvdReadUnitInfo(sector, out); };
    if (!readInfo(cell.firstSector, &info) || !info.inUnit)
        return {cell};
    const uint16_t vobId = info.vobId;
    const uint8_t cellId = info.cellId;
    auto ours = [&](const DvdUnitInfo& i) { return i.inUnit && i.vobId == vobId && i.cellId == cellId; };
    // The first VOBU at or after `from` in the cell whose pack names the cell.
    auto search = [&](uint32_t from, uint32_t* found) {
        auto it = std::lower_bound(vobuStarts.begin(), vobuStarts.end(), from);
        for (; it != vobuStarts.end() && *it <= cell.lastSector; ++it) {
            if (readInfo(*it, &info) && ours(info)) {
                *found = *it;
                return true;
            }
        }
        return false;
    };

    std::vector<DvdCellRun> units;
    auto add = [&](uint32_t first, uint32_t last) {
        DvdCellRun unit = cell;
        unit.firstSector = first;
        unit.lastSector = std::min(last, cell.lastSector);
        units.push_back(unit);
    };
    uint32_t pos = cell.firstSector;
    // Every step moves forward inside the cell, so the walk ends.
    while (true) {
        const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(pos) + info.unitEnd, cell.lastSector));
        add(pos, end);
        if (end >= cell.lastSector || info.nextUnit == 0)
            break;
        const uint64_t next = uint64_t(pos) + info.nextUnit;
        const uint32_t size = info.nextUnitSize;
        uint32_t found = 0;
        if (next <= end || next > cell.lastSector) {
            // An address that does not lead on: look for the cell's next VOBU instead.
            if (!search(end + 1, &found))
                break;
        } else if (readInfo(uint32_t(next), &info) && ours(info)) {
            found = uint32_t(next);
        } else if (size > 0 && read(uint32_t(next), sector) == false) {
            // Unreadable: the unit as announced, then on past it.
            const uint32_t unitLast = uint32_t(std::min<uint64_t>(next + size - 1, cell.lastSector));
            add(uint32_t(next), unitLast);
            if (unitLast >= cell.lastSector || !search(unitLast + 1, &found))
                break;
        } else if (!search(uint32_t(next) + 1, &found)) {
            break;
        }
        pos = found;
    }
    return units;
}
