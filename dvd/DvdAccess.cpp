// The access layer's handle table and the seven operations on libdvdread.
#include "dvd/DvdAccess.h"

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "dvd/DvdAreaReader.h"
#include "dvd/DvdInterleave.h"
#include "dvd/DvdMainFeature.h"
#include "dvd/DvdPathCheck.h"
#include "dvd/DvdTitleScan.h"

namespace {

constexpr int kMaxTitleSets = 99;

thread_local std::string t_lastOpenError;

// libdvdread's messages: kept out of the user's terminal; the one about missing CSS support
// decides the wording of an "encrypted disc" error.
struct LogCapture {
    bool cssUnavailable = false;
};

void LogMessage(void* priv, dvd_logger_level_t, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    if (std::strstr(text, "Encrypted DVD support unavailable") || std::strstr(text, "No css library"))
        static_cast<LogCapture*>(priv)->cssUnavailable = true;
}

const dvd_logger_cb kLogger = {LogMessage};

// One opened disc. Used by one thread at a time (see DvdAccess.h); the table lock only guards
// the table, never the disc.
class OpenDisc final : public DvdNavigationSource, public DvdBlockSource {
public:
    OpenDisc() = default;
    OpenDisc(const OpenDisc&) = delete;
    OpenDisc& operator=(const OpenDisc&) = delete;
    ~OpenDisc() override
    {
        for (dvd_file_t* file : m_vobs) {
            if (file)
                DVDCloseFile(file);
        }
        for (ifo_handle_t* ifo : m_titleSets) {
            if (ifo)
                ifoClose(ifo);
        }
        if (m_vmg)
            ifoClose(m_vmg);
        if (m_dvd)
            DVDClose(m_dvd);
    }

    // Opens the disc and reads its VMG; the user text on failure.
    std::string Open(const DvdPathCheck& check, const std::string& path)
    {
        m_openPath = check.openPath;
        m_dvd = DVDOpen2(m_log.get(), &kLogger, check.openPath.c_str());
        const bool image = check.kind == DvdPathKind::Image;
        const std::string cut = "the DVD image " + path + " is cut short (" + check.cutShort + ")";
        m_cutShort = check.cutShort;
        if (!m_dvd) {
            if (image)
                return check.cutShort.empty() ? "the DVD image " + path + " is truncated or damaged" : cut;
            if (check.kind == DvdPathKind::Device)
                return path + ": no DVD in the drive, or the disc cannot be read";
            return path + " cannot be opened as a DVD";
        }
        m_vmg = ifoOpen(m_dvd, 0);
        if (!m_vmg || !m_vmg->tt_srpt) {
            if (image)
                return check.cutShort.empty() ? "the DVD image " + path + " is truncated or damaged" : cut;
            return path + ": the disc's navigation data (VIDEO_TS.IFO) cannot be read";
        }
        return {};
    }

    const std::string& CutShort() const { return m_cutShort; }

    const DvdDiscPlan& Plan()
    {
        if (!m_plan) {
            m_plan = ScanDisc(*this);
            FlagDecoys(*m_plan);
            const DvdDiscPlan& plan = *m_plan;
            const int played = DvdPlayedTitle(m_openPath, [&](int t) { return DvdIsIntroTitle(plan, t); });
            ChooseMainFeature(*m_plan, played);
            if (!m_cutShort.empty())
                m_plan->notes.insert(m_plan->notes.begin(), "the DVD image is cut short (" + m_cutShort +
                                                                "): what lies past its end cannot be read");
        }
        return *m_plan;
    }

    DvdAreaReader& Reader() { return m_reader; }
    bool CssUnavailable() const { return m_log->cssUnavailable; }

    // Selects the area (title, chapter) .. stop and hands it to the reader.
    void SetArea(int title, int chapter)
    {
        m_areaTitle = title;
        m_areaChapter = chapter;
        m_stopTitle = title + 1;
        m_stopChapter = 0;
        m_reader.SetCssLibraryPresent(!CssUnavailable());
        m_reader.SetArea(nullptr, {});
        ApplyArea();
    }
    void SetStop(int title, int chapter)
    {
        m_stopTitle = title;
        m_stopChapter = chapter;
        ApplyArea();
    }
    // The angle the next area selections read (from 1).
    void SetAngle(int angle) { m_angle = std::clamp(angle, 1, 9); }

