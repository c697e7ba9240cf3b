// Interlaced and telecined titles, and automatic crop, as a user converts them: the `fields`
// disc holds interlaced camera video, hard-telecined film, soft-telecined film and progressive
// video, all scrolling sideways; the `crop` disc a letterboxed, a pillarboxed and a
// dark-opening title. The files are judged by ffmpeg's own detectors (idet for combing,
// mpdecimate for duplicate pictures).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/ConvertRun.h"

namespace {

const char* kProfile = "H.264/MPEG-4 AVC Video(*.mp4)";  // 640 x 480

enum Title { kInterlaced = 1, kHardTelecine = 2, kSoftTelecine = 3, kProgressive = 4 };

std::string ConvertTitle(const ScratchFolder& out, const std::string& disc, int title, std::vector<std::string> extra)
{
    std::vector<std::string> args = {"--title", std::to_string(title), "--profile", kProfile};
    args.insert(args.end(), extra.begin(), extra.end());
    const CliRun run = Convert(DiscPath(disc), args, out.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    return OnlyFile(out);
}

double Rate(const std::string& text)
{
    const size_t slash = text.find('/');
    if (slash == std::string::npos)
        return 0;
    const double den = std::atof(text.substr(slash + 1).c_str());
    return den > 0 ? std::atof(text.substr(0, slash).c_str()) / den : 0;
}

TEST(Fields, InterlacedTitleIsDeinterlacedAndStaysCombedWithDeinterlaceOff)
{
    ScratchFolder autoOut, offOut;
    const std::string deinterlaced = ConvertTitle(autoOut, "fields", kInterlaced, {});
    const std::string combed = ConvertTitle(offOut, "fields", kInterlaced, {"--deinterlace", "off"});
    ASSERT_FALSE(deinterlaced.empty());
    ASSERT_FALSE(combed.empty());

    const InterlaceReport on = DetectInterlace(deinterlaced);
    ASSERT_GT(on.Pictures(), 100);
    EXPECT_LT(on.Interlaced() * 50, on.Pictures()) << "tff " << on.topFirst << " bff " << on.bottomFirst;
    const InterlaceReport off = DetectInterlace(combed);
    EXPECT_GT(off.Interlaced() * 2, off.Pictures()) << "progressive " << off.progressive;
}

// Film at 23.976 with every film frame once: none combed, none a duplicate of the one before.
void ExpectFilm(const std::string& file)
{
    const ProbedMedia media = ProbeMedia(file);
    const ProbeSection* video = media.Stream("video");
    ASSERT_TRUE(video);
    EXPECT_NEAR(Rate(video->Get("avg_frame_rate")), 24000.0 / 1001, 0.01);
    // 5 s of film.
    EXPECT_NEAR(double(media.videoTimes.size()), 5 * 24000.0 / 1001, 2);
    const InterlaceReport idet = DetectInterlace(file);
    EXPECT_EQ(idet.Interlaced(), 0) << "progressive " << idet.progressive;
    EXPECT_EQ(PicturesAfterDecimate(file), int(media.videoTimes.size()));
}

TEST(Fields, HardTelecinedFilmIsRecoveredAtFilmRate)
{
    ScratchFolder out;
    const std::string file = ConvertTitle(out, "fields", kHardTelecine, {"--frame-rate", "source"});
    ASSERT_FALSE(file.empty());
    ExpectFilm(file);
}

TEST(Fields, SoftTelecinedFilmKeepsItsFramesAtFilmRate)
{
    ScratchFolder out;
    const std::string file = ConvertTitle(out, "fields", kSoftTelecine, {"--frame-rate", "source"});
    ASSERT_FALSE(file.empty());
    ExpectFilm(file);
}

TEST(Fields, ProgressiveTitleIsNotFiltered)
{
    ScratchFolder autoOut, offOut;
    const std::string automatic = ConvertTitle(autoOut, "fields", kProgressive, {});
    const std::string off =
        ConvertTitle(offOut, "fields", kProgressive, {"--deinterlace", "off", "--detelecine", "off"});
    const std::vector<std::string> a = PictureChecksums(automatic), b = PictureChecksums(off);
    ASSERT_GT(a.size(), 100u);
    EXPECT_EQ(a, b);
}

TEST(Fields, ChoicesAreChecked)
{
    for (const char* option : {"--deinterlace", "--detelecine"}) {
        ScratchFolder out;
        const CliRun run = Convert(DiscPath("fields"), {"--title", "1", "--profile", kProfile, option, "sometimes"},
                                   out.Path());
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(std::string(option) + " takes auto, on or off"), std::string::npos) << run.err;
        EXPECT_TRUE(out.Files().empty());
    }
}

// Rows (or columns) from an edge of picture `p` whose mean luma stays below band level.
int DarkFrom(const GreyPictures& g, size_t p, bool rows, bool fromEnd)
{
    const int n = rows ? g.height : g.width;
    int k = 0;
    while (k < n && (rows ? g.RowMean(p, fromEnd ? n - 1 - k : k) : g.ColumnMean(p, fromEnd ? n - 1 - k : k)) < 24)
        ++k;
    return k;
}

// With --crop auto the bands are cut away and the picture fills the whole frame.
TEST(AutoCrop, BandsAreCutAway)
{
    for (int title : {1, 2}) {
        SCOPED_TRACE(title == 1 ? "letterbox" : "pillarbox");
        ScratchFolder out;
        const std::string file = ConvertTitle(out, "crop", title, {"--crop", "auto", "--zoom", "full"});
        ASSERT_FALSE(file.empty());
        const GreyPictures g = DecodeGrey(file, 640, 480, "", 40);
        ASSERT_GE(g.pictures.size(), 40u);
        const size_t p = 30;
        // The source's even rounding may leave one dark source line, scaled to about one row.
        EXPECT_LE(DarkFrom(g, p, true, false), 2);
        EXPECT_LE(DarkFrom(g, p, true, true), 2);
        EXPECT_LE(DarkFrom(g, p, false, false), 2);
        EXPECT_LE(DarkFrom(g, p, false, true), 2);
    }
}

}  // namespace
