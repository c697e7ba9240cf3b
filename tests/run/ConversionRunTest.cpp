// The conversion run against a scripted pipeline: file naming and merging, the skip rule,
// progress and time texts, pause accounting, failures that end an entry, finish actions.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "convert/ConversionPipeline.h"
#include "convert/ConversionRun.h"
#include "graph/Interfaces.h"
#include "tests/run/FakePipeline.h"

namespace {

// One title to make an entry from: its length in milliseconds and whether its entry is checked,
// which defaults to true so that `{5000}` is a checked 5 s title.
struct Title {
    int64_t lengthMs;
    bool checked = true;
};

// Drives a ConversionRun against the scripted FakePipeline, counting wakes, collecting messages,
// recording shutdown and folder-opening requests, and reading the time from `now`, so each test
// moves the clock by hand instead of waiting.
class ConversionRunTest : public ::testing::Test {
protected:
    // Entries for titles 0.. with the given lengths, named as the title list names them.
    void MakeEntries(const std::vector<Title>& titles)
    {
        // Entry i takes title i, and its trim length equals the title length, so the whole title
        // is converted from its start.
        for (size_t i = 0; i < titles.size(); ++i) {
            TitleEntry e;
            e.clip.titleIndex = static_cast<int32_t>(i);
            e.clip.lengthMs = e.clip.trimLengthMs = titles[i].lengthMs;
            // With ".mp4", title index 0 is named "Title_01.mp4" and index 2 "Title_03.mp4", as
            // the expected calls below show.
            e.outputName = EntryName(e.clip, ".mp4");
            e.checked = titles[i].checked;
            session.Entries().push_back(e);
        }
    }
    // Replaces any earlier run. An empty output folder becomes "/out", which is why the expected
    // paths read "/out/Title_0N.mp4".
    ConversionRun& MakeRun(ConversionRunSettings s = {})
    {
        if (s.outputFolder.empty())
            s.outputFolder = "/out";
        // The clock lambda returns the fixture's `now` in milliseconds, and the wake lambda only
        // counts, so the tests pump the run themselves.
        run = std::make_unique<ConversionRun>(
            pipeline, session, s, [this] { ++wakes; }, [this](const std::string& m) { messages.push_back(m); },
            &shutdown, &shell, [this] { return now; });
        return *run;
    }
    // Lets the entry in turn complete and hands the run its posted work, as the owner would.
    void Complete()
    {
        // Raising EC_COMPLETE goes through the notify callback and wakes the run, and Pump then
        // handles the posted work. So one Complete both ends the current entry and starts the
        // next, or finishes the run after the last entry.
        pipeline.Raise(EC_COMPLETE);
        run->Pump();
    }

    // Reassigned in place at the start of each looped case, so the next MakeRun works with an
    // empty log and cleared failure switches.
    FakePipeline pipeline;
    DiscSession session;
    RecordingShutdown shutdown;
    RecordingShell shell;
    std::unique_ptr<ConversionRun> run;
    std::vector<std::string> messages;
    // Milliseconds: adding 10000 moves the elapsed text by ten seconds.
    int64_t now = 0;
    // Counts calls of the wake callback; the last test checks it per posted start and graph event.
    int wakes = 0;
};

// Separate files open, build and close once per entry. A merged run opens the first entry's file
// once, builds every entry into it, and closes it once at the end.
TEST_F(ConversionRunTest, FilesPerEntryOrOneMergedFileNamedAfterTheFirst)
{
    struct Case {
        bool merge;
        std::vector<std::string> calls;
    } cases[] = {
        {false,
         {"open /out/Title_01.mp4", "build 0", "close", "open /out/Title_02.mp4", "build 1", "close",
          "open /out/Title_03.mp4", "build 2", "close"}},
        {true, {"open /out/Title_01.mp4", "build 0", "build 1", "build 2", "close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.merge ? "merge" : "separate");
        pipeline = FakePipeline{};
        session.Entries().clear();
        messages.clear();
        MakeEntries({{5000}, {6000}, {7000}});
        ConversionRunSettings s;
        s.merge = c.merge;
        ConversionRun& r = MakeRun(s);
        // Start only posts the first entry's start and wakes the owner; the Pump after it is what
        // opens and builds.
        r.Start();
        r.Pump();
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(r.IsRunning());
            EXPECT_EQ(r.CurrentEntry(), i);
            Complete();
        }
        EXPECT_EQ(pipeline.Builds(), c.calls);
        EXPECT_EQ(r.GetState(), ConversionRun::State::Finished);
        EXPECT_EQ(r.ConvertedCount(), 3);
        EXPECT_EQ(r.TotalProgress(), 1000);
        // 5 s + 6 s + 7 s of titles give 18 converted seconds.
        EXPECT_DOUBLE_EQ(r.DoneSeconds(), 18.0);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), "Conversion completed");
        // When merged, every entry reports the single file named after the first entry.
        for (const auto& e : r.Entries())
            EXPECT_EQ(e.file, c.merge ? "/out/Title_01.mp4" : "/out/" + e.name);
    }
}

