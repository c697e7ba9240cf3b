// preview-latency DISC VOB: how fast the preview shows pictures. The time from Play (loading the
// title, seeking to its start and running, as the main window does) to the first picture
// handed to the surface, and from a seek while playing to the next picture, over
// several positions of the disc's first title; beside ffmpeg decoding one picture at each of
// the same positions of the same VOB (`ffmpeg -ss T -i VOB -frames:v 1`, a fresh process as a
// user would run it). Medians are printed; the last line compares the seeks.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dvd/DvdAccess.h"
#include "filters/RegisterDecoders.h"
#include "graph/AudioOutput.h"
#include "preview/PreviewPlayer.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Counts the pictures it is handed and wakes a waiter.
class CountingSurface : public IVideoSurface {
public:
    void Present(std::shared_ptr<const VideoPicture>, const ZRect&) override
    {
        std::lock_guard lock(m_lock);
        ++m_count;
        m_changed.notify_all();
    }
    void Hide() override {}
    size_t Count()
    {
        std::lock_guard lock(m_lock);
        return m_count;
    }
    bool WaitBeyond(size_t count, int ms)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_count > count; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    size_t m_count = 0;
};

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Wall time of one ffmpeg run decoding one picture at `seconds`; negative when it fails.
double FfmpegOnePicture(const std::string& vob, double seconds)
{
    const std::string at = std::to_string(seconds);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Damaged-stream chatter of the decoders is not what is measured.
        if (!std::freopen("/dev/null", "w", stderr))
            _exit(126);
        execlp("ffmpeg", "ffmpeg", "-nostdin", "-v", "error", "-ss", at.c_str(), "-i", vob.c_str(), "-frames:v", "1",
               "-f", "null", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = MsSince(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: preview-latency DISC VOB\n");
        return 2;
    }
    const std::string disc = argv[1], vob = argv[2];
    const DvdHandle handle = MyDVDOpen(disc.c_str());
    if (!handle) {
        std::fprintf(stderr, "preview-latency: cannot open %s: %s\n", disc.c_str(), DvdLastError().c_str());
        return 1;
    }
    FilterRegistry registry;
    RegisterDecoders(registry);
    auto output = std::make_shared<CClockOnlyAudioOutput>();
    CountingSurface surface;
    std::string message;
    PreviewPlayer player(registry, [&](const std::string& text) { message = text; }, output);
    const ZRect area{0, 0, 296, 209};

    std::vector<double> firsts, seeks, peers;
    double duration = 0;
    const int runs = 9;
    for (int run = 0; run < runs; ++run) {
        if (!player.Build(handle, &surface, &area, {})) {
            std::fprintf(stderr, "preview-latency: cannot build the player: %s\n", message.c_str());
            return 1;
        }
        // Play as the main window does it: load the title, seek to its start, run.
        size_t before = surface.Count();
        auto start = Clock::now();
        if (!player.SelectTitle(0, -1)) {
            std::fprintf(stderr, "preview-latency: cannot load the first title: %s\n", message.c_str());
            return 1;
        }
        player.Seek(0);
        player.Run();
        duration = player.Duration();
        if (!surface.WaitBeyond(before, 5000)) {
            std::fprintf(stderr, "preview-latency: no picture after Run\n");
            return 1;
        }
        firsts.push_back(MsSince(start));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        // A position away from the start, different in every run.
        const double at = duration * (0.1 + 0.8 * run / (runs - 1));
        before = surface.Count();
        start = Clock::now();
        player.Seek(at);
        if (!surface.WaitBeyond(before, 5000)) {
            std::fprintf(stderr, "preview-latency: no picture after a seek to %.1f s\n", at);
            return 1;
        }
        seeks.push_back(MsSince(start));
        player.Stop();
        const double peer = FfmpegOnePicture(vob, at);
        if (peer < 0) {
            std::fprintf(stderr, "preview-latency: ffmpeg cannot decode %s at %.1f s\n", vob.c_str(), at);
            return 1;
        }
        peers.push_back(peer);
    }
    player.ReleaseAll();
    MyDVDClose(handle);

    const double first = Median(firsts), seek = Median(seeks), peer = Median(peers);
    std::printf("disc: %s (first title, %.1f s), %d runs, medians\n", disc.c_str(), duration, runs);
    std::printf("Play to the first picture:     %7.1f ms (goal: under 300 ms)\n", first);
    std::printf("seek to the next picture:      %7.1f ms (goal: under 150 ms)\n", seek);
    std::printf("ffmpeg -ss T -frames:v 1:      %7.1f ms\n", peer);
    std::printf("preview-latency: ours %.1f ms, ffmpeg %.1f ms, ratio %.2f\n", seek, peer, peer > 0 ? seek / peer : 0);
    return 0;
}
