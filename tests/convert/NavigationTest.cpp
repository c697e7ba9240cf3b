// Discs as a player plays them, converted: the main feature of a disc of decoys comes out with
// its chapters in their forward order, the title a menu starts is the one converted, and a
// title that loops is converted once.
#include <gtest/gtest.h>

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

}  // namespace