    // The area's cells on its time line, made once per area selection by the thread that
    // reads (they are read from the disc), and kept for any thread.
    std::shared_ptr<const std::vector<DvdAreaCell>> AreaCells()
    {
        {
            std::lock_guard lock(m_cellsLock);
            if (m_cells)
                return m_cells;
        }
        auto cells = std::make_shared<const std::vector<DvdAreaCell>>(MakeAreaCells());
        std::lock_guard lock(m_cellsLock);
        m_cells = cells;
        return cells;
    }

    int64_t FindTime(int64_t time, int64_t* vobuStart);
    // The reader's lost runs placed on the area's time line (any thread).
    std::vector<DvdLostRange> LostRanges() const;

    // DvdNavigationSource
    const ifo_handle_t* Vmg() override { return m_vmg; }
    const ifo_handle_t* TitleSet(int n) override
    {
        if (n < 1 || n > kMaxTitleSets)
            return nullptr;
        if (!m_titleSetTried[n]) {
            m_titleSetTried[n] = true;
            m_titleSets[n] = ifoOpen(m_dvd, n);
        }
        return m_titleSets[n];
    }
    int64_t TitleVobSectors(int n) override
    {
        dvd_file_t* file = Vobs(n);
        if (!file)
            return 0;
        const ssize_t blocks = DVDFileSize(file);
        return blocks > 0 ? blocks : 0;
    }

    // DvdBlockSource: the title set of the current area.
    bool ReadBlocks(uint32_t sector, int count, uint8_t* out) override
    {
        dvd_file_t* file = Vobs(m_areaSet);
        if (!file)
            return false;
        return DVDReadBlocks(file, static_cast<int>(sector), size_t(count), out) == count;
    }

private:
    dvd_file_t* Vobs(int n)
    {
        if (n < 1 || n > kMaxTitleSets)
            return nullptr;
        if (!m_vobTried[n]) {
            m_vobTried[n] = true;
            m_vobs[n] = DVDOpenFile(m_dvd, n, DVD_READ_TITLE_VOBS);
        }
        return m_vobs[n];
    }

    // The start and end presentation times of the VOBU whose navigation pack is at `sector`.
    bool NavTimes(uint32_t sector, uint32_t* start, uint32_t* end)
    {
        uint8_t block[kDvdSector];
        return ReadBlocks(sector, 1, block) && DvdAreaReader::NavPackTimes(block, start, end);
    }

    std::vector<DvdAreaCell> MakeAreaCells();

    // The title set's VOBU starts, sorted (empty without an address map).
    std::vector<uint32_t> VobuStarts(int set)
    {
        const ifo_handle_t* vts = TitleSet(set);
        const vobu_admap_t* map = vts ? vts->vts_vobu_admap : nullptr;
        if (!map || !map->vobu_start_sectors || map->last_byte + 1 < VOBU_ADMAP_SIZE)
            return {};
        const uint32_t* begin = map->vobu_start_sectors;
        std::vector<uint32_t> starts(begin, begin + (map->last_byte + 1 - VOBU_ADMAP_SIZE) / 4);
        std::sort(starts.begin(), starts.end());
        return starts;
    }

    // The runs an interleaved cell of the area's title set is read in, one per unit; walked
    // through its navigation packs once per disc.
    const std::vector<DvdCellRun>& CellUnits(const DvdCellRun& cell)
    {
        const auto key = std::make_pair(m_areaSet, cell.firstSector);
        auto it = m_units.find(key);
        if (it == m_units.end()) {
            const std::vector<uint32_t> starts = VobuStarts(m_areaSet);
            auto read = [this](uint32_t sector, uint8_t* out) {
                for (int attempt = 0; attempt <= kDvdDefaultRetries; ++attempt) {
                    if (ReadBlocks(sector, 1, out))
                        return true;
                }
                return false;
            };
            it = m_units.emplace(key, DvdCellUnits(cell, read, starts)).first;
        }
        return it->second;
    }

