// Several audio tracks, soft subtitles, forced-only burn-in, chapter marks and the JSON
// progress of `convert`, end to end on the `tracks` disc: title 1 (12 s, chapters at 0, 3, 7.5
// and 10 s) and title 2 (6 s, chapters at 0 and 2.5 s) carry AC-3 5.1 en (0xBD80, 500 Hz),
// MPEG stereo fr (0xC0, 750 Hz) and LPCM stereo de (0xBDA0, 1000 Hz), and subpicture streams
// en (0xBD20: a box 1.0-2.5 s, a forced box 4.0-5.5 s) and de (0xBD21: a box 8.0-9.5 s).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "convert/ConvertRun.h"

namespace {

// Profiles are chosen by their full listed names, which --profile takes as they stand; the tests
// below pick from these five.
const char* kMkv = "MKV-Audio-Video Format(*.mkv)";
const char* kMp4 = "H.264/MPEG-4 AVC Video(*.mp4)";
const char* kAvi = "AVI-Audio-Video Interleaved(*.avi)";
const char* kTs = "HD-MPEG2 TS Video(*.ts)";
const char* kPs = "MPEG2 Video(*.mpg)";
// One NTSC picture period, about 0.03337 s: the tolerance for chapter times and the step that
// turns a picture index into seconds.
constexpr double kFrame = 1001.0 / 30000.0;

// A chapter start as authored: the first frame at or after it.
double OnFrame(double seconds)
{
    // The 1e-6 keeps a time already on a picture boundary from rounding up one picture through
    // float error. For 3 s: 3 / 0.033367 = 89.91, ceil gives 90, so 90 × 1001/30000 = 3.003 s; 7.5
    // s gives 225 pictures (7.5075 s) and 10 s gives 300 (10.01 s).
    return std::ceil(seconds / kFrame - 1e-6) * kFrame;
}

// One stream as ffprobe reports it. A field that ffprobe leaves out stays empty, or 0 for
// channels, because atoi of an empty string is 0.
struct StreamFacts {
    std::string type, codec, language, title;
    int channels = 0;
    bool isDefault = false;
};

// Splits a compact-format line "key=value|key=value" into a map. A field with no '=' is skipped, a
// value keeps everything after the first '=', and a repeated key keeps its last value.
std::map<std::string, std::string> Fields(const std::string& line)
{
    std::map<std::string, std::string> keys;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '|'))
        if (auto eq = field.find('='); eq != std::string::npos)
            keys[field.substr(0, eq)] = field.substr(eq + 1);
    return keys;
}

// Runs ffprobe on the file and returns the streams of one codec_type (audio, subtitle, ...),
// ordered by stream index. ffprobe's stderr is discarded, so an unreadable file gives an empty
// list.
std::vector<StreamFacts> Streams(const std::string& file, const std::string& type)
{
    const std::string text = CaptureCommand(
        "ffprobe -v error -show_entries stream=index,codec_type,codec_name,channels:stream_tags=language,title:"
        "stream_disposition=default -of compact=p=0 " + ShellQuote(file) + " 2>/dev/null");
    std::vector<StreamFacts> streams;
    std::istringstream lines(text);
    std::string line;
    // A transport stream lists its streams under its program first (without their tags), then
    // on their own: the last listing of an index counts.
    std::map<int, std::map<std::string, std::string>> byIndex;
    while (std::getline(lines, line)) {
        auto keys = Fields(line);
        // Lines with no index field, such as a trailing empty line, are ignored.
        if (!keys["index"].empty())
            byIndex[std::atoi(keys["index"].c_str())] = keys;
    }
    // std::map iterates in ascending index order, so the result follows the streams' order in the
    // file.
    for (auto& [index, keys] : byIndex) {
        if (keys["codec_type"] != type)
            continue;
        StreamFacts s;
        s.type = keys["codec_type"];
        s.codec = keys["codec_name"];
        // operator[] yields an empty string for a missing tag, so an untagged stream compares as
        // "" rather than failing.
        s.language = keys["tag:language"];
        s.title = keys["tag:title"];
        s.channels = std::atoi(keys["channels"].c_str());
        s.isDefault = keys["disposition:default"] == "1";
        streams.push_back(s);
    }
    return streams;
}