// At Start a shared PictureSettings overwrites the picture of each checked entry; without one,
// each entry keeps its own edited picture.
TEST_F(ConversionRunTest, EachEntryConvertsWithItsOwnPictureUnlessTheRunSharesOne)
{
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        pipeline = FakePipeline{};
        session.Entries().clear();
        // Cleared so that the unshared round does not inherit the 200 brightness from the shared
        // round.
        session.SharedPictureSettings().reset();
        MakeEntries({{5000}, {5000, false}, {5000}});
        session.Entries()[0].clip.picture.brightness = 90;   // edited in the clip editor
        if (shared) {
            PictureSettings all;
            all.brightness = 200;
            session.SharedPictureSettings() = all;   // the command line's options
        }
        ConversionRun& r = MakeRun();
        r.Start();
        EXPECT_EQ(session.Entries()[0].clip.picture.brightness, shared ? 200 : 90);
        // The unchecked entry keeps the default 128 even when settings are shared, so Start
        // changes checked entries only.
        EXPECT_EQ(session.Entries()[1].clip.picture.brightness, 128);
        EXPECT_EQ(session.Entries()[2].clip.picture.brightness, shared ? 200 : 128);
        // Only the two checked 5 s entries count towards the total.
        EXPECT_DOUBLE_EQ(r.TotalSeconds(), 10.0);
        r.Pump();
        Complete();
        Complete();
        EXPECT_EQ(pipeline.Builds(), (std::vector<std::string>{"open /out/Title_01.mp4", "build 0", "close",
                                                               "open /out/Title_03.mp4", "build 2", "close"}));
        ASSERT_EQ(pipeline.builtPictures.size(), 2u);
        // The pictures handed to the builds follow the entries that ran, entries 0 and 2 in that
        // order.
        EXPECT_EQ(pipeline.builtPictures[0].brightness, shared ? 200 : 90);
        EXPECT_EQ(pipeline.builtPictures[1].brightness, shared ? 200 : 128);
    }
}

TEST_F(ConversionRunTest, EntriesConvertTheirOwnStreamsAndKeptFilesGetOtherNames)
{
    // Each stream lists its reported number first, then a sub-stream id, and the PES id last. So
    // audio[0] is stream 0xBD80 and reports 1, audio[1] is 0xC000 and reports 2, and the subtitle
    // is 0xBD20 and reports 4.
    StreamList streams{};
    streams.audioCount = 2;
    streams.audio[0] = {1, 0x80, 48000, 2, 192000, 0xBD};
    streams.audio[1] = {2, 0x00, 48000, 2, 192000, 0xC0};
    streams.subtitleCount = 1;
    streams.subtitle[0] = {4, 0x20, 0xBD};
    pipeline.streams = streams;
    MakeEntries({{5000}, {5000}, {5000}});
    // The session's own choice applies only to an entry that leaves its stream as kSessionStream,
    // which here is the third entry.
    session.SetSelectedAudioStreamId(0xBD80);   // the lists as they stand: not the entries' choice
    session.Entries()[0].clip.audioStreamId = 0xC000;
    session.Entries()[0].clip.subtitleStreamId = kNoStream;
    session.Entries()[1].clip.audioStreamId = 0xBD80;
    session.Entries()[1].clip.subtitleStreamId = 0xBD20;
    // The third keeps kSessionStream: the session's choice (the command line's way).
    ConversionRunSettings settings;
    // Overrides the second entry's file name only; the third keeps its default name.
    settings.fileNames[1] = "Title_02 (2).mp4";
    ConversionRun& r = MakeRun(settings);
    r.Start();
    // Each Complete also starts the next entry.
    std::vector<std::vector<int>> enabled;
    r.Pump();
    for (int i = 0; i < 3; ++i) {
        // Captured before Complete, because Complete starts the next entry and that entry enables
        // its own streams.
        enabled.push_back(pipeline.enabled);
        pipeline.enabled.clear();
        Complete();
    }
    // Entry 0 picks audio 0xC000 with no subtitle, giving {2}. Entry 1 picks subtitle 0xBD20 and
    // audio 0xBD80, listed subtitle first, giving {4, 1}. Entry 2 uses the session's 0xBD80,
    // giving {1}.
    EXPECT_EQ(enabled, (std::vector<std::vector<int>>{{2}, {4, 1}, {1}}));
    EXPECT_EQ(r.Entries()[1].file, "/out/Title_02 (2).mp4");
    EXPECT_EQ(r.Entries()[2].file, "/out/Title_03.mp4");
}