    void ApplyArea()
    {
        const DvdDiscPlan& plan = Plan();
        std::vector<DvdCellRun> runs;
        m_runCells.clear();
        m_playedCells.clear();
        {
            std::lock_guard lock(m_cellsLock);
            m_cells.reset();
        }
        m_areaSet = 0;
        if (m_areaTitle >= 0 && m_areaTitle < static_cast<int>(plan.titles.size())) {
            const DvdTitlePlan& title = plan.titles[static_cast<size_t>(m_areaTitle)];
            const int chapters = static_cast<int>(title.chapters.size());
            int end = chapters;
            if (m_stopTitle == m_areaTitle)
                end = std::clamp(m_stopChapter, 0, chapters);
            else if (m_stopTitle < m_areaTitle)
                end = 0;
            m_areaSet = title.titleSet;
            for (int c = std::max(m_areaChapter, 0); c < end; ++c) {
                for (const DvdCellRun& cell : DvdAngleCells(title.chapters[static_cast<size_t>(c)].cells, m_angle)) {
                    // An interleaved cell is read unit by unit; any other in one run.
                    const size_t cellIndex = m_playedCells.size();
                    m_playedCells.push_back({cell, c, runs.size()});
                    if (cell.interleaved) {
                        const std::vector<DvdCellRun>& units = CellUnits(cell);
                        runs.insert(runs.end(), units.begin(), units.end());
                    } else {
                        runs.push_back(cell);
                    }
                    m_runCells.resize(runs.size(), cellIndex);
                }
            }
        }
        m_runs = runs;
        m_reader.SetSource(m_areaSet ? this : nullptr);
        m_reader.ChangeRuns(std::move(runs));
    }

    std::unique_ptr<LogCapture> m_log = std::make_unique<LogCapture>();
    std::string m_openPath;  // what libdvdread opened (the navigation is run on it again)
    std::string m_cutShort;  // how much of its volume a cut image holds, "" for a whole one
    dvd_reader_t* m_dvd = nullptr;
    ifo_handle_t* m_vmg = nullptr;
    ifo_handle_t* m_titleSets[kMaxTitleSets + 1] = {};
    bool m_titleSetTried[kMaxTitleSets + 1] = {};
    dvd_file_t* m_vobs[kMaxTitleSets + 1] = {};
    bool m_vobTried[kMaxTitleSets + 1] = {};
    std::optional<DvdDiscPlan> m_plan;

