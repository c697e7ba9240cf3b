// The title list rules on records made in the test, and a DiscSession on an authored disc.
#include <gtest/gtest.h>

#include <cstring>

#include "titles/DiscSession.h"

namespace {

DvdDiscInfo Record(const std::vector<double>& durations)
{
    DvdDiscInfo info{};
    info.titleCount = int32_t(durations.size());
    for (size_t t = 0; t < durations.size() && t < kDvdMaxTitles; ++t) {
        info.titles[t].durationMs = durations[t];
        info.titles[t].chapterCount = 1;
    }
    return info;
}

std::vector<std::string> Names(const DiscSession& session)
{
    std::vector<std::string> names;
    for (const TitleEntry& e : session.Entries())
        names.push_back(e.outputName);
    return names;
}

TEST(TitleList, LengthTexts)
{
    const struct {
        double ms;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},         {999.9, "00:00:00"},          {3000.0, "00:00:03"},
        {3599999.0, "00:59:59"}, {3600000.0, "01:00:00"},      {3661000.0, "01:01:01"},
        {360000000.0, "100:00:00"}, {-5.0, "00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LengthText(c.ms), c.text) << c.ms;
}

TEST(TitleList, EntryNames)
{
    const struct {
        int title;
        int chapter;
        const char* ext;
        const char* name;
    } cases[] = {
        {0, -1, ".mp4", "Title_01.mp4"}, {31, -1, ".avi", "Title_32.avi"}, {99, -1, "", "Title_100"},
        {0, 0, ".mp4", "Chapter_01_01.mp4"}, {2, 11, ".mkv", "Chapter_03_12.mkv"},
    };
    for (const auto& c : cases) {
        ClipItem clip;
        clip.titleIndex = c.title;
        clip.chapterIndex = c.chapter;
        EXPECT_EQ(EntryName(clip, c.ext), c.name);
    }
}

TEST(TitleList, TrackTexts)
{
    DvdTitleInfo t{};
    const struct {
        uint32_t language;
        int32_t coding;
        int32_t channels;
        const char* text;
    } audio[] = {
        {'e' << 8 | 'n', 0, 5, "English(AC3 6ch)"},
        {'F' << 8 | 'R', 2, 1, "French(MP2 2ch)"},
        {'d' << 8 | 'e', 3, 0, "German(MP2 2ch)"},  // mono shows as 2 channels
        {'n' << 8 | 'l', 4, 1, "Dutch(LPCM 2ch)"},  // "Dutch; Flemish": the first name
        {'e' << 8 | 's', 5, 5, "Spanish(DTS 6ch)"},
        {'e' << 8 | 'n', 1, 7, "English( 2ch)"},    // unknown codings have no text
        {'e' << 8 | 'n', 6, 5, "English( 6ch)"},
        {'q' << 8 | 'q', 0, 1, "(AC3 2ch)"},        // unknown language
        {0, 0, 1, "(AC3 2ch)"},
    };
    for (size_t i = 0; i < std::size(audio); ++i) {
        t.audioLanguage[i] = audio[i].language;
        t.audioCoding[i] = audio[i].coding;
        t.audioChannels[i] = audio[i].channels;
        EXPECT_EQ(AudioTrackText(t, int(i)), audio[i].text) << i;
    }
    t.subtitleLanguage[0] = 'j' << 8 | 'a';
    t.subtitleLanguage[1] = 0;
    EXPECT_EQ(SubtitleTrackText(t, 0), "Japanese");
    EXPECT_EQ(SubtitleTrackText(t, 1), "");
}

TEST(TitleList, ListingRule)
{
    const struct {
        const char* what;
        std::vector<double> durations;
        std::vector<std::string> names;
        int selected;  // entry selected after the load, -1: none
    } cases[] = {
        {"3000.0 ms is listed, 2999.9 is not", {3000.0, 2999.9, 3000.1}, {"Title_01.mp4", "Title_03.mp4"}, 0},
        {"first title short", {2500.0, 3500.0, 9000.0}, {"Title_02.mp4", "Title_03.mp4"}, -1},
        {"nothing long enough", {100.0, 0.0}, {}, -1},
        {"no titles", {}, {}, -1},
    };
    for (const auto& c : cases) {
        DiscSession session;
        session.BuildEntries(Record(c.durations), ".mp4");
        EXPECT_EQ(Names(session), c.names) << c.what;
        EXPECT_TRUE(session.HasRoot()) << c.what;
        EXPECT_TRUE(session.RootChecked()) << c.what;
        for (const TitleEntry& e : session.Entries())
            EXPECT_TRUE(e.checked) << c.what;
        // The selected entry rule: the one selected, else the first, else none.
        EXPECT_EQ(session.SelectedEntry(), c.names.empty() ? -1 : (c.selected < 0 ? 0 : c.selected)) << c.what;
    }
}

TEST(TitleList, EveryTitleOfTheDiscUpTo99)
{
    // The record holds 32 titles; the table of every title holds the rest.
    DvdDiscInfo info = Record(std::vector<double>(32, 4000.0));
    info.titleCount = 40;  // more than the record holds
    DiscSession session;
    session.BuildEntries(info, ".mp4");
    ASSERT_EQ(session.Entries().size(), 32u);
    EXPECT_EQ(session.Entries().back().outputName, "Title_32.mp4");

    const struct {
        size_t titles;
        size_t listed;
        const char* last;
    } cases[] = {{40, 40, "Title_40.mp4"}, {99, 99, "Title_99.mp4"}, {120, 99, "Title_99.mp4"}};
    for (const auto& c : cases) {
        std::vector<DvdTitleInfo> titles(c.titles);
        for (DvdTitleInfo& t : titles)
            t.durationMs = 4000.0;
        session.BuildEntries(titles, ".mp4");
        ASSERT_EQ(session.Entries().size(), c.listed) << c.titles;
        EXPECT_EQ(session.Entries().back().outputName, c.last);
        EXPECT_EQ(session.Entries().back().clip.titleIndex, int(c.listed) - 1);
        EXPECT_NE(session.TitleInfo(int(c.listed) - 1), nullptr);
        EXPECT_EQ(session.TitleInfo(int(c.listed)), nullptr);
    }
}

TEST(TitleList, EntryRecordsAndTexts)
{
    DiscSession session;
    session.BuildEntries(Record({3599999.9, 360000000.0}), ".mp4");
    ASSERT_EQ(session.Entries().size(), 2u);
    const TitleEntry& e = session.Entries()[0];
    EXPECT_EQ(e.sourceText, "Title_01");
    EXPECT_EQ(e.originalLength, "00:59:59");
    EXPECT_EQ(e.trimmedLength, "00:59:59");
    EXPECT_EQ(e.clip.titleIndex, 0);
    EXPECT_EQ(e.clip.chapterIndex, -1);
    EXPECT_EQ(e.clip.lengthMs, 3599999);  // truncated
    EXPECT_EQ(e.clip.trimStartMs, 0);
    EXPECT_EQ(e.clip.trimLengthMs, 3599999);
    EXPECT_EQ(e.clip.picture, PictureSettings{});
    EXPECT_EQ(session.Entries()[1].originalLength, "100:00:00");
    const PictureSettings defaults;
    EXPECT_EQ(defaults.cropRight, 720);
    EXPECT_EQ(defaults.cropBottom, 480);
    EXPECT_EQ(defaults.volume, 256);
    EXPECT_EQ(defaults.brightness, 128);
    EXPECT_EQ(defaults.saturation, 64);
    EXPECT_EQ(defaults.hue, 0);
}

TEST(TitleList, RenameAfterAProfileChange)
{
    DiscSession session;
    session.BuildEntries(Record({1000.0, 5000.0, 6000.0}), ".mp4");
    session.Entries()[1].clip.chapterIndex = 4;
    session.RenameEntries(".avi");
    EXPECT_EQ(Names(session), (std::vector<std::string>{"Title_02.avi", "Chapter_03_05.avi"}));
}

TEST(TitleList, LoadForgetsTheSharedPictureSettings)
{
    DiscSession session;
    PictureSettings louder;
    louder.volume = 100;
    session.SharedPictureSettings() = louder;
    session.BuildEntries(Record({5000.0}), ".mp4");
    EXPECT_FALSE(session.SharedPictureSettings().has_value());
}

DvdDiscInfo StreamsRecord()
{
    DvdDiscInfo info = Record({1000.0, 5000.0, 5000.0, 5000.0});
    // Title 1 (short, not listed) has streams; title 3 has none.
    info.titles[0].audioCount = 2;
    info.titles[0].audioStreamId[0] = 0xBD80;
    info.titles[0].audioStreamId[1] = 0xC000;
    info.titles[0].subtitleCount = 1;
    info.titles[0].subtitleStreamId[0] = 0xBD20;
    info.titles[1].audioCount = 2;
    info.titles[1].audioStreamId[0] = 0xBDA0;
    info.titles[1].audioStreamId[1] = 0xC000;
    info.titles[1].subtitleCount = 2;
    info.titles[1].subtitleStreamId[0] = 0xBD21;
    info.titles[1].subtitleStreamId[1] = 0xBD22;
    info.titles[3].audioCount = 1;
    info.titles[3].audioStreamId[0] = 0xBD88;
    return info;
}

TEST(TitleList, TrackListsStartWithNoSubtitle)
{
    DiscSession session;
    EXPECT_EQ(session.SelectedAudioStreamId(), -1);
    EXPECT_EQ(session.SelectedSubtitleStreamId(), -1);
    session.BuildEntries(StreamsRecord(), ".mp4");
    // Every entry starts on its title's first sound and no subtitle.
    const int32_t firstAudio[] = {0xBDA0, kNoStream, 0xBD88};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(session.Entries()[i].clip.audioStreamId, firstAudio[i]) << i;
        EXPECT_EQ(session.Entries()[i].clip.subtitleStreamId, kNoStream) << i;
    }

    const struct {
        int title;
        size_t audioLines;
        size_t subtitleLines;   // "None" first, always
        int32_t audioId;
    } steps[] = {
        {0, 2, 3, 0xBD80},  // each subtitle burnt in and "as text"
        {1, 2, 5, 0xBDA0},
        {2, 0, 1, 0xBDA0},  // no sound: the id stays
        {3, 1, 1, 0xBD88},
    };
    for (const auto& s : steps) {
        session.RefreshTrackLists(s.title);
        EXPECT_EQ(session.AudioLines().size(), s.audioLines) << s.title;
        ASSERT_EQ(session.SubtitleLines().size(), s.subtitleLines) << s.title;
        EXPECT_EQ(session.SubtitleLines()[0].text, "None");
        EXPECT_EQ(session.SubtitleLines()[0].streamId, kNoStream);
        EXPECT_EQ(session.SelectedAudioStreamId(), s.audioId) << s.title;
        EXPECT_EQ(session.SelectedSubtitleStreamId(), kNoStream) << s.title;
    }
}

TEST(TitleList, EachEntryKeepsItsOwnChoices)
{
    DiscSession session;
    session.BuildEntries(StreamsRecord(), ".mp4");  // entries: titles 2, 3, 4
    // The first title is not listed: the lists show the first entry's title.
    EXPECT_EQ(session.AudioLines().size(), 2u);
    EXPECT_EQ(session.SubtitleLines().size(), 5u);
    session.ChooseAudio(0xC000);
    session.ChooseSubtitle(0xBD22);
    EXPECT_EQ(session.Entries()[0].clip.audioStreamId, 0xC000);
    EXPECT_EQ(session.Entries()[0].clip.subtitleStreamId, 0xBD22);

    session.SelectEntry(2);
    EXPECT_EQ(session.AudioLines().size(), 1u);
    EXPECT_EQ(session.SelectedAudioStreamId(), 0xBD88);
    EXPECT_EQ(session.SelectedSubtitleStreamId(), kNoStream);
    EXPECT_EQ(session.Entries()[2].clip.subtitleStreamId, kNoStream);  // untouched

    session.SelectEntry(0);  // back: the lists show what was chosen for it
    EXPECT_EQ(session.AudioLines().size(), 2u);
    EXPECT_EQ(session.SelectedAudioStreamId(), 0xC000);
    EXPECT_EQ(session.SelectedSubtitleStreamId(), 0xBD22);
}

TEST(TitleList, SubtitlesAsTextAndClosedCaptions)
{
    DiscSession session;
    DvdDiscInfo info = StreamsRecord();  // entries: titles 2, 3, 4
    info.titles[1].subtitleLanguage[0] = 'e' << 8 | 'n';
    info.titles[1].subtitleLanguage[1] = 'f' << 8 | 'r';
    session.BuildEntries(info, ".mkv");
    auto lines = [&] {
        std::vector<std::string> out;
        for (const TrackLine& l : session.SubtitleLines())
            out.push_back(l.text + (l.asText ? "|text" : "") + "|" + std::to_string(l.streamId));
        return out;
    };
    const std::string bd21 = std::to_string(0xBD21), bd22 = std::to_string(0xBD22);
    // Each stream burnt in, and beside it read into text; "None" first and chosen.
    const std::vector<std::string> plain = {"None|-1", "English|" + bd21, "English (as text)|text|" + bd21,
                                            "French|" + bd22, "French (as text)|text|" + bd22};
    EXPECT_EQ(lines(), plain);
    EXPECT_EQ(session.ShownTitle(), 1);
    EXPECT_FALSE(session.TitleCaptionsKnown(1));

    // Captions found for a title not shown change nothing in sight; for the shown one they
    // follow its streams, and the choice stays.
    session.ChooseSubtitle(0xBD22, true);
    EXPECT_FALSE(session.SetTitleCaptions(3, true, false));
    EXPECT_TRUE(session.TitleCaptionsKnown(3));
    EXPECT_TRUE(session.SetTitleCaptions(1, true, true));
    EXPECT_FALSE(session.SetTitleCaptions(1, true, true));  // nothing new
    std::vector<std::string> withCaptions = plain;
    withCaptions.push_back("Closed captions (CC1)|text|" + std::to_string(kClosedCaptionsCC1));
    withCaptions.push_back("Closed captions (CC3)|text|" + std::to_string(kClosedCaptionsCC3));
    EXPECT_EQ(lines(), withCaptions);
    EXPECT_EQ(session.SelectedSubtitleStreamId(), 0xBD22);
    EXPECT_TRUE(session.SelectedSubtitleAsText());
    EXPECT_TRUE(session.Entries()[0].clip.subtitleAsText);

    // Each entry keeps its own: the burnt-in line of the same stream is another choice, and
    // captions are always text.
    session.SelectEntry(2);  // title 4: no subpictures, the captions found before
    ASSERT_EQ(session.SubtitleLines().size(), 2u);
    EXPECT_EQ(session.SubtitleLines()[1].text, "Closed captions (CC1)");
    session.ChooseSubtitle(kClosedCaptionsCC1);
    EXPECT_TRUE(session.Entries()[2].clip.subtitleAsText);
    session.SelectEntry(0);
    EXPECT_EQ(session.SelectedSubtitleStreamId(), 0xBD22);
    EXPECT_TRUE(session.SelectedSubtitleAsText());
    session.ChooseSubtitle(0xBD22, false);
    EXPECT_FALSE(session.Entries()[0].clip.subtitleAsText);
    session.ChooseSubtitle(kNoStream, true);  // "None" reads nothing
    EXPECT_FALSE(session.Entries()[0].clip.subtitleAsText);

    // A new list forgets what the captions were.
    session.BuildEntries(info, ".mkv");
    EXPECT_FALSE(session.TitleCaptionsKnown(1));
    EXPECT_EQ(lines(), plain);
}

TEST(TitleList, CheckClearAndSelection)
{
    DiscSession session;
    session.BuildEntries(Record({5000.0, 5000.0}), ".mp4");
    session.CheckAll(false);
    EXPECT_FALSE(session.RootChecked());
    EXPECT_FALSE(session.Entries()[1].checked);
    session.CheckAll(true);
    EXPECT_TRUE(session.Entries()[0].checked);
    session.SelectEntry(1);
    EXPECT_EQ(session.SelectedEntry(), 1);
    session.ClearAll();
    EXPECT_TRUE(session.Entries().empty());
    EXPECT_TRUE(session.AudioLines().empty());
    EXPECT_EQ(session.SelectedEntry(), -1);
}

TEST(DiscSession, LoadsAnAuthoredDiscAndKeepsTheListWhenAnOpenFails)
{
    DiscSession session;
    std::string error;
    ASSERT_TRUE(session.LoadDisc(std::string(ZDR_TEST_DISCS) + "/sample", ".mp4", &error)) << error;
    EXPECT_NE(session.OpenDvdHandle(), 0u);
    EXPECT_EQ(Names(session), (std::vector<std::string>{"Title_01.mp4", "Title_03.mp4"}));
    EXPECT_EQ(session.Entries()[0].originalLength, "00:00:08");
    ASSERT_EQ(session.AudioLines().size(), 2u);
    EXPECT_EQ(session.AudioLines()[0].text, "English(AC3 2ch)");
    EXPECT_EQ(session.AudioLines()[1].text, "French(MP2 2ch)");
    ASSERT_EQ(session.SubtitleLines().size(), 5u);
    EXPECT_EQ(session.SubtitleLines()[0].text, "None");
    EXPECT_EQ(session.SubtitleLines()[3].text, "German");
    EXPECT_EQ(session.SubtitleLines()[4].text, "German (as text)");
    EXPECT_EQ(session.SelectedAudioStreamId(), 0xBD80);
    EXPECT_EQ(session.SelectedSubtitleStreamId(), kNoStream);

    EXPECT_FALSE(session.LoadDisc("/no/such/disc", ".mp4", &error));
    EXPECT_EQ(error, "no such file or folder: /no/such/disc");
    EXPECT_EQ(session.OpenDvdHandle(), 0u);  // the previous disc is closed
    EXPECT_EQ(session.Entries().size(), 2u); // the list still shows it

    // many: 40 titles, past the record's 32.
    ASSERT_TRUE(session.LoadDisc(std::string(ZDR_TEST_DISCS) + "/many", ".mp4", &error)) << error;
    EXPECT_EQ(session.TitleCount(), 40);
    ASSERT_EQ(session.Entries().size(), 40u);
    EXPECT_EQ(session.Entries().back().outputName, "Title_40.mp4");
    EXPECT_EQ(session.Entries().back().originalLength, "00:00:03");

    // short-first: the list starts with Title_02; the tracks are its own.
    ASSERT_TRUE(session.LoadDisc(std::string(ZDR_TEST_DISCS) + "/short-first", ".mkv", &error)) << error;
    EXPECT_EQ(Names(session), (std::vector<std::string>{"Title_02.mkv"}));
    ASSERT_EQ(session.AudioLines().size(), 1u);
    EXPECT_EQ(session.AudioLines()[0].text, "English(MP2 2ch)");
}

TEST(DiscSession, OnADiscOfDecoysOnlyTheMainFeatureIsCheckedAndTheDecoysAreGreyed)
{
    DiscSession session;
    std::string error;
    ASSERT_TRUE(session.LoadDisc(std::string(ZDR_TEST_DISCS) + "/decoy", ".mp4", &error)) << error;
    ASSERT_EQ(session.Entries().size(), 12u);
    EXPECT_TRUE(session.DecoysFound());
    EXPECT_EQ(session.SelectedEntry(), 6);
    for (size_t i = 0; i < 12; ++i) {
        const TitleEntry& e = session.Entries()[i];
        EXPECT_EQ(e.checked, i == 6) << i;
        EXPECT_EQ(e.mainFeature, i == 6) << i;
        EXPECT_EQ(e.greyed, i != 6) << i;
        EXPECT_EQ(e.decoyReason, i == 6 ? "" : "same cells as Title_07 in another order") << i;
    }
    // "Show all titles": the decoys look like any title; their check boxes stay.
    session.ShowAllTitles(true);
    for (const TitleEntry& e : session.Entries()) {
        EXPECT_FALSE(e.greyed);
        EXPECT_EQ(e.checked, e.mainFeature);
    }
    session.ShowAllTitles(false);
    EXPECT_TRUE(session.Entries()[0].greyed);

    // A disc without decoys: every title checked as before, the main feature (the longest,
    // title 2) selected; a new load greys again.
    ASSERT_TRUE(session.LoadDisc(std::string(ZDR_TEST_DISCS) + "/three", ".mp4", &error)) << error;
    EXPECT_FALSE(session.DecoysFound());
    EXPECT_FALSE(session.ShowsAllTitles());
    EXPECT_EQ(session.SelectedEntry(), 1);
    for (const TitleEntry& e : session.Entries()) {
        EXPECT_TRUE(e.checked);
        EXPECT_FALSE(e.greyed);
        EXPECT_EQ(e.mainFeature, e.clip.titleIndex == 1);
    }
    // loops: one decoy (the cell command); the main feature alone is checked, the plain
    // short title too is left unchecked but not greyed.
    ASSERT_TRUE(session.LoadDisc(std::string(ZDR_TEST_DISCS) + "/loops", ".mp4", &error)) << error;
    ASSERT_EQ(session.Entries().size(), 3u);
    EXPECT_TRUE(session.Entries()[0].checked);
    EXPECT_FALSE(session.Entries()[1].checked);
    EXPECT_TRUE(session.Entries()[1].greyed);
    EXPECT_FALSE(session.Entries()[2].checked);
    EXPECT_FALSE(session.Entries()[2].greyed);
}

}  // namespace
