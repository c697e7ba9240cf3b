// The MPEG splitter on authored DVD titles (through the DVD source) and on edited copies of
// their bytes (through a memory source): complete and ordered payloads per stream, the play
// window, stream selection, time-stamp repair, damaged and scrambled input, late or early
// ending audio, seeks past the end, the streaming threads' priority, and a
// run/seek/pause/stop stress run.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "demux/MpegSplitterFilter.h"
#include "dvd/DVDReader.h"
#include "dvd/DvdAccess.h"
#include "graph/FilterGraph.h"
#include "graph/ThreadName.h"
#include "harness/RecordingSink.h"
#include "tests/demux/SplitterTestSupport.h"

namespace {

using namespace std::chrono_literals;
using namespace splittertest;

std::string Disc(const std::string& name) { return std::string(ZDR_TEST_DISCS) + "/" + name; }
std::string TitleVob(const std::string& disc) { return Disc(disc) + "/VIDEO_TS/VTS_01_1.VOB"; }

// Source -> splitter -> one recording sink per output pin.
struct SplitterRig {
    ComPtr<CFilterGraph> graph = MakeCom<CFilterGraph>();
    ComPtr<CBaseFilter> source;
    ComPtr<CMpegSplitterFilter> splitter = MakeCom<CMpegSplitterFilter>();
    std::vector<ComPtr<RecordingSinkFilter>> sinks;
    HRESULT connected = E_FAIL;

    // A title (the first by default) of an authored disc (an ISO or a folder) through the DVD
    // source.
    static std::unique_ptr<SplitterRig> FromDisc(const std::string& path, int64_t windowMs = 600000, int title = 0)
    {
        auto rig = std::make_unique<SplitterRig>();
        auto reader = MakeCom<CDVDReader>();
        EXPECT_EQ(reader->Load(path, nullptr), S_OK) << path;
        reader->SetArea(title, -1);
        rig->splitter->SetTitleStreams(&reader->DiscInfo().titles[title]);
        if (windowMs)
            rig->splitter->SetTimeWindow(0, windowMs, windowMs);
        rig->source = reader;
        rig->Connect();
        return rig;
    }
    // Bytes of a program stream, with the title record's stream ids.
    static std::unique_ptr<SplitterRig> FromBytes(std::vector<uint8_t> bytes, const DvdTitleInfo& title,
                                                  int64_t windowMs = 600000)
    {
        auto rig = std::make_unique<SplitterRig>();
        rig->source = MakeCom<MemorySourceFilter>(std::move(bytes));
        rig->splitter->SetTitleStreams(&title);
        if (windowMs)
            rig->splitter->SetTimeWindow(0, windowMs, windowMs);
        rig->Connect();
        return rig;
    }

    void Connect()
    {
        graph->AddFilter(source.Get(), "Source");
        graph->AddFilter(splitter.Get(), "Splitter");
        connected = graph->ConnectDirect(source->GetPin(0), splitter->GetPin(0), nullptr);
        if (Failed(connected))
            return;
        for (int i = 0; i + 1 < splitter->GetPinCount(); ++i) {
            auto sink = MakeCom<RecordingSinkFilter>();
            sink->keepData = true;
            graph->AddFilter(sink.Get(), "Sink " + std::to_string(i));
            EXPECT_EQ(graph->ConnectDirect(splitter->GetPin(i), sink->Pin(), nullptr), S_OK);
            sinks.push_back(sink);
        }
    }
    RecordingSinkFilter& Sink(const std::string& pinName)
    {
        for (size_t i = 0; i < sinks.size(); ++i)
            if (splitter->GetPin(int(i))->Name() == pinName)
                return *sinks[i];
        ADD_FAILURE() << "no pin " << pinName;
        return *sinks.at(0);
    }
    StreamKey Key(const std::string& pinName)
    {
        for (auto* pin : splitter->Outputs())
            if (pin->Name() == pinName)
                return StreamKey(splitter->OutputKey(pin));
        return 0xFFFFFFFF;
    }
    bool RunToEnd()
    {
        if (graph->Run() != S_OK)
            return false;
        for (auto& sink : sinks)
            if (!sink->WaitForEndOfStream(20s))
                return false;
        return true;
    }
    ~SplitterRig() { graph->Stop(); }
};

DvdTitleInfo TitleRecord(std::vector<uint32_t> audio, std::vector<uint32_t> subpictures)
{
    DvdTitleInfo t{};
    t.audioCount = int32_t(audio.size());
    for (size_t i = 0; i < audio.size(); ++i)
        t.audioStreamId[i] = audio[i];
    t.subtitleCount = int32_t(subpictures.size());
    for (size_t i = 0; i < subpictures.size(); ++i)
        t.subtitleStreamId[i] = subpictures[i];
    return t;
}

const DvdTitleInfo kSampleTitle = TitleRecord({0xBD80, 0xC000}, {0xBD20, 0xBD21});
const DvdTitleInfo kPalTitle = TitleRecord({0xBD80, 0xBD81, 0xBD88, 0xBDA0}, {0xBD20});

std::vector<uint8_t> PalWithClockRestart();

std::vector<int64_t> Starts(RecordingSinkFilter& sink)
{
    std::vector<int64_t> t;
    for (const auto& s : sink.Samples())
        if (s.timeResult != VFW_E_SAMPLE_TIME_NOT_SET)
            t.push_back(s.start);
    return t;
}

TEST(MpegSplitter, AnAuthoredTitleDeliversEveryPayloadOfEachPinnedStreamOnceInOrder)
{
    auto rig = SplitterRig::FromDisc(Disc("sample") + "/disc.iso");
    ASSERT_EQ(rig->connected, S_OK);
    ASSERT_EQ(rig->splitter->GetPinCount(), 4);
    const char* const names[] = {"Video", "Audio", "Subtitle", "Input"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rig->splitter->GetPin(i)->Name(), names[i]);
    EXPECT_EQ(rig->Key("Video"), 0xE000u);
    EXPECT_EQ(rig->Key("Audio"), 0xBD80u) << "AC-3 precedes MPEG audio";
    EXPECT_EQ(rig->Key("Subtitle"), 0xBD20u);
    ASSERT_TRUE(rig->RunToEnd());

    const auto bytes = ReadFile(TitleVob("sample"));
    const auto walk = WalkPacks(bytes);
    ASSERT_FALSE(walk.empty());
    EXPECT_EQ(rig->splitter->Scanner()->firstPts(), FirstPts(walk) * 10000 / 90);
    for (const char* pin : {"Video", "Audio", "Subtitle"}) {
        SCOPED_TRACE(pin);
        const auto expected = DumpOfWalk(bytes, walk, rig->Key(pin), FirstPts(walk));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(DumpOfSink(rig->Sink(pin)), expected);
        const auto samples = rig->Sink(pin).Samples();
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(samples[i].discontinuity, i == 0) << i;
    }
    EXPECT_EQ(rig->splitter->LastError(), S_OK);
}

// The nice value of this process's thread named `name`; none when no thread has that name.
std::optional<int> NiceOfThread(const std::string& name)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (!std::getline(comm, line) || line != name)
            continue;
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, id_t(std::stoi(task.path().filename().string())));
        if (errno == 0)
            return nice;
    }
    return std::nullopt;
}

