// Throughput of a full ScanRange over a title's program stream (start-code search, header
// parsing and packet classification), beside ffprobe's probe of the same file.
// Usage: scanner-throughput FILE
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demux/MpegSplitterFile.h"
#include "harness/TestReaders.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const char* path = argv[1];
    auto source = MakeCom<FileReader>(path);
    if (!source->IsOpen()) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return 1;
    }
    HRESULT hr;
    CMpegSplitterFile scanner(source.Get(), hr);
    if (Failed(hr)) {
        std::fprintf(stderr, "scan of %s failed: 0x%08X\n", path, unsigned(hr));
        return 1;
    }
    const int64_t length = scanner.Length();
    const double mb = double(length) / 1e6;

    // Best of three full passes (the file is in the page cache after the first).
    double ours = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        scanner.ScanRange(0, length);
        ours = std::min(ours, Seconds(t0));
    }
    const std::string cmd = std::string("ffprobe -v error -show_streams -show_format '") + path + "' > /dev/null 2>&1";
    double peer = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "ffprobe failed on %s\n", path);
            return 1;
        }
        peer = std::min(peer, Seconds(t0));
    }
    std::printf("file: %s (%.1f MB), streams: %zu video, %zu audio, %zu subpicture\n", path, mb,
                scanner.StreamCount(kVideoStream), scanner.StreamCount(kAudioStream),
                scanner.StreamCount(kSubpictureStream));
    std::printf("full ScanRange: %.3f s; ffprobe probe: %.3f s\n", ours, peer);
    const double oursRate = mb / ours, peerRate = mb / peer;
    std::printf("scanner-throughput: ours %.1f MB/s, ffprobe %.1f MB/s, ratio %.2f\n", oursRate, peerRate,
                oursRate / peerRate);
    return 0;
}