struct Chapter {
    double start = 0, end = 0;
    std::string title;
};

// Takes each line of ffprobe's chapter listing as one chapter with start and end in seconds; a
// missing time reads as 0 through atof.
std::vector<Chapter> Chapters(const std::string& file)
{
    const std::string text =
        CaptureCommand("ffprobe -v error -show_chapters -of compact=p=0 " + ShellQuote(file) + " 2>/dev/null");
    std::vector<Chapter> chapters;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        auto keys = Fields(line);
        chapters.push_back({std::atof(keys["start_time"].c_str()), std::atof(keys["end_time"].c_str()), keys["tag:title"]});
    }
    return chapters;
}

// Checks the count, the titles "Chapter 01", "Chapter 02", ..., and each start within one picture
// of its expected time. Each chapter must end where the next starts, and the last one at `end`.
// The ASSERT on the count returns early, so the indexing below stays in range.
void ExpectChaptersAt(const std::vector<Chapter>& got, const std::vector<double>& starts, double end)
{
    ASSERT_EQ(got.size(), starts.size());
    for (size_t i = 0; i < got.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Chapter %02d", int(i + 1));
        EXPECT_EQ(got[i].title, name);
        EXPECT_NEAR(got[i].start, starts[i], kFrame) << "chapter " << i + 1;
        EXPECT_NEAR(got[i].end, i + 1 < starts.size() ? starts[i + 1] : end, kFrame) << "end of chapter " << i + 1;
    }
}

// Runs `convert` on the tracks disc. A bad exit status is only an EXPECT, so the caller goes on;
// it gets the single output file's path and checks it for emptiness itself.
std::string Converted(const std::vector<std::string>& args, const ScratchFolder& out, CliRun* run = nullptr)
{
    const CliRun r = Convert(DiscPath("tracks"), args, out.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    if (run)
        *run = r;
    return OnlyFile(out);
}

// Each audio stream is its track's tone: 500, 750 and 1000 Hz in the order asked.
void ExpectTones(const std::string& file, const std::vector<double>& tones)
{
    // Decodes audio stream i to mono at 48 kHz. It needs more than 2 s and skips the first and
    // last half second, so only the steady tone is measured, to within 1%.
    constexpr int kRate = 48000;
    for (size_t i = 0; i < tones.size(); ++i) {
        const std::vector<float> pcm = DecodeMono(file, kRate, int(i));
        ASSERT_GT(pcm.size(), size_t(kRate) * 2) << "audio stream " << i;
        EXPECT_NEAR(ToneFrequency(pcm, kRate, kRate / 2, pcm.size() - kRate / 2), tones[i], tones[i] * 0.01)
            << "audio stream " << i;
    }
}

// The whole file as raw bytes; a file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The authored starts 0, 3, 7.5 and 10 s, each moved to its first picture: 0, 3.003, 7.5075 and
// 10.01 s.
const std::vector<double> kTitleOneChapters = {0, OnFrame(3), OnFrame(7.5), OnFrame(10)};
constexpr double kTitleOneLength = 360 * kFrame;  // 12.012 s

// Every track is re-encoded with the profile's settings: AAC stereo, even for the 5.1 AC-3.
// Languages come out as three-letter codes, titles name the source coding, and only the first
// track is marked default.
TEST(SeveralTracks, MkvKeepsEveryTrackAndSubtitleWithLanguagesAndChapters)
{
    ScratchFolder out;
    const std::string file = Converted({"--title", "1", "--profile", kMkv, "--audio", "all", "--subtitles", "all"}, out);
    ASSERT_FALSE(file.empty());
    const auto audio = Streams(file, "audio");
    ASSERT_EQ(audio.size(), 3u);
    const char* languages[] = {"eng", "fre", "ger"};
    const char* titles[] = {"English (AC3 5.1)", "French (MPEG 2.0)", "German (LPCM 2.0)"};
    for (size_t i = 0; i < 3; ++i) {
        // AAC stereo for every track, the AC-3 5.1 included.
        EXPECT_EQ(audio[i].codec, "aac") << i;  // the profile's audio settings
        EXPECT_EQ(audio[i].channels, 2) << i;
        EXPECT_EQ(audio[i].language, languages[i]);
        EXPECT_EQ(audio[i].title, titles[i]);
        EXPECT_EQ(audio[i].isDefault, i == 0) << i;
    }
    const auto subtitles = Streams(file, "subtitle");
    ASSERT_EQ(subtitles.size(), 2u);
    EXPECT_EQ(subtitles[0].codec, "dvd_subtitle");
    EXPECT_EQ(subtitles[0].language, "eng");
    EXPECT_EQ(subtitles[1].language, "ger");
    ExpectChaptersAt(Chapters(file), kTitleOneChapters, kTitleOneLength);
    ExpectTones(file, {500, 750, 1000});
}

TEST(SeveralTracks, OrderAndChoiceFollowTheList)
{
    ScratchFolder out;
    // The list order decides the stream order and which stream is the default: German (1000 Hz)
    // first, then the AC-3 track chosen by its stream id.
    const std::string file = Converted({"--title", "1", "--profile", kMkv, "--audio", "de,0xbd80", "--trim-length", "4"}, out);
    ASSERT_FALSE(file.empty());
    const auto audio = Streams(file, "audio");
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[0].language, "ger");
    EXPECT_TRUE(audio[0].isDefault);
    EXPECT_EQ(audio[1].language, "eng");
    EXPECT_TRUE(Streams(file, "subtitle").empty());
    ExpectTones(file, {1000, 500});
}