TEST(MpegSplitter, StreamingThreadsRunAsMuchNicerAsAskedAndTheReaderDoesNot)
{
    const int base = ThisThreadNice();
    for (const int steps : {0, 3, 40}) {
        SCOPED_TRACE(steps);
        auto rig = SplitterRig::FromDisc(Disc("sample") + "/disc.iso");
        ASSERT_EQ(rig->connected, S_OK);
        rig->splitter->SetStreamingNice(steps);
        // Each pin's thread waits at its sink's gate, so it is there to be looked at.
        for (auto& sink : rig->sinks)
            sink->SetGate(false);
        ASSERT_EQ(rig->graph->Run(), S_OK);
        ASSERT_TRUE(rig->Sink("Video").WaitForBlocked());
        ASSERT_TRUE(rig->Sink("Audio").WaitForBlocked());
        const int expected = std::min(base + steps, 19);
        EXPECT_EQ(NiceOfThread("zdr-video"), expected);
        EXPECT_EQ(NiceOfThread("zdr-audio"), expected);
        EXPECT_EQ(NiceOfThread("zdr-splitter"), base);
        EXPECT_EQ(ThisThreadNice(), base) << "the thread that runs the graph keeps its own";
        EXPECT_EQ(rig->graph->Stop(), S_OK);
    }
}

TEST(MpegSplitter, ThePlayWindowStartsWithinThePrerollRuleAndEndsAtItsEnd)
{
    // Without the title's duration the seek goes by the scanner's byte-rate estimate of it,
    // which the start of a short title does not make exact: only the end is checked then.
    struct Case {
        int64_t startMs, lengthMs, durationMs;
        bool landingChecked;
    };
    for (const Case& c : {Case{3000, 3000, 8000, true}, Case{4000, 2000, 8000, true}, Case{4000, 2000, 0, false}}) {
        SCOPED_TRACE(c.startMs);
        auto rig = SplitterRig::FromDisc(Disc("sample") + "/disc.iso", 0);
        ASSERT_EQ(rig->connected, S_OK);
        rig->splitter->SetTimeWindow(c.startMs, c.lengthMs, c.durationMs);
        ASSERT_TRUE(rig->RunToEnd());
        int64_t duration = 0;
        rig->splitter->GetDuration(&duration);
        EXPECT_EQ(duration, c.lengthMs * 10000);

        // The seek probes each stream for a packet between 1.5 s and 1 s before the window's
        // start (or the last one before it when the probe steps over that span) and starts
        // at the earliest such byte position: nothing later than that, nothing far earlier.
        const auto video = Starts(rig->Sink("Video"));
        ASSERT_FALSE(video.empty());
        const int64_t rtMax = c.startMs * 10000 - 10000000;
        const int64_t rtMin = rtMax - 5000000;
        if (c.landingChecked) {
            const auto audio = Starts(rig->Sink("Audio"));
            ASSERT_FALSE(audio.empty());
            EXPECT_LE(std::min(video.front(), audio.front()), rtMax);
            EXPECT_GE(video.front(), rtMin - 15000000);
            EXPECT_GE(audio.front(), rtMin - 20000000);
        }
        // It ends once packet times reach the window's end: one packet at most lies beyond.
        const int64_t end = (c.startMs + c.lengthMs) * 10000;
        int beyond = 0;
        for (auto& sink : rig->sinks)
            for (int64_t t : Starts(*sink))
                beyond += t >= end;
        EXPECT_LE(beyond, 1);
        EXPECT_GE(video.back(), end - 5000000);
    }
}

