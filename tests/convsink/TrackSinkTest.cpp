// The sink of the extra tracks between pushing sources and a real encoder: where PCM lands on
// the file's time line (trim window, an entry's origin, gaps and overlaps), how long each
// subpicture unit shows, and the completion once every connected pin has ended.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "encode/OutputEncoder.h"
#include "encode/OutputTracks.h"
#include "encode/TrackSink.h"
#include "graph/FilterGraph.h"
#include "harness/TestSource.h"

namespace {

constexpr int64_t kSecond = 10000000;

CMediaType PcmType()
{
    CMediaType mt(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
    auto* wfx = reinterpret_cast<WaveFormatEx*>(mt.AllocFormat(sizeof(WaveFormatEx)));
    wfx->wFormatTag = WAVE_FORMAT_PCM;
    wfx->nChannels = 2;
    wfx->nSamplesPerSec = 48000;
    wfx->nBlockAlign = 4;
    wfx->nAvgBytesPerSec = 192000;
    wfx->wBitsPerSample = 16;
    return mt;
}

CMediaType SubpictureType()
{
    return CMediaType(MEDIATYPE_Video, MEDIASUBTYPE_DVD_SUBPICTURE, FORMAT_None);
}

// A subpicture unit that starts showing at once and stops after `stop` ticks of 1024/90000 s
// (-1: no stop command).
std::vector<uint8_t> Unit(int stop)
{
    // Size, offset of the first control sequence (8), four bytes of pixels, then the
    // sequence: delay 0, the next sequence's offset (itself when it is the last), start, end.
    std::vector<uint8_t> u = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 8, 0x01, 0xFF};
    if (stop >= 0) {
        u[11] = 14;  // the first sequence points at the second
        const uint8_t second[] = {uint8_t(stop >> 8), uint8_t(stop), 0, 14, 0x02, 0xFF};
        for (uint8_t b : second)
            u.push_back(b);
    }
    u[1] = uint8_t(u.size());
    return u;
}

// Track 0: PCM kept as pcm_s16le; track 1: DVD subpictures. The file has no stream of the
// encoder's own.
struct TrackRig {
    TrackRig()
        : graph(MakeCom<CFilterGraph>()),
          pcm(MakeCom<TestSourceFilter>(std::vector<CMediaType>{PcmType()})),
          subpictures(MakeCom<TestSourceFilter>(std::vector<CMediaType>{SubpictureType()})),
          tracks(encoder)
    {
        dir = std::filesystem::temp_directory_path() / ("zdr-tracksink-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        file = (dir / "out.mkv").string();
        OutputTracks::AudioTrack a;
        a.encoderName = "pcm_s16le";
        tracks.AddAudio(a);
        tracks.AddSubtitle(OutputTracks::SubtitleTrack{});
        encoder.SetExtraStreams(&tracks);
        FormatProfile profile{};
        const std::u16string ext = u".mkv";
        std::copy(ext.begin(), ext.end(), profile.FormatExt);
        EXPECT_TRUE(encoder.Open(file, profile)) << encoder.LastErrorDetail();
        sink = MakeCom<CTrackSink>(&tracks);
        graph->CancelDefaultHandling(EC_COMPLETE);
        graph->AddFilter(pcm.Get(), "Pcm");
        graph->AddFilter(subpictures.Get(), "Subpictures");
        graph->AddFilter(sink.Get(), "Tracks");
        pcm->Pin()->bufferSize = 192000;
        EXPECT_EQ(graph->ConnectDirect(pcm->Pin(), sink->GetPin(0), nullptr), S_OK);
        EXPECT_EQ(graph->ConnectDirect(subpictures->Pin(), sink->GetPin(1), nullptr), S_OK);
    }
    ~TrackRig()
    {
        graph->Stop();
        encoder.Close();
        encoder.SetExtraStreams(nullptr);
        std::filesystem::remove_all(dir);
    }
    // `ms` of PCM from title time `start`, in 20 ms samples.
    void PushPcm(int64_t start, int ms)
    {
        std::vector<uint8_t> bytes(3840, 1);
        for (int t = 0; t < ms; t += 20) {
            const int64_t s = start + int64_t(t) * 10000;
            ASSERT_EQ(pcm->PushSample({bytes, s, s + 200000, true}), S_OK);
        }
    }
    double PcmEnd() const { return double(tracks.TrackEnd(0)) / kSecond; }
    // The next event code within a second, 0 when none comes.
    int32_t NextEvent()
    {
        int32_t code = 0;
        intptr_t p1 = 0, p2 = 0;
        return graph->GetEvent(&code, &p1, &p2, 1000) == S_OK ? code : 0;
    }
    // (time, duration) of every packet of `stream` in the closed file, seconds.
    std::vector<std::pair<double, double>> Packets(int stream)
    {
        std::vector<std::pair<double, double>> got;
        AVFormatContext* in = nullptr;
        if (avformat_open_input(&in, file.c_str(), nullptr, nullptr) < 0)
            return got;
        avformat_find_stream_info(in, nullptr);
        AVPacket* p = av_packet_alloc();
        while (av_read_frame(in, p) >= 0) {
            if (p->stream_index == stream) {
                const AVRational tb = in->streams[stream]->time_base;
                got.emplace_back(double(p->pts) * av_q2d(tb), double(p->duration) * av_q2d(tb));
            }
            av_packet_unref(p);
        }
        av_packet_free(&p);
        avformat_close_input(&in);
        return got;
    }

    std::filesystem::path dir;
    std::string file;
    ComPtr<CFilterGraph> graph;
    ComPtr<TestSourceFilter> pcm, subpictures;
    OutputEncoder encoder;
    OutputTracks tracks;
    ComPtr<CTrackSink> sink;
};

TEST(TrackSink, PcmIsPlacedOnTheFilesTimeLine)
{
    struct Case {
        const char* name;
        int64_t origin, trimStart, trimStop;
        std::vector<std::pair<int64_t, int>> pushes;  // (start, ms)
        double end;                                    // where the track ends, seconds
    };
    const Case cases[] = {
        {"in step", 0, 0, 10 * kSecond, {{0, 1000}}, 1.0},
        {"late start: silence before it", 0, 0, 10 * kSecond, {{2000000, 1000}}, 1.2},
        {"within 50 ms as it comes", 0, 0, 10 * kSecond, {{300000, 1000}}, 1.0},
        {"trim start inside the sound", 0, 5000000, 10 * kSecond, {{0, 1000}}, 0.5},
        {"trim stop", 0, 0, 5000000, {{0, 1000}}, 0.5},
        {"an overlap is left out", 0, 0, 10 * kSecond, {{0, 1000}, {5000000, 400}, {10000000, 500}}, 1.5},
        // Within 50 ms of where the track has got to, samples are taken as they come.
        {"a small overlap is kept", 0, 0, 10 * kSecond, {{0, 1000}, {9600000, 100}}, 1.1},
        {"a later entry of a merged file", 2 * kSecond, 3 * kSecond, 10 * kSecond, {{3 * kSecond, 1000}}, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackRig rig;
        rig.sink->SetWindow(c.origin, c.trimStart, c.trimStop);
        ASSERT_EQ(rig.graph->Run(), S_OK);
        for (const auto& [start, ms] : c.pushes)
            rig.PushPcm(start, ms);
        EXPECT_NEAR(rig.PcmEnd(), c.end, 1e-6);
    }
}

TEST(TrackSink, SubpicturesLastUntilTheirStopOrTheNextUnit)
{
    TrackRig rig;
    rig.sink->SetWindow(10 * kSecond, 0, 6 * kSecond);
    ASSERT_EQ(rig.graph->Run(), S_OK);
    // 1 s with a stop after 88 ticks (1.0013 s); 3 s without a stop, ended by the unit at
    // 4 s; 5.5 s without a stop, ended by the window's end; 7 s lies outside the window.
    const std::vector<uint8_t> stopping = Unit(88), open = Unit(-1);
    ASSERT_EQ(rig.subpictures->PushSample({stopping, 1 * kSecond, 1 * kSecond + 1, true}), S_OK);
    ASSERT_EQ(rig.subpictures->PushSample({open, 3 * kSecond, 3 * kSecond + 1, true}), S_OK);
    // The next unit comes in two payloads, the second unstamped.
    std::vector<uint8_t> head(stopping.begin(), stopping.begin() + 5), tail(stopping.begin() + 5, stopping.end());
    ASSERT_EQ(rig.subpictures->PushSample({head, 4 * kSecond, 4 * kSecond + 1, true}), S_OK);
    ASSERT_EQ(rig.subpictures->PushSample({tail}), S_OK);
    ASSERT_EQ(rig.subpictures->PushSample({open, 55000000, 55000001, true}), S_OK);
    ASSERT_EQ(rig.subpictures->PushSample({stopping, 7 * kSecond, 7 * kSecond + 1, true}), S_OK);
    rig.subpictures->PushEndOfStream();
    rig.pcm->PushEndOfStream();
    EXPECT_EQ(rig.NextEvent(), EC_COMPLETE);
    rig.graph->Stop();
    ASSERT_TRUE(rig.encoder.Close()) << rig.encoder.LastError();
    const auto units = rig.Packets(1);
    const std::vector<std::pair<double, double>> expected = {{11, 88 * 1024 / 90000.0}, {13, 1}, {14, 88 * 1024 / 90000.0}, {15.5, 0.5}};
    ASSERT_EQ(units.size(), expected.size());
    for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_NEAR(units[i].first, expected[i].first, 0.002) << i;
        EXPECT_NEAR(units[i].second, expected[i].second, 0.002) << i;
    }
}

TEST(TrackSink, CompletionWaitsForEveryConnectedPin)
{
    TrackRig rig;
    rig.sink->SetWindow(0, 0, 10 * kSecond);
    ASSERT_EQ(rig.graph->Run(), S_OK);
    rig.PushPcm(0, 100);
    rig.pcm->PushEndOfStream();
    EXPECT_EQ(rig.NextEvent(), 0);
    rig.subpictures->PushEndOfStream();
    EXPECT_EQ(rig.NextEvent(), EC_COMPLETE);
    // Stopped and run again (the next entry): the pins may end once more.
    rig.graph->Stop();
    ASSERT_EQ(rig.graph->Run(), S_OK);
    rig.pcm->PushEndOfStream();
    rig.subpictures->PushEndOfStream();
    EXPECT_EQ(rig.NextEvent(), EC_COMPLETE);
}

}  // namespace
