#include "dvd/DvdAreaReader.h"

#include <algorithm>
#include <cstring>

namespace {

// ISO/IEC 13818-1 pack header with SCR 0 and the DVD multiplex rate, no stuffing.
constexpr uint8_t kDefaultPackHeader[14] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00,
                                            0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};

bool StartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

}  // namespace

bool DvdAreaReader::IsScrambled(const uint8_t* s)
{
    // MPEG-2 pack header: start code, '01' marker, stuffing length in the low 3 bits of byte 13.
    if (!StartCode(s) || s[3] != 0xBA || (s[4] & 0xC0) != 0x40)
        return false;
    size_t pos = 14 + (s[13] & 0x07);
    if (pos + 6 > kDvdSector || !StartCode(s + pos))
        return false;
    if (s[pos + 3] == 0xBB) {  // system header
        pos += 6 + ((size_t(s[pos + 4]) << 8) | s[pos + 5]);
        if (pos + 7 > kDvdSector || !StartCode(s + pos))
            return false;
    }
    const uint8_t id = s[pos + 3];
    const bool mpeg2Pes = id == 0xBD || (id >= 0xC0 && id <= 0xEF);
    if (!mpeg2Pes || pos + 7 > kDvdSector)
        return false;
    const uint8_t flags = s[pos + 6];
    // '10' marker, then PES_scrambling_control in bits 5-4.
    return (flags & 0xC0) == 0x80 && (flags & 0x30) != 0;
}

bool DvdAreaReader::NavPackTimes(const uint8_t* s, uint32_t* start, uint32_t* end, uint32_t* lastOffset)
{
    // Pack header, system header, then private stream 2 whose first byte 0x00 marks the
    // presentation control information: nv_pck_lbn (4), vobu_cat (2), reserved (2),
    // vobu_uop_ctl (4), vobu_s_ptm (4), vobu_e_ptm (4), big-endian. The next private stream 2
    // packet, first byte 0x01, is the data search information: nv_pck_scr (4), nv_pck_lbn (4),
    // vobu_ea (4), the VOBU's last sector relative to this pack. Only these fields are
    // wanted, so they are read here rather than by decoding the whole tables.
    if (!StartCode(s) || s[3] != 0xBA || (s[4] & 0xC0) != 0x40)
        return false;
    size_t pos = 14 + (s[13] & 0x07);
    if (pos + 6 > kDvdSector || !StartCode(s + pos) || s[pos + 3] != 0xBB)
        return false;
    pos += 6 + ((size_t(s[pos + 4]) << 8) | s[pos + 5]);
    if (pos + 7 + 20 > kDvdSector || !StartCode(s + pos) || s[pos + 3] != 0xBF)
        return false;
    const size_t length = (size_t(s[pos + 4]) << 8) | s[pos + 5];
    const uint8_t* pci = s + pos + 7;
    if (length < 1 + 20 || s[pos + 6] != 0x00)
        return false;
    auto be32 = [](const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; };
    *start = be32(pci + 12);
    *end = be32(pci + 16);
    if (lastOffset) {
        *lastOffset = 0;
        const size_t dsi = pos + 6 + length;
        if (dsi + 7 + 12 <= kDvdSector && StartCode(s + dsi) && s[dsi + 3] == 0xBF && s[dsi + 6] == 0x01)
            *lastOffset = be32(s + dsi + 7 + 8);
    }
    return true;
}

void DvdAreaReader::MakePaddingPack(uint8_t* sector, const uint8_t* packHeader)
{
    std::memcpy(sector, packHeader ? packHeader : kDefaultPackHeader, 14);
    sector[13] = 0xF8;  // no stuffing: the padding packet follows at once
    constexpr int kPayload = kDvdSector - 14 - 6;
    uint8_t* pes = sector + 14;
    pes[0] = 0x00;
    pes[1] = 0x00;
    pes[2] = 0x01;
    pes[3] = 0xBE;
    pes[4] = kPayload >> 8;
    pes[5] = kPayload & 0xFF;
    std::memset(pes + 6, 0xFF, kPayload);
}

void DvdAreaReader::SetRuns(std::vector<DvdCellRun> runs)
{
    m_runs = std::move(runs);
    m_runStart.clear();
    m_totalSectors = 0;
    for (const DvdCellRun& run : m_runs) {
        m_runStart.push_back(m_totalSectors);
        m_totalSectors += int64_t(run.lastSector) - run.firstSector + 1;
    }
    m_chunkFirst = -1;
    m_chunkCount = 0;
    m_crossing = false;
    m_lostFirst = m_lostEnd = 0;
}