TEST(MpegSplitter, StreamInfoNamesEndInTheStreamTail)
{
    auto rig = SplitterRig::FromDisc(Disc("sample") + "/disc.iso");
    ASSERT_EQ(rig->connected, S_OK);
    int32_t count = 0;
    ASSERT_EQ(rig->splitter->Count(&count), S_OK);
    ASSERT_EQ(count, 5);
    struct Expected {
        uint32_t group;
        uint32_t flags;
        std::string tail;
        std::string name;  // exact when not empty
    };
    const Expected expected[] = {
        {0, 3, "(0000,e0,00)", ""},
        {1, 3, "(0000,bd,80)", ""},
        {1, 0, "(0000,c0,00)", ""},
        {2, 3, "(0000,bd,20)", "Video - DVD Sub Picture (0000,bd,20)"},
        {2, 0, "(0000,bd,21)", "Video - DVD Sub Picture (0000,bd,21)"},
    };
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        std::string name;
        uint32_t flags = 9, group = 9, lcid = 9;
        CMediaType mt;
        ASSERT_EQ(rig->splitter->Info(i, &mt, &flags, &lcid, &group, &name), S_OK);
        EXPECT_EQ(group, expected[i].group);
        EXPECT_EQ(flags, expected[i].flags);
        EXPECT_EQ(lcid, 0u);
        ASSERT_GE(name.size(), 12u);
        EXPECT_EQ(name.substr(name.size() - 12), expected[i].tail) << name;
        if (!expected[i].name.empty()) {
            EXPECT_EQ(name, expected[i].name);
        }
    }
    std::string name;
    rig->splitter->Info(0, nullptr, nullptr, nullptr, nullptr, &name);
    EXPECT_EQ(name.rfind("Video - MPEG2, ", 0), 0u) << name;
    rig->splitter->Info(1, nullptr, nullptr, nullptr, nullptr, &name);
    EXPECT_EQ(name.rfind("Audio - Dolby Digital, 48.0 kHz, 2 chn", 0), 0u) << name;

    name = "untouched";
    EXPECT_EQ(rig->splitter->Info(count, nullptr, nullptr, nullptr, nullptr, &name), S_OK);
    EXPECT_EQ(name, "untouched");
    EXPECT_EQ(rig->splitter->Enable(1, 0), E_NOTIMPL);
    EXPECT_EQ(rig->splitter->Enable(count, AMSTREAMSELECTENABLE_ENABLE), S_FALSE);
}

