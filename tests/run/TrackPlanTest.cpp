// The plan of a file's tracks from the user's choice: which container holds what, how each
// track is written, the stream choice by id and language, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "convert/TrackPlan.h"

namespace {

// Builds a profile of the given extension with fixed picture and sound settings (640x480 at 25000,
// libx264, 44100 Hz stereo AAC at 128000). The tests below change only the extension and the two
// switches. Turning video off gives a sound-only profile, as in the ".mp3" cases; turning audio
// off gives a profile that keeps no sound.
FormatProfile Profile(const std::u16string& ext, bool video = true, bool audio = true)
{
    FormatProfile p{};
    AssignUtf16Field(p.FormatExt, 8, ext);
    p.VideoEnabled = video;
    p.Width = 640;
    p.Height = 480;
    p.FrameRate = 25000;
    AssignCharField(p.VideoCodecName, 16, "libx264");
    p.AudioEnabled = audio;
    p.SampleRate = 44100;
    p.Channel = 2;
    p.AudioBitRate = 128000;
    AssignCharField(p.AudioCodecName, 16, "aac");
    return p;
}

// Packs a two-letter code with the first letter in the high byte, so "en" gives 0x65 << 8 | 0x6E =
// 0x656E. It reads exactly two chars, so the argument must have at least two.
uint32_t Lang(const char* two)
{
    return uint32_t(two[0]) << 8 | uint32_t(two[1]);
}

// The layout of the `tracks` disc: AC-3 5.1 en, MPEG stereo fr, LPCM stereo de; subpictures
// en and de.
DvdTitleInfo Title()
{
    // Value-initialised, so every count, id and language not set below stays zero.
    DvdTitleInfo t{};
    t.audioCount = 3;
    const uint32_t ids[] = {0xBD80, 0xC000, 0xBDA0};
    const int codings[] = {kDvdAudioAc3, kDvdAudioMpeg1, kDvdAudioLpcm};
    // The titles expected below read 5 as "5.1" and 1 as "2.0" for these entries.
    const int channels[] = {5, 1, 1};
    const char* languages[] = {"en", "fr", "de"};
    for (int i = 0; i < 3; ++i) {
        t.audioStreamId[i] = ids[i];
        t.audioCoding[i] = codings[i];
        t.audioChannels[i] = channels[i];
        t.audioLanguage[i] = Lang(languages[i]);
    }
    t.subtitleCount = 2;
    t.subtitleStreamId[0] = 0xBD20;
    t.subtitleLanguage[0] = Lang("en");
    t.subtitleStreamId[1] = 0xBD21;
    t.subtitleLanguage[1] = Lang("de");
    return t;
}

// Only the audio list and the copy switch are set; every other choice keeps the TrackChoice
// default.
TrackChoice Audio(std::vector<std::string> items, bool copy = false)
{
    TrackChoice c;
    c.audio = std::move(items);
    c.audioCopy = copy;
    return c;
}

// With "all" in an MKV, every audio track comes out in title order. Only the first is on the main
// path, so MainAudioId is its id. Languages come out as three-letter codes, and titles join the
// language name, coding and layout.
TEST(TrackPlan, EveryTrackInOrderWithLanguagesAndTitles)
{
    OutputTrackPlan plan;
    ASSERT_EQ(PlanOutputTracks(Profile(u".mkv"), Audio({"all"}), Title(), &plan), "");
    ASSERT_EQ(plan.audio.size(), 3u);
    EXPECT_EQ(plan.audio[0].streamId, 0xBD80u);
    EXPECT_EQ(plan.audio[0].title, "English (AC3 5.1)");
    EXPECT_EQ(plan.audio[0].language, "eng");
    EXPECT_TRUE(plan.audio[0].mainPath);
    EXPECT_EQ(plan.audio[1].title, "French (MPEG 2.0)");
    EXPECT_EQ(plan.audio[1].language, "fre");
    EXPECT_FALSE(plan.audio[1].mainPath);
    EXPECT_EQ(plan.audio[2].title, "German (LPCM 2.0)");
    EXPECT_EQ(plan.MainAudioId(), 0xBD80);
    EXPECT_TRUE(plan.HasExtraStreams());
    EXPECT_TRUE(plan.chapters);
    EXPECT_EQ(plan.profile.AudioEnabled, 1);
}

TEST(TrackPlan, ListOrderIdsAndLanguages)
{
    // Items resolve to tracks in order of first mention. "German" names the same track as "de" and
    // is dropped, so four items give three tracks, ordered 0xBDA0, 0xBD80, 0xC000.
    OutputTrackPlan plan;
    // A language, an id, the PES id of MPEG audio, a name; one given twice counts once.
    ASSERT_EQ(PlanOutputTracks(Profile(u".mkv"), Audio({"de", "0xbd80", "German", "0xc0"}), Title(), &plan), "");
    ASSERT_EQ(plan.audio.size(), 3u);
    EXPECT_EQ(plan.audio[0].streamId, 0xBDA0u);
    EXPECT_EQ(plan.audio[1].streamId, 0xBD80u);
    EXPECT_EQ(plan.audio[2].streamId, 0xC000u);
}

// The AC-3 track is copied as "ac3" in every container listed. Only the LPCM coding differs by
// container.
struct CopyCase {
    const char* name;
    std::u16string ext;
    const char* ac3;     // copyCoding of the AC-3 track
    const char* lpcm;    // pcmCoding of the LPCM track, "" when it is encoded
};

class CopiedTracks : public testing::TestWithParam<CopyCase> {};

// With audioCopy, each track is kept unchanged where the container takes its coding. When the case
// names a pcmCoding, the LPCM track is copied and the plan has no notes; otherwise it is not
// copied and notes are written.
TEST_P(CopiedTracks, KeepWhatTheContainerTakes)
{
    const CopyCase& c = GetParam();
    OutputTrackPlan plan;
    ASSERT_EQ(PlanOutputTracks(Profile(c.ext), Audio({"all"}, true), Title(), &plan), "");
    ASSERT_EQ(plan.audio.size(), 3u);
    EXPECT_EQ(plan.audio[0].copyCoding, c.ac3);
    EXPECT_TRUE(plan.audio[0].copy);
    EXPECT_EQ(plan.audio[1].copyCoding, "mp2");
    EXPECT_EQ(plan.audio[2].pcmCoding, c.lpcm);
    EXPECT_EQ(plan.audio[2].copy, *c.lpcm != 0);
    EXPECT_EQ(plan.notes.empty(), *c.lpcm != 0);
    // The first track is kept unchanged: the encoder has no audio of its own.
    EXPECT_EQ(plan.profile.AudioEnabled, 0);
    // No track goes through the encoder, which matches AudioEnabled being 0.
    EXPECT_EQ(plan.MainAudioId(), -1);
}

// MKV and MOV take little-endian PCM and MPG and VOB big-endian PCM, while MP4 and TS take none.
INSTANTIATE_TEST_SUITE_P(Containers, CopiedTracks,
                         testing::Values(CopyCase{"Mkv", u".mkv", "ac3", "pcm_s16le"}, CopyCase{"Mov", u".mov", "ac3", "pcm_s16le"},
                                         CopyCase{"Mp4", u".mp4", "ac3", ""}, CopyCase{"Ts", u".ts", "ac3", ""},
                                         CopyCase{"Mpg", u".mpg", "ac3", "pcm_s16be"}, CopyCase{"Vob", u".vob", "ac3", "pcm_s16be"}),
                         [](const testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

// `says` need only be a substring of the returned message, and `kind` is the error class expected.
struct RefusalCase {
    const char* name;
    std::u16string ext;
    TrackChoice choice;
    TrackPlanError kind;
    const char* says;
};

class RefusedPlan : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedPlan, SaysWhy)
{
    const RefusalCase& c = GetParam();
    OutputTrackPlan plan;
    TrackPlanError kind = TrackPlanError::None;
    // An empty return means success, and anything else is the refusal text. The optional last
    // argument receives the error class. It starts at None so the check proves it was written.
    const std::string why = PlanOutputTracks(Profile(c.ext), c.choice, Title(), &plan, &kind);
    EXPECT_EQ(kind, c.kind);
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
}

TrackChoice Subtitles(std::vector<std::string> items, SubtitleMode mode)
{
    TrackChoice c;
    c.subtitles = std::move(items);
    c.subtitleMode = mode;
    return c;
}

// AVI and WMV take at most one audio track and no unchanged copy, and MOV keeps no subtitle
// streams. Unknown items are refused as NoSuchStream, with the item quoted.
INSTANTIATE_TEST_SUITE_P(
    Choices, RefusedPlan,
    testing::Values(
        RefusalCase{"TwoTracksInAvi", u".avi", Audio({"en", "fr"}), TrackPlanError::Container, "AVI files hold only one audio track"},
        RefusalCase{"AllInWmv", u".wmv", Audio({"all"}), TrackPlanError::Container, "WMV files hold only one"},
        RefusalCase{"CopyInAvi", u".avi", Audio({"en"}, true), TrackPlanError::Container, "unchanged"},
        RefusalCase{"SoftSubtitlesInMov", u".mov", Subtitles({"en"}, SubtitleMode::Soft), TrackPlanError::Container,
                    "MOV files cannot keep subtitles as streams"},
        RefusalCase{"NoSuchLanguage", u".mkv", Audio({"en", "ja"}), TrackPlanError::NoSuchStream, "no audio track 'ja'"},
        RefusalCase{"NoSuchSubtitle", u".mkv", Subtitles({"0xbd25"}, SubtitleMode::Soft), TrackPlanError::NoSuchStream,
                    "no subtitle '0xbd25'"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Every container takes a single track, whether "all" resolves to one or one language is named.
TEST(TrackPlan, OneTrackFitsEveryContainer)
{
    OutputTrackPlan plan;
    // "all" of a title with one track is one track.
    DvdTitleInfo one = Title();
    // The later entries stay filled; the count alone hides them.
    one.audioCount = 1;
    EXPECT_EQ(PlanOutputTracks(Profile(u".avi"), Audio({"all"}), one, &plan), "");
    EXPECT_EQ(plan.audio.size(), 1u);
    EXPECT_EQ(PlanOutputTracks(Profile(u".avi"), Audio({"fr"}), Title(), &plan), "");
    ASSERT_EQ(plan.audio.size(), 1u);
    // The French MPEG track becomes the main audio. An AVI gets no extra streams and no chapters.
    EXPECT_EQ(plan.MainAudioId(), 0xC000);
    EXPECT_FALSE(plan.HasExtraStreams());
    EXPECT_FALSE(plan.chapters);
}

TEST(TrackPlan, NothingChosenLeavesTheSplittersBestTrack)
{
    OutputTrackPlan plan;
    // With no audio list, the plan only describes the track the splitter picks by default. It is
    // marked byDefault, and since nothing is enabled, MainAudioId stays -1.
    ASSERT_EQ(PlanOutputTracks(Profile(u".mkv"), TrackChoice{}, Title(), &plan), "");
    ASSERT_EQ(plan.audio.size(), 1u);
    // LPCM comes first in the splitter's order; it is not enabled, only described.
    EXPECT_EQ(plan.audio[0].streamId, 0xBDA0u);
    EXPECT_TRUE(plan.audio[0].byDefault);
    EXPECT_EQ(plan.MainAudioId(), -1);

    DvdTitleInfo t = Title();
    // LPCM beat the five-channel AC-3 above, so coding ranks before channel count. Among equal
    // codings, more channels win (5 over 1).
    t.audioCoding[2] = kDvdAudioAc3;  // two AC-3 tracks: more channels first
    EXPECT_EQ(DefaultAudioTrack(t), 0xBD80);
    t.audioChannels[2] = 5;  // equal: the smaller id
    EXPECT_EQ(DefaultAudioTrack(t), 0xBD80);
    // A title without audio has no default track.
    t.audioCount = 0;
    EXPECT_EQ(DefaultAudioTrack(t), -1);
}

TEST(TrackPlan, SubtitleModes)
{
    OutputTrackPlan plan;
    // Soft mode in MP4 keeps both subpicture streams with their languages and titles, and nothing
    // is burnt in.
    ASSERT_EQ(PlanOutputTracks(Profile(u".mp4"), Subtitles({"all"}, SubtitleMode::Soft), Title(), &plan), "");
    ASSERT_EQ(plan.subtitles.size(), 2u);
    EXPECT_EQ(plan.subtitles[0].language, "eng");
    EXPECT_EQ(plan.subtitles[1].title, "German");
    EXPECT_EQ(plan.burnSubtitleId, -1);

    // Burn mode takes only the first listed stream, here German 0xBD21. It writes no subpicture
    // streams and leaves one note.
    ASSERT_EQ(PlanOutputTracks(Profile(u".avi"), Subtitles({"de", "en"}, SubtitleMode::Burn), Title(), &plan), "");
    EXPECT_TRUE(plan.subtitles.empty());
    EXPECT_EQ(plan.burnSubtitleId, 0xBD21);
    EXPECT_FALSE(plan.forcedOnly);
    EXPECT_EQ(plan.notes.size(), 1u);

    // Forced without a list: the stream in the language of the sound, else the first.
    TrackChoice forced = Subtitles({}, SubtitleMode::Forced);
    forced.audio = {"de"};
    // With no list, forced mode follows the audio language. German sound picks the German
    // subpictures, and French sound, having none, falls back to the first stream 0xBD20.
    ASSERT_EQ(PlanOutputTracks(Profile(u".avi"), forced, Title(), &plan), "");
    EXPECT_EQ(plan.burnSubtitleId, 0xBD21);
    EXPECT_TRUE(plan.forcedOnly);
    forced.audio = {"fr"};
    ASSERT_EQ(PlanOutputTracks(Profile(u".avi"), forced, Title(), &plan), "");
    EXPECT_EQ(plan.burnSubtitleId, 0xBD20);

    // Without pictures nothing is burnt in.
    ASSERT_EQ(PlanOutputTracks(Profile(u".mp3", false), Subtitles({"en"}, SubtitleMode::Burn), Title(), &plan), "");
    EXPECT_EQ(plan.burnSubtitleId, -1);
}

TEST(TrackPlan, TextSubtitlesAndCaptions)
{
    OutputTrackPlan plan;
    // Text mode reads the chosen streams; captions are text in any mode, in the sound's language.
    TrackChoice text = Subtitles({"de", "CC", "en"}, SubtitleMode::Text);
    text.audio = {"fr"};
    // Listed subpicture streams come first in list order, then the captions, even though "CC"
    // stood between them. "CC" means CC1, and its language is taken from the chosen sound, French.
    ASSERT_EQ(PlanOutputTracks(Profile(u".mkv"), text, Title(), &plan), "");
    ASSERT_EQ(plan.textSubtitles.size(), 3u);
    EXPECT_EQ(plan.textSubtitles[0].streamId, 0xBD21u);
    EXPECT_EQ(plan.textSubtitles[0].alpha2, "de");
    EXPECT_EQ(plan.textSubtitles[1].streamId, 0xBD20u);
    EXPECT_EQ(int32_t(plan.textSubtitles[2].streamId), kClosedCaptionsCC1);
    EXPECT_EQ(plan.textSubtitles[2].title, "Closed captions (CC1)");
    EXPECT_EQ(plan.textSubtitles[2].language, "fre");
    EXPECT_TRUE(plan.subtitles.empty());
    EXPECT_TRUE(plan.HasExtraStreams());

    // Soft subpictures beside captions; cc3 is field 2's.
    ASSERT_EQ(PlanOutputTracks(Profile(u".mp4"), Subtitles({"en", "cc3"}, SubtitleMode::Soft), Title(), &plan), "");
    EXPECT_EQ(plan.subtitles.size(), 1u);
    ASSERT_EQ(plan.textSubtitles.size(), 1u);
    EXPECT_EQ(int32_t(plan.textSubtitles[0].streamId), kClosedCaptionsCC3);

    // Files beside any output; tracks only where the container holds text.
    TrackChoice files = Subtitles({"en", "cc"}, SubtitleMode::Text);
    files.audio = {"en"};
    files.textFiles = true;
    // An AVI holds no text, but with textFiles the streams are planned for files beside the
    // output.
    ASSERT_EQ(PlanOutputTracks(Profile(u".avi"), files, Title(), &plan), "");
    EXPECT_TRUE(plan.textFiles);
    struct Name {
        const char* output;
        size_t track;
        const char* srt;
    };
    // The output's extension is replaced by the language and ".srt", with ".cc" added for
    // captions. An output without an extension keeps its dotted directory whole.
    for (const Name& n : {Name{"/v/Title_01.avi", 0, "/v/Title_01.en.srt"}, Name{"/v/Title_01.avi", 1, "/v/Title_01.en.cc.srt"},
                          Name{"/v.d/Title_01", 0, "/v.d/Title_01.en.srt"}})
        EXPECT_EQ(SubRipFileName(n.output, plan, n.track), n.srt);
    // "0x20" names the same subpicture stream as "en" (0xBD20).
    ASSERT_EQ(PlanOutputTracks(Profile(u".mkv"), Subtitles({"en", "0x20"}, SubtitleMode::Text), Title(), &plan), "");
    EXPECT_EQ(plan.textSubtitles.size(), 1u);  // the same stream twice is read once
    TrackChoice twice = Subtitles({"en", "de"}, SubtitleMode::Text);
    ASSERT_EQ(PlanOutputTracks(Profile(u".mkv"), twice, Title(), &plan), "");
    // Giving the second track the first one's language makes its file name take the number 2.
    plan.textSubtitles[1].alpha2 = "en";  // two tracks of one language are numbered
    EXPECT_EQ(SubRipFileName("Title_02.mkv", plan, 1), "Title_02.en.2.srt");

    TrackPlanError kind = TrackPlanError::None;
    // Captions in soft mode still need a container that holds text, so an AVI is refused and the
    // message points to --srt.
    EXPECT_EQ(PlanOutputTracks(Profile(u".avi"), Subtitles({"cc"}, SubtitleMode::Soft), Title(), &plan, &kind),
              "AVI files cannot hold subtitles as text (MKV and MP4 files can); --srt writes them beside the file");
    EXPECT_EQ(kind, TrackPlanError::Container);
}

TEST(TrackPlan, ChaptersWhereTheContainerHoldsThem)
{
    // A default TrackChoice asks for chapters, which only MKV, MP4, M4V and MOV receive. Turning
    // chapters off removes them everywhere.
    for (const auto& [ext, holds] : std::vector<std::pair<std::u16string, bool>>{
             {u".mkv", true}, {u".mp4", true}, {u".m4v", true}, {u".mov", true}, {u".avi", false}, {u".ts", false}, {u".mpg", false}}) {
        OutputTrackPlan plan;
        ASSERT_EQ(PlanOutputTracks(Profile(ext), TrackChoice{}, Title(), &plan), "");
        EXPECT_EQ(plan.chapters, holds);
        TrackChoice none;
        none.chapters = false;
        ASSERT_EQ(PlanOutputTracks(Profile(ext), none, Title(), &plan), "");
        EXPECT_FALSE(plan.chapters);
    }
}

TEST(TrackPlan, ProfileWithoutSoundWritesNoTrack)
{
    OutputTrackPlan plan;
    // A profile without audio writes no track even when copying is asked for, and says so in one
    // note.
    ASSERT_EQ(PlanOutputTracks(Profile(u".mkv", true, false), Audio({"all"}, true), Title(), &plan), "");
    EXPECT_TRUE(plan.audio.empty());
    EXPECT_EQ(plan.notes.size(), 1u);
}

// A title without any sound: a profile with pictures writes them alone (no sound track of its
// own, nothing beside it); a profile of sound alone has nothing to write.
TEST(TrackPlan, TitleWithoutSound)
{
    DvdTitleInfo silent = Title();
    silent.audioCount = 0;
    struct Case {
        const char* name;
        FormatProfile profile;
        TrackChoice choice;
        const char* refusal;
    };
    // StreamCopy marks a profile that copies streams; the silent title must still plan without
    // sound.
    FormatProfile copy = Profile(u".mkv");
    copy.StreamCopy = 1;
    const Case cases[] = {
        {"mp4, the title's own choice", Profile(u".mp4"), {}, ""},
        {"mkv, every track", Profile(u".mkv"), Audio({"all"}), ""},
        {"avi", Profile(u".avi"), {}, ""},
        {"copy to mkv", copy, {}, ""},
        {"sound alone", Profile(u".mp3", false), {}, "the title has no sound, and the profile keeps nothing else"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputTrackPlan plan;
        // Only a profile that keeps neither pictures nor sound is refused.
        ASSERT_EQ(PlanOutputTracks(c.profile, c.choice, silent, &plan), c.refusal);
        if (*c.refusal)
            continue;
        // Every accepted case sets noSound, disables the encoder's audio and plans no track.
        EXPECT_TRUE(plan.noSound);
        EXPECT_EQ(plan.profile.AudioEnabled, 0);
        EXPECT_TRUE(plan.audio.empty());
        EXPECT_EQ(plan.MainAudioId(), -1);
    }
}

}  // namespace
