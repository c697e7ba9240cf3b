// "Copy to MKV (no re-encoding)" end to end: the `copy` disc's 65 s title (AC-3 5.1 en, MPEG
// stereo fr, subpictures en and de, chapters at 0, 13, 26, 39 and 52 s) copied into MKV and read
// back with ffprobe and ffmpeg; the `cells` disc for titles whose cells restart their time
// stamps (flash mode: a white picture and a beep at every whole second).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "convert/ConvertRun.h"

namespace {

const char* kCopy = "Copy to MKV (no re-encoding)";
constexpr double kFrame = 1001.0 / 30000.0;

double OnFrame(double seconds)
{
    return std::ceil(seconds / kFrame - 1e-6) * kFrame;
}

std::string CopyOf(const std::string& disc, int title, const std::vector<std::string>& more, const ScratchFolder& out)
{
    std::vector<std::string> args = {"--title", std::to_string(title), "--profile", kCopy};
    args.insert(args.end(), more.begin(), more.end());
    const CliRun run = Convert(DiscPath(disc), args, out.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    return OnlyFile(out);
}

// ffprobe's compact lines of a section kind, each as its keys.
std::vector<std::map<std::string, std::string>> Probe(const std::string& what, const std::string& file)
{
    const std::string text =
        CaptureCommand("ffprobe -v error " + what + " -of compact=p=0 " + ShellQuote(file) + " 2>/dev/null");
    std::vector<std::map<std::string, std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> keys;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '|'))
            if (auto eq = field.find('='); eq != std::string::npos)
                keys[field.substr(0, eq)] = field.substr(eq + 1);
        rows.push_back(std::move(keys));
    }
    return rows;
}

// The MD5 of one stream's packets as an elementary stream (`format`: mpeg2video, ac3, mp2).
std::string StreamMd5(const std::string& input, const std::string& map, const std::string& format)
{
    return CaptureCommand("ffmpeg -v error -i " + ShellQuote(input) + " -map " + map + " -c copy -f " + format +
                          " - 2>/dev/null | md5sum");
}

class CopyDisc : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_out = new ScratchFolder;
        s_file = CopyOf("copy", 1, {}, *s_out);
    }
    static void TearDownTestSuite()
    {
        delete s_out;
        s_out = nullptr;
    }
    static ScratchFolder* s_out;
    static std::string s_file;
};
ScratchFolder* CopyDisc::s_out = nullptr;
std::string CopyDisc::s_file;

TEST_F(CopyDisc, HoldsEveryStreamWithItsLanguageShapeAndLength)
{
    ASSERT_FALSE(s_file.empty());
    EXPECT_EQ(s_file.substr(s_file.size() - 4), ".mkv");
    const auto streams = Probe("-show_entries stream=codec_type,codec_name,channels,width,height,display_aspect_ratio:"
                               "stream_tags=language",
                               s_file);
    std::vector<std::string> kinds;
    for (const auto& s : streams)
        kinds.push_back(s.at("codec_type") + ":" + s.at("codec_name") +
                        (s.count("tag:language") ? ":" + s.at("tag:language") : ""));
    const std::vector<std::string> expected = {"video:mpeg2video", "audio:ac3:eng", "audio:mp2:fre",
                                               "subtitle:dvd_subtitle:eng", "subtitle:dvd_subtitle:ger"};
    EXPECT_EQ(kinds, expected);
    ASSERT_EQ(streams.size(), expected.size());
    EXPECT_EQ(streams[0].at("width"), "720");
    EXPECT_EQ(streams[0].at("height"), "480");
    EXPECT_EQ(streams[0].at("display_aspect_ratio"), "4:3");
    EXPECT_EQ(streams[1].at("channels"), "6");

    const auto format = Probe("-show_entries format=duration", s_file);
    ASSERT_EQ(format.size(), 1u);
    EXPECT_NEAR(std::atof(format[0].at("duration").c_str()), 65.0, kFrame + 0.001);

    // Chapters at the disc's cell starts (the first picture at or after each chapter's time).
    const auto chapters = Probe("-show_chapters", s_file);
    const std::vector<double> starts = {0, 13, 26, 39, 52};
    ASSERT_EQ(chapters.size(), starts.size());
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_NEAR(std::atof(chapters[i].at("start_time").c_str()), OnFrame(starts[i]), 0.002) << "chapter " << i + 1;
}

TEST_F(CopyDisc, VideoAndSoundAreBitIdenticalToTheDisc)
{
    ASSERT_FALSE(s_file.empty());
    const std::string vob = DiscPath("copy") + "/VIDEO_TS/VTS_01_1.VOB";
    EXPECT_EQ(StreamMd5(s_file, "0:v:0", "mpeg2video"), StreamMd5(vob, "0:v:0", "mpeg2video"));
    EXPECT_EQ(StreamMd5(s_file, "0:a:0", "ac3"), StreamMd5(vob, "0:i:0x80", "ac3"));
    EXPECT_EQ(StreamMd5(s_file, "0:a:1", "mp2"), StreamMd5(vob, "0:i:0x1c0", "mp2"));
}