TEST(MpegSplitter, EnableMovesTheAudioPinToTheChosenTrack)
{
    auto rig = SplitterRig::FromDisc(Disc("pal") + "/disc.iso");
    ASSERT_EQ(rig->connected, S_OK);
    const StreamKey first = rig->Key("Audio");
    // The best track gets the pin (LPCM, then DTS, AC-3 6ch, AC-3 2ch).
    EXPECT_EQ(first, 0xBDA0u);

    int32_t count = 0;
    rig->splitter->Count(&count);
    int32_t ac3Index = -1, ac3SixIndex = -1;
    for (int i = 0; i < count; ++i) {
        std::string name;
        rig->splitter->Info(i, nullptr, nullptr, nullptr, nullptr, &name);
        if (name.find("(0000,bd,80)") != std::string::npos)
            ac3Index = i;
        if (name.find("(0000,bd,81)") != std::string::npos)
            ac3SixIndex = i;
    }
    ASSERT_GE(ac3Index, 0);
    ASSERT_GE(ac3SixIndex, 0);
    ASSERT_LT(ac3SixIndex, ac3Index) << "6 channels precede 2";

    // A decoder that refuses the type leaves the pin where it was.
    rig->Sink("Audio").accept = [](const CMediaType& t) { return t.subtype != MEDIASUBTYPE_DOLBY_AC3; };
    EXPECT_EQ(rig->splitter->Enable(ac3SixIndex, AMSTREAMSELECTENABLE_ENABLE), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(rig->Key("Audio"), first);
    rig->Sink("Audio").accept = nullptr;

    ASSERT_EQ(rig->splitter->Enable(ac3SixIndex, AMSTREAMSELECTENABLE_ENABLE), S_OK);
    ASSERT_EQ(rig->splitter->Enable(ac3Index, AMSTREAMSELECTENABLE_ENABLE), S_OK);
    EXPECT_EQ(rig->Key("Audio"), 0xBD80u);
    uint32_t flags = 0;
    rig->splitter->Info(ac3Index, nullptr, &flags, nullptr, nullptr, nullptr);
    EXPECT_EQ(flags, 3u);
    rig->splitter->Info(ac3SixIndex, nullptr, &flags, nullptr, nullptr, nullptr);
    EXPECT_EQ(flags, 0u);

    ASSERT_TRUE(rig->RunToEnd());
    auto& sink = rig->Sink("Audio");
    const auto samples = sink.Samples();
    ASSERT_FALSE(samples.empty());
    ASSERT_TRUE(samples[0].mediaType.has_value());
    const auto* wfe = samples[0].mediaType->FormatAs<WaveFormatEx>();
    ASSERT_TRUE(wfe);
    EXPECT_EQ(wfe->nChannels, 2);
    EXPECT_TRUE(samples[0].discontinuity);
    for (size_t i = 1; i < samples.size(); ++i)
        EXPECT_FALSE(samples[i].mediaType.has_value());

    const auto bytes = ReadFile(TitleVob("pal"));
    const auto walk = WalkPacks(bytes);
    EXPECT_EQ(DumpOfSink(sink), DumpOfWalk(bytes, walk, 0xBD80, FirstPts(walk)));
}

// A conversion keeping several tracks asks for one more output per further stream; stream
// selection keeps moving only the kind's first pin.
TEST(MpegSplitter, AnAddedOutputDeliversItsStreamBesideTheKindsPin)
{
    auto rig = SplitterRig::FromDisc(Disc("pal") + "/disc.iso");
    ASSERT_EQ(rig->connected, S_OK);
    ASSERT_EQ(rig->Key("Audio"), 0xBDA0u);
    ComPtr<IPin> pin;
    EXPECT_EQ(rig->splitter->AddStreamOutput(0xBDA0, &pin), VFW_E_ALREADY_CONNECTED) << "the connected Audio pin";
    EXPECT_EQ(rig->splitter->AddStreamOutput(0xBD8F, &pin), E_INVALIDARG) << "no such stream";
    ASSERT_EQ(rig->splitter->AddStreamOutput(0xBD80, &pin), S_OK);
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->Name(), "Audio 2");
    ASSERT_EQ(rig->splitter->GetPinCount(), 5);
    EXPECT_EQ(rig->splitter->GetPin(3)->Name(), "Audio 2");
    EXPECT_EQ(rig->splitter->GetPin(4)->Name(), "Input");
    auto sink = MakeCom<RecordingSinkFilter>();
    sink->keepData = true;
    rig->graph->AddFilter(sink.Get(), "Sink 3");
    ASSERT_EQ(rig->graph->ConnectDirect(pin.Get(), sink->Pin(), nullptr), S_OK);
    rig->sinks.push_back(sink);

    int32_t count = 0;
    rig->splitter->Count(&count);
    int32_t sixIndex = -1, twoIndex = -1;
    for (int i = 0; i < count; ++i) {
        std::string name;
        rig->splitter->Info(i, nullptr, nullptr, nullptr, nullptr, &name);
        if (name.find("(0000,bd,81)") != std::string::npos)
            sixIndex = i;
        if (name.find("(0000,bd,80)") != std::string::npos)
            twoIndex = i;
    }
    ASSERT_EQ(rig->splitter->Enable(sixIndex, AMSTREAMSELECTENABLE_ENABLE), S_OK);
    EXPECT_EQ(rig->Key("Audio"), 0xBD81u);
    EXPECT_EQ(rig->Key("Audio 2"), 0xBD80u);
    EXPECT_EQ(rig->splitter->Enable(twoIndex, AMSTREAMSELECTENABLE_ENABLE), S_FALSE);
    EXPECT_EQ(rig->Key("Audio"), 0xBD81u);

    ASSERT_TRUE(rig->RunToEnd());
    EXPECT_EQ(rig->splitter->AddStreamOutput(0xBD88, &pin), VFW_E_NOT_STOPPED);
    const auto bytes = ReadFile(TitleVob("pal"));
    const auto walk = WalkPacks(bytes);
    EXPECT_EQ(DumpOfSink(rig->Sink("Audio 2")), DumpOfWalk(bytes, walk, 0xBD80, FirstPts(walk)));
    EXPECT_EQ(DumpOfSink(rig->Sink("Audio")), DumpOfWalk(bytes, walk, 0xBD81, FirstPts(walk)));
}

TEST(MpegSplitter, TimeStampsJumpingBackAnHourContinueOnAudioAndVideoButNotOnTheSubtitlePin)
{
    // The subpictures show at 1-2 s and 3-4 s; the clock restarts an hour back between them.
    const auto bytes = PalWithClockRestart();
    auto rig = SplitterRig::FromBytes(bytes, kPalTitle);
    ASSERT_EQ(rig->connected, S_OK);
    ASSERT_TRUE(rig->RunToEnd());

    for (const char* pin : {"Video", "Audio"}) {
        SCOPED_TRACE(pin);
        const auto t = Starts(rig->Sink(pin));
        ASSERT_GT(t.size(), 10u);
        for (size_t i = 1; i < t.size(); ++i)
            EXPECT_LT(std::llabs(t[i] - t[i - 1]), 50000000) << i;
        EXPECT_GT(t.back(), 40000000);
        EXPECT_LT(t.back(), 60000000);
    }
    const auto sub = Starts(rig->Sink("Subtitle"));
    ASSERT_GE(sub.size(), 2u);
    EXPECT_GT(sub.front(), 0);
    EXPECT_LT(sub.back(), -3000LL * 10000000) << "the subtitle pin keeps the jump";
}

TEST(MpegSplitter, DamagedSectorsInTheMiddleAreSkippedAndDemuxingGoesOn)
{
    const auto clean = ReadFile(TitleVob("sample"));
    const auto walk = WalkPacks(clean);
    const auto expected = DumpOfWalk(clean, walk, 0xE000, FirstPts(walk));
    for (const char* fixture : {"zeroed-sectors", "garbage-sectors"}) {
        SCOPED_TRACE(fixture);
        auto rig = SplitterRig::FromDisc(Disc("damaged/") + fixture);
        ASSERT_EQ(rig->connected, S_OK);
        ASSERT_TRUE(rig->RunToEnd()) << "end of stream on every pin";
        const auto got = DumpOfSink(rig->Sink("Video"));
        // What lies before and after the damage arrives intact: the first and last units.
        ASSERT_GT(got.size(), expected.size() / 2);
        EXPECT_EQ(got.front(), expected.front());
        EXPECT_EQ(got.back(), expected.back());
        size_t same = 0;
        for (const std::string& line : got)
            same += std::find(expected.begin(), expected.end(), line) != expected.end();
        EXPECT_GT(same, expected.size() * 8 / 10);
    }
}

