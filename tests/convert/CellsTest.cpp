// Titles authored one file per cell, every cell's clock starting at the same value (the cells
// disc, flash mode), converted to H.264/MP4: the file has the title's pictures and sound on
// one time line, a flash and its beep together at the start, after every cell boundary and at
// the end, whole or trimmed across cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "convert/ConvertRun.h"

namespace {

const char* kH264Profile = "H.264/MPEG-4 AVC Video(*.mp4)";
constexpr double kFrame = 1001.0 / 30000.0;
constexpr double kAacFrame = 1024.0 / 44100.0;
// The program-stream muxer that authored the cells ends each cell's sound up to about three
// codec frames before its pictures.
constexpr double kSoundShortfall = 0.12;

// A title of tests/discs/cells.disc.
struct CellTitle {
    const char* name;
    int title;                  // from 1
    double seconds;
    std::vector<double> cells;  // starts, as described
    std::vector<double> gaps;   // each cell's sound gap
};

const CellTitle kTitles[] = {
    {"TwoCellsWithAGap", 1, 20, {0, 10}, {0, 0.5}},
    {"SixShortCells", 2, 18, {0, 3, 6, 9, 12, 15}, {0, 0, 0, 0, 0, 0}},
    {"LongAndShortCell", 3, 12.5, {0, 7.5}, {0, 0}},
    {"MpegAudioWithGaps", 4, 14, {0, 4, 6.5, 10}, {0, 0.3, 0, 1.2}},
    {"LpcmWithAGap", 5, 12, {0, 3, 8}, {0, 0, 0.7}},
};

// Where things are on the title's time line, in seconds.
struct TimeLine {
    std::vector<double> start, end;  // of each cell, on frame boundaries
    std::vector<double> soundFrom;   // where each cell's sound starts
    double length = 0;