TEST(SeveralTracks, CopiedTracksKeepTheDiscsFrames)
{
    ScratchFolder out;
    // With --audio-copy each track keeps its disc coding, so the AC-3 stays 5.1 and the LPCM
    // becomes little-endian 16-bit PCM in MKV.
    const std::string file =
        Converted({"--title", "1", "--profile", kMkv, "--audio", "all", "--audio-copy", "--subtitles", "en"}, out);
    ASSERT_FALSE(file.empty());
    const auto audio = Streams(file, "audio");
    ASSERT_EQ(audio.size(), 3u);
    EXPECT_EQ(audio[0].codec, "ac3");
    EXPECT_EQ(audio[0].channels, 6);
    EXPECT_TRUE(audio[0].isDefault);
    EXPECT_EQ(audio[1].codec, "mp2");
    EXPECT_EQ(audio[1].channels, 2);
    EXPECT_EQ(audio[2].codec, "pcm_s16le");
    EXPECT_EQ(audio[2].channels, 2);
    ExpectTones(file, {500, 750, 1000});

    // The AC-3 frames of the file are the title's frames in the VOB, byte for byte: the
    // title's first frame first and every frame after it (the title starts the VOB).
    ScratchFolder work;
    const std::string ours = work.Path() + "/ours.ac3", disc = work.Path() + "/disc.ac3";
    // Pulls the first audio stream out of both the output and the title's first VOB as raw AC-3,
    // so the two can be compared byte for byte.
    CaptureCommand("ffmpeg -v error -nostdin -i " + ShellQuote(file) + " -map 0:a:0 -c copy -f ac3 " + ShellQuote(ours));
    CaptureCommand("ffmpeg -v error -nostdin -i " + ShellQuote(DiscPath("tracks") + "/VIDEO_TS/VTS_01_1.VOB") +
                   " -map 0:a:0 -c copy -f ac3 " + ShellQuote(disc));
    const std::string a = ReadAll(ours), b = ReadAll(disc);
    constexpr size_t kFrameBytes = 1536;  // 384 kbit/s at 48 kHz
    // A whole number of frames shows that no frame was cut or re-encoded at a different size.
    ASSERT_EQ(a.size() % kFrameBytes, 0u);
    EXPECT_GE(a.size() / kFrameBytes, 365u) << "the title's 11.9 s of AC-3";
    EXPECT_LE(a.size() / kFrameBytes, 376u);
    // compare returns 0 only when the disc's AC-3 begins with exactly the file's bytes, so the
    // file holds a leading run of the disc's frames.
    EXPECT_EQ(b.compare(0, a.size(), a), 0) << "the frames differ from the disc's";
}