TEST(MpegSplitter, AudioThatStartsLateOrStopsEarlyLeavesVideoComplete)
{
    const auto clean = ReadFile(TitleVob("sample"));
    const auto walk = WalkPacks(clean);
    const int64_t first = FirstPts(walk);
    struct Case {
        const char* what;
        double from, to;  // the share of the title whose AC-3 packets become padding
    };
    for (const Case& c : {Case{"starts late", 0.0, 0.4}, Case{"stops early", 0.6, 1.0}}) {
        SCOPED_TRACE(c.what);
        auto bytes = clean;
        for (const PesRecord& r : walk)
            if (r.key == 0xBD80 && r.offset >= size_t(c.from * double(bytes.size())) &&
                r.offset < size_t(c.to * double(bytes.size())))
                bytes[r.offset + 3] = 0xBE;
        auto rig = SplitterRig::FromBytes(bytes, kSampleTitle);
        ASSERT_EQ(rig->connected, S_OK);
        ASSERT_EQ(rig->Key("Audio"), 0xBD80u);
        ASSERT_TRUE(rig->RunToEnd());
        EXPECT_EQ(DumpOfSink(rig->Sink("Video")), DumpOfWalk(clean, walk, 0xE000, first));
        const auto audio = Starts(rig->Sink("Audio"));
        ASSERT_FALSE(audio.empty());
        if (c.from == 0.0)
            EXPECT_GT(audio.front(), 20000000);
        else
            EXPECT_LT(audio.back(), 60000000);
        EXPECT_TRUE(rig->Sink("Audio").Samples().front().discontinuity);
    }
}

TEST(MpegSplitter, ScrambledPacketsEndTheDemuxWithAnEncryptedDiscError)
{
    auto bytes = ReadFile(TitleVob("sample"));
    const auto walk = WalkPacks(bytes);
    for (const PesRecord& r : walk)
        if (r.key == 0xE000 && r.offset > bytes.size() * 6 / 10)
            bytes[r.offset + 6] |= 0x10;  // PES_scrambling_control 01
    auto rig = SplitterRig::FromBytes(bytes, kSampleTitle);
    ASSERT_EQ(rig->connected, S_OK);
    ASSERT_TRUE(rig->RunToEnd()) << "end of stream on every pin";
    EXPECT_EQ(rig->splitter->LastError(), VFW_E_ENCRYPTED);
    bool aborted = false;
    int32_t code = 0;
    intptr_t p1 = 0, p2 = 0;
    while (rig->graph->GetEvent(&code, &p1, &p2, 0) == S_OK)
        aborted = aborted || (code == EC_ERRORABORT && HRESULT(p1) == VFW_E_ENCRYPTED);
    EXPECT_TRUE(aborted);
    const auto all = DumpOfWalk(bytes, walk, 0xE000, FirstPts(walk));
    EXPECT_LT(DumpOfSink(rig->Sink("Video")).size(), all.size());

    // A title scrambled from its start is refused when the input connects.
    auto refused = SplitterRig::FromDisc(Disc("damaged/scrambled"));
    EXPECT_TRUE(Failed(refused->connected));
}