void DvdAreaReader::ChangeRuns(std::vector<DvdCellRun> runs)
{
    SetRuns(std::move(runs));
    m_position = std::min(m_position, SizeBytes());
}

void DvdAreaReader::SetArea(DvdBlockSource* source, std::vector<DvdCellRun> runs)
{
    m_source = source;
    SetRuns(std::move(runs));
    m_position = 0;
    m_readOnFrom = 0;
    m_havePackHeader = false;
    m_lastNav = {};
    m_failed = false;
    m_error.clear();
    m_endEarly = false;
    std::lock_guard lock(m_lostLock);
    m_lost.clear();
}

int64_t DvdAreaReader::Seek(int64_t offset)
{
    if (offset < 0)
        return -1;
    const int64_t size = SizeBytes();
    m_position = offset >= size ? size : offset - offset % kDvdSector;
    // What lies before the damage is not known at the new place: read it again.
    m_crossing = false;
    m_lostFirst = m_lostEnd = 0;
    m_lastNav = {};
    m_readOnFrom = m_position / kDvdSector;
    return m_position;
}

uint32_t DvdAreaReader::DiscSector(int64_t areaSector, int64_t* runLeft, size_t* runIndex) const
{
    const auto it = std::upper_bound(m_runStart.begin(), m_runStart.end(), areaSector);
    const size_t run = static_cast<size_t>(it - m_runStart.begin()) - 1;
    const int64_t into = areaSector - m_runStart[run];
    if (runLeft)
        *runLeft = int64_t(m_runs[run].lastSector) - m_runs[run].firstSector + 1 - into;
    if (runIndex)
        *runIndex = run;
    return static_cast<uint32_t>(m_runs[run].firstSector + into);
}

bool DvdAreaReader::ReadOnce(int64_t areaSector, uint8_t* out)
{
    return m_source && m_source->ReadBlocks(DiscSector(areaSector), 1, out);
}

bool DvdAreaReader::ReadWithRetries(int64_t areaSector, uint8_t* out)
{
    for (int attempt = 0; attempt <= m_retries; ++attempt) {
        if (ReadOnce(areaSector, out))
            return true;
    }
    return false;
}

void DvdAreaReader::NoteLost(int64_t first, int64_t end)
{
    if (end <= first)
        return;
    size_t run = 0;
    const uint32_t firstDisc = DiscSector(first, nullptr, &run);
    const uint32_t lastDisc = DiscSector(end - 1);
    std::lock_guard lock(m_lostLock);
    // Joined to a run it touches (the crossing grows one run; a sector read again after a
    // seek is found in the run that holds it).
    for (DvdLostRun& lost : m_lost) {
        const int64_t lostEnd = lost.firstSector + lost.sectorCount;
        if (first > lostEnd || end < lost.firstSector)
            continue;
        if (first < lost.firstSector) {
            lost.firstSector = first;
            lost.firstDiscSector = firstDisc;
            lost.firstRun = run;
            lost.before = m_lastNav;
        }
        if (end > lostEnd) {
            lost.lastDiscSector = lastDisc;
            lost.sectorCount = end - lost.firstSector;
            lost.after = {};
        } else {
            lost.sectorCount = lostEnd - lost.firstSector;
        }
        lost.toEnd = lost.firstSector + lost.sectorCount >= m_totalSectors;
        return;
    }
    DvdLostRun lost;
    lost.firstSector = first;
    lost.sectorCount = end - first;
    lost.firstDiscSector = firstDisc;
    lost.lastDiscSector = lastDisc;
    lost.firstRun = run;
    lost.before = m_lastNav;
    lost.toEnd = end >= m_totalSectors;
    m_lost.insert(std::upper_bound(m_lost.begin(), m_lost.end(), first,
                                   [](int64_t s, const DvdLostRun& r) { return s < r.firstSector; }),
                  lost);
}

std::vector<DvdLostRun> DvdAreaReader::LostRuns() const
{
    std::lock_guard lock(m_lostLock);
    return m_lost;
}