// A short entry is skipped only when it follows a converted one. 999 ms is skipped while 1000 ms
// is kept, which places the boundary. A short first entry, or one after a failed build, still
// runs. Skipped entries add nothing to the done seconds: 5 + 4 = 9, but 5 + 0.8 + 4 = 9.8 when the
// first build failed.
TEST_F(ConversionRunTest, ShortEntryAfterAFinishedOneIsSkippedAndNotCounted)
{
    struct Case {
        const char* name;
        std::vector<Title> titles;
        std::set<int> failBuild;
        std::vector<std::string> builds;
        double doneSeconds;
    } cases[] = {
        {"short after finished", {{5000}, {999}, {4000}}, {}, {"build 0", "build 2"}, 9.0},
        {"exactly 1000 ms is kept", {{5000}, {1000}, {4000}}, {}, {"build 0", "build 1", "build 2"}, 10.0},
        {"a short first entry runs", {{800}, {4000}}, {}, {"build 0", "build 1"}, 4.8},
        {"short after a failed build runs", {{5000}, {800}, {4000}}, {0}, {"build 0", "build 1", "build 2"}, 9.8},
        {"short last entry", {{5000}, {500}}, {}, {"build 0"}, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pipeline = FakePipeline{};
        pipeline.failBuild = c.failBuild;
        session.Entries().clear();
        MakeEntries(c.titles);
        ConversionRun& r = MakeRun();
        r.Start();
        r.Pump();
        // Bounded at ten completions, so a run that never finishes fails the assert instead of
        // looping forever.
        for (int guard = 0; guard < 10 && !r.IsFinished(); ++guard)
            Complete();
        ASSERT_TRUE(r.IsFinished());
        std::vector<std::string> builds;
        // `rfind(..., 0) == 0` is a prefix test that keeps only the build lines, dropping the
        // opens and closes.
        for (const auto& line : pipeline.log)
            if (line.rfind("build", 0) == 0)
                builds.push_back(line);
        EXPECT_EQ(builds, c.builds);
        EXPECT_NEAR(r.DoneSeconds(), c.doneSeconds, 1e-9);
        for (const auto& e : r.Entries()) {
            if (e.status == ConversionRun::EntryStatus::Skipped) {
                EXPECT_LT(e.lengthMs, kMinRunEntryMs);
            }
        }
    }
}

// With nothing checked, Start, Pump and OnTimer do nothing. The run stays Idle with no current
// entry, and it touches neither the pipeline, the messages nor the shutdown.
TEST_F(ConversionRunTest, NothingCheckedLeavesTheRunIdle)
{
    MakeEntries({{5000, false}, {6000, false}});
    ConversionRun& r = MakeRun();
    r.Start();
    r.Pump();
    r.OnTimer();
    EXPECT_EQ(r.GetState(), ConversionRun::State::Idle);
    EXPECT_FALSE(r.IsFinished());
    EXPECT_EQ(r.CurrentEntry(), -1);
    EXPECT_EQ(r.EntryProgress(), 0);
    EXPECT_EQ(r.TotalProgress(), 0);
    EXPECT_TRUE(pipeline.log.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(shutdown.calls, 0);
}

// The elapsed time counts only running time. 10 s before the pause plus 5 s after Continue give
// 15000 ms, while the 7 s spent paused are left out. Each Pause and Continue also pauses or runs
// the graph.
TEST_F(ConversionRunTest, PausedTimeIsLeftOutOfTheElapsedTime)
{
    MakeEntries({{60000}});
    ConversionRun& r = MakeRun();
    // Set before Start so the elapsed count begins at 1000 ms and not at zero.
    now = 1000;
    r.Start();
    r.Pump();
    now += 10000;
    r.Pause();
    EXPECT_TRUE(r.IsPaused());
    EXPECT_EQ(r.ElapsedText(), "00:00:10");
    now += 7000;  // paused
    EXPECT_EQ(r.ElapsedText(), "00:00:10");
    r.Continue();
    EXPECT_TRUE(r.IsRunning());
    now += 5000;
    r.Pause();
    EXPECT_EQ(r.ElapsedMs(), 15000);
    EXPECT_EQ(r.ElapsedText(), "00:00:15");
    EXPECT_EQ(pipeline.log, (std::vector<std::string>{"open /out/Title_01.mp4", "build 0", "run", "pause", "run",
                                                      "pause"}));
}

// Progress is kept in thousandths. With two 8 s entries, finishing the first gives 500, and 2 s
// into the second gives 250 for the entry and (8 + 2) / 16 of 1000 = 625 for the run.
TEST_F(ConversionRunTest, ProgressAndTimeTexts)
{
    MakeEntries({{8000}, {8000}});
    ConversionRun& r = MakeRun();
    r.Start();
    r.Pump();
    // Set after the first Pump, so the entry's length in seconds as the pipeline reports it is
    // known from the next timer on.
    pipeline.duration = 8;

    // Nothing converted yet: no estimate rather than a division by zero.
    now += 2000;
    r.OnTimer();
    EXPECT_EQ(r.EntryProgress(), 0);
    EXPECT_EQ(r.RemainingText(), "--:--:--");

    Complete();
    ASSERT_EQ(r.CurrentEntry(), 1);
    EXPECT_EQ(r.TotalProgress(), 500);
    pipeline.position = 2;
    now += 50;
    r.OnTimer();
    EXPECT_EQ(r.RemainingText(), "--:--:--");  // 50 ms are too few to estimate from
    now += 950;
    r.OnTimer();
    EXPECT_EQ(r.EntryProgress(), 250);
    EXPECT_EQ(r.TotalProgress(), 625);
    // At now = 3000 the elapsed text reads 1 s, counted here from 2000 ms, where the second entry
    // began.
    EXPECT_EQ(r.ElapsedText(), "00:00:01");
    // 2 s of title converted in 1 s leaves 6 s at that pace, so 3 s remain.
    EXPECT_EQ(r.RemainingText(), "00:00:03");
    EXPECT_EQ(r.ConvertedLengthText(), "00:00:02/00:00:08");

    // A position of 9 s in an 8 s entry is clamped, so both bars stop at 1000.
    pipeline.position = 9;  // past the window: the bars stop at full
    r.OnTimer();
    EXPECT_EQ(r.EntryProgress(), 1000);
    EXPECT_EQ(r.TotalProgress(), 1000);
}

// RunTimeText takes 100-ns units. 10,000,000 is one second, and 9,999,999 truncates to zero.
// 35,990,000,000 is 3599 s, shown as 00:59:59. Hours do not wrap at 100, and a negative time shows
// as zero.
TEST_F(ConversionRunTest, TimeTexts)
{
    struct Case {
        int64_t time;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},          {9999999, "00:00:00"},         {10000000, "00:00:01"},
        {35990000000, "00:59:59"}, {36000000000, "01:00:00"},    {3600000000000, "100:00:00"},
        {-5, "00:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunTimeText(c.time), c.text) << c.time;
}

// Either "Shut Down" or the shutdown box requests one shutdown, and only after the last entry
// completes. The folder opens only when the box is set and no shutdown is requested: a shutdown
// wins over opening.
TEST_F(ConversionRunTest, FinishActions)
{
    struct Case {
        bool shutdownBox;
        const char* action;
        bool openFolderBox;
        int shutdowns;
        bool opened;
    } cases[] = {
        {false, "Shut Down", false, 1, false},
        {false, "Shut Down", true, 1, false},
        {true, "No Action", true, 1, false},
        {false, "No Action", true, 0, true},
        {false, "No Action", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.shutdownBox ? " box" : "") + (c.openFolderBox ? " open" : ""));
        shutdown.calls = 0;
        shell.opened.clear();
        session.Entries().clear();
        MakeEntries({{5000}});
        ConversionRunSettings s;
        s.outputFolder = "/videos";
        s.afterAction = c.action;
        s.shutdownWhenDone = c.shutdownBox;
        s.openFolderWhenDone = c.openFolderBox;
        ConversionRun& r = MakeRun(s);
        r.Start();
        r.Pump();
        EXPECT_EQ(shutdown.calls, 0);
        Complete();
        EXPECT_EQ(shutdown.calls, c.shutdowns);
        EXPECT_EQ(shell.opened, c.opened ? std::vector<std::string>{"/videos"} : std::vector<std::string>{});
    }
}

// Every failure ends only its own entry, and the run goes on to the next. Converted plus failed
// always add up to three, and the total bar still reaches 1000. The first message names the
// entry's file and its reason, and the last message counts the failures.
TEST_F(ConversionRunTest, FailedEntriesEndAndTheRunGoesOn)
{
    struct Case {
        const char* name;
        // Arms the fresh pipeline for one way of failing before the entries are made.
        std::function<void(FakePipeline&)> setUp;
        int32_t eventForSecond;  // what the second entry's graph raises
        std::vector<std::string> calls;
        const char* message;
        int failed;
    } cases[] = {
        {"build fails",
         [](FakePipeline& p) { p.failBuild = {1}; },
         0,
         {"open /out/Title_01.mp4", "build 0", "close", "open /out/Title_02.mp4", "build 1", "close",
          "open /out/Title_03.mp4", "build 2", "close"},
         "Title_02.mp4: cannot build the conversion", 1},
        {"build fails with a reason",
         [](FakePipeline& p) {
             p.failBuild = {1};
             p.buildError = "encrypted disc: this title is protected by CSS";
         },
         0,
         {"open /out/Title_01.mp4", "build 0", "close", "open /out/Title_02.mp4", "build 1", "close",
          "open /out/Title_03.mp4", "build 2", "close"},
         "Title_02.mp4: encrypted disc: this title is protected by CSS", 1},
        {"file cannot be opened",
         [](FakePipeline& p) { p.failOpen = {"/out/Title_02.mp4"}; },
         0,
         {"open /out/Title_01.mp4", "build 0", "close", "open /out/Title_02.mp4", "open /out/Title_03.mp4",
          "build 2", "close"},
         "Title_02.mp4: cannot write /out/Title_02.mp4: Permission denied", 1},
        {"error abort",
         [](FakePipeline&) {},
         EC_ERRORABORT,
         {"open /out/Title_01.mp4", "build 0", "close", "open /out/Title_02.mp4", "build 1", "close",
          "open /out/Title_03.mp4", "build 2", "close"},
         "Title_02.mp4: the conversion stopped (0x80004005)", 1},
        {"graph does not run",
         [](FakePipeline& p) { p.failRun = true; },
         0,
         {"open /out/Title_01.mp4", "build 0", "close", "open /out/Title_02.mp4", "build 1", "close",
          "open /out/Title_03.mp4", "build 2", "close"},
         "Title_01.mp4: cannot start the conversion", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pipeline = FakePipeline{};
        c.setUp(pipeline);
        session.Entries().clear();
        messages.clear();
        MakeEntries({{5000}, {5000}, {5000}});
        ConversionRun& r = MakeRun();
        r.Start();
        r.Pump();
        for (int guard = 0; guard < 10 && !r.IsFinished(); ++guard) {
            // For the second entry, raise the case's own graph event instead of a completion, then
            // hand the run its posted work.
            if (r.CurrentEntry() == 1 && c.eventForSecond) {
                pipeline.Raise(c.eventForSecond);
                r.Pump();
            } else {
                Complete();
            }
        }
        ASSERT_TRUE(r.IsFinished());
        // When the file cannot be opened there is no build and no close for that entry. When the
        // graph cannot run, all three entries fail, so the first message names Title_01.
        EXPECT_EQ(pipeline.Builds(), c.calls);
        const int failed = c.failed;
        EXPECT_EQ(r.FailedCount(), failed);
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages.front(), c.message);
        EXPECT_EQ(messages.back(), "Conversion completed: " + std::to_string(failed) + " of 3 entries failed");
        EXPECT_EQ(r.ConvertedCount() + r.FailedCount(), 3);
        EXPECT_EQ(r.TotalProgress(), 1000);
    }
}

// When closing the merged file fails, every entry written into it fails too, here two of two.
TEST_F(ConversionRunTest, MergedFileThatCannotBeFinishedFailsItsEntries)
{
    MakeEntries({{5000}, {5000}});
    pipeline.closeFails = true;
    pipeline.encoderError = "No space left on device";
    ConversionRunSettings s;
    s.merge = true;
    ConversionRun& r = MakeRun(s);
    r.Start();
    r.Pump();
    Complete();
    Complete();
    EXPECT_EQ(r.FailedCount(), 2);
    EXPECT_EQ(messages.back(), "Conversion completed: 2 of 2 entries failed");
}

// A stream id is the PES id in the high byte and the sub-stream id in the low byte, and both must
// match. 0xC000 and 0xC100 share sub-stream 0x00 and differ by PES id. 0xBD81 matches no listed
// stream, so nothing is enabled.
TEST_F(ConversionRunTest, ChosenStreamsAreToldApartByPesIdAndSubStreamId)
{
    StreamList streams{};
    streams.audioCount = 3;
    streams.audio[0] = {1, 0x80, 48000, 2, 192000, 0xBD};
    streams.audio[1] = {2, 0x00, 48000, 2, 192000, 0xC0};
    streams.audio[2] = {3, 0x00, 48000, 2, 192000, 0xC1};
    streams.subtitleCount = 2;
    streams.subtitle[0] = {4, 0x20, 0xBD};
    streams.subtitle[1] = {5, 0x21, 0xBD};
    struct Case {
        int32_t audio, subtitle;
        std::vector<int> enabled;  // subtitles first, then audio
    } cases[] = {
        {0xC100, -1, {3}},
        {0xC000, 0xBD21, {5, 2}},
        {0xBD80, 0xBD20, {4, 1}},
        {0xBD81, -1, {}},
        {-1, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.audio);
        pipeline = FakePipeline{};
        pipeline.streams = streams;
        session.Entries().clear();
        MakeEntries({{5000}});
        session.SetSelectedAudioStreamId(c.audio);
        session.SetSelectedSubtitleStreamId(c.subtitle);
        ConversionRun& r = MakeRun();
        r.Start();
        r.Pump();
        EXPECT_EQ(pipeline.enabled, c.enabled);
    }
}

// Cancel closes the output, marks the current entry Cancelled and ends the run. An EC_COMPLETE
// that arrives afterwards starts no further entry, gives no message and triggers no finish action.
TEST_F(ConversionRunTest, CancelClosesTheOutputAndIgnoresLateEvents)
{
    MakeEntries({{5000}, {5000}});
    ConversionRun& r = MakeRun();
    r.Start();
    r.Pump();
    r.Cancel();
    EXPECT_EQ(r.GetState(), ConversionRun::State::Cancelled);
    EXPECT_EQ(r.Entries()[0].status, ConversionRun::EntryStatus::Cancelled);
    Complete();
    EXPECT_EQ(pipeline.Builds(), (std::vector<std::string>{"open /out/Title_01.mp4", "build 0", "close"}));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(shutdown.calls, 0);
}

// A span of the title the disc could not give, in seconds.
LostSpan Lost(double from, double to, uint32_t firstSector = 3000, uint32_t lastSector = 3199, bool open = false)
{
    LostSpan s;
    s.from = from;
    s.to = to;
    s.firstSector = firstSector;
    s.lastSector = lastSector;
    // The count includes both ends: sectors 3000 to 3199 give 200, and a span from 7 to 7 gives
    // one.
    s.sectorCount = lastSector - firstSector + 1;
    s.open = open;
    return s;
}

// The seconds lost are judged against the --max-loss limit. A 0.9 s scratch under 10 s converts
// "with losses". Losing from 3.4 s to the end of a 65 s title is 61.6 s, which fails and is shown
// rounded as 62 s. "2%" of 65 s is 1.3 s, so losing 2 s fails, while 5% is 3.25 s, so 2 s passes.
// An output that stops short with no span seen counts the rest as lost, 65 − 20 = 45 s. A
// shortfall of 0.5 s counts as none, but 2 s does count.
TEST_F(ConversionRunTest, WhatTheDiscCouldNotGiveIsJudgedAgainstTheLimit)
{
    struct Case {
        const char* name;
        std::vector<LostSpan> losses;
        double endsAt;            // where the output got when the graph completed
        std::string maxLoss;      // as --max-loss takes it
        ConversionRun::EntryStatus status;
        double lost, written;
        const char* failure;
        const char* completion;
    } cases[] = {
        {"undamaged", {}, 65, "10", ConversionRun::EntryStatus::Converted, 0, 65, "", "Conversion completed"},
        {"a scratch", {Lost(31.2, 32.1)}, 65, "10", ConversionRun::EntryStatus::Converted, 0.9, 65, "",
         "Conversion completed with losses: 1 of 1 entry"},
        {"unreadable from 3 s", {Lost(3.4, 65, 1181, 6420)}, 3.4, "10", ConversionRun::EntryStatus::Failed, 61.6, 3.4,
         "Title_01.mp4: unreadable from 00:00:03 (sector 1181): 62 s of 65 s lost; /out/Title_01.mp4 keeps the 3.4 s "
         "written",
         "Conversion completed: 1 of 1 entry failed"},
        {"a share", {Lost(10, 12)}, 65, "2%", ConversionRun::EntryStatus::Failed, 2, 65,
         "Title_01.mp4: unreadable from 00:00:10 (sector 3000): 2.0 s of 65 s lost; /out/Title_01.mp4 keeps the 65 s "
         "written",
         "Conversion completed: 1 of 1 entry failed"},
        {"a larger share", {Lost(10, 12)}, 65, "5%", ConversionRun::EntryStatus::Converted, 2, 65, "",
         "Conversion completed with losses: 1 of 1 entry"},
        {"ends early, no damage seen", {}, 20, "10", ConversionRun::EntryStatus::Failed, 45, 20,
         "Title_01.mp4: the title ends early, at 00:00:20: 45 s of 65 s lost; /out/Title_01.mp4 keeps the 20 s "
         "written",
         "Conversion completed: 1 of 1 entry failed"},
        {"a little short", {}, 63, "10", ConversionRun::EntryStatus::Converted, 2, 63, "",
         "Conversion completed with losses: 1 of 1 entry"},
        {"within a frame or so", {}, 64.5, "10", ConversionRun::EntryStatus::Converted, 0, 64.5, "",
         "Conversion completed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pipeline = FakePipeline{};
        pipeline.duration = 65;
        pipeline.losses = c.losses;
        pipeline.endsEarly = true;
        session.Entries().clear();
        messages.clear();
        MakeEntries({{65000}});
        ConversionRunSettings s;
        // Every listed limit parses; an unparsable one would stop the case here.
        ASSERT_TRUE(ParseLossLimit(c.maxLoss, &s.maxLoss));
        ConversionRun& r = MakeRun(s);
        r.Start();
        r.Pump();
        pipeline.position = c.endsAt;
        Complete();
        ASSERT_TRUE(r.IsFinished());
        const ConversionRun::Entry& e = r.Entries()[0];
        EXPECT_EQ(e.status, c.status);
        EXPECT_NEAR(e.lostSeconds, c.lost, 1e-9);
        EXPECT_NEAR(e.writtenSeconds, c.written, 1e-9);
        EXPECT_EQ(e.lost.size(), c.losses.size());
        // RunTimeText takes 100-ns units, so the written seconds are scaled by 1e7 and shown
        // against the 65 s title.
        EXPECT_EQ(r.ConvertedLengthText(), RunTimeText(int64_t(c.written * 1e7)) + "/00:01:05");
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.front(), *c.failure ? c.failure : c.completion);
        EXPECT_EQ(messages.back(), c.completion);
        // Only converted entries that still lost time count as lossy; failed entries are not
        // counted.
        EXPECT_EQ(r.LossyCount(), c.status == ConversionRun::EntryStatus::Converted && c.lost > 0 ? 1 : 0);
        // A failed entry's file is kept, ending with its pictures; a whole one is just closed.
        const bool cut = c.status == ConversionRun::EntryStatus::Failed;
        // A failed entry's file is cut short before closing, so it keeps what was written. A whole
        // one is only closed.
        EXPECT_EQ(std::count(pipeline.log.begin(), pipeline.log.end(), "cut short"), cut ? 1 : 0);
    }
}

// With a trim start of 30 s and a length of 20 s, the entry covers 30 s to 50 s. The span 29–31
// adds 1 s and 49.5–52 adds 0.5 s, for 1.5 s in all. The spans outside are dropped, and the spans
// kept still report their own starts.
TEST_F(ConversionRunTest, OnlyTheSpansInsideTheTrimmedEntryCount)
{
    MakeEntries({{20000}});
    session.Entries()[0].clip.trimStartMs = 30000;
    pipeline.duration = 20;
    pipeline.losses = {Lost(10, 12), Lost(29, 31), Lost(49.5, 52), Lost(60, 61)};
    ConversionRun& r = MakeRun();
    r.Start();
    r.Pump();
    Complete();
    const ConversionRun::Entry& e = r.Entries()[0];
    EXPECT_EQ(e.status, ConversionRun::EntryStatus::Converted);
    EXPECT_NEAR(e.lostSeconds, 1.5, 1e-9);
    ASSERT_EQ(e.lost.size(), 2u);
    EXPECT_EQ(e.lost[0].from, 29);
    EXPECT_EQ(e.lost[1].from, 49.5);
}

// An open span still growing is counted in LostSeconds but not recorded on the entry. Once it
// passes the default 10 s limit (3 s to 14 s is 11 s), the run ends the input. The entry then ends
// either when the graph completes or when kInputEndWaitMs has passed without completion. Either
// way it fails, having lost 65 − 3.2 = 61.8 s, and the run moves on to the second entry.
TEST_F(ConversionRunTest, ADamagePastTheLimitEndsTheInputWhileItConverts)
{
    for (const bool completes : {true, false}) {
        SCOPED_TRACE(completes ? "the graph completes" : "the graph does not complete");
        pipeline = FakePipeline{};
        session.Entries().clear();
        messages.clear();
        MakeEntries({{65000}, {5000}});
        pipeline.duration = 65;
        pipeline.endsEarly = true;
        ConversionRun& r = MakeRun();
        r.Start();
        r.Pump();
        // A scratch being crossed: not told before it is settled, and under the limit.
        pipeline.position = 3;
        pipeline.losses = {Lost(3, 8, 1181, 1800, true)};
        r.OnTimer();
        EXPECT_TRUE(r.IsRunning());
        EXPECT_TRUE(r.Entries()[0].lost.empty());
        EXPECT_NEAR(r.LostSeconds(), 5, 1e-9);
        // Past it: the input ends where reading got, and the entry ends with what was read.
        pipeline.losses = {Lost(3, 14, 1181, 2900, true)};
        r.OnTimer();
        EXPECT_TRUE(r.IsRunning());
        EXPECT_EQ(pipeline.log.back(), "end input");
        pipeline.position = 3.2;
        if (completes) {
            Complete();
        } else {
            // Half the wait has not yet run out, so the entry is still converting.
            now += kInputEndWaitMs / 2;
            r.OnTimer();
            EXPECT_TRUE(r.IsRunning());
            now += kInputEndWaitMs;
            r.OnTimer();
        }
        const ConversionRun::Entry& e = r.Entries()[0];
        EXPECT_EQ(e.status, ConversionRun::EntryStatus::Failed);
        EXPECT_NEAR(e.writtenSeconds, 3.2, 1e-9);
        EXPECT_NEAR(e.lostSeconds, 61.8, 1e-9);
        ASSERT_EQ(e.lost.size(), 1u);
        EXPECT_EQ(messages.front(), "Title_01.mp4: unreadable from 00:00:03 (sector 1181): 62 s of 65 s lost; "
                                    "/out/Title_01.mp4 keeps the 3.2 s written");
        EXPECT_EQ(r.CurrentEntry(), 1);  // the run goes on
        const std::vector<std::string> ending = {"build 0", "run", "end input", "cut short", "close"};
        EXPECT_NE(std::search(pipeline.log.begin(), pipeline.log.end(), ending.begin(), ending.end()), pipeline.log.end());
    }
}

// Cancelling 38 s into an entry records those 38 s as written and cuts the file short before
// closing it, so what it wrote stays.
TEST_F(ConversionRunTest, ACancelledEntryKeepsWhatItWrote)
{
    MakeEntries({{65000}});
    pipeline.duration = 65;
    ConversionRun& r = MakeRun();
    r.Start();
    r.Pump();
    pipeline.position = 38;
    r.Cancel();
    const ConversionRun::Entry& e = r.Entries()[0];
    EXPECT_EQ(e.status, ConversionRun::EntryStatus::Cancelled);
    EXPECT_NEAR(e.writtenSeconds, 38, 1e-9);
    EXPECT_EQ(pipeline.log, (std::vector<std::string>{"open /out/Title_01.mp4", "build 0", "run", "cut short", "close"}));
}

// A bare number is seconds, and "N%" is a share of the entry's length: 2% of 65 s is 1.3 s. Empty
// text, a lone "%", negatives, shares over 100%, units and words are rejected. A default LossLimit
// allows 10 s.
TEST(LossLimit, ParsesSecondsOrAShare)
{
    struct Case {
        const char* text;
        bool ok;
        double for65;  // the limit for a 65 s entry
    } cases[] = {
        {"10", true, 10}, {"2.5", true, 2.5}, {"0", true, 0}, {"2%", true, 1.3}, {"100%", true, 65},
        {"", false, 0},   {"%", false, 0},    {"-1", false, 0}, {"101%", false, 0}, {"10s", false, 0}, {"ten", false, 0},
    };
    for (const Case& c : cases) {
        LossLimit limit;
        EXPECT_EQ(ParseLossLimit(c.text, &limit), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(limit.For(65), c.for65, 1e-9) << c.text;
        }
    }
    EXPECT_EQ(LossLimit{}.For(65), 10);
}

// Times are shown to tenths, and 3599.96 carries through the minutes into 01:00:00.0. A loss line
// lists at most three spans and then "and N more"; with no spans it says the title ends early.
// Seconds keep one decimal below 10, so 0.94 shows as 0.9, while 9.96 rounds to 10 and is shown
// whole, as 61.6 is shown as 62.
TEST(LossTexts, SpansAndSeconds)
{
    EXPECT_EQ(LostSpanText(Lost(31.2, 32.1)), "lost 00:00:31.2 to 00:00:32.1 (sectors 3000-3199)");
    EXPECT_EQ(LostSpanText(Lost(3599.96, 3725.04, 7, 7)), "lost 01:00:00.0 to 01:02:05.0 (sectors 7-7)");
    EXPECT_EQ(LossLineText(0.9, {Lost(31.2, 32.1)}), "0.9 s lost (00:00:31.2 to 00:00:32.1)");
    EXPECT_EQ(LossLineText(4, {Lost(1, 2), Lost(3, 4), Lost(5, 6), Lost(7, 8)}),
              "4.0 s lost (00:00:01.0 to 00:00:02.0, 00:00:03.0 to 00:00:04.0, 00:00:05.0 to 00:00:06.0 and 1 more)");
    EXPECT_EQ(LossLineText(2.5, {}), "2.5 s lost (the title ends early)");
    EXPECT_EQ(LossSecondsText(0.94), "0.9 s");
    EXPECT_EQ(LossSecondsText(9.96), "10 s");
    EXPECT_EQ(LossSecondsText(61.6), "62 s");
}

// Start posts the first start and wakes once. A graph event wakes through the callback given to
// Build. OnGraphEvent, on a completion, posts the next entry's start and wakes again.
TEST_F(ConversionRunTest, WakeIsCalledForEveryPostedStartAndGraphEvent)
{
    MakeEntries({{5000}, {5000}});
    ConversionRun& r = MakeRun();
    r.Start();
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(r.StartPending());
    r.Pump();
    EXPECT_FALSE(r.StartPending());
    pipeline.Raise(EC_COMPLETE);  // through the notify callback given to Build
    EXPECT_EQ(wakes, 2);
    r.OnGraphEvent();
    EXPECT_TRUE(r.StartPending());
    EXPECT_EQ(wakes, 3);
}

}  // namespace

// One 5 s title with two subtitles, whose language codes pack two letters into a number. MKV and
// MP4 take the chosen subtitle as a text track. AVI and WMV plan the text for a SubRip file beside
// the video and say so. CC1 becomes text even when it is not asked for as text. A subtitle not
// read as text is burnt in instead, and kNoStream plans neither.
TEST_F(ConversionRunTest, AnEntrysSubtitleReadAsTextGoesIntoTheFilesTracks)
{
    // Title 1 with an English and a French subtitle stream.
    DvdDiscInfo info{};
    info.titleCount = 1;
    info.titles[0].durationMs = 5000;
    info.titles[0].chapterCount = 1;
    info.titles[0].audioCount = 1;
    info.titles[0].audioStreamId[0] = 0xBD80;
    info.titles[0].audioLanguage[0] = 'e' << 8 | 'n';
    info.titles[0].subtitleCount = 2;
    info.titles[0].subtitleStreamId[0] = 0xBD20;
    info.titles[0].subtitleStreamId[1] = 0xBD21;
    info.titles[0].subtitleLanguage[0] = 'e' << 8 | 'n';
    info.titles[0].subtitleLanguage[1] = 'f' << 8 | 'r';
    struct Case {
        const char16_t* extension;
        int32_t id;
        bool asText;
        std::vector<uint32_t> text;  // the text tracks planned
        bool textFiles;
        int32_t burnt;
        const char* note;            // a message the run gives; "" none
    } cases[] = {
        {u".mkv", 0xBD21, true, {0xBD21}, false, -1, ""},
        {u".mp4", 0xBD20, true, {0xBD20}, false, -1, ""},
        // A container without text: the text goes beside it, and the user is told.
        {u".avi", 0xBD20, true, {0xBD20}, true, -1,
         "Title_01.avi: AVI files hold no text; the subtitles go into a SubRip file beside it"},
        {u".mkv", kClosedCaptionsCC1, true, {uint32_t(kClosedCaptionsCC1)}, false, -1, ""},
        {u".wmv", kClosedCaptionsCC1, false, {uint32_t(kClosedCaptionsCC1)}, true, -1,
         "Title_01.wmv: WMV files hold no text; the subtitles go into a SubRip file beside it"},
        // Burnt in, as before.
        {u".mkv", 0xBD21, false, {}, false, 0xBD21, ""},
        {u".mkv", kNoStream, true, {}, false, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.asText ? " as text" : ""));
        pipeline = FakePipeline{};
        messages.clear();
        ConversionRunSettings s;
        // Copies the extension characters into the profile, and FieldText then reads them back as
        // the narrow extension that BuildEntries takes.
        std::char_traits<char16_t>::copy(s.profile.FormatExt, c.extension, std::char_traits<char16_t>::length(c.extension));
        s.profile.VideoEnabled = 1;
        s.profile.Width = 640;
        s.profile.Height = 480;
        s.profile.FrameRate = 25000;
        const std::string extension = FieldText(s.profile.FormatExt);
        session.BuildEntries(info, extension);
        session.ChooseSubtitle(c.id, c.asText);
        ConversionRun& r = MakeRun(s);
        r.Start();
        r.Pump();
        ASSERT_EQ(pipeline.plans.size(), 1u);
        const OutputTrackPlan& plan = pipeline.plans.front();
        std::vector<uint32_t> text;
        for (const PlannedSubtitleTrack& t : plan.textSubtitles)
            text.push_back(t.streamId);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(plan.textFiles, c.textFiles);
        EXPECT_EQ(plan.burnSubtitleId, c.burnt);
        // Exactly one burn decision per build: a subtitle read into text is not also burnt in.
        ASSERT_EQ(pipeline.burnSubtitles.size(), 1u);
        EXPECT_EQ(pipeline.burnSubtitles.front(), c.burnt >= 0) << "a subtitle read into text is not burnt in";
        if (!text.empty() && !IsClosedCaptions(c.id)) {
            // The two-letter codes given above come out as "eng" and "fre" on the planned track.
            EXPECT_EQ(plan.textSubtitles.front().language, c.id == 0xBD20 ? "eng" : "fre");
        }
        const bool noted = std::find(messages.begin(), messages.end(), c.note) != messages.end();
        EXPECT_EQ(noted, *c.note != 0);
        // The plan must not have ended the run. The last message is printed to show the reason if
        // it did.
        EXPECT_EQ(r.GetState(), ConversionRun::State::Running) << (messages.empty() ? "" : messages.back());
    }
}