TEST(MpegSplitter, ASeekPastTheEndEndsTheStreams)
{
    auto rig = SplitterRig::FromDisc(Disc("sample") + "/disc.iso");
    ASSERT_EQ(rig->connected, S_OK);
    ASSERT_EQ(rig->graph->Pause(), S_OK);
    for (auto& sink : rig->sinks)
        ASSERT_TRUE(sink->WaitFor(1, 10s));
    for (auto& sink : rig->sinks)
        sink->Clear();
    int64_t at = 1000LL * 10000000;
    ASSERT_EQ(rig->splitter->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    for (auto& sink : rig->sinks)
        EXPECT_TRUE(sink->WaitForEndOfStream(10s));
    EXPECT_EQ(rig->graph->Stop(), S_OK);
}

// Bytes of the pal title whose time stamps restart an hour back at 2.5 s.
std::vector<uint8_t> PalWithClockRestart()
{
    auto bytes = ReadFile(TitleVob("pal"));
    const auto walk = WalkPacks(bytes);
    const int64_t first = FirstPts(walk);
    size_t cut = 0;
    for (const PesRecord& r : walk)
        if (r.hasPts && r.pts90k - first >= 2500 * 90) {
            cut = r.offset;
            break;
        }
    const int64_t hour = 3600LL * 90000;
    for (const PesRecord& r : walk) {
        const int64_t shift = r.offset < cut ? 2 * hour : hour;
        if (r.ptsOffset)
            WritePts(&bytes[r.ptsOffset], ReadPts(&bytes[r.ptsOffset]) + shift);
        if (r.dtsOffset)
            WritePts(&bytes[r.dtsOffset], ReadPts(&bytes[r.dtsOffset]) + shift);
    }
    return bytes;
}

TEST(MpegSplitter, SeeksWithinThePrerollStartAtTheFirstByteAndTimesCountFromTheSeek)
{
    auto rig = SplitterRig::FromDisc(Disc("sample") + "/disc.iso");
    ASSERT_EQ(rig->connected, S_OK);
    ASSERT_EQ(rig->graph->Pause(), S_OK);
    for (auto& sink : rig->sinks)
        ASSERT_TRUE(sink->WaitForEndOfStream(10s));
    for (auto& sink : rig->sinks)
        sink->Clear();
    int64_t at = 5000000;  // 0.5 s: within the 1 s preroll, so from byte 0
    ASSERT_EQ(rig->splitter->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    for (auto& sink : rig->sinks)
        ASSERT_TRUE(sink->WaitForEndOfStream(10s));
    const auto bytes = ReadFile(TitleVob("sample"));
    const auto walk = WalkPacks(bytes);
    DumpBuilder shifted;
    for (const PesRecord& r : walk)
        if (r.key == 0xE000)
            shifted.Add(r.hasPts, r.pts90k * 10000 / 90 - FirstPts(walk) * 10000 / 90 - at, &bytes[r.payload],
                        r.payloadSize);
    EXPECT_EQ(DumpOfSink(rig->Sink("Video")), shifted.Finish());
    const auto samples = rig->Sink("Video").Samples();
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.front().preroll, samples.front().start < 0);
}

TEST(MpegSplitter, ASeekWhoseProbesNeverLandFallsBackToTheByteRate)
{
    // After the clock restart every time stamp lies an hour before the first one: the
    // probes find nothing usable, the seek goes by the byte rate and the time line is
    // shifted so that the packets there count from the seek (less the 1 s preroll).
    auto rig = SplitterRig::FromBytes(PalWithClockRestart(), kPalTitle);
    ASSERT_EQ(rig->connected, S_OK);
    ASSERT_EQ(rig->graph->Pause(), S_OK);
    for (auto& sink : rig->sinks)
        ASSERT_TRUE(sink->WaitForEndOfStream(10s));
    for (auto& sink : rig->sinks)
        sink->Clear();
    int64_t at = 40000000;
    ASSERT_EQ(rig->splitter->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    for (auto& sink : rig->sinks)
        ASSERT_TRUE(sink->WaitForEndOfStream(10s));
    const auto video = rig->Sink("Video").Samples();
    ASSERT_FALSE(video.empty());
    int64_t firstTimed = NoTime;
    bool preroll = false;
    for (const auto& s : video)
        if (s.timeResult != VFW_E_SAMPLE_TIME_NOT_SET) {
            firstTimed = s.start;
            preroll = s.preroll;
            break;
        }
    EXPECT_GE(firstTimed, -15000000);
    EXPECT_LE(firstTimed, 0);
    EXPECT_EQ(preroll, firstTimed < 0);
}

// -- Titles of cells whose clocks restart (the cells disc) --------------------------------

// A timed unit as the sinks received it: time on the title's time line and its bytes.
struct Unit {
    int64_t time;
    uint32_t checksum;
};

// The timed units of a sink in delivery order (untimed payloads belong to the unit before),
// their times moved by `shift` (the seek position, which delivered times count from).
std::vector<Unit> Units(RecordingSinkFilter& sink, int64_t shift = 0)
{
    std::vector<Unit> units;
    uint32_t crc = 2166136261u;
    for (const RecordedItem& s : sink.Samples()) {
        if (s.timeResult != VFW_E_SAMPLE_TIME_NOT_SET) {
            units.push_back({s.start + shift, 2166136261u});
            crc = 2166136261u;
        }
        crc = Checksum(s.data.data(), s.data.size(), crc);
        if (!units.empty())
            units.back().checksum = crc;
    }
    return units;
}

// The cells of a title on its time line, from the DVD layer.
std::vector<DvdAreaCell> CellsOf(const std::string& disc, int title)
{
    const DvdHandle h = MyDVDOpen(disc.c_str());
    MyDVDSetArea(h, title, 0);
    MyDvdSetStopPos(h, title + 1, 0);
    std::vector<DvdAreaCell> cells = DvdAreaCells(h);
    MyDVDClose(h);
    return cells;
}

int64_t Ticks100ns(int64_t ticks) { return ticks * 10000 / 90; }

// Title 1 of the cells disc: two 10 s cells, the second's sound 0.5 s late; title 2: six
// cells of 3 s. Every time-stamped picture lands on the title's frame grid, each cell's first
// picture at the cell's start, and the sound of each cell starts where its cell (and its gap)
// says.
TEST(MpegSplitterCells, EveryCellLandsOnTheTitlesTimeLine)
{
    struct Case {
        int title;
        std::vector<double> gaps;  // seconds of each cell's sound gap
    };
    for (const Case& c : {Case{0, {0, 0.5}}, Case{1, {0, 0, 0, 0, 0, 0}}}) {
        SCOPED_TRACE("title " + std::to_string(c.title + 1));
        auto rig = SplitterRig::FromDisc(Disc("cells"), 600000, c.title);
        ASSERT_EQ(rig->connected, S_OK);
        EXPECT_TRUE(rig->splitter->HasCellTimeLine());
        ASSERT_TRUE(rig->RunToEnd());
        const auto cells = CellsOf(Disc("cells"), c.title);
        ASSERT_EQ(cells.size(), c.gaps.size());
        const int64_t frames = (cells.back().start + cells.back().length) / 3003;

        std::vector<int64_t> video = Starts(rig->Sink("Video"));
        std::sort(video.begin(), video.end());
        ASSERT_GT(video.size(), 10u);
        EXPECT_EQ(video.front(), 0);
        EXPECT_GT(video.back(), Ticks100ns((frames - 16) * 3003));
        for (size_t i = 0; i < video.size(); ++i) {
            const int64_t frame = (video[i] * 90 + 5000) / 10000 / 3003;
            ASSERT_LE(std::llabs(video[i] - Ticks100ns(frame * 3003)), 1) << video[i] << " is off the frame grid";
            ASSERT_LT(frame, frames);
            if (i) {
                ASSERT_LT(video[i] - video[i - 1], 7000000) << "a hole in the pictures at " << video[i];
            }
        }
        for (const DvdAreaCell& cell : cells)
            EXPECT_TRUE(std::binary_search(video.begin(), video.end(), Ticks100ns(cell.start)))
                << "the picture that starts the cell at " << cell.start;

        const auto audio = Starts(rig->Sink("Audio"));
        ASSERT_FALSE(audio.empty());
        for (size_t k = 0; k < cells.size(); ++k) {
            const int64_t start = Ticks100ns(cells[k].start) + int64_t(c.gaps[k] * 1e7);
            const int64_t end = Ticks100ns(cells[k].start + cells[k].length);
            int64_t first = INT64_MAX;
            for (int64_t t : audio)
                if (t >= start - 100000 && t < end)
                    first = std::min(first, t);
            // The first sound of the cell (the AC-3 encoder's frames start 5.3 ms early).
            EXPECT_LE(std::llabs(first - start), 100000) << "cell " << k + 1;
            for (int64_t t : audio)
                EXPECT_FALSE(t > Ticks100ns(cells[k].start) - 100000 && t < start - 100000)
                    << "cell " << k + 1 << ": sound in its gap at " << t;
        }
    }
}

// Seeks to a time inside every cell of the six-cell title: what is delivered is the title
// from a unit at most 1.5 s before that time on, on the same time line as a run from the start.
TEST(MpegSplitterCells, SeeksIntoEveryCellLandOnTheTimeLine)
{
    auto rig = SplitterRig::FromDisc(Disc("cells"), 600000, 1);
    ASSERT_EQ(rig->connected, S_OK);
    ASSERT_EQ(rig->graph->Pause(), S_OK);
    for (auto& sink : rig->sinks)
        ASSERT_TRUE(sink->WaitForEndOfStream(10s));
    std::map<std::string, std::vector<Unit>> reference;
    for (const char* pin : {"Video", "Audio"})
        reference[pin] = Units(rig->Sink(pin));

    for (const DvdAreaCell& cell : CellsOf(Disc("cells"), 1)) {
        for (const double into : {0.2, 1.5, 2.9}) {
            const int64_t at = Ticks100ns(cell.start) + int64_t(into * 1e7);
            SCOPED_TRACE("seek to " + std::to_string(at / 1e7));
            for (auto& sink : rig->sinks)
                sink->Clear();
            int64_t pos = at;
            ASSERT_EQ(rig->splitter->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr,
                                                  AM_SEEKING_NoPositioning),
                      S_OK);
            for (auto& sink : rig->sinks)
                ASSERT_TRUE(sink->WaitForEndOfStream(10s));
            for (const char* pin : {"Video", "Audio"}) {
                SCOPED_TRACE(pin);
                const std::vector<Unit> got = Units(rig->Sink(pin), at);
                const std::vector<Unit>& all = reference[pin];
                ASSERT_GT(got.size(), 2u);
                // The first unit delivered is one of the title's, at its time on the time line.
                size_t from = 0;
                while (from < all.size() && !(all[from].time == got[1].time && all[from].checksum == got[1].checksum))
                    ++from;
                ASSERT_LT(from, all.size()) << "unit at " << got[1].time << " is not the title's";
                for (size_t i = 1; i < got.size() && from + i - 1 < all.size(); ++i) {
                    ASSERT_EQ(got[i].time, all[from + i - 1].time) << i;
                    ASSERT_EQ(got[i].checksum, all[from + i - 1].checksum) << i;
                }
                // Reading starts at the VOBU a second before the asked time (at the start
                // within the first second): every stream has begun by then, and the sound,
                // muxed about half a second after the pictures of its time, not much before.
                int64_t earliest = INT64_MAX, latest = INT64_MIN;
                for (const Unit& u : got) {
                    earliest = std::min(earliest, u.time);
                    latest = std::max(latest, u.time);
                }
                const bool isVideo = std::string(pin) == "Video";
                EXPECT_LE(earliest, isVideo ? std::max<int64_t>(0, at - 10000000) : at);
                EXPECT_GE(earliest, at - (isVideo ? 16000000 : 25000000));
                int64_t end = INT64_MIN;
                for (const Unit& u : all)
                    end = std::max(end, u.time);
                EXPECT_EQ(latest, end) << "delivery goes on to the title's end";
            }
        }
    }
    EXPECT_EQ(rig->graph->Stop(), S_OK);
}

// The six-cell title's bytes as a plain program stream (no navigation): each restart of the
// pack clock moves video and sound by one common offset, so they stay together, and the time
// line goes on from where the clock would have got to. That is a little later than where the
// pictures end (the last pack is read a quarter second before its pictures show, the first
// picture of the next file shows half a second after its first pack): a short pause, never
// an overlap.
TEST(MpegSplitterCells, APlainProgramStreamFollowsItsPackClock)
{
    std::vector<uint8_t> bytes;
    {
        const DvdHandle h = MyDVDOpen(Disc("cells").c_str());
        ASSERT_NE(h, 0u);
        MyDVDSetArea(h, 1, 0);
        MyDvdSetStopPos(h, 2, 0);
        uint8_t buffer[10240];
        int n;
        while ((n = MyDVDRead(h, buffer, sizeof buffer)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        MyDVDClose(h);
    }
    auto dvd = SplitterRig::FromDisc(Disc("cells"), 600000, 1);
    ASSERT_EQ(dvd->connected, S_OK);
    ASSERT_TRUE(dvd->RunToEnd());
    auto plain = SplitterRig::FromBytes(bytes, TitleRecord({0xBD80}, {}));
    ASSERT_EQ(plain->connected, S_OK);
    EXPECT_FALSE(plain->splitter->HasCellTimeLine());
    ASSERT_TRUE(plain->RunToEnd());

    const auto cells = CellsOf(Disc("cells"), 1);
    // Per cell, the difference between the two time lines, from the video, then the sound.
    std::map<size_t, int64_t> cellShift;
    auto cellOf = [&](int64_t t) {
        size_t k = 0;
        while (k + 1 < cells.size() && Ticks100ns(cells[k + 1].start) - 1000000 <= t)
            ++k;
        return k;
    };
    for (const char* pin : {"Video", "Audio"}) {
        SCOPED_TRACE(pin);
        const std::vector<Unit> a = Units(dvd->Sink(pin));
        const std::vector<Unit> b = Units(plain->Sink(pin));
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].checksum, b[i].checksum) << i;
            const int64_t shift = b[i].time - a[i].time;
            const size_t k = cellOf(a[i].time);
            if (!cellShift.count(k))
                cellShift[k] = shift;
            EXPECT_LE(std::llabs(shift - cellShift[k]), 1) << "unit " << i << " at " << a[i].time;
        }
    }
    ASSERT_EQ(cellShift.size(), cells.size());
    EXPECT_EQ(cellShift[0], 0);
    for (size_t k = 1; k < cells.size(); ++k) {
        const int64_t pause = cellShift[k] - cellShift[k - 1];
        EXPECT_GE(pause, 0) << "cell " << k + 1;
        EXPECT_LE(pause, 5000000) << "cell " << k + 1;
    }
}