    DvdAreaReader m_reader;
    int m_areaTitle = -1;
    int m_areaChapter = 0;
    int m_stopTitle = 0;
    int m_stopChapter = 0;
    int m_areaSet = 0;
    int m_angle = 1;
    // A cell of the area: the chain's entry, its chapter, and its first run in m_runs.
    struct AreaCell {
        DvdCellRun cell;
        int chapter = 0;
        size_t firstRun = 0;
    };
    std::vector<DvdCellRun> m_runs;         // the area's runs (cells, or units of interleaved
                                            // cells), as the reader has them
    std::vector<size_t> m_runCells;         // the index in m_playedCells of each of m_runs
    std::vector<AreaCell> m_playedCells;    // the area's cells in playback order
    // The units of interleaved cells walked so far, by (title set, first sector).
    std::map<std::pair<int, uint32_t>, std::vector<DvdCellRun>> m_units;
    // Made by the reading thread, read by any thread (LostRanges); reset on an area change,
    // which comes while nothing reads.
    mutable std::mutex m_cellsLock;
    std::shared_ptr<const std::vector<DvdAreaCell>> m_cells;
};

// A cell lasts its playback time in the program chain. That time is counted in whole frames;
// when the navigation packs give a presentation span within one frame of it (the usual case)
// the span is taken, so that cells of one continuous encoding follow each other to the tick.
// A program chain time that disagrees more is trusted over the packs; a cell whose chain time
// is 0 takes the span.
std::vector<DvdAreaCell> OpenDisc::MakeAreaCells()
{
    constexpr int64_t kOneFrame = 3754;  // 90 kHz ticks of a 23.976 fps frame, the longest
    std::vector<DvdAreaCell> cells;
    int64_t byte = 0;
    int64_t time = 0;
    for (size_t i = 0; i < m_playedCells.size(); ++i) {
        const DvdCellRun& run = m_playedCells[i].cell;
        const size_t runEnd = i + 1 < m_playedCells.size() ? m_playedCells[i + 1].firstRun : m_runs.size();
        DvdAreaCell cell;
        cell.firstByte = byte;
        cell.endByte = byte;
        for (size_t r = m_playedCells[i].firstRun; r < runEnd; ++r)
            cell.endByte += (int64_t(m_runs[r].lastSector) - m_runs[r].firstSector + 1) * kDvdSector;
        cell.start = time;
        cell.chapter = m_playedCells[i].chapter;
        cell.length = run.playTime;
        uint32_t first = 0, firstEnd = 0;
        if (NavTimes(run.firstSector, &first, &firstEnd)) {
            cell.firstPtm = first;
            uint32_t lastStart = 0, lastEnd = firstEnd;
            const bool lastInside = run.lastVobuSector > run.firstSector && run.lastVobuSector <= run.lastSector;
            if (!lastInside || NavTimes(run.lastVobuSector, &lastStart, &lastEnd)) {
                const int64_t span = int64_t(lastEnd) - first;
                if (span > 0 && (run.playTime <= 0 || std::llabs(span - run.playTime) <= kOneFrame))
                    cell.length = span;
            }
        }
        byte = cell.endByte;
        time += std::max<int64_t>(cell.length, 0);
        cells.push_back(cell);
    }
    return cells;
}

int64_t OpenDisc::FindTime(int64_t time, int64_t* vobuStart)
{
    const auto cellsMade = AreaCells();
    const std::vector<DvdAreaCell>& cells = *cellsMade;
    if (cells.empty() || cells.size() != m_playedCells.size())
        return -1;
    auto answer = [&](int64_t byte, int64_t start) {
        if (vobuStart)
            *vobuStart = start;
        return byte;
    };
    if (time <= 0)
        return answer(0, 0);
    const DvdAreaCell& last = cells.back();
    if (time >= last.start + last.length)
        return answer(last.endByte, last.start + last.length);
    // The last cell that starts at or before the time.
    size_t c = 0;
    while (c + 1 < cells.size() && cells[c + 1].start <= time)
        ++c;
    const DvdAreaCell& cell = cells[c];
    const ifo_handle_t* vts = TitleSet(m_areaSet);
    const vobu_admap_t* map = vts ? vts->vts_vobu_admap : nullptr;
    if (cell.firstPtm < 0 || !map || !map->vobu_start_sectors || map->last_byte + 1 < VOBU_ADMAP_SIZE)
        return answer(cell.firstByte, cell.start);

    // The VOBUs of the cell's runs in the title set's address map, with their area offsets,
    // then the last of them whose presentation starts at or before the wanted time stamp
    // (their times rise inside a cell).
    const uint32_t* begin = map->vobu_start_sectors;
    const uint32_t* end = begin + (map->last_byte + 1 - VOBU_ADMAP_SIZE) / 4;
    std::vector<std::pair<uint32_t, int64_t>> vobus;  // sector, area byte
    const size_t runEnd = c + 1 < m_playedCells.size() ? m_playedCells[c + 1].firstRun : m_runs.size();
    int64_t runByte = cell.firstByte;
    for (size_t r = m_playedCells[c].firstRun; r < runEnd; ++r) {
        const DvdCellRun& run = m_runs[r];
        const uint32_t* lo = std::lower_bound(begin, end, run.firstSector);
        const uint32_t* hi = std::upper_bound(lo, end, run.lastSector);
        for (const uint32_t* v = lo; v < hi; ++v)
            vobus.emplace_back(*v, runByte + int64_t(*v - run.firstSector) * kDvdSector);
        runByte += (int64_t(run.lastSector) - run.firstSector + 1) * kDvdSector;
    }
    const int64_t wanted = cell.firstPtm + (time - cell.start);
    int64_t foundByte = cell.firstByte;
    int64_t foundPtm = cell.firstPtm;
    size_t lo = 0, hi = vobus.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        uint32_t start = 0, stop = 0;
        if (NavTimes(vobus[mid].first, &start, &stop) && int64_t(start) <= wanted) {
            if (int64_t(start) >= foundPtm) {
                foundByte = vobus[mid].second;
                foundPtm = start;
            }
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return answer(foundByte, cell.start + (foundPtm - cell.firstPtm));
}

std::vector<DvdLostRange> OpenDisc::LostRanges() const
{
    const std::vector<DvdLostRun> runs = m_reader.LostRuns();
    std::shared_ptr<const std::vector<DvdAreaCell>> made;
    {
        std::lock_guard lock(m_cellsLock);
        made = m_cells;
    }
    std::vector<DvdLostRange> ranges;
    for (const DvdLostRun& run : runs) {
        DvdLostRange r;
        r.areaSector = run.firstSector;
        r.sectorCount = run.sectorCount;
        r.firstSector = run.firstDiscSector;
        r.lastSector = run.lastDiscSector;
        r.open = !run.after.valid && !run.toEnd;
        ranges.push_back(r);
    }
    if (!made || made->empty() || made->size() != m_playedCells.size())
        return ranges;
    const std::vector<DvdAreaCell>& cells = *made;
    const DvdAreaCell& last = cells.back();
    const int64_t areaEnd = last.start + std::max<int64_t>(last.length, 0);
    // A navigation pack's time stamp on the area's time line, inside its cell.
    auto markTime = [&](const DvdNavMark& mark, uint32_t ptm) {
        const size_t cell = mark.run < m_runCells.size() ? m_runCells[mark.run] : cells.size() - 1;
        const DvdAreaCell& c = cells[std::min(cell, cells.size() - 1)];
        if (c.firstPtm < 0)
            return c.start;
        return std::clamp(c.start + (int64_t(ptm) - c.firstPtm), c.start, c.start + std::max<int64_t>(c.length, 0));
    };
    // Where a sector lies on the time line, by its place among its cell's sectors (for a
    // damage with no navigation pack read on that side).
    auto sectorTime = [&](int64_t areaSector) {
        const int64_t byte = areaSector * kDvdSector;
        for (const DvdAreaCell& c : cells) {
            if (byte < c.endByte && c.endByte > c.firstByte) {
                const double into = double(std::max<int64_t>(byte - c.firstByte, 0)) / double(c.endByte - c.firstByte);
                return c.start + int64_t(into * double(std::max<int64_t>(c.length, 0)));
            }
        }
        return areaEnd;
    };
    for (size_t i = 0; i < runs.size(); ++i) {
        const DvdLostRun& run = runs[i];
        DvdLostRange& r = ranges[i];
        if (run.before.valid) {
            // The damage begins inside that unit (or the unit does not say where it ends), or
            // after it.
            const bool inside = run.before.lastAreaSector < 0 || run.before.lastAreaSector >= run.firstSector;
            r.from = markTime(run.before, inside ? run.before.start : run.before.end);
        } else {
            r.from = sectorTime(run.firstSector);
        }
        if (run.after.valid)
            r.to = markTime(run.after, run.after.start);
        else if (run.toEnd)
            r.to = areaEnd;
        else
            r.to = sectorTime(run.firstSector + run.sectorCount);
        r.to = std::max(r.to, r.from);
    }
    // Runs a few readable sectors apart can take the same units with them: one range.
    std::vector<DvdLostRange> merged;
    for (const DvdLostRange& r : ranges) {
        if (!merged.empty() && r.from <= merged.back().to) {
            DvdLostRange& m = merged.back();
            m.sectorCount += r.sectorCount;
            m.lastSector = r.lastSector;
            m.to = std::max(m.to, r.to);
            m.open = m.open || r.open;
            continue;
        }
        merged.push_back(r);
    }
    return merged;
}

// Process-wide table of open discs. Handles count up from 1 and are never reused while the
// process runs. m_mutex guards the map only; each disc is used by one thread at a time.
class HandleTable {
public:
    DvdHandle Add(std::shared_ptr<OpenDisc> disc)
    {
        std::lock_guard lock(m_mutex);
        const DvdHandle handle = m_next++;
        m_discs.emplace(handle, std::move(disc));
        return handle;
    }
    std::shared_ptr<OpenDisc> Find(DvdHandle handle)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_discs.find(handle);
        return it == m_discs.end() ? nullptr : it->second;
    }
    std::shared_ptr<OpenDisc> Remove(DvdHandle handle)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_discs.find(handle);
        if (it == m_discs.end())
            return nullptr;
        std::shared_ptr<OpenDisc> disc = std::move(it->second);
        m_discs.erase(it);
        return disc;
    }

private:
    std::mutex m_mutex;
    DvdHandle m_next = 1;
    std::map<DvdHandle, std::shared_ptr<OpenDisc>> m_discs;
};