TEST(SeveralTracks, Mp4HoldsWhatItCanAndEncodesTheRest)
{
    ScratchFolder out;
    CliRun run;
    const std::string file = Converted(
        {"--title", "1", "--profile", kMp4, "--audio", "all", "--audio-copy", "--subtitles", "all"}, out, &run);
    ASSERT_FALSE(file.empty());
    const auto audio = Streams(file, "audio");
    ASSERT_EQ(audio.size(), 3u);
    EXPECT_EQ(audio[0].codec, "ac3");
    EXPECT_EQ(audio[0].channels, 6);
    // MPEG-1 audio in MP4 is accepted as either name.
    EXPECT_TRUE(audio[1].codec == "mp2" || audio[1].codec == "mp3") << audio[1].codec;  // MPEG-1 audio in MP4
    EXPECT_EQ(audio[2].codec, "aac");  // MP4 takes no PCM: the profile's coding
    EXPECT_NE(run.err.find("German (LPCM 2.0) unchanged"), std::string::npos) << run.err;
    const char* languages[] = {"eng", "fre", "ger"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(audio[i].language, languages[i]);
    const auto subtitles = Streams(file, "subtitle");
    ASSERT_EQ(subtitles.size(), 2u);
    EXPECT_EQ(subtitles[0].codec, "dvd_subtitle");
    EXPECT_EQ(subtitles[0].language, "eng");
    EXPECT_EQ(subtitles[1].language, "ger");
    ExpectChaptersAt(Chapters(file), kTitleOneChapters, kTitleOneLength);
    ExpectTones(file, {500, 750, 1000});

    // The subpicture shows where it was authored, in the disc's colours, when the stream is
    // laid over the pictures: the English box (white inside, at x 66..153, y 346..393 of
    // 720 x 480) at 1.5 s and not at 0.5 s.
    auto boxRow = [&](bool overlay) {
        // With overlay, the first subtitle stream is laid over the picture at 720 × 480. Both
        // chains then shrink it to 72 × 48 by area, so each pixel is the mean of a 10 × 10 block,
        // and write 60 raw one-byte grey pictures.
        const std::string chain = overlay ? "[0:v]scale=720:480[v];[v][0:s:0]overlay,scale=72:48:flags=area"
                                          : "[0:v]scale=72:48:flags=area";
        return CaptureCommand("ffmpeg -v error -nostdin -i " + ShellQuote(file) + " -filter_complex " + ShellQuote(chain) +
                              " -frames:v 60 -f rawvideo -pix_fmt gray - 2>/dev/null");
    };
    const std::string over = boxRow(true), plain = boxRow(false);
    // 60 pictures of 72 × 48 one-byte pixels; anything shorter means ffmpeg failed.
    ASSERT_EQ(over.size(), size_t(60 * 72 * 48));
    ASSERT_EQ(plain.size(), over.size());
    auto mean = [](const std::string& pictures, int picture) {
        double sum = 0;
        for (int x = 8; x < 15; ++x)
            sum += uint8_t(pictures[size_t(picture) * 72 * 48 + 37 * 72 + x]);
        return sum / 7;
    };
    // Picture indexes for the two times: 1.5 / 0.033367 = 44.96 gives 44, and 0.5 s gives 14, both
    // within the 60 decoded pictures.
    const int inside = int(1.5 / kFrame), before = int(0.5 / kFrame);
    EXPECT_GT(mean(over, inside), 230);
    EXPECT_LT(mean(plain, inside), 200);
    // Before the box appears, laying the stream over the picture must leave the picture almost
    // unchanged.
    EXPECT_NEAR(mean(over, before), mean(plain, before), 10);
}

// MPEG-TS and MPEG-PS keep several tracks too (no subtitle streams, no chapters).
TEST(SeveralTracks, TransportAndProgramStreamsHoldSeveral)
{
    {
        // Each block has its own scratch folder, so OnlyFile sees only that conversion's file.
        ScratchFolder out;
        const std::string file =
            Converted({"--title", "1", "--profile", kTs, "--audio", "en,fr", "--trim-length", "3"}, out);
        const auto audio = Streams(file, "audio");
        ASSERT_EQ(audio.size(), 2u);
        EXPECT_EQ(audio[0].language, "eng");
        EXPECT_EQ(audio[1].language, "fre");
        // MPEG-TS carries no chapter marks, so ffprobe lists none.
        EXPECT_TRUE(Chapters(file).empty());
    }
    {
        ScratchFolder out;
        const std::string file = Converted(
            {"--title", "1", "--profile", kPs, "--audio", "all", "--audio-copy", "--trim-length", "3"}, out);
        const auto audio = Streams(file, "audio");
        ASSERT_EQ(audio.size(), 3u);
        EXPECT_EQ(audio[0].codec, "ac3");
        EXPECT_EQ(audio[1].codec, "mp2");
        EXPECT_EQ(audio[2].codec, "pcm_dvd");  // LPCM in a program stream
    }
}

// One refused command line: args follow "--title 1", and says is a piece of text stderr must
// contain.
struct RefusedChoice {
    const char* name;
    std::vector<std::string> args;
    const char* says;
};

class RefusedTrackChoice : public testing::TestWithParam<RefusedChoice> {};

// A choice the container cannot hold is refused before anything is converted: exit status 2,
// one line that says why, no file.
TEST_P(RefusedTrackChoice, ClearErrorBeforeConverting)
{
    ScratchFolder out;
    std::vector<std::string> args = {"--title", "1"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const CliRun run = Convert(DiscPath("tracks"), args, out.Path());
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
    // Exactly one newline: the refusal is a single line with nothing else on stderr.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(out.Files().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Containers, RefusedTrackChoice,
    testing::Values(
        RefusedChoice{"TwoAudioTracksInAvi", {"--profile", kAvi, "--audio", "0xbd80,0xc0"}, "AVI files hold only one audio track"},
        RefusedChoice{"EveryAudioTrackInAvi", {"--profile", kAvi, "--audio", "all"}, "AVI files hold only one audio track"},
        RefusedChoice{"SoftSubtitlesInAvi", {"--profile", kAvi, "--subtitles", "all"}, "cannot keep subtitles as streams"},
        RefusedChoice{"SoftSubtitlesInTs", {"--profile", kTs, "--subtitles", "en"}, "MPEG-TS files cannot keep subtitles"},
        RefusedChoice{"UnchangedAudioInAvi", {"--profile", kAvi, "--audio-copy"}, "cannot take the disc's audio unchanged"}),
    [](const testing::TestParamInfo<RefusedChoice>& info) { return std::string(info.param.name); });

// The mean luma of a box's white inside in every picture of a 6 s conversion at "full" zoom
// (720 x 480 onto 640 x 480). Box 0 of the English stream stands at x 66..153, box 1 at
// 186..273, both at y 346..393 of the source.
std::vector<std::vector<double>> BoxLuma(const std::vector<std::string>& extra)
{
    // Converts 6 s at "full" zoom to 640 × 480. The 45 × 30 areas sampled at x 75 and 180, y
    // 355..384, fall inside the two boxes once x is scaled by 640/720. The result is
    // luma[box][picture]; if no file was written, both lists are empty.
    ScratchFolder out;
    std::vector<std::string> args = {"--title", "1", "--profile", kMp4, "--trim-length", "6", "--zoom", "full"};
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string file = Converted(args, out);
    std::vector<std::vector<double>> luma(2);
    if (file.empty())
        return luma;
    const GreyPictures grey = DecodeGrey(file, 640, 480);
    const int left[2] = {75, 180};
    for (const auto& picture : grey.pictures) {
        for (int box = 0; box < 2; ++box) {
            double sum = 0;
            int n = 0;
            for (int y = 355; y < 385; ++y)
                for (int x = left[box]; x < left[box] + 45; ++x, ++n)
                    sum += picture[size_t(y) * 640 + size_t(x)];
            luma[size_t(box)].push_back(sum / n);
        }
    }
    return luma;
}

TEST(ForcedSubpictures, OnlyTheForcedOneIsBurntIn)
{
    // Both conversions keep the English subpictures; "forced" should burn in only the forced box,
    // "burn" burns in all of them.
    const auto forced = BoxLuma({"--subtitles", "en", "--subtitle-mode", "forced"});
    const auto burnt = BoxLuma({"--subtitles", "en", "--subtitle-mode", "burn"});
    // 6 s is about 180 pictures, and both modes must give the same count so index i means the same
    // picture in each.
    ASSERT_GE(forced[0].size(), 170u);
    ASSERT_EQ(forced[0].size(), burnt[0].size());
    int normalShown = 0, forcedShown = 0, normalSeen = 0, forcedSeen = 0;
    for (size_t i = 0; i < forced[0].size(); ++i) {
        const double t = i * kFrame;
        // The authored 1.0–2.5 s window, narrowed by 0.05 s at each end, so a picture on an edge
        // is not judged.
        if (t > 1.05 && t < 2.45) {  // the normal subpicture
            ++normalSeen;
            EXPECT_GT(burnt[0][i], 200) << "picture " << i << ": burnt in, the normal subpicture shows";
            // In forced mode the normal box must never show: every picture in its window counts
            // against the test.
            normalShown += forced[0][i] > 200;
        }
        if (t > 4.05 && t < 5.45) {  // the forced one
            ++forcedSeen;
            EXPECT_GT(burnt[1][i], 200) << "picture " << i;
            // In forced mode the forced box (box 1) must show in every picture of its window.
            forcedShown += forced[1][i] > 200;
        }
    }
    EXPECT_EQ(normalShown, 0) << "of " << normalSeen << " pictures";
    EXPECT_EQ(forcedShown, forcedSeen);
}

TEST(ChapterMarks, TrimmedConversionMovesAndDropsThem)
{
    ScratchFolder out;
    const std::string file =
        Converted({"--title", "1", "--profile", kMp4, "--trim-start", "2", "--trim-length", "7"}, out);
    ASSERT_FALSE(file.empty());
    // 2 s into chapter 1: a mark at the start, chapters 2 and 3 moved by 2 s; chapter 4 (10 s)
    // lies after the window's end (9 s).
    ExpectChaptersAt(Chapters(file), {0, OnFrame(3) - 2, OnFrame(7.5) - 2}, 7.0);
}

TEST(ChapterMarks, MergedRunContinuesThemAcrossEntries)
{
    ScratchFolder out;
    // Merged titles go into one file, and title 2's marks continue after title 1's 12.012 s.
    const std::string file = Converted({"--titles", "1,2", "--merge", "--profile", kMkv}, out);
    ASSERT_FALSE(file.empty());
    std::vector<double> starts = kTitleOneChapters;
    starts.push_back(kTitleOneLength);
    // OnFrame(2.5) is 75 pictures, 2.5025 s, so the fifth chapter starts at 14.5145 s.
    starts.push_back(kTitleOneLength + OnFrame(2.5));
    // The file ends after title 2's 180 pictures (6.006 s), at 18.018 s.
    ExpectChaptersAt(Chapters(file), starts, kTitleOneLength + 180 * kFrame);

    ScratchFolder none;
    // --no-chapters drops every mark, those of the merged titles included.
    const std::string plain = Converted({"--titles", "1,2", "--merge", "--profile", kMkv, "--no-chapters"}, none);
    EXPECT_TRUE(Chapters(plain).empty());
}

TEST(ChapterMarks, MergedRunKeepsTheTracksOfEveryEntry)
{
    ScratchFolder out;
    const std::string file = Converted(
        {"--titles", "1,2", "--merge", "--profile", kMkv, "--audio", "all", "--audio-copy", "--subtitles", "de"}, out);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(Streams(file, "audio").size(), 3u);
    // The German subpictures of both titles: 8.0-9.5 s, and 3.0-4.0 s of title 2.
    const std::string packets = CaptureCommand("ffprobe -v error -select_streams s:0 -show_entries packet=pts_time,duration_time "
                                               "-of csv=p=0 " + ShellQuote(file));
    std::istringstream lines(packets);
    std::vector<std::pair<double, double>> units;
    std::string line;
    while (std::getline(lines, line))
        units.emplace_back(std::atof(line.c_str()), std::atof(line.substr(line.find(',') + 1).c_str()));
    ASSERT_EQ(units.size(), 2u) << packets;
    EXPECT_NEAR(units[0].first, 8.0, 0.02);
    EXPECT_NEAR(units[0].second, 1.5, 0.02);
    // Title 2's unit is shifted by title 1's full length.
    EXPECT_NEAR(units[1].first, kTitleOneLength + 3.0, 0.02);
    EXPECT_NEAR(units[1].second, 1.0, 0.02);
    ExpectTones(file, {500, 750, 1000});
}

// Each line of --json output, as Python's json module reads it: "type" of each line, or
// "invalid" for a line that does not parse.
std::vector<std::string> JsonTypes(const std::string& out, std::string* last)
{
    ScratchFolder work;
    const std::string path = work.Path() + "/out.jsonl";
    // The temporary ofstream is flushed and closed at the end of this statement, before Python
    // reads the file.
    std::ofstream(path) << out;
    const std::string types = CaptureCommand(
        "python3 -c 'import json,sys\nfor line in open(sys.argv[1]):\n"
        "    try:\n        o = json.loads(line)\n        print(o[\"type\"])\n"
        "    except Exception:\n        print(\"invalid\")\n"
        "print(json.dumps(o, sort_keys=True))' " + ShellQuote(path));
    std::vector<std::string> lines;
    std::istringstream in(types);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    if (!lines.empty()) {
        *last = lines.back();
        lines.pop_back();
    }
    return lines;
}

TEST(JsonOutput, LinesParseAndTheLastIsTheSummary)
{
    ScratchFolder out;
    const CliRun run = Convert(DiscPath("tracks"),
                               {"--titles", "1,2", "--profile", kMp4, "--trim-length", "3", "--json", "--audio", "all",
                                "--audio-copy"},
                               out.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    std::string summary;
    const std::vector<std::string> types = JsonTypes(run.out, &summary);
    ASSERT_FALSE(types.empty()) << run.out;
    for (const std::string& t : types)
        EXPECT_NE(t, "invalid") << run.out;
    EXPECT_EQ(types.back(), "summary");
    EXPECT_NE(std::find(types.begin(), types.end(), "progress"), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), "warning"), types.end()) << "LPCM is encoded for MP4";
    EXPECT_NE(summary.find("\"exit_code\": 0"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"converted\": 2"), std::string::npos) << summary;
    // These keys are searched in the raw output, so it is enough that any progress line carries
    // each one.
    for (const char* key : {"\"fraction\"", "\"speed\"", "\"remaining\"", "\"entry\""})
        EXPECT_NE(run.out.find(key), std::string::npos) << key;

    // A refused choice ends with a summary too, carrying the exit status.
    ScratchFolder refused;
    const CliRun bad =
        Convert(DiscPath("tracks"), {"--title", "1", "--profile", kAvi, "--audio", "all", "--json"}, refused.Path());
    EXPECT_EQ(bad.status, 2);
    // summary is reused: JsonTypes overwrites it with the refused run's last object.
    const std::vector<std::string> badTypes = JsonTypes(bad.out, &summary);
    ASSERT_FALSE(badTypes.empty()) << bad.out;
    EXPECT_EQ(badTypes.back(), "summary");
    EXPECT_NE(summary.find("\"exit_code\": 2"), std::string::npos) << summary;
    EXPECT_NE(summary.find("only one audio track"), std::string::npos) << summary;
}

// The exit statuses listed by --help are the ones the command returns.
TEST(ExitStatus, MatchesTheHelp)
{
    const std::string help = CaptureCommand(ShellQuote(CliProgram()) + " convert --help");
    // Each status must appear at the start of a help line with a two-space indent.
    for (const char* line : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  130 "})
        EXPECT_NE(help.find(line), std::string::npos) << line;

    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 0 is success, 1 is a track that is not on the disc ("ja"), and 2 covers an unknown
    // option, a choice the container cannot hold and the "soft" subtitle mode.
    const Case cases[] = {
        {{"--title", "1", "--profile", kMkv, "--trim-length", "1"}, 0},
        {{"--title", "1", "--profile", kMkv, "--audio", "ja,en"}, 1},  // no such track
        {{"--title", "1", "--profile", kMkv, "--no-such-option"}, 2},
        {{"--title", "1", "--profile", kAvi, "--audio", "en,fr"}, 2},  // the container cannot hold it
        {{"--title", "1", "--profile", kMkv, "--subtitle-mode", "soft"}, 2},
    };
    for (const Case& c : cases) {
        ScratchFolder out;
        const CliRun run = Convert(DiscPath("tracks"), c.args, out.Path());
        // The last argument names the failing case in the message.
        EXPECT_EQ(run.status, c.status) << c.args.back() << ": " << run.err;
    }
}

}  // namespace
