// Which streams of a title graph a track's stream id ((PES id << 8) | sub-stream id) means: both
// numbers count, so MPEG audio 0xC000 and 0xC100 (sub-stream id 0 both) and AC-3 0xBD80 and
// MPEG 0xC080 (sub-stream id 0x80 both) are told apart.
#include <gtest/gtest.h>

#include "titlegraph/StreamChoice.h"

namespace {

StreamList TitleStreams()
{
    StreamList list;
    list.audioCount = 5;
    list.audio[0] = {1, 0x80, 48000, 2, 192000, 0xBD};  // AC-3 0xBD80
    list.audio[1] = {2, 0x00, 48000, 2, 192000, 0xC0};  // MPEG 0xC000
    list.audio[2] = {3, 0x00, 44100, 2, 128000, 0xC1};  // MPEG 0xC100
    list.audio[3] = {4, 0xA0, 48000, 2, 1536000, 0xBD}; // LPCM 0xBDA0
    list.audio[4] = {5, 0x80, 48000, 2, 192000, 0xC0};  // MPEG stream 0xC0 with a sub-stream id 0x80
    list.subtitleCount = 2;
    list.subtitle[0] = {6, 0x20, 0xBD};
    list.subtitle[1] = {7, 0x21, 0xBD};
    return list;
}

struct Case {
    const char* what;
    bool audio;  // audio, else subtitle
    int32_t streamId;
    std::vector<int32_t> indexes;
};

TEST(StreamChoice, TrackIdsNameStreamsByPesAndSubStreamId)
{
    const Case cases[] = {
        {"AC-3", true, 0xBD80, {1}},
        {"first MPEG track", true, 0xC000, {2}},
        {"second MPEG track, same sub-stream id", true, 0xC100, {3}},
        {"LPCM", true, 0xBDA0, {4}},
        {"MPEG with the AC-3 track's sub-stream id", true, 0xC080, {5}},
        {"a track the title lacks", true, 0xBD81, {}},
        {"no choice", true, -1, {}},
        {"a subtitle id is no audio track", true, 0xBD20, {}},
        {"subtitle", false, 0xBD21, {7}},
        {"an audio id is no subtitle", false, 0xBD80, {}},
        {"no subtitle", false, -1, {}},
    };
    const StreamList list = TitleStreams();
    for (const Case& c : cases) {
        const std::vector<int32_t> got =
            c.audio ? MatchingAudioStreams(list, c.streamId) : MatchingSubtitleStreams(list, c.streamId);
        EXPECT_EQ(got, c.indexes) << c.what;
    }
}

TEST(StreamChoice, EveryMatchFromTheLastListedAndNothingPastTheList)
{
    StreamList list = TitleStreams();
    list.audio[3] = list.audio[1];  // the splitter met the stream twice
    list.audio[3].index = 9;
    EXPECT_EQ(MatchingAudioStreams(list, 0xC000), (std::vector<int32_t>{9, 2}));
    list.audioCount = 1;  // entries past the count do not count
    EXPECT_TRUE(MatchingAudioStreams(list, 0xC000).empty());
    list.audioCount = 1000;  // nor past the array
    list.subtitleCount = -1;
    EXPECT_EQ(MatchingAudioStreams(list, 0xBD80), (std::vector<int32_t>{1}));
    EXPECT_TRUE(MatchingSubtitleStreams(list, 0xBD20).empty());
}

}  // namespace
