// The "High Efficiency" profiles end to end on the `sample` disc (title 1: NTSC 16:9, AC-3 en
// and MPEG fr, subpictures en and de): each writes its codec in the title's own picture (720 x
// 480 shown at 16:9, 29.97 frames per second) with every track, and its constant quality is
// honoured (a lower RF gives a larger file). Two seconds of the title at the encoders' fastest
// presets keep the runs short.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "convert/ConvertRun.h"

namespace {

std::vector<std::map<std::string, std::string>> StreamRows(const std::string& file)
{
    const std::string text = CaptureCommand(
        "ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,display_aspect_ratio,r_frame_rate "
        "-of compact=p=0 " + ShellQuote(file) + " 2>/dev/null");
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

struct EncoderCase {
    const char* name;
    const char* profile;
    const char* fastest;      // the encoder's fastest preset
    const char* videoCodec;   // as ffprobe names it
    const char* audioCodec;
    const char* extension;
    int subtitles;            // streams kept (WebM holds none)
    int lowQuality, highQuality;  // two RF values for the size check
};

const EncoderCase kCases[] = {
    {"Hevc", "H.265/HEVC MKV (DVD picture, RF 22)", "ultrafast", "hevc", "opus", ".mkv", 2, 34, 20},
    {"Av1", "AV1 MKV (DVD picture, CRF 30)", "12", "av1", "opus", ".mkv", 2, 50, 24},
    {"Vp9", "WebM VP9 + Opus", "8", "vp9", "opus", ".webm", 0, 50, 24},
    {"H264Archive", "H.264 MKV archive (RF 18)", "ultrafast", "h264", "flac", ".mkv", 2, 34, 16},
};

std::string Encode(const EncoderCase& c, const ScratchFolder& out, std::vector<std::string> more = {})
{
    std::vector<std::string> args = {"--title", "1", "--profile", c.profile, "--trim-length", "2", "--speed", c.fastest};
    args.insert(args.end(), more.begin(), more.end());
    const CliRun run = Convert(DiscPath("sample"), args, out.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    return OnlyFile(out);
}

class Encoders : public testing::TestWithParam<EncoderCase> {};

TEST_P(Encoders, WriteTheirCodecInTheTitlesOwnPictureWithEveryTrack)
{
    const EncoderCase& c = GetParam();
    ScratchFolder out;
    const std::string file = Encode(c, out);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(std::filesystem::path(file).extension().string(), c.extension);
    int videos = 0, audios = 0, subtitles = 0;
    for (const auto& s : StreamRows(file)) {
        const std::string type = s.at("codec_type");
        if (type == "video") {
            ++videos;
            EXPECT_EQ(s.at("codec_name"), c.videoCodec);
            EXPECT_EQ(s.at("width"), "720");
            EXPECT_EQ(s.at("height"), "480");
            // WebM keeps the shape as a display width in whole pixels (853 x 480).
            const std::string dar = s.at("display_aspect_ratio");
            const size_t colon = dar.find(':');
            ASSERT_NE(colon, std::string::npos) << dar;
            EXPECT_NEAR(std::atof(dar.c_str()) / std::atof(dar.c_str() + colon + 1), 16.0 / 9.0, 0.01) << dar;
            EXPECT_EQ(s.at("r_frame_rate"), "30000/1001");
        } else if (type == "audio") {
            ++audios;
            EXPECT_EQ(s.at("codec_name"), c.audioCodec);
        } else if (type == "subtitle") {
            ++subtitles;
            EXPECT_EQ(s.at("codec_name"), "dvd_subtitle");
        }
    }
    EXPECT_EQ(videos, 1);
    EXPECT_EQ(audios, 2);  // both of the title's tracks
    EXPECT_EQ(subtitles, c.subtitles);
    const ProbedMedia media = ProbeMedia(file);
    EXPECT_NEAR(double(media.videoTimes.size()) * 1001.0 / 30000.0, 2.0, 0.07);
}

TEST_P(Encoders, ALowerRfGivesALargerFile)
{
    const EncoderCase& c = GetParam();
    ScratchFolder fine, coarse;
    const std::string fineFile = Encode(c, fine, {"--quality", std::to_string(c.highQuality)});
    const std::string coarseFile = Encode(c, coarse, {"--quality", std::to_string(c.lowQuality)});
    ASSERT_FALSE(fineFile.empty());
    ASSERT_FALSE(coarseFile.empty());
    const auto fineBytes = std::filesystem::file_size(fineFile);
    const auto coarseBytes = std::filesystem::file_size(coarseFile);
    std::printf("[ figures  ] %s: RF %d %ju bytes, RF %d %ju bytes\n", c.name, c.highQuality, uintmax_t(fineBytes),
                c.lowQuality, uintmax_t(coarseBytes));
    EXPECT_GT(fineBytes, coarseBytes * 3 / 2);
}

INSTANTIATE_TEST_SUITE_P(HighEfficiency, Encoders, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EncoderCase>& info) { return std::string(info.param.name); });

}  // namespace
