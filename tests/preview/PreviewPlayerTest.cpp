// The preview player on the authored discs, with a surface that records what it was handed and
// the clock-only sound output: pictures come at their times, pause holds them, a seek shows
// its first picture at once, the sound of the chosen track plays with the pictures.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "filters/RegisterDecoders.h"
#include "graph/AudioRenderer.h"
#include "preview/PreviewPlayer.h"
#include "preview/Snapshot.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Keeps every picture's time, its mean luma and when it was handed over.
class RecordingSurface : public IVideoSurface {
public:
    struct Shown {
        REFERENCE_TIME time;
        double luma;
        int64_t atNs;
        int width, height;
        AspectRatio display;
    };
    void Present(std::shared_ptr<const VideoPicture> picture, const ZRect&) override
    {
        double sum = 0;
        const size_t n = size_t(picture->width) * picture->height;
        for (size_t i = 0; i < n; i += 97)
            sum += picture->yv12[i];
        std::lock_guard lock(m_lock);
        m_shown.push_back({picture->time, sum / double((n + 96) / 97), NowNs(), picture->width, picture->height,
                           picture->display});
        m_changed.notify_all();
    }
    void Hide() override {}

    std::vector<Shown> Shown_()
    {
        std::lock_guard lock(m_lock);
        return m_shown;
    }
    size_t Count()
    {
        std::lock_guard lock(m_lock);
        return m_shown.size();
    }
    void Clear()
    {
        std::lock_guard lock(m_lock);
        m_shown.clear();
    }
    // Waits until more than `count` pictures came; false after `ms`.
    bool WaitBeyond(size_t count, int ms)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_shown.size() > count; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Shown> m_shown;
};

// The first channel of what the clock-only output played, with the time each chunk began.
struct SoundRecord {
    std::mutex lock;
    std::vector<int16_t> samples;
    std::vector<std::pair<size_t, int64_t>> chunks;  // first sample index, plays at (ns)
    int channels = 2;
};

std::string Disc(const std::string& name) { return std::string(ZDR_TEST_DISCS) + "/" + name + "/disc.iso"; }

class Player : public testing::Test {
protected:
    void SetUp() override
    {
        RegisterDecoders(registry);
        output = std::make_shared<CClockOnlyAudioOutput>();
        output->SetTap([this](const uint8_t* pcm, size_t bytes, int64_t playsAt) {
            std::lock_guard lock(sound.lock);
            const int channels = std::max(1, output->Channels());
            sound.channels = channels;
            sound.chunks.emplace_back(sound.samples.size(), playsAt);
            const int16_t* s = reinterpret_cast<const int16_t*>(pcm);
            for (size_t i = 0; i + size_t(channels) <= bytes / 2; i += size_t(channels))
                sound.samples.push_back(s[i]);
        });
        player = std::make_unique<PreviewPlayer>(registry, [this](const std::string& text) { messages.push_back(text); },
                                                 output);
    }
    void TearDown() override
    {
        player.reset();
        for (DvdHandle h : opened)
            MyDVDClose(h);
    }
    DvdHandle Open(const std::string& name)
    {
        const DvdHandle h = MyDVDOpen(Disc(name).c_str());
        EXPECT_NE(h, 0u) << DvdLastError();
        opened.push_back(h);
        return h;
    }
    void Load(const std::string& disc, int title)
    {
        const ZRect area{0, 0, 640, 360};
        ASSERT_TRUE(player->Build(Open(disc), &surface, &area, {})) << (messages.empty() ? "" : messages.back());
        ASSERT_TRUE(player->SelectTitle(title, -1)) << (messages.empty() ? "" : messages.back());
    }
    // The frequency of the recorded tone from its rising zero crossings after `fromSample`.
    double ToneAfter(size_t fromSample)
    {
        std::lock_guard lock(sound.lock);
        long first = -1, last = -1, crossings = 0;
        for (size_t i = fromSample + 1; i < sound.samples.size(); ++i) {
            if (sound.samples[i - 1] < 0 && sound.samples[i] >= 0) {
                if (first < 0)
                    first = long(i);
                last = long(i);
                ++crossings;
            }
        }
        const int rate = output->SampleRate();
        return crossings > 1 && rate > 0 ? double(crossings - 1) * rate / double(last - first) : 0;
    }

    FilterRegistry registry;
    std::shared_ptr<CClockOnlyAudioOutput> output;
    SoundRecord sound;
    RecordingSurface surface;
    std::vector<std::string> messages;
    std::vector<DvdHandle> opened;
    std::unique_ptr<PreviewPlayer> player;
};