HandleTable& Table()
{
    static HandleTable table;
    return table;
}

}  // namespace

extern "C" {

DvdHandle MyDVDOpen(const char* path)
{
    t_lastOpenError.clear();
    const std::string text = path ? path : "";
    const DvdPathCheck check = CheckDvdPath(text);
    if (!check.ok) {
        t_lastOpenError = check.error;
        return 0;
    }
    auto disc = std::make_shared<OpenDisc>();
    std::string error = disc->Open(check, text);
    if (!error.empty()) {
        t_lastOpenError = std::move(error);
        return 0;
    }
    // The record is made once here and never changes afterwards, so that MyDVDGetInfo may
    // run beside a pipeline's reads on the same handle.
    disc->Plan();
    return Table().Add(std::move(disc));
}

void MyDVDGetInfo(DvdHandle handle, DvdDiscInfo* info)
{
    if (!info)
        return;
    std::memset(info, 0, sizeof *info);
    if (const auto disc = Table().Find(handle))
        *info = disc->Plan().info;
}

void MyDVDSetArea(DvdHandle handle, int title, int chapter)
{
    if (const auto disc = Table().Find(handle))
        disc->SetArea(title, chapter);
}

void MyDvdSetStopPos(DvdHandle handle, int stopTitle, int stopChapter)
{
    if (const auto disc = Table().Find(handle))
        disc->SetStop(stopTitle, stopChapter);
}

int64_t MyDVDSeek(DvdHandle handle, int64_t offset, int origin)
{
    const auto disc = Table().Find(handle);
    if (!disc || origin != 0)
        return -1;
    return disc->Reader().Seek(offset);
}

int MyDVDRead(DvdHandle handle, uint8_t* buffer, int count)
{
    const auto disc = Table().Find(handle);
    if (!disc)
        return -1;
    return disc->Reader().Read(buffer, count);
}

void MyDVDClose(DvdHandle handle)
{
    Table().Remove(handle);
}

}  // extern "C"

