// Discs as a player plays them, converted: the main feature of a disc of decoys comes out with
// its chapters in their forward order, the title a menu starts is the one converted, and a
// title that loops is converted once, each camera angle and each branch of an interleaved block
// comes out with its own pictures only.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "convert/ConvertRun.h"

namespace {

const char* kProfile = "H.264/MPEG-4 AVC Video(*.mp4)";

double Seconds(const ProbedMedia& media)
{
    return media.videoTimes.empty() ? 0 : media.videoTimes.back();
}

TEST(NavigationConvert, TheMainFeatureOfADecoyDiscPlaysItsCellsForward)
{
    ScratchFolder out;
    const CliRun run = Convert(DiscPath("decoy"), {"--main-feature", "--profile", kProfile}, out.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string file = OnlyFile(out);
    ASSERT_NE(file.find("Title_07.mp4"), std::string::npos) << file;
    EXPECT_NEAR(Seconds(ProbeMedia(file)), 40, 0.5);
    // One picture a second; cell k (5 s each) is a flat grey of level 20 + 25 k.
    const GreyPictures grey = DecodeGrey(file, 16, 16, "fps=1");
    ASSERT_GE(grey.pictures.size(), 38u);
    double before = 0;
    for (int cell = 0; cell < 8; ++cell) {
        const double mean = grey.Mean(size_t(cell * 5 + 2));
        EXPECT_GT(mean, before + 12) << "chapter " << cell + 1;
        before = mean;
    }
}

TEST(NavigationConvert, TheTitleTheMenuStartsAndALoopConvertedOnce)
{
    ScratchFolder menu;
    CliRun run = Convert(DiscPath("menu"), {"--main-feature", "--profile", kProfile}, menu.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::string file = OnlyFile(menu);
    EXPECT_NE(file.find("Title_02.mp4"), std::string::npos) << file;
    EXPECT_NEAR(Seconds(ProbeMedia(file)), 25, 0.5);

    // Title 1 of the loops disc jumps back to its start when it ends: it plays once, 12 s.
    ScratchFolder loop;
    run = Convert(DiscPath("loops"), {"--title", "1", "--profile", kProfile}, loop.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NEAR(Seconds(ProbeMedia(OnlyFile(loop))), 12, 0.5);
}

// The grey level (of `levels`) each picture (one a second) of `file` shows, by its mean;
// the means are placed on the levels' scale by the first and the last picture, whose levels
// are given.
std::vector<int> PictureLevels(const std::string& file, int firstLevel, int lastLevel, const std::vector<int>& levels)
{
    const GreyPictures grey = DecodeGrey(file, 16, 16, "fps=1");
    std::vector<int> shown;
    if (grey.pictures.size() < 2)
        return shown;
    const double first = grey.Mean(0);
    const double scale = (grey.Mean(grey.pictures.size() - 1) - first) / (lastLevel - firstLevel);
    for (size_t i = 0; i < grey.pictures.size(); ++i) {
        const double level = firstLevel + (grey.Mean(i) - first) / scale;
        int nearest = levels.front();
        for (int l : levels) {
            if (std::abs(level - l) < std::abs(level - nearest))
                nearest = l;
        }
        if (shown.empty() || shown.back() != nearest)
            shown.push_back(nearest);
    }
    return shown;
}

TEST(NavigationConvert, EachAngleAndEachBranchConvertsToItsOwnPictures)
{
    // The angles disc: title 1 is a lead-in (grey 60), angle 1 (200) or angle 2 (100), a tail
    // (150); titles 2 and 3 open with grey 40 and branch into 180 or 120.
    const struct {
        std::vector<std::string> args;
        double seconds;
        std::vector<int> levels;  // the levels shown, in order
    } cases[] = {
        {{"--title", "1"}, 7, {60, 200, 150}},
        {{"--title", "1", "--angle", "1"}, 7, {60, 200, 150}},
        {{"--title", "1", "--angle", "2"}, 7, {60, 100, 150}},
        {{"--title", "2"}, 5, {40, 180}},
        {{"--title", "3"}, 5, {40, 120}},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const std::string& a : c.args)
            name += a + " ";
        SCOPED_TRACE(name);
        ScratchFolder out;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--profile", kProfile});
        const CliRun run = Convert(DiscPath("angles"), args, out.Path());
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string file = OnlyFile(out);
        EXPECT_NEAR(Seconds(ProbeMedia(file)), c.seconds, 0.5);
        const std::vector<int> all = c.levels.size() == 3 ? std::vector<int>{60, 100, 150, 200}
                                                          : std::vector<int>{40, 120, 180};
        EXPECT_EQ(PictureLevels(file, c.levels.front(), c.levels.back(), all), c.levels);
    }
}

TEST(NavigationConvert, AnAngleTheTitleDoesNotHaveIsRefused)
{
    ScratchFolder out;
    CliRun run = Convert(DiscPath("angles"), {"--title", "1", "--angle", "3", "--profile", kProfile}, out.Path());
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("title 1 has angles 1 to 2, not 3"), std::string::npos) << run.err;
    run = Convert(DiscPath("angles"), {"--title", "2", "--angle", "2", "--profile", kProfile}, out.Path());
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("title 2 has one angle (1), not 2"), std::string::npos) << run.err;
}

}  // namespace
