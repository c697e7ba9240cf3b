#include "dvd/DvdTitleScan.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

namespace {

constexpr int kMaxTitleSets = 99;

int Bcd(uint8_t value)
{
    const int high = value >> 4;
    const int low = value & 0x0F;
    // A nibble above 9 is not BCD; count it as its plain value rather than inventing time.
    return high * 10 + low;
}

std::string Note(const char* format, int a, int b = 0, int c = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// Whether the cell's command (counted from 1 in the chain's cell commands, 0 for none) leaves.
bool CellCommandLeaves(const pgc_t& pgc, const cell_playback_t& playback)
{
    const pgc_command_tbl_t* table = pgc.command_tbl;
    const int n = playback.cell_cmd_nr;
    if (!table || !table->cell_cmds || n < 1 || n > table->nr_of_cell)
        return false;
    return DvdCommandLeaves(table->cell_cmds[n - 1]);
}

// The cells of one chapter: from the program's first cell up to the next program's first
// cell, or the end of the chain for the last program and when toChainEnd (no later chapter
// plays this chain). An angle block keeps its cells, each marked with its angle; cells that start outside the title
// VOBs are left out. A cell that starts inside them and runs past their end (video files
// copied only in part) stays: what is missing of it reads as lost, as on a damaged disc.
DvdChapterPlan ChapterCells(const pgc_t& pgc, int program, bool toChainEnd, int64_t vobSectors, int* droppedCells,
                            int* cutCells, int* angles)
{
    DvdChapterPlan chapter;
    const int cellCount = pgc.nr_of_cells;
    const int first = pgc.program_map[program - 1];
    int last = cellCount;
    if (program < pgc.nr_of_programs && !toChainEnd) {
        const int next = pgc.program_map[program];
        if (next > first)
            last = std::min(next - 1, cellCount);
    }
    if (first < 1 || first > cellCount)
        return chapter;
    int blockCells = 0;
    for (int cell = first; cell <= last; ++cell) {
        const cell_playback_t& playback = pgc.cell_playback[cell - 1];
        int angle = 0;
        if (playback.block_type == BLOCK_TYPE_ANGLE_BLOCK) {
            // An angle block holds one cell per angle, at most nine.
            blockCells = playback.block_mode == BLOCK_MODE_FIRST_CELL ? 1 : blockCells + 1;
            if (blockCells > 9)
                continue;
            *angles = std::max(*angles, blockCells);
            angle = blockCells;
        }
        if (playback.last_sector < playback.first_sector || playback.first_sector >= vobSectors) {
            ++*droppedCells;
            continue;
        }
        if (playback.last_sector >= vobSectors)
            ++*cutCells;
        chapter.cells.push_back({playback.first_sector, playback.last_sector, playback.last_vobu_start_sector,
                                 DvdTimeTo90k(playback.playback_time), CellCommandLeaves(pgc, playback),
                                 static_cast<uint8_t>(angle), playback.interleaved != 0});
    }
    return chapter;
}

uint32_t PackedLanguage(uint16_t code)
{
    const auto letter = [](int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return letter(code >> 8) && letter(code & 0xFF) ? code : 0;
}

void FillAudio(const pgc_t& pgc, const vtsi_mat_t& mat, DvdTitleInfo& out)
{
    const int declared = std::min<int>(mat.nr_of_vts_audio_streams, 8);
    for (int i = 0; i < declared; ++i) {
        const uint16_t control = pgc.audio_control[i];
        if (!(control & 0x8000))
            continue;
        const int n = (control >> 8) & 0x07;
        const audio_attr_t& attr = mat.vts_audio_attr[i];
        uint32_t id;
        int32_t coding;
        switch (attr.audio_format) {
        case 0: coding = kDvdAudioAc3; id = 0xBD80 + n; break;
        case 2: coding = kDvdAudioMpeg1; id = (0xC0u + n) << 8; break;
        case 3: coding = kDvdAudioMpeg2; id = (0xC0u + n) << 8; break;
        case 4: coding = kDvdAudioLpcm; id = 0xBDA0 + n; break;
        case 6: coding = kDvdAudioDts; id = 0xBD88 + n; break;
        // SDDS and reserved codings: listed without a coding the program knows.
        default: coding = 1; id = 0xBD90 + n; break;
        }
        const int k = out.audioCount++;
        out.audioStreamId[k] = id;
        out.audioCoding[k] = coding;
        out.audioChannels[k] = attr.channels;
        out.audioLanguage[k] = attr.lang_type == 1 ? PackedLanguage(attr.lang_code) : 0;
    }
}

void FillSubpictures(const pgc_t& pgc, const vtsi_mat_t& mat, DvdTitleInfo& out)
{
    const bool wide = mat.vts_video_attr.display_aspect_ratio == 3;
    const int declared = std::min<int>(mat.nr_of_vts_subp_streams, 32);
    for (int i = 0; i < declared; ++i) {
        const uint32_t control = pgc.subp_control[i];
        if (!(control & 0x80000000u))
            continue;
        const int n = wide ? (control >> 16) & 0x1F : (control >> 24) & 0x1F;
        const int k = out.subtitleCount++;
        out.subtitleStreamId[k] = 0xBD20 + n;
        const subp_attr_t& attr = mat.vts_subp_attr[i];
        out.subtitleLanguage[k] = attr.type == 1 ? PackedLanguage(attr.lang_code) : 0;
    }
}

// The interleaved cells of a title set's chains, each once (by its first sector), in the
// order of their first sectors.
std::vector<std::pair<uint32_t, uint32_t>> InterleavedCells(const ifo_handle_t& vts)
{
    std::vector<std::pair<uint32_t, uint32_t>> cells;
    const pgcit_t* pgcit = vts.vts_pgcit;
    for (int p = 0; pgcit && pgcit->pgci_srp && p < pgcit->nr_of_pgci_srp; ++p) {
        const pgc_t* pgc = pgcit->pgci_srp[p].pgc;
        if (!pgc || !pgc->cell_playback)
            continue;
        for (int c = 0; c < pgc->nr_of_cells; ++c) {
            const cell_playback_t& cell = pgc->cell_playback[c];
            if (cell.interleaved)
                cells.emplace_back(cell.first_sector, cell.last_sector);
        }
    }
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                cells.end());
    return cells;
}

// How many of those cells share the block `run` lies in (at least 1): the ones whose sectors
// overlap it. The block's sectors are about evenly theirs.
int BlockCells(const std::vector<std::pair<uint32_t, uint32_t>>& cells, const DvdCellRun& run)
{
    int n = 0;
    for (const auto& [first, last] : cells) {
        if (first > run.lastSector)
            break;
        n += last >= run.firstSector;
    }
    return std::max(n, 1);
}

// The program chain a PTT entry names, or nullptr when the entry points nowhere usable.
const pgc_t* ChainOf(const ifo_handle_t& vts, const ptt_info_t& ptt)
{
    const pgcit_t* pgcit = vts.vts_pgcit;
    if (!pgcit || !pgcit->pgci_srp || ptt.pgcn < 1 || ptt.pgcn > pgcit->nr_of_pgci_srp)
        return nullptr;
    const pgc_t* pgc = pgcit->pgci_srp[ptt.pgcn - 1].pgc;
    if (!pgc || !pgc->program_map || !pgc->cell_playback || pgc->nr_of_cells == 0)
        return nullptr;
    if (ptt.pgn < 1 || ptt.pgn > pgc->nr_of_programs)
        return nullptr;
    return pgc;
}

void ScanTitle(DvdNavigationSource& source, const title_info_t& entry, int t, DvdDiscPlan& plan)
{
    DvdTitleInfo& out = plan.allTitles[static_cast<size_t>(t)];
    DvdTitlePlan& titlePlan = plan.titles[static_cast<size_t>(t)];
    const int setNumber = entry.title_set_nr;
    if (setNumber < 1 || setNumber > kMaxTitleSets) {
        plan.notes.push_back(Note("title %d: title set %d does not exist", t + 1, setNumber));
        return;
    }
    const ifo_handle_t* vts = source.TitleSet(setNumber);
    if (!vts || !vts->vtsi_mat || !vts->vts_ptt_srpt || !vts->vts_ptt_srpt->title) {
        plan.notes.push_back(Note("title %d: title set %d cannot be read", t + 1, setNumber));
        return;
    }
    const vts_ptt_srpt_t& pttTable = *vts->vts_ptt_srpt;
    if (entry.vts_ttn < 1 || entry.vts_ttn > pttTable.nr_of_srpts) {
        plan.notes.push_back(Note("title %d: title set %d has no title %d", t + 1, setNumber, entry.vts_ttn));
        return;
    }
    const ttu_t& ttu = pttTable.title[entry.vts_ttn - 1];
    if (!ttu.ptt) {
        plan.notes.push_back(Note("title %d: no chapter table", t + 1));
        return;
    }
    // The title table and the title set may disagree about the chapter count; trust the
    // smaller, which both tables actually hold.
    int pttCount = ttu.nr_of_ptts;
    if (entry.nr_of_ptts < pttCount)
        pttCount = entry.nr_of_ptts;
    const int64_t vobSectors = source.TitleVobSectors(setNumber);
    const pgcit_t* pgcit = vts->vts_pgcit;
    const int chainCount = pgcit ? pgcit->nr_of_pgci_srp : 0;
    std::vector<bool> chainTimed(static_cast<size_t>(chainCount) + 1, false);

    int droppedCells = 0;
    int cutCells = 0;
    int angles = 0;
    int droppedChapters = 0;
    const pgc_t* firstChain = nullptr;
    for (int p = 0; p < pttCount; ++p) {
        const ptt_info_t& ptt = ttu.ptt[p];
        const pgc_t* pgc = ChainOf(*vts, ptt);
        if (!pgc) {
            ++droppedChapters;
            continue;
        }
        if (!firstChain)
            firstChain = pgc;
        if (!chainTimed[ptt.pgcn]) {
            chainTimed[ptt.pgcn] = true;
            out.durationMs += DvdTimeToMs(pgc->playback_time);
        }
        // A chain's last listed chapter plays to the chain's end, so a chapter table cut
        // short still leaves the whole title.
        const bool lastOfChain = p + 1 >= pttCount || ChainOf(*vts, ttu.ptt[p + 1]) != pgc;
        DvdChapterPlan chapter = ChapterCells(*pgc, ptt.pgn, lastOfChain, vobSectors, &droppedCells, &cutCells, &angles);
        if (titlePlan.chapters.size() < static_cast<size_t>(kDvdMaxChapters)) {
            titlePlan.chapters.push_back(std::move(chapter));
        } else {
            // The record holds 64 chapters; the rest of the title belongs to the last one.
            std::vector<DvdCellRun>& cells = titlePlan.chapters.back().cells;
            cells.insert(cells.end(), chapter.cells.begin(), chapter.cells.end());
        }
    }
    if (droppedChapters)
        plan.notes.push_back(Note("title %d: %d chapter entries point at missing program chains or programs", t + 1, droppedChapters));
    if (droppedCells)
        plan.notes.push_back(Note("title %d: %d cells lie outside the title's video files", t + 1, droppedCells));
    if (cutCells)
        plan.notes.push_back(Note("title %d: its video files end inside %d of its cells: what lies past their end "
                                  "cannot be read",
                                  t + 1, cutCells));
    if (!firstChain) {
        plan.notes.push_back(Note("title %d: no usable chapter", t + 1));
        titlePlan.chapters.clear();
        out.durationMs = 0;
        return;
    }

    // An interleaved cell holds about its share of its block's sectors; the exact count is
    // known only once its units are read (the area's size is then cut).
    std::optional<std::vector<std::pair<uint32_t, uint32_t>>> interleaved;
    uint64_t titleSectors = 0;
    for (size_t c = 0; c < titlePlan.chapters.size(); ++c) {
        uint64_t sectors = 0;
        for (const DvdCellRun& run : DvdAngleCells(titlePlan.chapters[c].cells, 1)) {
            const uint64_t span = uint64_t(run.lastSector) - run.firstSector + 1;
            if (run.interleaved && !interleaved)
                interleaved = InterleavedCells(*vts);
            const uint64_t share = run.interleaved ? uint64_t(BlockCells(*interleaved, run)) : 1;
            sectors += (span + share - 1) / share;
        }
        out.chapterSectors[c] = static_cast<uint32_t>(std::min<uint64_t>(sectors, UINT32_MAX));
        titleSectors += sectors;
    }
    if (titleSectors == 0) {
        // Nothing of it can be read: not listed, rather than listed and empty.
        plan.notes.push_back(Note("title %d: no readable cell", t + 1));
        titlePlan.chapters.clear();
        out = DvdTitleInfo{};
        return;
    }
    titlePlan.titleSet = setNumber;
    for (const DvdChapterPlan& chapter : titlePlan.chapters) {
        if (!chapter.cells.empty()) {
            out.firstCellSector = chapter.cells.front().firstSector;
            break;
        }
    }
    out.chapterCount = static_cast<int32_t>(titlePlan.chapters.size());
    // The angle blocks of its cells, else what the title table says.
    out.navigation.angles = static_cast<uint8_t>(std::clamp<int>(angles > 0 ? angles : entry.nr_of_angles, 1, 9));
    const video_attr_t& video = vts->vtsi_mat->vts_video_attr;
    out.video.valid = 1;
    out.video.system = video.video_format == 1 ? 1 : 0;
    out.video.displayAspect = video.display_aspect_ratio;
    out.video.pictureSize = video.picture_size;
    out.video.mpegVersion = video.mpeg_version;
    out.video.filmMode = video.film_mode;
    out.video.letterboxed = video.letterboxed;
    FillAudio(*firstChain, *vts->vtsi_mat, out);
    FillSubpictures(*firstChain, *vts->vtsi_mat, out);
    for (int i = 0; i < 16; ++i)
        out.palette[i] = firstChain->palette[i];
    out.paletteValid = 1;
}

}  // namespace

std::vector<DvdCellRun> DvdAngleCells(const std::vector<DvdCellRun>& cells, int angle)
{
    std::vector<DvdCellRun> chosen;
    for (size_t i = 0; i < cells.size();) {
        if (cells[i].angle == 0) {
            chosen.push_back(cells[i++]);
            continue;
        }
        // One block: its first cell and the following ones of higher angles.
        size_t end = i + 1;
        while (end < cells.size() && cells[end].angle > cells[end - 1].angle)
            ++end;
        size_t pick = i;
        for (size_t k = i; k < end; ++k) {
            if (cells[k].angle == angle)
                pick = k;
        }
        chosen.push_back(cells[pick]);
        i = end;
    }
    return chosen;
}

bool DvdCommandLeaves(const vm_cmd_t& command)
{
    const uint8_t* b = command.bytes;
    if ((b[0] >> 5) != 1)
        return false;  // register and compare commands; the special group (goto, break)
    const int operation = b[1] & 0x0F;
    if (b[0] & 0x10)
        return operation != 0;  // exit, JumpTT, JumpVTS_TT, JumpVTS_PTT, JumpSS, CallSS
    switch (operation) {
    case 1: {
        // LinkSubset: none, the next cell and the next program keep the order.
        const int link = b[7] & 0x1F;
        return link != 0 && link != 2 && link != 6;
    }
    case 4: case 5: case 6: case 7: return true;  // LinkPGCN, LinkPTTN, LinkPGN, LinkCN
    default: return false;
    }
}

double DvdTimeToMs(const dvd_time_t& time)
{
    // The same count as the time line's: NTSC time codes count 30 frames a second, each
    // lasting 1001/30000 s, so an hour of time code plays 3.6 s longer.
    return double(DvdTimeTo90k(time)) / 90.0;
}

int64_t DvdTimeTo90k(const dvd_time_t& time)
{
    const int64_t seconds = Bcd(time.hour) * 3600 + Bcd(time.minute) * 60 + Bcd(time.second);
    const int64_t frames = Bcd(time.frame_u & 0x3F);
    switch (time.frame_u >> 6) {
    case 1: return (seconds * 25 + frames) * 3600;
    case 3: return (seconds * 30 + frames) * 3003;
    default: return seconds * 90000;
    }
}

DvdDiscPlan ScanDisc(DvdNavigationSource& source)
{
    DvdDiscPlan plan;
    const ifo_handle_t* vmg = source.Vmg();
    if (!vmg || !vmg->tt_srpt || !vmg->tt_srpt->title) {
        plan.notes.push_back("the disc has no title table");
        return plan;
    }
    const tt_srpt_t& table = *vmg->tt_srpt;
    const int count = std::min<int>(table.nr_of_srpts, kDvdMaxDiscTitles);
    if (table.nr_of_srpts > kDvdMaxDiscTitles)
        plan.notes.push_back(Note("the disc has %d titles; the first %d are listed", table.nr_of_srpts, kDvdMaxDiscTitles));
    plan.allTitles.assign(static_cast<size_t>(count), DvdTitleInfo{});
    plan.titles.resize(static_cast<size_t>(count));
    for (int t = 0; t < count; ++t)
        ScanTitle(source, table.title[t], t, plan);
    // The record keeps its layout: the first 32 titles.
    plan.info.titleCount = std::min(count, kDvdMaxTitles);
    for (int t = 0; t < plan.info.titleCount; ++t)
        plan.info.titles[t] = plan.allTitles[static_cast<size_t>(t)];
    return plan;
}
