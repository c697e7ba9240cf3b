// The interleaved disc ("angles") as libdvdnav plays it: the angle block and the seamless
// branching block that tools/disc-interleave writes must read as a player reads them, one
// angle's (one title's) units only, through the navigation packs' addresses.
#include <dvdnav/dvdnav.h>
#include <dvdread/ifo_read.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

namespace {

std::string DiscPath() { return std::string(ZDR_TEST_DISCS) + "/angles"; }

void Quiet(void*, dvdnav_logger_level_t, const char*, va_list) {}
const dvdnav_logger_cb kQuiet = {Quiet};

struct NavPack {
    uint32_t sector;
    int vob;
    uint16_t category;  // SML_PBI flags
};

// The navigation packs libdvdnav delivers while it plays `title` (from 1) at `angle`.
std::vector<NavPack> Play(int title, int angle)
{
    dvdnav_t* nav = nullptr;
    EXPECT_EQ(dvdnav_open2(&nav, nullptr, &kQuiet, DiscPath().c_str()), DVDNAV_STATUS_OK);
    if (!nav)
        return {};
    dvdnav_set_readahead_flag(nav, 0);
    dvdnav_set_PGC_positioning_flag(nav, 1);
    EXPECT_EQ(dvdnav_title_play(nav, title), DVDNAV_STATUS_OK);
    if (angle > 1) {
        // The angle register counts once the title plays; starting it again enters the
        // block on that angle's cell.
        EXPECT_EQ(dvdnav_angle_change(nav, angle), DVDNAV_STATUS_OK);
        EXPECT_EQ(dvdnav_title_play(nav, title), DVDNAV_STATUS_OK);
    }
    std::vector<NavPack> packs;
    uint8_t block[DVD_VIDEO_LB_LEN];
    for (int n = 0; n < 20000; ++n) {
        int event = 0, length = 0;
        if (dvdnav_get_next_block(nav, block, &event, &length) != DVDNAV_STATUS_OK) {
            ADD_FAILURE() << "libdvdnav: " << dvdnav_err_to_string(nav);
            break;
        }
        if (event == DVDNAV_STOP)
            break;
        if (event == DVDNAV_NAV_PACKET) {
            const dsi_t* dsi = dvdnav_get_current_nav_dsi(nav);
            packs.push_back({dsi->dsi_gi.nv_pck_lbn, dsi->dsi_gi.vobu_vob_idn, dsi->sml_pbi.category});
            int32_t current = 0, count = 0;
            dvdnav_get_angle_info(nav, &current, &count);
            EXPECT_EQ(current, angle);
        } else if (event == DVDNAV_STILL_FRAME) {
            dvdnav_still_skip(nav);
        } else if (event == DVDNAV_WAIT) {
            dvdnav_wait_skip(nav);
        }
    }
    dvdnav_close(nav);
    return packs;
}

// The VOB ids of the packs in order, each id once per run.
std::vector<int> VobRuns(const std::vector<NavPack>& packs)
{
    std::vector<int> runs;
    for (const NavPack& p : packs) {
        if (runs.empty() || runs.back() != p.vob)
            runs.push_back(p.vob);
    }
    return runs;
}

}  // namespace

TEST(InterleavedDisc, EachAngleReadsOnlyItsOwnUnits)
{
    // Title 1: lead-in (VOB 1), angle 1 (VOB 2) or angle 2 (VOB 3), tail (VOB 4).
    const struct {
        int angle;
        int blockVob;
    } cases[] = {{1, 2}, {2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE("angle " + std::to_string(c.angle));
        const std::vector<NavPack> packs = Play(1, c.angle);
        EXPECT_EQ(VobRuns(packs), (std::vector<int>{1, c.blockVob, 4}));
        std::vector<uint32_t> unitStarts;
        int blockVobus = 0;
        for (const NavPack& p : packs) {
            if (p.vob != c.blockVob)
                continue;
            ++blockVobus;
            EXPECT_TRUE(p.category & 0x4000) << "VOBU at " << p.sector << " is not in an ILVU";
            if (p.category & 0x2000)
                unitStarts.push_back(p.sector);
        }
        EXPECT_EQ(blockVobus, 7);
        // Four units of this angle, each after a unit of the other angle.
        ASSERT_EQ(unitStarts.size(), 4u);
        for (size_t u = 1; u < unitStarts.size(); ++u)
            EXPECT_GT(unitStarts[u], unitStarts[u - 1] + 8) << "units of one angle lie apart";
    }
}

TEST(InterleavedDisc, BranchingTitlesReadTheirOwnUnits)
{
    // Titles 2 and 3 share the opening (VOB 1) and branch into VOB 2 or VOB 3.
    EXPECT_EQ(VobRuns(Play(2, 1)), (std::vector<int>{1, 2}));
    EXPECT_EQ(VobRuns(Play(3, 1)), (std::vector<int>{1, 3}));
}

TEST(InterleavedDisc, NavigationDataDescribesTheBlocks)
{
    dvd_reader_t* dvd = DVDOpen(DiscPath().c_str());
    ASSERT_NE(dvd, nullptr);
    ifo_handle_t* vmg = ifoOpen(dvd, 0);
    ASSERT_NE(vmg, nullptr);
    EXPECT_EQ(vmg->tt_srpt->title[0].nr_of_angles, 2);
    EXPECT_EQ(vmg->tt_srpt->title[1].nr_of_angles, 1);
    ifo_handle_t* vts1 = ifoOpen(dvd, 1);
    ifo_handle_t* vts2 = ifoOpen(dvd, 2);
    ASSERT_TRUE(vts1 && vts2);
    const pgc_t* angles = vts1->vts_pgcit->pgci_srp[0].pgc;
    ASSERT_EQ(angles->nr_of_cells, 4);
    EXPECT_EQ(angles->cell_playback[1].block_type, BLOCK_TYPE_ANGLE_BLOCK);
    EXPECT_EQ(angles->cell_playback[1].block_mode, BLOCK_MODE_FIRST_CELL);
    EXPECT_EQ(angles->cell_playback[2].block_mode, BLOCK_MODE_LAST_CELL);
    for (int c : {1, 2}) {
        EXPECT_TRUE(angles->cell_playback[c].interleaved);
        EXPECT_TRUE(angles->cell_playback[c].seamless_play);
    }
    EXPECT_FALSE(angles->cell_playback[0].interleaved);
    // The chain lasts one angle: 2 + 3 + 2 s.
    EXPECT_EQ(angles->playback_time.second, 0x07);
    for (int p : {0, 1}) {
        const cell_playback_t& branch = vts2->vts_pgcit->pgci_srp[p].pgc->cell_playback[1];
        EXPECT_TRUE(branch.interleaved);
        EXPECT_EQ(branch.block_type, 0);
        EXPECT_LT(branch.first_ilvu_end_sector, branch.last_sector);
    }
    ifoClose(vts2);
    ifoClose(vts1);
    ifoClose(vmg);
    DVDClose(dvd);
}
