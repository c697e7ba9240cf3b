#include "dvd/DvdMainFeature.h"

#include <dvdnav/dvdnav.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

namespace {

struct CellKey {
    uint32_t first;
    uint32_t last;
    auto operator<=>(const CellKey&) const = default;
};

bool Listed(const DvdDiscPlan& plan, size_t t)
{
    return plan.titles[t].titleSet != 0 && plan.allTitles[t].durationMs >= kDvdMinListedTitleMs;
}

// The longest listed title that is no decoy, -1 when there is none.
int LongestPlain(const DvdDiscPlan& plan)
{
    int best = -1;
    for (size_t t = 0; t < plan.allTitles.size(); ++t) {
        if (!Listed(plan, t) || plan.allTitles[t].navigation.decoy != kDvdNotDecoy)
            continue;
        if (best < 0 || plan.allTitles[t].durationMs > plan.allTitles[size_t(best)].durationMs)
            best = int(t);
    }
    return best;
}

// Copies the first titles into the record, which keeps its 32 entries.
void CopyToRecord(DvdDiscPlan& plan)
{
    for (int t = 0; t < plan.info.titleCount && size_t(t) < plan.allTitles.size(); ++t)
        plan.info.titles[t].navigation = plan.allTitles[size_t(t)].navigation;
}

void Log(void*, dvdnav_logger_level_t, const char*, va_list) {}
const dvdnav_logger_cb kQuiet = {Log};

}  // namespace

void FlagDecoys(DvdDiscPlan& plan)
{
    const size_t n = plan.titles.size();
    std::vector<std::vector<CellKey>> order(n);
    std::vector<std::vector<CellKey>> sorted(n);
    std::vector<bool> leaves(n, false);
    for (size_t t = 0; t < n; ++t) {
        std::vector<DvdCellRun> runs;
        for (const DvdChapterPlan& chapter : plan.titles[t].chapters) {
            const std::vector<DvdCellRun> cells = DvdAngleCells(chapter.cells, 1);
            runs.insert(runs.end(), cells.begin(), cells.end());
        }
        for (size_t i = 0; i < runs.size(); ++i) {
            order[t].push_back({runs[i].firstSector, runs[i].lastSector});
            // A command of the last cell ends the title where it ends anyway.
            if (runs[i].commandLeaves && i + 1 < runs.size())
                leaves[t] = true;
        }
        sorted[t] = order[t];
        std::sort(sorted[t].begin(), sorted[t].end());
        DvdTitleNavigation& nav = plan.allTitles[t].navigation;
        nav.decoy = kDvdNotDecoy;
        nav.decoyOf = -1;
    }
    auto forward = [&](size_t t) {
        for (size_t i = 1; i < order[t].size(); ++i) {
            if (order[t][i].first < order[t][i - 1].first)
                return false;
        }
        return true;
    };
    for (size_t t = 0; t < n; ++t) {
        if (plan.titles[t].titleSet == 0 || order[t].empty())
            continue;
        DvdTitleNavigation& nav = plan.allTitles[t].navigation;
        if (leaves[t]) {
            nav.decoy = kDvdDecoyCellExit;
            continue;
        }
        if (std::adjacent_find(sorted[t].begin(), sorted[t].end()) != sorted[t].end()) {
            nav.decoy = kDvdDecoyRepeatedCell;
            continue;
        }
        if (forward(t))
            continue;
        // The cells of another title in another order: name the one that plays them forward
        // when there is one.
        int same = -1;
        for (size_t u = 0; u < n; ++u) {
            if (u == t || plan.titles[u].titleSet != plan.titles[t].titleSet || sorted[u] != sorted[t])
                continue;
            if (same < 0 || (forward(u) && !forward(size_t(same))))
                same = int(u);
        }
        if (same >= 0) {
            nav.decoy = kDvdDecoySameCells;
            nav.decoyOf = static_cast<int16_t>(same);
        } else {
            nav.decoy = kDvdDecoyCellsBack;
        }
    }
    CopyToRecord(plan);
}

bool DvdIsIntroTitle(const DvdDiscPlan& plan, int t)
{
    if (t < 0 || size_t(t) >= plan.allTitles.size() || !Listed(plan, size_t(t)))
        return true;
    const int longest = LongestPlain(plan);
    return longest >= 0 && plan.allTitles[size_t(t)].durationMs * 3 < plan.allTitles[size_t(longest)].durationMs;
}