    explicit TimeLine(const CellTitle& t)
    {
        const auto frame = [](double s) { return std::ceil(s / kFrame - 1e-6); };
        length = std::round(t.seconds / kFrame) * kFrame;
        for (size_t k = 0; k < t.cells.size(); ++k) {
            start.push_back(frame(t.cells[k]) * kFrame);
            end.push_back(k + 1 < t.cells.size() ? frame(t.cells[k + 1]) * kFrame : length);
            soundFrom.push_back(start.back() + t.gaps[k]);
        }
    }
    // The cell holding time t.
    size_t Cell(double t) const
    {
        size_t k = 0;
        while (k + 1 < start.size() && start[k + 1] <= t)
            ++k;
        return k;
    }
    // Whether a beep of second s sounds whole in the title: inside its cell's sound.
    bool BeepSounds(double s) const
    {
        const size_t k = Cell(s);
        return s >= soundFrom[k] - 1e-6 && s + 0.05 <= end[k] - kSoundShortfall;
    }
    // Whether the sound may start at t at all: a whole second or the start of a cell's sound
    // (a beep cut by a boundary).
    bool OnsetPossible(double t) const
    {
        if (std::fabs(t - std::round(t)) < 0.010)
            return true;
        for (double from : soundFrom)
            if (std::fabs(t - from) < 0.010)
                return true;
        return false;
    }
    // The picture that flashes for second s: the first frame at or after it.
    static double Flash(double s) { return std::ceil(s / kFrame - 1e-6) * kFrame; }
};

double Nearest(const std::vector<double>& times, double t)
{
    double best = 1e9;
    for (double x : times)
        if (std::fabs(x - t) < std::fabs(best - t))
            best = x;
    return best;
}

std::string List(const std::vector<double>& times)
{
    std::string text;
    char item[32];
    for (double t : times) {
        std::snprintf(item, sizeof item, "%.3f ", t);
        text += item;
    }
    return text;
}

struct Converted {
    ProbedMedia media;
    SyncMarks marks;
};

Converted ConvertCells(int title, const std::vector<std::string>& args)
{
    Converted c;
    ScratchFolder out;
    std::vector<std::string> all = {"--title", std::to_string(title), "--profile", kH264Profile};
    all.insert(all.end(), args.begin(), args.end());
    const CliRun run = Convert(DiscPath("cells"), all, out.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string file = OnlyFile(out);
    if (file.empty())
        return c;
    c.media = ProbeMedia(file);
    EXPECT_TRUE(c.media.readable);
    c.marks = FindSyncMarks(file, c.media);
    return c;
}

// Checks the marks of the window [from, from + length) of the title: every second whose beep
// sounds whole is heard at its time, every second's picture flashes at its time, and each
// flash and its beep lie together as they do in the title (within 40 ms; a trim that does not
// start on a picture makes the flashes up to one frame late). Prints the A/V offsets at the start, after each boundary
// and at the end.
void ExpectMarksInWindow(const CellTitle& t, const Converted& c, double from, double length)
{
    const TimeLine line(t);
    const double to = from + length;
    std::string figures;
    size_t lastCell = SIZE_MAX;
    double worst = 0;
    for (int s = int(std::ceil(from - 1e-6)); s < to; ++s) {
        const double flash = TimeLine::Flash(s);
        if (flash >= to - kFrame)
            continue;
        // The output's pictures stand on slots from the window's start: the flash shows on the
        // first slot at or after its time, up to one frame later.
        const double gotFlash = Nearest(c.marks.flashes, flash - from + kFrame / 2);
        EXPECT_GE(gotFlash, flash - from - 0.002) << "flash of second " << s;
        EXPECT_LE(gotFlash, flash - from + kFrame + 0.002) << "flash of second " << s;
        if (!line.BeepSounds(s) || s + 0.05 > to)
            continue;
        const double gotBeep = Nearest(c.marks.beeps, s - from);
        EXPECT_NEAR(gotBeep, s - from, 0.010) << "beep of second " << s;
        // What lies between the flash and the beep in the output, against the source.
        const double offset = (gotBeep - gotFlash) - (s - flash);
        EXPECT_LT(std::fabs(offset), 0.040) << "second " << s;
        worst = std::max(worst, std::fabs(offset));
        const size_t cell = line.Cell(s);
        if (cell != lastCell || s + 1 >= to - kFrame) {
            char item[64];
            std::snprintf(item, sizeof item, " %s%d s %+.1f ms", cell != lastCell ? (lastCell == SIZE_MAX ? "start " : "cell ") : "end ",
                          s, offset * 1000);
            figures += item;
            lastCell = cell;
        }
    }
    for (double b : c.marks.beeps)
        EXPECT_TRUE(line.OnsetPossible(b + from)) << "a sound starts at " << b + from << " s of the title";
    std::printf("[ figures  ] title %d %.3f-%.3f s: A/V%s; worst %.1f ms\n", t.title, from, to, figures.c_str(),
                worst * 1000);
}

class CellTitles : public testing::TestWithParam<CellTitle> {};

TEST_P(CellTitles, KeepTheirLengthAndSyncAcrossEveryBoundary)
{
    const CellTitle& t = GetParam();
    const TimeLine line(t);
    const Converted c = ConvertCells(t.title, {});
    SCOPED_TRACE("flashes " + List(c.marks.flashes) + "beeps " + List(c.marks.beeps));
    ExpectMarksInWindow(t, c, 0, line.length);

    // The title's length in pictures; its sound up to where the authored sound ends.
    const double pictures = double(c.media.videoTimes.size()) * kFrame;
    EXPECT_NEAR(pictures, line.length, kFrame + 1e-6);
    ASSERT_FALSE(c.media.videoTimes.empty());
    EXPECT_NEAR(c.media.videoTimes.front(), 0, 0.001);
    EXPECT_NEAR(c.media.audioStart, 0, 0.001);
    const double sound = double(c.media.audioSamples) / 44100.0;
    EXPECT_GE(sound, line.length - kSoundShortfall - kAacFrame) << c.media.audioSamples << " samples";
    EXPECT_LE(sound, line.length + kAacFrame) << c.media.audioSamples << " samples";
}

INSTANTIATE_TEST_SUITE_P(CellsDisc, CellTitles, testing::ValuesIn(kTitles),
                         [](const testing::TestParamInfo<CellTitle>& info) { return std::string(info.param.name); });

// A trim that starts inside the third of six cells and ends inside the fifth: both streams
// start at the trim start and last the trim's length, in sync.
TEST(CellTitleTrim, FromTheThirdCellIntoTheFifth)
{
    const CellTitle& t = kTitles[1];
    const double from = 7.0, length = 6.5;
    const Converted c = ConvertCells(t.title, {"--trim-start", "7.000", "--trim-length", "6.500"});
    SCOPED_TRACE("flashes " + List(c.marks.flashes) + "beeps " + List(c.marks.beeps));
    ExpectMarksInWindow(t, c, from, length);
    ASSERT_FALSE(c.media.videoTimes.empty());
    EXPECT_NEAR(c.media.videoTimes.front(), 0, kFrame);
    EXPECT_NEAR(c.media.audioStart, 0, kFrame);
    EXPECT_NEAR(double(c.media.videoTimes.size()) * kFrame, length, kFrame + 1e-6);
    EXPECT_NEAR(double(c.media.audioSamples) / 44100.0, length, kAacFrame + 1e-6) << c.media.audioSamples;
}

}  // namespace