TEST_F(CopyDisc, PlaysThroughWithoutTimeStampErrorsAndSubtitlesOnTime)
{
    ASSERT_FALSE(s_file.empty());
    int status = -1;
    const std::string errors =
        CaptureCommand("ffmpeg -v error -i " + ShellQuote(s_file) + " -map 0:v -map 0:a -f null - 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(errors, "");
    // Video packets only move forward in decoding order; the first is a key picture at 0.
    const auto packets = Probe("-select_streams v:0 -show_entries packet=pts_time,dts_time,flags", s_file);
    ASSERT_GT(packets.size(), 1900u);
    EXPECT_NE(packets.front().at("flags").find('K'), std::string::npos);
    EXPECT_NEAR(std::atof(packets.front().at("pts_time").c_str()), 0, 0.002);
    // Subtitles show when the disc shows them.
    const auto subs = Probe("-select_streams s:1 -show_entries packet=pts_time,duration_time", s_file);
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_NEAR(std::atof(subs[0].at("pts_time").c_str()), 10.0, kFrame);
    EXPECT_NEAR(std::atof(subs[0].at("duration_time").c_str()), 2.0, kFrame);
    EXPECT_NEAR(std::atof(subs[1].at("pts_time").c_str()), 60.0, kFrame);
}

// A trimmed copy starts on a key picture at or after the trim start and lasts the trim's
// length to within a group of pictures; its sound starts at the trim start.
TEST(CopyTrim, CutsAtKeyPictures)
{
    ScratchFolder out;
    const std::string file = CopyOf("copy", 1, {"--trim-start", "20.2", "--trim-length", "10"}, out);
    ASSERT_FALSE(file.empty());
    const auto packets = Probe("-select_streams v:0 -show_entries packet=pts_time,flags", file);
    ASSERT_FALSE(packets.empty());
    EXPECT_NE(packets.front().at("flags").find('K'), std::string::npos);
    double first = 1e9, last = 0;
    for (const auto& p : packets) {
        first = std::min(first, std::atof(p.at("pts_time").c_str()));
        last = std::max(last, std::atof(p.at("pts_time").c_str()));
    }
    EXPECT_GE(first, -0.002);
    EXPECT_LT(first, 0.6);  // the next key picture: groups are at most half a second
    EXPECT_NEAR(last + kFrame, 10.0, 0.6);
    const ProbedMedia media = ProbeMedia(file);
    EXPECT_NEAR(media.audioStart, 0, 0.040);
    int status = -1;
    EXPECT_EQ(CaptureCommand("ffmpeg -v error -i " + ShellQuote(file) + " -f null - 2>&1", &status), "");
}

// The onsets of the beeps of a flash-mode file's first audio track, on the file's time line: the
// sound decoded with the gaps its time stamps leave filled with silence (a copy keeps the
// disc's gaps between cells; a player plays them as silence).
std::vector<double> BeepOnsets(const std::string& file)
{
    constexpr int kRate = 8000;
    const std::string bytes = CaptureCommand("ffmpeg -v error -i " + ShellQuote(file) +
                                             " -map 0:a:0 -af aresample=async=1:first_pts=0 -ac 1 -ar 8000 -f f32le -");
    std::vector<float> pcm(bytes.size() / sizeof(float));
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * sizeof(float));
    std::vector<double> onsets;
    size_t quiet = kRate;
    for (size_t i = 0; i < pcm.size(); ++i) {
        if (std::fabs(pcm[i]) > 0.05f) {
            if (quiet >= size_t(kRate) * 3 / 10)
                onsets.push_back(double(i) / kRate);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

// Titles whose cells restart their time stamps: one time line, sound and pictures together at
// every second (flash against beep within 40 ms), the title's length.
TEST(CopyCells, KeepsOneTimeLineAcrossRestartingCells)
{
    struct Case {
        int title;
        double length;
    };
    for (const Case c : {Case{2, 18}, Case{1, 20}}) {
        SCOPED_TRACE("title " + std::to_string(c.title));
        ScratchFolder out;
        const std::string file = CopyOf("cells", c.title, {}, out);
        ASSERT_FALSE(file.empty());
        const ProbedMedia media = ProbeMedia(file);
        ASSERT_TRUE(media.readable);
        EXPECT_NEAR(double(media.videoTimes.size()) * kFrame, c.length, kFrame + 1e-6);
        const SyncMarks marks = FindSyncMarks(file, media);
        ASSERT_GE(marks.flashes.size(), size_t(c.length) - 1);
        int paired = 0;
        for (double beep : BeepOnsets(file)) {
            const auto near = std::min_element(marks.flashes.begin(), marks.flashes.end(), [&](double a, double b) {
                return std::fabs(a - beep) < std::fabs(b - beep);
            });
            EXPECT_LT(std::fabs(*near - beep), 0.040) << "beep at " << beep;
            ++paired;
        }
        EXPECT_GE(paired, int(c.length) - 2);
        int status = -1;
        EXPECT_EQ(CaptureCommand("ffmpeg -v error -i " + ShellQuote(file) + " -f null - 2>&1", &status), "");
    }
}

}  // namespace
