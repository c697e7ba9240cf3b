// The stream scanner over an arbitrary byte stream: detection, the initial scan, then a
// full range scan and a time-stamp search for every stream it found.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "demux/MpegSplitterFile.h"
#include "harness/TestReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ComPtr<MemoryReader> reader = MakeCom<MemoryReader>(std::vector<uint8_t>(data, data + size));
    const TitleStreams record{{0xBD80, 0xC000}, {0xBD20}};
    HRESULT hr;
    CMpegSplitterFile f(reader.Get(), hr, size % 2 ? &record : nullptr);
    if (Failed(hr))
        return 0;
    f.ScanRange(0, f.Length());
    for (int kind = 0; kind < kStreamKindCount; ++kind) {
        for (const SplitterStream& s : f.Streams(kind)) {
            f.Seek(0);
            f.FindNextPts(s.Key());
        }
    }
    f.Seek(int64_t(size / 2));
    f.ClassifyPacket(0, 0xBD, int64_t(size / 2));
    return 0;
}