// Run, seek, pause and stop in a loop: every cycle must end its threads (no hang) and free
// what it made (the sanitizer builds check leaks). ZDR_STRESS_CYCLES overrides the count.
TEST(MpegSplitterStress, RunSeekPauseStopCycles)
{
    int cycles = 300;
    if (const char* env = std::getenv("ZDR_STRESS_CYCLES"))
        cycles = std::max(1, std::atoi(env));
    auto rig = SplitterRig::FromDisc(Disc("sample") + "/disc.iso");
    ASSERT_EQ(rig->connected, S_OK);
    uint32_t lcg = 12345;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < cycles; ++i) {
        lcg = lcg * 1103515245u + 12345u;
        const int64_t at = int64_t(lcg >> 8) % 90000000;
        ASSERT_EQ(rig->graph->Pause(), S_OK);
        int64_t pos = at;
        rig->splitter->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        if (i % 3 == 0) {
            ASSERT_EQ(rig->graph->Run(), S_OK);
        }
        // After a seek the pins get a new segment and then data or end of stream.
        if (i % 5 == 0) {
            ASSERT_TRUE(rig->sinks[0]->WaitFor(1, 5s)) << "cycle " << i;
        }
        if (i % 7 == 0) {
            ASSERT_EQ(rig->graph->Pause(), S_OK);
        }
        ASSERT_EQ(rig->graph->Stop(), S_OK) << i;
        ASSERT_FALSE(rig->splitter->WorkerRunning());
        for (auto& sink : rig->sinks)
            sink->Clear();
        ASSERT_LT(std::chrono::steady_clock::now() - begin, 120s) << "cycle " << i;
    }
    // After all that, a plain run still delivers the whole title.
    rig->splitter->SetPositions(nullptr, 0, nullptr, 0);
    int64_t zero = 0;
    rig->splitter->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    ASSERT_TRUE(rig->RunToEnd());
    const auto bytes = ReadFile(TitleVob("sample"));
    const auto walk = WalkPacks(bytes);
    EXPECT_EQ(DumpOfSink(rig->Sink("Video")), DumpOfWalk(bytes, walk, 0xE000, FirstPts(walk)));
}

}  // namespace

// A stop flushes the outputs; a splitter that never ran has no delivery threads, and the end
// of that flush must still reach downstream, or the next run's samples would be refused.
TEST(MpegSplitter, AStopBeforeAnyRunLeavesNoDownstreamPinFlushing)
{
    auto rig = SplitterRig::FromDisc(Disc("sample") + "/disc.iso");
    ASSERT_EQ(rig->connected, S_OK);
    ASSERT_EQ(rig->splitter->Stop(), S_OK);
    for (auto& sink : rig->sinks) {
        int begins = 0, ends = 0;
        for (const RecordedItem& item : sink->Items()) {
            begins += item.kind == RecordedItem::Kind::BeginFlush;
            ends += item.kind == RecordedItem::Kind::EndFlush;
        }
        EXPECT_EQ(begins, ends);
        EXPECT_FALSE(sink->Pin()->IsFlushing());
    }
    ASSERT_TRUE(rig->RunToEnd());
    EXPECT_GT(rig->Sink("Video").SampleCount(), 100u);
}