bool DvdAreaReader::TakeSector(int64_t areaSector, const uint8_t* sector)
{
    if (IsScrambled(sector)) {
        m_failed = true;
        m_error = DvdEncryptedText(m_cssPresent);
        m_chunkFirst = -1;
        return false;
    }
    if (!StartCode(sector) || sector[3] != 0xBA)
        return true;
    std::memcpy(m_lastPackHeader, sector, 14);
    m_havePackHeader = true;
    uint32_t start = 0, end = 0, lastOffset = 0;
    if (!NavPackTimes(sector, &start, &end, &lastOffset))
        return true;
    DvdNavMark mark;
    mark.valid = true;
    mark.areaSector = areaSector;
    DiscSector(areaSector, nullptr, &mark.run);
    mark.start = start;
    mark.end = end;
    mark.lastAreaSector = lastOffset > 0 ? areaSector + lastOffset : -1;
    m_lastNav = mark;
    // The first navigation pack after a lost run tells where on the time line it ends.
    std::lock_guard lock(m_lostLock);
    for (DvdLostRun& lost : m_lost) {
        const int64_t lostEnd = lost.firstSector + lost.sectorCount;
        if (!lost.after.valid && !lost.toEnd && lostEnd <= areaSector && lostEnd >= m_readOnFrom)
            lost.after = mark;
    }
    return true;
}

void DvdAreaReader::LoadPadding(int64_t s, int count)
{
    for (int i = 0; i < count; ++i)
        MakePaddingPack(m_chunk.data() + size_t(i) * kDvdSector, m_havePackHeader ? m_lastPackHeader : nullptr);
    m_chunkFirst = s;
    m_chunkCount = count;
}

void DvdAreaReader::CrossStep()
{
    const int64_t lastBad = m_lostEnd - 1;
    const int64_t probe = lastBad + m_stride;
    if (probe >= m_totalSectors) {
        // The damage reaches the end of the area.
        NoteLost(m_lostEnd, m_totalSectors);
        m_lostEnd = m_totalSectors;
        m_crossing = false;
        return;
    }
    uint8_t sector[kDvdSector];
    if (!ReadOnce(probe, sector)) {
        NoteLost(m_lostEnd, probe + 1);
        m_lostEnd = probe + 1;
        m_stride = std::min<int64_t>(m_stride * 2, kDvdMaxStride);
        return;
    }
    // The damage ends after lastBad and at or before probe: halve the step until it is found.
    int64_t bad = lastBad, good = probe;
    while (good - bad > 1) {
        const int64_t mid = bad + (good - bad) / 2;
        if (ReadOnce(mid, sector))
            good = mid;
        else
            bad = mid;
    }
    NoteLost(m_lostEnd, good);
    m_lostEnd = good;
    m_crossing = false;
}

bool DvdAreaReader::LoadChunk(int64_t s)
{
    if (m_crossing && s == m_lostEnd)
        CrossStep();
    int64_t runLeft = 0;
    const uint32_t first = DiscSector(s, &runLeft);
    int count = static_cast<int>(std::min<int64_t>({kChunkSectors, runLeft, m_totalSectors - s}));
    if (s >= m_lostFirst && s < m_lostEnd) {
        LoadPadding(s, static_cast<int>(std::min<int64_t>(count, m_lostEnd - s)));
        return true;
    }
    uint8_t* data = m_chunk.data();
    const bool whole = m_source && m_source->ReadBlocks(first, count, data);
    for (int i = 0; i < count; ++i) {
        uint8_t* sector = data + size_t(i) * kDvdSector;
        if (!whole && !ReadWithRetries(s + i, sector)) {
            // The damage begins here: this sector is lost and the crossing starts after it.
            MakePaddingPack(sector, m_havePackHeader ? m_lastPackHeader : nullptr);
            NoteLost(s + i, s + i + 1);
            m_crossing = true;
            m_lostFirst = s + i;
            m_lostEnd = s + i + 1;
            m_stride = 1;
            count = i + 1;
            break;
        }
        if (!TakeSector(s + i, sector))
            return false;
    }
    m_chunkFirst = s;
    m_chunkCount = count;
    return true;
}

int DvdAreaReader::Read(uint8_t* buffer, int count)
{
    if (m_failed)
        return -1;
    if (count <= 0 || !buffer || m_endEarly)
        return 0;
    const int64_t size = SizeBytes();
    int done = 0;
    while (done < count && m_position < size) {
        const int64_t s = m_position / kDvdSector;
        if (m_chunkFirst < 0 || s < m_chunkFirst || s >= m_chunkFirst + m_chunkCount) {
            if (!LoadChunk(s))
                return done > 0 ? done : -1;
        }
        const int64_t chunkOffset = m_position - m_chunkFirst * kDvdSector;
        const int64_t available = int64_t(m_chunkCount) * kDvdSector - chunkOffset;
        const int n = static_cast<int>(std::min<int64_t>(available, count - done));
        std::memcpy(buffer + done, m_chunk.data() + chunkOffset, size_t(n));
        done += n;
        m_position += n;
        // One step of a crossing per call: the caller gets the padding so far and may stop.
        if (m_crossing && m_position / kDvdSector >= m_lostEnd)
            break;
    }
    return done;
}
