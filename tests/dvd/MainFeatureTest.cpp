// The main feature and the decoys: on the navigation discs (decoy, menu, loops) as a player
// would play them, on every other authored disc unchanged (the longest title, no decoy), and
// the rules themselves on made-up plans.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dvd/DvdAccess.h"
#include "dvd/DvdMainFeature.h"
#include "dvd/DvdTitleScan.h"

namespace {

const std::string kDiscs = ZDR_TEST_DISCS;

struct OpenDisc {
    explicit OpenDisc(const std::string& name) : handle(MyDVDOpen((kDiscs + "/" + name).c_str())) {}
    ~OpenDisc()
    {
        if (handle)
            MyDVDClose(handle);
    }
    DvdTitleInfo Title(int t) const
    {
        DvdTitleInfo info;
        DvdGetTitleInfo(handle, t, &info);
        return info;
    }
    DvdHandle handle;
};

struct NavigationCase {
    const char* disc;
    int mainFeature;  // from 1
    DvdMainFeatureBy by;
    std::vector<std::string> decoys;  // per title, "" for a plain one
};

TEST(MainFeature, NavigationDiscsAsAPlayerPlaysThem)
{
    std::vector<std::string> decoyDisc(12, "same cells as Title_07 in another order");
    decoyDisc[6] = "";
    const NavigationCase cases[] = {
        // Twelve orders of the same cells: the forward one, whatever its number.
        {"decoy", 7, kDvdMainFeatureByCells, decoyDisc},
        // The first-play program plays a warning, then the menu starts title 2 (25 s) though
        // title 1 is longer.
        {"menu", 2, kDvdMainFeatureByMenu, {"", "", ""}},
        // A title that loops is plain; one that leaves through a cell command is not, though
        // it is the longest.
        {"loops", 1, kDvdMainFeatureByCells, {"", "leaves through a cell command", ""}},
    };
    for (const NavigationCase& c : cases) {
        OpenDisc disc(c.disc);
        ASSERT_TRUE(disc.handle) << c.disc << ": " << DvdLastError();
        DvdMainFeatureBy by = kDvdMainFeatureNone;
        EXPECT_EQ(DvdMainFeature(disc.handle, &by), c.mainFeature - 1) << c.disc;
        EXPECT_EQ(by, c.by) << c.disc;
        ASSERT_EQ(DvdTitleCount(disc.handle), int(c.decoys.size())) << c.disc;
        DvdDiscInfo record;
        MyDVDGetInfo(disc.handle, &record);
        for (int t = 0; t < DvdTitleCount(disc.handle); ++t) {
            const DvdTitleInfo title = disc.Title(t);
            EXPECT_EQ(DvdDecoyText(title), c.decoys[size_t(t)]) << c.disc << " title " << t + 1;
            EXPECT_EQ(title.navigation.mainFeature, t == c.mainFeature - 1 ? 1 : 0) << c.disc << " title " << t + 1;
            EXPECT_EQ(title.navigation.mainFeatureBy, c.by) << c.disc;
            EXPECT_EQ(title.navigation.angles, 1) << c.disc;
            // The record's copy says the same.
            EXPECT_EQ(std::memcmp(&record.titles[t].navigation, &title.navigation, sizeof title.navigation), 0);
        }
    }
}

TEST(MainFeature, EveryOtherAuthoredDiscKeepsItsTitlesAndTakesTheLongest)
{
    const char* const discs[] = {"sample", "pal", "short-first", "many", "flash", "noaudio", "shapes-ntsc",
                                 "shapes-pal", "cells", "fields", "crop", "three", "tracks", "mpeg-tracks", "dense"};
    for (const char* name : discs) {
        OpenDisc disc(name);
        ASSERT_TRUE(disc.handle) << name << ": " << DvdLastError();
        int longest = -1;
        double longestMs = 0;
        for (int t = 0; t < DvdTitleCount(disc.handle); ++t) {
            const DvdTitleInfo title = disc.Title(t);
            EXPECT_EQ(title.navigation.decoy, kDvdNotDecoy) << name << " title " << t + 1 << ": " << DvdDecoyText(title);
            EXPECT_EQ(title.navigation.angles, 1) << name;
            if (title.durationMs >= kDvdMinListedTitleMs && title.durationMs > longestMs) {
                longest = t;
                longestMs = title.durationMs;
            }
        }
        DvdMainFeatureBy by = kDvdMainFeatureNone;
        EXPECT_EQ(DvdMainFeature(disc.handle, &by), longest) << name;
        EXPECT_EQ(by, kDvdMainFeatureByLongest) << name;
    }
}

// A plan of one title set whose titles play the given cells (each a run of 10 sectors
// starting at cell * 10) in the given orders, one chapter each; durations in seconds.
DvdDiscPlan MadePlan(const std::vector<std::vector<int>>& orders, const std::vector<double>& seconds)
{
    DvdDiscPlan plan;
    plan.allTitles.resize(orders.size());
    plan.titles.resize(orders.size());
    for (size_t t = 0; t < orders.size(); ++t) {
        plan.titles[t].titleSet = 1;
        plan.titles[t].chapters.resize(1);
        for (int cell : orders[t])
            plan.titles[t].chapters[0].cells.push_back({uint32_t(cell * 10), uint32_t(cell * 10 + 9)});
        plan.allTitles[t].durationMs = seconds[t] * 1000;
        plan.allTitles[t].chapterCount = 1;
    }
    plan.info.titleCount = int(orders.size());
    return plan;
}

TEST(MainFeature, DecoyReasons)
{
    DvdDiscPlan plan = MadePlan({{0, 1, 2}, {2, 0, 1}, {0, 1, 1}, {3, 5, 4}, {6, 7, 8}, {9, 10}},
                                {30, 30, 30, 30, 30, 30});
    plan.titles[4].chapters[0].cells[0].commandLeaves = true;  // part-way
    plan.titles[5].chapters[0].cells[1].commandLeaves = true;  // the last cell: ends there anyway
    FlagDecoys(plan);
    const char* const want[] = {"", "same cells as Title_01 in another order", "repeated cells", "cells out of order",
                                "leaves through a cell command", ""};
    for (size_t t = 0; t < 6; ++t)
        EXPECT_EQ(DvdDecoyText(plan.allTitles[t]), want[t]) << t;
    EXPECT_EQ(plan.info.titles[1].navigation.decoy, kDvdDecoySameCells);
    EXPECT_EQ(plan.info.titles[1].navigation.decoyOf, 0);
    // Titles of another title set do not share cells with these, whatever their sectors.
    DvdDiscPlan sets = MadePlan({{0, 1}, {1, 0}}, {10, 10});
    sets.titles[1].titleSet = 2;
    FlagDecoys(sets);
    EXPECT_EQ(sets.allTitles[1].navigation.decoy, kDvdDecoyCellsBack);
}

TEST(MainFeature, ChoiceAndHowItWasMade)
{
    struct Case {
        const char* what;
        std::vector<std::vector<int>> orders;
        std::vector<double> seconds;
        int played;  // the title the navigation starts (from 0), -1 none
        int want;
        DvdMainFeatureBy by;
    };
    const Case cases[] = {
        {"the longest", {{0}, {1}, {2}}, {10, 30, 20}, -1, 1, kDvdMainFeatureByLongest},
        {"the first of equals", {{0}, {1}}, {30, 30}, -1, 0, kDvdMainFeatureByLongest},
        {"the menu's, though shorter", {{0}, {1}}, {30, 20}, 1, 1, kDvdMainFeatureByMenu},
        {"a decoy the menu starts is not taken", {{0, 1}, {1, 0}}, {30, 30}, 1, 0, kDvdMainFeatureByCells},
        {"a title too short to list is not taken", {{0}, {1}}, {30, 2.9}, 1, 0, kDvdMainFeatureByLongest},
        {"a longer decoy is set aside", {{0, 1}, {1, 1}}, {30, 60}, -1, 0, kDvdMainFeatureByCells},
        {"a shorter decoy decides nothing", {{0, 1}, {3, 2}}, {30, 10}, -1, 0, kDvdMainFeatureByLongest},
        {"every title a decoy: the longest", {{1, 0}, {3, 2, 2}}, {20, 30}, -1, 1, kDvdMainFeatureByLongest},
        {"nothing listed", {{0}}, {2}, -1, -1, kDvdMainFeatureNone},
    };
    for (const Case& c : cases) {
        DvdDiscPlan plan = MadePlan(c.orders, c.seconds);
        FlagDecoys(plan);
        ChooseMainFeature(plan, c.played);
        for (size_t t = 0; t < plan.allTitles.size(); ++t) {
            EXPECT_EQ(plan.allTitles[t].navigation.mainFeature, int(t) == c.want ? 1 : 0) << c.what << " title " << t;
            EXPECT_EQ(plan.allTitles[t].navigation.mainFeatureBy, c.by) << c.what;
            EXPECT_EQ(plan.info.titles[t].navigation.mainFeature, plan.allTitles[t].navigation.mainFeature);
        }
    }
}

TEST(MainFeature, IntroTitles)
{
    DvdDiscPlan plan = MadePlan({{0}, {1}, {2}, {3}, {5, 4}}, {30, 9.9, 10, 2, 100});
    FlagDecoys(plan);
    EXPECT_FALSE(DvdIsIntroTitle(plan, 0));
    EXPECT_TRUE(DvdIsIntroTitle(plan, 1));   // under a third of the longest plain title
    EXPECT_FALSE(DvdIsIntroTitle(plan, 2));  // a third exactly
    EXPECT_TRUE(DvdIsIntroTitle(plan, 3));   // not listed
    EXPECT_TRUE(DvdIsIntroTitle(plan, 9));   // not on the disc
}

TEST(MainFeature, CommandsThatLeaveTheChain)
{
    struct Case {
        uint8_t bytes[8];
        bool leaves;
    };
    const Case cases[] = {
        {{0x30, 0x01, 0, 0, 0, 0, 0, 0}, true},        // Exit
        {{0x30, 0x02, 0, 0, 0, 0x03, 0, 0}, true},     // JumpTT 3
        {{0x30, 0x03, 0, 0, 0, 0x01, 0, 0}, true},     // JumpVTS_TT 1
        {{0x30, 0x08, 0, 0, 0x01, 0x42, 0, 0}, true},  // CallSS VMGM menu
        {{0x20, 0x04, 0, 0, 0, 0, 0, 0x02}, true},     // LinkPGCN 2
        {{0x20, 0x07, 0, 0, 0, 0, 0, 0x01}, true},     // LinkCN 1
        {{0x20, 0x01, 0, 0, 0, 0, 0, 0x0D}, true},     // LinkTailPGC
        {{0x20, 0x01, 0, 0, 0, 0, 0, 0x02}, false},    // LinkNextC
        {{0x20, 0x01, 0, 0, 0, 0, 0, 0x06}, false},    // LinkNextPG
        {{0x20, 0x01, 0, 0, 0, 0, 0, 0x00}, false},    // LinkNoLink
        {{0x00, 0x00, 0, 0, 0, 0, 0, 0x00}, false},    // Nop
        {{0x71, 0x00, 0, 0x01, 0, 0x05, 0, 0}, false}, // Set GPRM1 = 5
    };
    for (const Case& c : cases) {
        vm_cmd_t command;
        std::memcpy(command.bytes, c.bytes, 8);
        EXPECT_EQ(DvdCommandLeaves(command), c.leaves) << int(c.bytes[0]) << " " << int(c.bytes[1]);
    }
}

}  // namespace
