// The walk of an interleaved cell's units over arbitrary sectors: the input is a title set's
// VOB (whole sectors; the first byte of the input picks which sectors cannot be read), the
// cell all of it, the VOBU address map every sector that reads as a navigation pack.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dvd/DvdInterleave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kSector = 2048;
    if (size < 1 + kSector)
        return 0;
    const uint8_t badMask = data[0];
    const uint8_t* vob = data + 1;
    const uint32_t sectors = uint32_t((size - 1) / kSector);
    std::vector<uint32_t> starts;
    for (uint32_t s = 0; s < sectors; ++s) {
        DvdUnitInfo info;
        if (DvdReadUnitInfo(vob + size_t(s) * kSector, &info))
            starts.push_back(s);
    }
    auto read = [&](uint32_t sector, uint8_t* out) {
        if (sector >= sectors || (badMask >> (sector % 8)) & 1)
            return false;
        std::memcpy(out, vob + size_t(sector) * kSector, kSector);
        return true;
    };
    DvdCellRun cell{0, sectors - 1};
    cell.interleaved = true;
    const std::vector<DvdCellRun> units = DvdCellUnits(cell, read, starts);
    uint32_t after = 0;
    for (const DvdCellRun& u : units) {
        // Units lie inside the cell, in order, without overlapping.
        if (u.firstSector < after || u.lastSector < u.firstSector || u.lastSector >= sectors)
            __builtin_trap();
        after = u.lastSector + 1;
    }
    return 0;
}