TEST_F(ConversionRunTest, TextReadingProgressAndWarningsReachTheEntries)
{
    MakeEntries({{5000}, {5000}});
    ConversionRun& r = MakeRun();
    r.Start();
    r.Pump();
    EXPECT_FALSE(r.ReadsText());
    // Reading, with 3 units read of 5 found; the timer picks these up along with any new warnings.
    pipeline.textReading = {true, 3, 5};
    pipeline.textWarnings = {"English: the subtitle at 00:00:02.000 is damaged; skipped"};
    r.OnTimer();
    EXPECT_TRUE(r.ReadsText());
    EXPECT_EQ(r.TextUnitsRead(), 3);
    EXPECT_EQ(r.TextUnitsFound(), 5);
    ASSERT_EQ(r.Entries()[0].warnings.size(), 1u);
    // Each warning is stored on the entry and also reported with the file name in front.
    EXPECT_EQ(messages.back(), "Title_01.mp4: English: the subtitle at 00:00:02.000 is damaged; skipped");
    // Closing the file finishes its reading: its counts are final, and what the readers found
    // while it closed (a SubRip file that could not be written) still reaches the entry.
    pipeline.textReading = {true, 6, 6};
    pipeline.textWarnings = {"cannot write /out/Title_01.en.srt"};
    // Closing finishes the entry's reading: its counts become final, and warnings raised while
    // closing still reach it. Warnings do not fail the entry.
    Complete();
    EXPECT_EQ(r.Entries()[0].warnings.size(), 2u);
    EXPECT_EQ(r.Entries()[0].status, ConversionRun::EntryStatus::Converted);
    EXPECT_EQ(r.TextUnitsRead(), 6);
    // The second file reads its own: the run counts both.
    pipeline.textReading = {true, 1, 4};
    r.OnTimer();
    // The run adds the second file's counts to the first file's final ones: 6 + 1 read and 6 + 4
    // found.
    EXPECT_EQ(r.TextUnitsRead(), 7);
    EXPECT_EQ(r.TextUnitsFound(), 10);
    pipeline.textReading = {true, 4, 4};
    Complete();
    EXPECT_TRUE(r.IsFinished());
    EXPECT_EQ(r.TextUnitsRead(), 10);
    EXPECT_EQ(r.TextUnitsFound(), 10);
    EXPECT_EQ(r.TextWarningCount(), 2);
    EXPECT_TRUE(r.Entries()[1].warnings.empty());
}