TEST_F(Player, PlaysAtTheTitlesPaceAndPauseHoldsThePicture)
{
    Load("sample", 0);
    ASSERT_EQ(player->Run(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double position = player->CurrentPosition();
    EXPECT_NEAR(position, 1.5, 0.25);
    const auto shown = surface.Shown_();
    ASSERT_GE(shown.size(), 30u);
    // Pictures come at their times: about 45 in 1.5 s at 29.97, not the whole 8 s title.
    EXPECT_LE(shown.size(), 50u);
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_GT(shown[i].time, shown[i - 1].time);
    EXPECT_EQ(shown.back().display, (AspectRatio{16, 9}));

    ASSERT_EQ(player->Pause(), S_OK);
    const size_t held = surface.Count();
    const double heldAt = player->CurrentPosition();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_LE(surface.Count(), held + 1);
    EXPECT_NEAR(player->CurrentPosition(), heldAt, 0.01);
    ASSERT_EQ(player->Run(), S_OK);
    EXPECT_TRUE(surface.WaitBeyond(held + 3, 2000));
    EXPECT_NEAR(player->CurrentPosition(), heldAt + 0.1, 0.3);
    // A loaded machine may miss a picture's time now and then; most are shown.
    EXPECT_LT(player->VideoRendererFilter()->PicturesDropped(), int64_t(surface.Count() / 10 + 3));
}

TEST_F(Player, SeekShowsItsFirstPictureAtOnceAlsoWhilePaused)
{
    Load("sample", 0);
    ASSERT_EQ(player->Pause(), S_OK);
    ASSERT_TRUE(surface.WaitBeyond(0, 2000));  // the first picture shows while paused
    surface.Clear();
    const auto asked = Clock::now();
    ASSERT_TRUE(player->Seek(5.67));
    ASSERT_TRUE(surface.WaitBeyond(0, 2000));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - asked).count(), 0.5);
    EXPECT_NEAR(player->CurrentPosition(), 5.67, 1e-6);
    // The picture shown is the one at the asked time (times count from the seek), not the
    // first of the unit the reading started from.
    const auto first = surface.Shown_().front();
    EXPECT_LE(first.time, 0);
    EXPECT_GT(first.time, -400000) << first.time;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(surface.Count(), 1u);  // paused: one picture only

    // While running, a seek goes on playing from there.
    ASSERT_EQ(player->Run(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    surface.Clear();
    ASSERT_TRUE(player->Seek(2.0));
    ASSERT_TRUE(surface.WaitBeyond(5, 2000));
    EXPECT_NEAR(player->CurrentPosition(), 2.2, 0.25);
    EXPECT_TRUE(player->IsRunning());
}

TEST_F(Player, StopAndPlayAgainAndTheEndCompletes)
{
    Load("short-first", 0);
    ASSERT_EQ(player->Run(), S_OK);
    ASSERT_TRUE(surface.WaitBeyond(5, 3000));
    ASSERT_EQ(player->Stop(), S_OK);
    EXPECT_TRUE(player->IsStopped());
    surface.Clear();
    ASSERT_TRUE(player->Seek(0));
    ASSERT_EQ(player->Run(), S_OK);
    ASSERT_TRUE(surface.WaitBeyond(5, 3000));
    // The title (2.5 s) plays to its end: the graph passes one completion once both renderers
    // have completed (no notify callback: the default handling), after the last picture.
    int completions = 0;
    const auto until = Clock::now() + std::chrono::seconds(6);
    while (completions < 1 && Clock::now() < until) {
        int32_t code;
        intptr_t p1, p2;
        while (player->NextEvent(&code, &p1, &p2))
            completions += code == EC_COMPLETE;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(completions, 1);
    EXPECT_NEAR(player->CurrentPosition(), 2.5, 0.3);
}

TEST_F(Player, TitleWithoutSoundPlaysItsPictures)
{
    Load("noaudio", 0);
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(player->Run(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const size_t n = surface.Count();
    EXPECT_GE(n, 20u);  // PAL, 25 per second
    EXPECT_LE(n, 32u);
    EXPECT_EQ(player->AudioRendererFilter()->Graph(), nullptr);
}

TEST_F(Player, PicturesAndBeepsMeetWithinFortyMilliseconds)
{
    Load("flash", 0);
    ASSERT_EQ(player->Run(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    player->Stop();

    std::vector<int64_t> flashes;
    bool white = false;
    for (const auto& s : surface.Shown_()) {
        if (s.luma > 128 && !white)
            flashes.push_back(s.atNs);
        white = s.luma > 128;
    }
    std::vector<int64_t> beeps;
    {
        std::lock_guard lock(sound.lock);
        const int rate = output->SampleRate();
        ASSERT_GT(rate, 0);
        size_t quiet = size_t(rate);
        size_t chunk = 0;
        for (size_t i = 0; i < sound.samples.size(); ++i) {
            while (chunk + 1 < sound.chunks.size() && sound.chunks[chunk + 1].first <= i)
                ++chunk;
            if (std::abs(sound.samples[i]) > 1600) {
                if (quiet >= size_t(rate) * 3 / 10) {
                    const auto& c = sound.chunks[chunk];
                    beeps.push_back(c.second + int64_t(i - c.first) * 1000000000 / rate);
                }
                quiet = 0;
            } else {
                ++quiet;
            }
        }
    }
    ASSERT_GE(flashes.size(), 4u);
    ASSERT_GE(beeps.size(), 4u);
    size_t matched = 0;
    for (int64_t f : flashes) {
        int64_t best = INT64_MAX;
        for (int64_t b : beeps)
            best = std::min<int64_t>(best, std::llabs(b - f));
        if (best < 500000000) {
            ++matched;
            EXPECT_LE(best, 40000000) << "flash at " << (f - flashes.front()) / 1e6 << " ms";
        }
    }
    EXPECT_GE(matched, 4u);
}

TEST_F(Player, ChoosingAnotherAudioTrackChangesTheSound)
{
    Load("sample", 0);
    StreamList streams;
    ASSERT_TRUE(player->ListStreams(&streams));
    ASSERT_EQ(streams.audioCount, 2);
    ASSERT_EQ(player->Run(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_NEAR(ToneAfter(4800), 500, 10);  // track 0: 500 Hz

    size_t from;
    {
        std::lock_guard lock(sound.lock);
        from = sound.samples.size();
    }
    ASSERT_TRUE(player->SwitchStream(streams.audio[1].index));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // Heard at once: what the output queued of the old track was dropped by the seek.
    EXPECT_NEAR(ToneAfter(from + 4800), 750, 10);  // track 1: 750 Hz
    EXPECT_TRUE(player->IsRunning());
}

TEST_F(Player, SnapshotsInTheDisplayedShape)
{
    std::string error;
    EXPECT_FALSE(player->Snapshot("/tmp/none.bmp", &error));
    Load("sample", 0);
    ASSERT_EQ(player->Pause(), S_OK);
    ASSERT_TRUE(surface.WaitBeyond(0, 2000));
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zdr-snap-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const char* name : {"a.bmp", "a.JPG", "a.gif"}) {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(player->Snapshot(path, &error)) << error;
        const std::string probe = "ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                                  path + "' 2>/dev/null";
        FILE* p = popen(probe.c_str(), "r");
        char line[128] = {};
        ASSERT_TRUE(p && std::fgets(line, sizeof line, p));
        pclose(p);
        EXPECT_NE(std::string(line).find("854,480"), std::string::npos) << name << ": " << line;
    }
    EXPECT_FALSE(player->Snapshot((dir / "a.png").string(), &error));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.png"));
    // Each file took its name once complete: no partial file is left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 3);
    std::filesystem::remove_all(dir);
}

long ResidentKb()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Load, play, seek, pause, stop and the next title, over and over.
TEST_F(Player, ManyCyclesWithoutHangOrGrowth)
{
    const DvdHandle disc = Open("many");
    const ZRect area{0, 0, 320, 240};
    long settled = 0;
    for (int cycle = 0; cycle < 300; ++cycle) {
        if (cycle % 50 == 0) {
            ASSERT_TRUE(player->Build(disc, &surface, &area, {}));
        }
        ASSERT_TRUE(player->SelectTitle(cycle % 32, -1)) << cycle;
        const size_t before = surface.Count();
        ASSERT_EQ(player->Run(), S_OK);
        switch (cycle % 4) {
        case 0: ASSERT_TRUE(player->Seek(1.5)); break;
        case 1: ASSERT_EQ(player->Pause(), S_OK); break;
        case 2: ASSERT_TRUE(player->Seek(0.2)); ASSERT_EQ(player->Pause(), S_OK); break;
        default: break;
        }
        ASSERT_TRUE(surface.WaitBeyond(before, 3000)) << "cycle " << cycle;
        ASSERT_EQ(player->Stop(), S_OK);
        if (cycle == 50)
            settled = ResidentKb();
        surface.Clear();
    }
    EXPECT_LT(ResidentKb() - settled, 20000) << "resident grew from " << settled << " kB";
}

}  // namespace
