// Serves an area of a title (a list of cell runs in playback order) as one byte stream of
// 2048-byte sectors, and reads a damaged disc the way a careful ripper does:
// - a block that cannot be read is read again sector by sector, and a sector that fails is
//   retried (SetRetries; 2 more attempts by default);
// - a run of unreadable sectors is crossed with a growing stride: one read of the sector 1, 2,
//   4, ... 256 sectors past the last bad one, then 256 at a time; once a probe reads, the end
//   of the damage is found by halving the last step. A scratch of thousands of sectors costs a
//   few dozen reads, and each call of Read makes at most one step, so a reader that is asked
//   to stop is not held for the whole crossing;
// - every sector that is not read is served as an MPEG-2 padding pack, so offsets stay
//   stable; each lost run of sectors is kept with the navigation packs read around it, which
//   place it on the time line (LostRuns);
// - a sector whose first PES packet is scrambled ends the area with an "encrypted disc" error.
//
// Threads: one reader belongs to one handle and is called by one thread at a time (the
// handle's user serialises). LostRuns may be called from any thread: m_lostLock guards the
// runs, which the reading thread writes.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "dvd/DvdAccess.h"
#include "dvd/DvdTitleScan.h"

constexpr int kDvdSector = 2048;
constexpr int kDvdDefaultRetries = 2;
constexpr int kDvdMaxStride = 256;

// Where the sectors come from: a title set's title VOBs, addressed like the cells.
class DvdBlockSource {
public:
    virtual ~DvdBlockSource() = default;
    // Reads count sectors from sector on; false when any of them cannot be read.
    virtual bool ReadBlocks(uint32_t sector, int count, uint8_t* out) = 0;
};

// A navigation pack the reader read: where, which cell run it is in, and its VOBU.
struct DvdNavMark {
    bool valid = false;
    int64_t areaSector = 0;
    size_t run = 0;                // index into the area's runs
    uint32_t start = 0, end = 0;   // the VOBU's presentation start and end, 90 kHz
    int64_t lastAreaSector = -1;   // the VOBU's last sector (area), -1 when the pack does not say
};

// A run of area sectors that could not be read and was served as padding.
struct DvdLostRun {
    int64_t firstSector = 0;       // area sectors
    int64_t sectorCount = 0;
    uint32_t firstDiscSector = 0;  // the title set's VOB addresses of its first and last sector
    uint32_t lastDiscSector = 0;
    size_t firstRun = 0;           // the cell run its first sector is in
    DvdNavMark before;             // the last navigation pack read before it
    DvdNavMark after;              // the first one read after it (invalid while not met)
    bool toEnd = false;            // it reaches the end of the area
};

class DvdAreaReader {
public:
    // Starts a new area on source (not owned, may be nullptr for an empty area). Clears the
    // position, the error and the lost runs.
    void SetArea(DvdBlockSource* source, std::vector<DvdCellRun> runs);
    // Changes the runs of the current area (a new stop point), keeping the position (clamped
    // to the new end), the error and the lost runs.
    void SetSource(DvdBlockSource* source) { m_source = source; }
    void ChangeRuns(std::vector<DvdCellRun> runs);
    // Tells which error text an encrypted sector gets: whether a CSS library is present.
    void SetCssLibraryPresent(bool present) { m_cssPresent = present; }
    // How many more times a sector that failed is read before it counts as lost (0 or more).
    void SetRetries(int retries) { m_retries = retries < 0 ? 0 : retries; }
    // Any thread: the area ends at the next read, where it has got to (a conversion that
    // gives up on a title lost beyond its limit keeps what was read). Until SetArea.
    void EndEarly() { m_endEarly = true; }

    int64_t SizeBytes() const { return m_totalSectors * kDvdSector; }
    int64_t SizeSectors() const { return m_totalSectors; }
    // Moves to the start of the sector holding offset (the end for offsets past the end);
    // -1 for a negative offset. A crossing of damage starts again from there.
    int64_t Seek(int64_t offset);
    // Up to count bytes from the position; 0 at the end, -1 on error (see Error()).
    int Read(uint8_t* buffer, int count);

    bool Failed() const { return m_failed; }
    const std::string& Error() const { return m_error; }
    // The runs lost since SetArea, in area order; runs that touch are one. Any thread.
    std::vector<DvdLostRun> LostRuns() const;

    // True when the sector is a pack whose first PES packet has its scrambling bits set.
    static bool IsScrambled(const uint8_t* sector);
    // The presentation times (90 kHz) of the VOBU whose navigation pack this sector is: its
    // start and end, and (when the data search information says) the offset of its last
    // sector from the pack. False when the sector is not a navigation pack.
    static bool NavPackTimes(const uint8_t* sector, uint32_t* start, uint32_t* end, uint32_t* lastOffset = nullptr);
    // Fills one sector with a pack header and a padding packet up to its end.
    static void MakePaddingPack(uint8_t* sector, const uint8_t* packHeader);

private:
    static constexpr int kChunkSectors = 16;

    void SetRuns(std::vector<DvdCellRun> runs);
    // Fills m_chunk from area sector s on; false on a fatal error.
    bool LoadChunk(int64_t s);
    // Serves the lost sectors [s, m_lostEnd) (at most a chunk) as padding.
    void LoadPadding(int64_t s, int count);
    // One step across the damage: see the header.
    void CrossStep();
    bool ReadOnce(int64_t areaSector, uint8_t* out);
    bool ReadWithRetries(int64_t areaSector, uint8_t* out);
    // Keeps what a sector that was read tells: its pack header, a navigation pack. False
    // (with the error set) when it is scrambled.
    bool TakeSector(int64_t areaSector, const uint8_t* sector);
    // Area sectors [first, end) are lost.
    void NoteLost(int64_t first, int64_t end);
    uint32_t DiscSector(int64_t areaSector, int64_t* runLeft = nullptr, size_t* run = nullptr) const;

    DvdBlockSource* m_source = nullptr;
    std::vector<DvdCellRun> m_runs;
    std::vector<int64_t> m_runStart;  // area sector of each run's first sector
    int64_t m_totalSectors = 0;
    int64_t m_position = 0;           // bytes from the area start
    int m_retries = kDvdDefaultRetries;

    std::vector<uint8_t> m_chunk = std::vector<uint8_t>(kChunkSectors * kDvdSector);
    int64_t m_chunkFirst = -1;        // area sector of m_chunk's first sector, -1: empty
    int m_chunkCount = 0;

    // Crossing a damage: the sectors [m_lostFirst, m_lostEnd) are known to be lost; while
    // m_crossing, m_lostEnd - 1 is the last sector found bad and the next probe lies
    // m_stride past it.
    bool m_crossing = false;
    int64_t m_lostFirst = 0;
    int64_t m_lostEnd = 0;
    int64_t m_stride = 1;

    uint8_t m_lastPackHeader[14] = {};
    bool m_havePackHeader = false;
    DvdNavMark m_lastNav;             // the last navigation pack read since SetArea or Seek
    int64_t m_readOnFrom = 0;         // area sector where the reading since then began
    bool m_failed = false;
    bool m_cssPresent = false;
    std::string m_error;

    std::atomic<bool> m_endEarly{false};
    mutable std::mutex m_lostLock;    // guards m_lost
    std::vector<DvdLostRun> m_lost;
};
