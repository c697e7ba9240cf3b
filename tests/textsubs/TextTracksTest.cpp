// Subtitles as text in a conversion: SubRip tracks in MKV and mov_text tracks in MP4, each
// with its language; SubRip files beside an output of any kind (--srt), with the trim's times;
// a container that holds no text refused before anything is converted.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "convert/ConvertRun.h"

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The subtitle stream `index` of `file` as SubRip, through ffmpeg.
std::string SubtitleAsSrt(const std::string& file, int index, const ScratchFolder& folder)
{
    const std::string out = folder.Path() + "/extracted" + std::to_string(index) + ".srt";
    const std::string command = "ffmpeg -v error -y -i '" + file + "' -map 0:s:" + std::to_string(index) + " '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return Slurp(out);
}

const std::string kDisc = DiscPath("subtitles");

}  // namespace

TEST(TextTracks, Mp4GetsMovTextAndMkvSubRipWithLanguages)
{
    struct Case {
        const char* profile;
        const char* codec;
    };
    for (const Case& c : {Case{"H.264/MPEG-4 AVC Video(*.mp4)", "mov_text"}, Case{"MKV-Audio-Video Format(*.mkv)", "subrip"}}) {
        ScratchFolder folder;
        const CliRun run = Convert(kDisc, {"--title", "1", "--profile", c.profile, "--trim-length", "12", "--subtitles",
                                           "fr,cc", "--subtitle-mode", "text"},
                                   folder.Path());
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string file = OnlyFile(folder);
        // Each subtitle stream's codec and language.
        const std::string listing = folder.Path() + "/streams.txt";
        ASSERT_EQ(std::system(("ffprobe -v error -select_streams s -show_entries stream=codec_name:stream_tags=language "
                               "-of csv=p=0 '" + file + "' >'" + listing + "'").c_str()),
                  0);
        EXPECT_EQ(Slurp(listing), std::string(c.codec) + ",fre\n" + c.codec + ",eng\n") << c.profile;  // captions: the sound's language
        const std::string french = SubtitleAsSrt(file, 0, folder);
        EXPECT_NE(french.find("Le train de nuit part à neuf heures."), std::string::npos) << french;
        EXPECT_NE(french.find("00:00:09,"), std::string::npos) << french;   // the third cue, inside the trim
        EXPECT_EQ(french.find("00:00:13,"), std::string::npos) << french;   // the fourth starts after it
        const std::string captions = SubtitleAsSrt(file, 1, folder);
        EXPECT_NE(captions.find("Numbers: 1, 22 and 333."), std::string::npos) << captions;
    }
}

TEST(TextTracks, SubRipFilesBesideTheOutputFollowTheTrim)
{
    ScratchFolder folder;
    const CliRun run = Convert(kDisc, {"--title", "1", "--profile", "AVI-Audio-Video Interleaved(*.avi)", "--trim-start",
                                       "5", "--trim-length", "10", "--subtitles", "en,cc", "--subtitle-mode", "text",
                                       "--srt"},
                               folder.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> files = folder.Files();
    ASSERT_EQ(files.size(), 3u);
    const std::string english = Slurp(folder.Path() + "/Title_01.en.srt");
    const std::string captions = Slurp(folder.Path() + "/Title_01.en.cc.srt");
    // The English cue of 8.0-10.4 s and the caption of 6.006-9.009 s, 5 s earlier.
    EXPECT_NE(english.find("00:00:03,000 --> 00:00:05,4"), std::string::npos) << english;
    EXPECT_NE(english.find("Forty-two passengers"), std::string::npos) << english;
    EXPECT_NE(captions.find("1\n00:00:01,0"), std::string::npos) << captions;
    EXPECT_NE(captions.find("Two lines of text,\nshown together."), std::string::npos) << captions;
}

TEST(TextTracks, ContainersWithoutTextAreRefusedAndSrtNeedsText)
{
    ScratchFolder folder;
    CliRun run = Convert(kDisc, {"--title", "1", "--profile", "AVI-Audio-Video Interleaved(*.avi)", "--subtitles", "cc"},
                         folder.Path());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("AVI files cannot hold subtitles as text (MKV and MP4 files can); --srt writes them beside "
                           "the file"),
              std::string::npos)
        << run.err;
    run = Convert(kDisc, {"--title", "1", "--profile", "11", "--subtitles", "en", "--srt"}, folder.Path());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--srt goes with --subtitle-mode text"), std::string::npos) << run.err;
    EXPECT_TRUE(folder.Files().empty());
}