void ChooseMainFeature(DvdDiscPlan& plan, int playedTitle)
{
    int chosen = -1;
    uint8_t by = kDvdMainFeatureNone;
    const bool played = playedTitle >= 0 && size_t(playedTitle) < plan.allTitles.size() &&
                        Listed(plan, size_t(playedTitle)) &&
                        plan.allTitles[size_t(playedTitle)].navigation.decoy == kDvdNotDecoy;
    if (played) {
        chosen = playedTitle;
        by = kDvdMainFeatureByMenu;
    } else if ((chosen = LongestPlain(plan)) >= 0) {
        // By the cells when setting the decoys aside decided it: one was as long or longer.
        by = kDvdMainFeatureByLongest;
        for (size_t t = 0; t < plan.allTitles.size(); ++t) {
            if (Listed(plan, t) && plan.allTitles[t].navigation.decoy != kDvdNotDecoy &&
                plan.allTitles[t].durationMs >= plan.allTitles[size_t(chosen)].durationMs)
                by = kDvdMainFeatureByCells;
        }
    } else {
        // Every listed title is a decoy: the longest of them still plays the most.
        for (size_t t = 0; t < plan.allTitles.size(); ++t) {
            if (Listed(plan, t) && (chosen < 0 || plan.allTitles[t].durationMs > plan.allTitles[size_t(chosen)].durationMs))
                chosen = int(t);
        }
        if (chosen >= 0)
            by = kDvdMainFeatureByLongest;
    }
    for (size_t t = 0; t < plan.allTitles.size(); ++t) {
        plan.allTitles[t].navigation.mainFeature = int(t) == chosen ? 1 : 0;
        plan.allTitles[t].navigation.mainFeatureBy = by;
    }
    CopyToRecord(plan);
}

int DvdPlayedTitle(const std::string& path, const std::function<bool(int title)>& isIntro)
{
    // Enough for a few menus, intros and the last units of the titles played through; a menu
    // that loops without a button, or chains that call each other, end the walk here.
    constexpr int kMaxBlocks = 20000;
    constexpr int kMaxButtons = 32;
    dvdnav_t* nav = nullptr;
    if (dvdnav_open2(&nav, nullptr, &kQuiet, path.c_str()) != DVDNAV_STATUS_OK || !nav)
        return -1;
    dvdnav_set_readahead_flag(nav, 0);
    dvdnav_set_PGC_positioning_flag(nav, 1);
    int answer = -1;
    int passing = 0;        // the title (from 1) being played through to its end
    std::set<int> passed;   // titles played through: coming to one again is a loop
    std::set<int> skipped;  // the chains (of the title being played through) skipped to their end
    bool menuSeen = false;
    int buttons = 0;
    std::vector<uint8_t> block(DVD_VIDEO_LB_LEN);
    for (int i = 0; i < kMaxBlocks && answer < 0; ++i) {
        int32_t event = 0, length = 0;
        if (dvdnav_get_next_block(nav, block.data(), &event, &length) != DVDNAV_STATUS_OK)
            break;
        if (event == DVDNAV_STOP)
            break;
        if (event == DVDNAV_STILL_FRAME) {
            dvdnav_still_skip(nav);
        } else if (event == DVDNAV_WAIT) {
            dvdnav_wait_skip(nav);
        } else if (event == DVDNAV_NAV_PACKET) {
            if (dvdnav_is_domain_vmgm(nav) || dvdnav_is_domain_vtsm(nav)) {
                menuSeen = true;
                // A menu that shows buttons waits for the user: take the highlighted one.
                pci_t* pci = dvdnav_get_current_nav_pci(nav);
                if (pci && pci->hli.hl_gi.hli_ss && pci->hli.hl_gi.btn_ns > 0) {
                    if (++buttons > kMaxButtons)
                        break;
                    dvdnav_button_activate(nav, pci);
                }
            }
        } else if (event == DVDNAV_CELL_CHANGE && dvdnav_is_domain_vts(nav)) {
            int32_t title = 0, part = 0;
            if (dvdnav_current_title_info(nav, &title, &part) != DVDNAV_STATUS_OK || title < 1)
                continue;
            if (title != passing) {
                const bool defaultStart = !menuSeen && passed.empty() && title == 1;
                if (passed.count(title))
                    break;  // the chains come back to a title already played: a loop
                if (!defaultStart && !isIntro(title - 1)) {
                    answer = title - 1;
                    break;
                }
                passing = title;
                passed.insert(title);
                skipped.clear();
            }
            // Play the rest of the chain at once: its last unit, then its post commands. A
            // chain skipped before and entered again at its start loops.
            int32_t programTitle = 0, chain = 0, program = 0;
            uint32_t position = 0, chainLength = 0;
            if (dvdnav_current_title_program(nav, &programTitle, &chain, &program) != DVDNAV_STATUS_OK ||
                dvdnav_get_position(nav, &position, &chainLength) != DVDNAV_STATUS_OK)
                break;
            if (!skipped.insert(chain).second) {
                if (position == 0)
                    break;
                continue;
            }
            if (position + 1 < chainLength)
                dvdnav_sector_search(nav, int64_t(chainLength) - 1, SEEK_SET);
        }
    }
    dvdnav_close(nav);
    return answer;
}

std::string DvdDecoyText(const DvdTitleInfo& title)
{
    switch (title.navigation.decoy) {
    case kDvdDecoyCellExit: return "leaves through a cell command";
    case kDvdDecoyRepeatedCell: return "repeated cells";
    case kDvdDecoySameCells: {
        char text[64];
        std::snprintf(text, sizeof text, "same cells as Title_%02d in another order", title.navigation.decoyOf + 1);
        return text;
    }
    case kDvdDecoyCellsBack: return "cells out of order";
    default: return {};
    }
}

const char* DvdMainFeatureByText(int by)
{
    switch (by) {
    case kDvdMainFeatureByMenu: return "menu";
    case kDvdMainFeatureByCells: return "cells";
    case kDvdMainFeatureByLongest: return "longest";
    default: return "";
    }
}
