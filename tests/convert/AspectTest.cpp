// Pictures keep their shape: the authored titles show a white square as the picture is
// displayed (720 stored columns shown at 4:3 or 16:9). Converted with "Keep Original", the
// square is square again in the file as a player shows it (the stored size times ffprobe's
// sample aspect), and black bands appear only where the title's and the profile's shapes
// differ.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "convert/ConvertRun.h"

namespace {

const char* k4x3Profile = "H.264/MPEG-4 AVC Video(*.mp4)";   // 640 x 480
const char* k16x9Profile = "F4V-Flash Video Format(*.flv)";  // 640 x 360
const char* kMkvProfile = "MKV-Audio-Video Format(*.mkv)";   // 640 x 480
constexpr int kBlack = 24;   // bands are luma 16, the background 0x80 grey
constexpr int kWhite = 200;  // the square is white

double Ratio(const std::string& text)
{
    const size_t colon = text.find_first_of(":/");
    if (colon == std::string::npos)
        return 0;
    const double num = std::atof(text.substr(0, colon).c_str());
    const double den = std::atof(text.substr(colon + 1).c_str());
    return den > 0 ? num / den : 0;
}

struct Shape {
    int width = 0, height = 0;           // stored size of the file's pictures
    double sampleAspect = 1;             // ffprobe's, 1 when it reports none
    int top = 0, bottom = 0, left = 0, right = 0;  // black bands
    int squareWidth = 0, squareHeight = 0;         // the white square, stored pixels
    // Width over height of the square as the file is displayed.
    double Displayed() const { return squareHeight ? squareWidth * sampleAspect / squareHeight : 0; }
};

// Rows (or columns) from an edge whose mean luma stays below the band level.
int BandFrom(const GreyPictures& g, size_t p, bool rows, bool fromEnd)
{
    const int n = rows ? g.height : g.width;
    int k = 0;
    while (k < n) {
        const int i = fromEnd ? n - 1 - k : k;
        if ((rows ? g.RowMean(p, i) : g.ColumnMean(p, i)) >= kBlack)
            break;
        ++k;
    }
    return k;
}

// The extent of the white square: rows and columns with at least `minimum` white pixels.
void MeasureSquare(const GreyPictures& g, size_t p, Shape* s)
{
    const auto& px = g.pictures.at(p);
    const int minimum = 8;
    int firstRow = -1, lastRow = -1, firstColumn = -1, lastColumn = -1;
    for (int y = 0; y < g.height; ++y) {
        int white = 0;
        for (int x = 0; x < g.width; ++x)
            white += px[size_t(y) * g.width + x] > kWhite;
        if (white >= minimum) {
            if (firstRow < 0)
                firstRow = y;
            lastRow = y;
        }
    }
    for (int x = 0; x < g.width; ++x) {
        int white = 0;
        for (int y = 0; y < g.height; ++y)
            white += px[size_t(y) * g.width + x] > kWhite;
        if (white >= minimum) {
            if (firstColumn < 0)
                firstColumn = x;
            lastColumn = x;
        }
    }
    s->squareWidth = firstColumn < 0 ? 0 : lastColumn - firstColumn + 1;
    s->squareHeight = firstRow < 0 ? 0 : lastRow - firstRow + 1;
}

// Converts `seconds` of a title from `start` and measures picture `picture` of the file.
Shape ConvertShape(const std::string& disc, int title, const std::string& profile, std::vector<std::string> extra,
                   double start = 0.5, double seconds = 0.5, int picture = 3)
{
    ScratchFolder out;
    std::vector<std::string> args = {"--title", std::to_string(title), "--profile", profile, "--zoom", "keep",
                                     "--trim-start", std::to_string(start), "--trim-length", std::to_string(seconds)};
    args.insert(args.end(), extra.begin(), extra.end());
    const CliRun run = Convert(DiscPath(disc), args, out.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    Shape s;
    const std::string file = OnlyFile(out);
    if (file.empty())
        return s;
    const ProbedMedia media = ProbeMedia(file);
    const ProbeSection* video = media.Stream("video");
    if (!video) {
        ADD_FAILURE() << "no video stream in " << file;
        return s;
    }
    s.width = int(video->Number("width"));
    s.height = int(video->Number("height"));
    const double sar = Ratio(video->Get("sample_aspect_ratio"));
    s.sampleAspect = sar > 0 ? sar : 1;
    const GreyPictures g = DecodeGrey(file, s.width, s.height, "", picture + 1);
    if (g.pictures.size() <= size_t(picture)) {
        ADD_FAILURE() << "too few pictures in " << file;
        return s;
    }
    s.top = BandFrom(g, picture, true, false);
    s.bottom = BandFrom(g, picture, true, true);
    s.left = BandFrom(g, picture, false, false);
    s.right = BandFrom(g, picture, false, true);
    MeasureSquare(g, picture, &s);
    return s;
}

struct ShapeCase {
    const char* name;
    const char* disc;
    int title;
    const char* profile;
    int topBottom, leftRight;  // expected bands on each side
};

class KeepOriginal : public testing::TestWithParam<ShapeCase> {};

TEST_P(KeepOriginal, SquareStaysSquareAndBandsOnlyWhereShapesDiffer)
{
    const ShapeCase& c = GetParam();
    const Shape s = ConvertShape(c.disc, c.title, c.profile, {});
    EXPECT_NEAR(s.Displayed(), 1.0, 0.03) << s.squareWidth << "x" << s.squareHeight << " sar " << s.sampleAspect;
    // Compression softens a band's edge by a row or two.
    EXPECT_NEAR(s.top, c.topBottom, 2);
    EXPECT_NEAR(s.bottom, c.topBottom, 2);
    EXPECT_NEAR(s.left, c.leftRight, 2);
    EXPECT_NEAR(s.right, c.leftRight, 2);
}

// Title 1 of each disc is 4:3, title 2 16:9. A 4:3 picture in 640 x 360 is 480 wide; a 16:9
// picture in 640 x 480 is 360 high.
INSTANTIATE_TEST_SUITE_P(
    Titles, KeepOriginal,
    testing::Values(ShapeCase{"Ntsc4x3In4x3", "shapes-ntsc", 1, k4x3Profile, 0, 0},
                    ShapeCase{"Ntsc4x3In16x9", "shapes-ntsc", 1, k16x9Profile, 0, 80},
                    ShapeCase{"Ntsc16x9In4x3", "shapes-ntsc", 2, k4x3Profile, 60, 0},
                    ShapeCase{"Ntsc16x9In16x9", "shapes-ntsc", 2, k16x9Profile, 0, 0},
                    ShapeCase{"Pal4x3In4x3", "shapes-pal", 1, k4x3Profile, 0, 0},
                    ShapeCase{"Pal4x3In16x9", "shapes-pal", 1, k16x9Profile, 0, 80},
                    ShapeCase{"Pal16x9In4x3", "shapes-pal", 2, k4x3Profile, 60, 0},
                    ShapeCase{"Pal16x9In16x9", "shapes-pal", 2, k16x9Profile, 0, 0}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// Title 3 switches from 4:3 to 16:9 at 2 s: both halves come out in shape, the second one
// letterboxed in the 4:3 profile.
TEST(KeepOriginal, TitleThatSwitchesAspectKeepsBothHalvesInShape)
{
    const Shape first = ConvertShape("shapes-ntsc", 3, k4x3Profile, {}, 0.5, 0.5);
    EXPECT_NEAR(first.Displayed(), 1.0, 0.03);
    EXPECT_NEAR(first.top, 0, 2);
    const Shape second = ConvertShape("shapes-ntsc", 3, k4x3Profile, {}, 2.8, 0.5);
    EXPECT_NEAR(second.Displayed(), 1.0, 0.03) << second.squareWidth << "x" << second.squareHeight;
    EXPECT_NEAR(second.top, 60, 2);
    EXPECT_NEAR(second.bottom, 60, 2);
    // Across the switch in one file: a picture from each half.
    const Shape across = ConvertShape("shapes-ntsc", 3, k4x3Profile, {}, 1.5, 1.5, 40);
    EXPECT_NEAR(across.Displayed(), 1.0, 0.03) << across.squareWidth << "x" << across.squareHeight;
    EXPECT_NEAR(across.top, 60, 2);
}

// --anamorphic keeps the stored size and writes the pixel shape instead.
TEST(Anamorphic, KeepsStoredSizeAndWritesThePixelShape)
{
    struct Case {
        const char* disc;
        int title;
        int width, height;
        double sampleAspect;
    } cases[] = {
        {"shapes-ntsc", 2, 720, 480, 32.0 / 27.0},
        {"shapes-ntsc", 1, 720, 480, 8.0 / 9.0},
        {"shapes-pal", 1, 720, 576, 16.0 / 15.0},
        {"shapes-pal", 2, 720, 576, 64.0 / 45.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.disc) + " title " + std::to_string(c.title));
        const Shape s = ConvertShape(c.disc, c.title, kMkvProfile, {"--anamorphic"});
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
        EXPECT_NEAR(s.sampleAspect, c.sampleAspect, 1e-3);
        EXPECT_NEAR(s.Displayed(), 1.0, 0.03);
        EXPECT_EQ(s.top + s.bottom + s.left + s.right, 0);
    }
    // A crop keeps its own stored size.
    const Shape cropped = ConvertShape("shapes-ntsc", 2, kMkvProfile, {"--anamorphic", "--crop", "8,0,712,480"});
    EXPECT_EQ(cropped.width, 704);
    EXPECT_EQ(cropped.height, 480);
    EXPECT_NEAR(cropped.Displayed(), 1.0, 0.03);
}

TEST(Anamorphic, RefusedForContainersWithoutAPixelShape)
{
    ScratchFolder out;
    const CliRun run = Convert(DiscPath("shapes-ntsc"),
                               {"--title", "1", "--profile", "AVI-Audio-Video Interleaved(*.avi)", "--anamorphic"},
                               out.Path());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("MKV, MP4 or MOV"), std::string::npos) << run.err;
    EXPECT_TRUE(out.Files().empty());
}

// --frame-rate source: one output picture per source picture at the title's own rate.
TEST(SourceFrameRate, PalTitleKeepsTwentyFiveFrames)
{
    ScratchFolder out;
    const CliRun run = Convert(DiscPath("shapes-pal"),
                               {"--title", "1", "--profile", k4x3Profile, "--frame-rate", "source"}, out.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    const ProbedMedia media = ProbeMedia(OnlyFile(out));
    const ProbeSection* video = media.Stream("video");
    ASSERT_TRUE(video);
    EXPECT_NEAR(Ratio(video->Get("avg_frame_rate")), 25.0, 0.01);
    // 3 s of PAL: 75 pictures, none repeated or dropped.
    EXPECT_EQ(media.videoTimes.size(), 75u);
    for (size_t i = 1; i < media.videoTimes.size(); ++i)
        EXPECT_NEAR(media.videoTimes[i] - media.videoTimes[i - 1], 0.04, 0.002) << "picture " << i;
}

// Pictures per second from the decoded pictures' times (FLV keeps milliseconds only, which
// makes its declared rates rough).
double MeasuredRate(const ProbedMedia& media)
{
    const auto& t = media.videoTimes;
    return t.size() > 1 && t.back() > t.front() ? double(t.size() - 1) / (t.back() - t.front()) : 0;
}

TEST(SourceFrameRate, NtscTitleKeepsItsRateAndTheProfileRateIsTheDefault)
{
    ScratchFolder out;
    CliRun run = Convert(DiscPath("shapes-ntsc"), {"--title", "1", "--profile", k16x9Profile, "--frame-rate", "source"},
                         out.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    ProbedMedia media = ProbeMedia(OnlyFile(out));
    EXPECT_NEAR(MeasuredRate(media), 30000.0 / 1001, 0.05);

    ScratchFolder plain;
    run = Convert(DiscPath("shapes-ntsc"), {"--title", "1", "--profile", k16x9Profile}, plain.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    media = ProbeMedia(OnlyFile(plain));
    EXPECT_NEAR(MeasuredRate(media), 25.0, 0.05);  // the profile's

    ScratchFolder wrong;
    run = Convert(DiscPath("shapes-ntsc"), {"--title", "1", "--profile", k16x9Profile, "--frame-rate", "fast"},
                  wrong.Path());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--frame-rate takes source or profile"), std::string::npos);
}

}  // namespace