int DvdTitleCount(DvdHandle handle)
{
    const auto disc = Table().Find(handle);
    return disc ? static_cast<int>(disc->Plan().allTitles.size()) : 0;
}

bool DvdGetTitleInfo(DvdHandle handle, int title, DvdTitleInfo* info)
{
    if (!info)
        return false;
    std::memset(info, 0, sizeof *info);
    const auto disc = Table().Find(handle);
    if (!disc || title < 0 || title >= static_cast<int>(disc->Plan().allTitles.size()))
        return false;
    *info = disc->Plan().allTitles[static_cast<size_t>(title)];
    return true;
}

std::string DvdLastError()
{
    return t_lastOpenError;
}

std::vector<DvdLostRange> DvdLostRanges(DvdHandle handle)
{
    const auto disc = Table().Find(handle);
    return disc ? disc->LostRanges() : std::vector<DvdLostRange>{};
}

void DvdEndAreaEarly(DvdHandle handle)
{
    if (const auto disc = Table().Find(handle))
        disc->Reader().EndEarly();
}

void DvdSetAngle(DvdHandle handle, int angle)
{
    if (const auto disc = Table().Find(handle))
        disc->SetAngle(angle);
}

void DvdSetReadRetries(DvdHandle handle, int retries)
{
    if (const auto disc = Table().Find(handle))
        disc->Reader().SetRetries(retries);
}

bool DvdCssLibraryPresent(DvdHandle handle)
{
    const auto disc = Table().Find(handle);
    return disc && !disc->CssUnavailable();
}

std::string DvdCssInstallHint(const std::string& osRelease)
{
    // ID and ID_LIKE of os-release(5), without their quotes.
    auto field = [&](const std::string& key) {
        size_t at = 0;
        while ((at = osRelease.find(key + "=", at)) != std::string::npos) {
            if (at == 0 || osRelease[at - 1] == '\n') {
                const size_t from = at + key.size() + 1;
                std::string value = osRelease.substr(from, osRelease.find('\n', from) - from);
                value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
                return " " + value + " ";
            }
            at += key.size();
        }
        return std::string();
    };
    const std::string ids = field("ID") + field("ID_LIKE");
    auto is = [&](const char* id) { return ids.find(std::string(" ") + id + " ") != std::string::npos; };
    if (is("ubuntu"))
        return "install libdvd-pkg from multiverse, then run dpkg-reconfigure libdvd-pkg";
    if (is("debian"))
        return "install libdvd-pkg from contrib, then run dpkg-reconfigure libdvd-pkg";
    if (is("fedora") || is("rhel"))
        return "install libdvdcss from RPM Fusion's tainted repository";
    if (is("arch") || is("opensuse") || is("suse"))
        return "install the libdvdcss package";
    return "install libdvdcss (libdvdcss.so.2) from your distribution";
}

std::string DvdEncryptedText(bool cssLibraryPresent)
{
    if (cssLibraryPresent)
        return "encrypted disc: the disc's CSS keys could not be obtained (is this drive's region set?)";
    // The system does not change while the program runs.
    static const std::string hint = [] {
        std::ifstream in("/etc/os-release");
        std::stringstream text;
        text << in.rdbuf();
        return DvdCssInstallHint(text.str());
    }();
    return "encrypted disc: this title is protected by CSS and libdvdcss is not installed; to read it, " + hint;
}

bool DvdReadFailed(DvdHandle handle)
{
    const auto disc = Table().Find(handle);
    return disc && disc->Reader().Failed();
}

std::string DvdReadError(DvdHandle handle)
{
    const auto disc = Table().Find(handle);
    return disc ? disc->Reader().Error() : std::string();
}

std::vector<DvdAreaCell> DvdAreaCells(DvdHandle handle)
{
    const auto disc = Table().Find(handle);
    return disc ? *disc->AreaCells() : std::vector<DvdAreaCell>{};
}

int64_t DvdAreaFindTime(DvdHandle handle, int64_t time, int64_t* vobuStart)
{
    const auto disc = Table().Find(handle);
    return disc ? disc->FindTime(time, vobuStart) : -1;
}

int DvdMainFeature(DvdHandle handle, DvdMainFeatureBy* by)
{
    if (by)
        *by = kDvdMainFeatureNone;
    const auto disc = Table().Find(handle);
    if (!disc)
        return -1;
    const std::vector<DvdTitleInfo>& titles = disc->Plan().allTitles;
    for (size_t t = 0; t < titles.size(); ++t) {
        if (titles[t].navigation.mainFeature) {
            if (by)
                *by = static_cast<DvdMainFeatureBy>(titles[t].navigation.mainFeatureBy);
            return static_cast<int>(t);
        }
    }
    return -1;
}

std::string DvdCutShortText(DvdHandle handle)
{
    const auto disc = Table().Find(handle);
    return disc ? disc->CutShort() : std::string();
}

// Notes of the scan (what was left out of the record and why), for logs and tests.
std::vector<std::string> DvdScanNotes(DvdHandle handle)
{
    const auto disc = Table().Find(handle);
    return disc ? disc->Plan().notes : std::vector<std::string>{};
}
