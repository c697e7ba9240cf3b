// The whole splitter over arbitrary bytes: the bytes are served as a title through the DVD
// source (its reader over a scripted access library that lands seeks on sector starts, as
// the real one does), the MPEG splitter scans them and makes its outputs, every output goes
// to a sink that reads each sample, and the graph runs to the end of stream, seeks once into
// the middle and runs to the end again. That covers the demux loop with its worker and
// delivery threads, frame assembly, time-stamp repair, the seek probes and stream selection.
//
// Input: a 24-byte header, then the title's bytes.
//   [0]      flags: bits 0-1 the play window (0 none, 1 the whole title, 2 a trim window,
//            3 a trim window without the title's duration); bit 2 the last sector is padded
//            with zeros (else the title ends in the middle of it); bit 3 reading fails from
//            sector [1] on; bit 4 another audio track is chosen ([2]); bit 5 another subtitle
//            stream ([3]); bit 6 the seek comes while the first run is still going.
//   [4..7]   up to four audio stream ids of the title record, [8..9] two subpicture ids
//   [10..15] window start, length and title duration, 16 bits each in 100 ms units
//   [16]     cells of the title's navigation: 0 none (a plain program stream), else 1 to 8
//            cells of equal size (in whole sectors); [17] bit k: cell k's first time stamp
//            is not known; [18..19] each cell's play time in 100 ms units; [20..23] the
//            first cell's first time stamp (90 kHz), each next cell's is 1 s later.
// A hang (an end of stream that never comes) shows as the fuzzer's timeout.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demux/MpegSplitterFilter.h"
#include "dvd/DVDReader.h"
#include "graph/FilterGraph.h"
#include "harness/NullSink.h"

namespace {

constexpr size_t kHeader = 24;
constexpr DvdHandle kHandle = 1;
constexpr int64_t kSector = 2048;  // the library seeks to sector starts

// The title the scripted library serves. The library's table holds plain functions, so the
// title of the input being run is reached through this pointer: set before the graph is
// built, cleared after it is gone. CDVDStream calls the library under its own lock, which
// serialises every access to `position`.
struct FuzzTitle {
    const uint8_t* data = nullptr;
    int64_t size = 0;
    bool padded = false;
    int64_t failFrom = -1;  // byte offset where reading fails, -1: never
    DvdTitleInfo record{};
    std::vector<DvdAreaCell> cells;  // the navigation's cells; empty: none
    int64_t position = 0;
};
FuzzTitle* g_title = nullptr;

int64_t Sectors(int64_t bytes) { return (bytes + kSector - 1) / kSector; }

DvdHandle FakeOpen(const char*) { return kHandle; }
void FakeInfo(DvdHandle, DvdDiscInfo* info)
{
    info->titleCount = 1;
    info->titles[0] = g_title->record;
}
void FakeSetArea(DvdHandle, int, int) { g_title->position = 0; }
void FakeStopPos(DvdHandle, int, int) {}
int64_t FakeSeek(DvdHandle, int64_t offset, int)
{
    if (offset < 0)
        return -1;
    const int64_t end = g_title->padded ? Sectors(g_title->size) * kSector : g_title->size;
    g_title->position = std::min(offset / kSector * kSector, end);
    return g_title->position;
}
int FakeRead(DvdHandle, uint8_t* buffer, int count)
{
    FuzzTitle& t = *g_title;
    if (t.failFrom >= 0 && t.position >= t.failFrom)
        return -1;
    const int64_t end = t.padded ? Sectors(t.size) * kSector : t.size;
    const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, end - t.position));
    const int64_t real = std::max<int64_t>(0, std::min<int64_t>(n, t.size - t.position));
    if (real > 0)
        std::memcpy(buffer, t.data + t.position, size_t(real));
    if (n > real)
        std::memset(buffer + real, 0, size_t(n - real));
    t.position += n;
    return int(n);
}
void FakeClose(DvdHandle) {}
std::vector<DvdAreaCell> FakeCells(DvdHandle) { return g_title->cells; }
// Without addresses of the navigation units, the first byte of the cell holding the time.
int64_t FakeFindTime(DvdHandle, int64_t time, int64_t* unitStart)
{
    const std::vector<DvdAreaCell>& cells = g_title->cells;
    if (cells.empty())
        return -1;
    const DvdAreaCell* at = &cells.front();
    for (const DvdAreaCell& c : cells)
        if (c.start <= time)
            at = &c;
    if (time >= cells.back().start + cells.back().length) {
        if (unitStart)
            *unitStart = cells.back().start + cells.back().length;
        return cells.back().endByte;
    }
    if (unitStart)
        *unitStart = at->start;
    return at->firstByte;
}

const DvdLibrary kFuzzLibrary{FakeOpen,  FakeInfo,  FakeSetArea, FakeStopPos, FakeSeek,
                              FakeRead,  FakeClose, nullptr,     FakeCells,   FakeFindTime};

uint32_t AudioId(uint8_t b)
{
    if (b < 0x20)
        return 0;
    if (b >= 0xC0 && b <= 0xDF)
        return uint32_t(b) << 8;
    return 0xBD00u | b;
}

int64_t Units(const uint8_t* p) { return int64_t(p[0] << 8 | p[1]) * 100; }  // in ms

void Run(const uint8_t* data, size_t size)
{
    const uint8_t flags = data[0];
    FuzzTitle title;
    title.data = data + kHeader;
    title.size = int64_t(size - kHeader);
    title.padded = flags & 4;
    if (flags & 8)
        title.failFrom = int64_t(data[1]) * kSector;
    DvdTitleInfo& r = title.record;
    r.chapterCount = 1;
    r.chapterSectors[0] = uint32_t(Sectors(title.size));
    r.durationMs = double(Units(data + 14));
    for (int i = 0; i < 4; ++i)
        if (const uint32_t id = AudioId(data[4 + i]))
            r.audioStreamId[r.audioCount++] = id;
    for (int i = 0; i < 2; ++i)
        if (data[8 + i])
            r.subtitleStreamId[r.subtitleCount++] = 0xBD20u + (data[8 + i] & 0x1F);
    if (const int count = data[16] ? 1 + (data[16] - 1) % 8 : 0) {
        const int64_t sectors = Sectors(title.size);
        const int64_t perCell = std::max<int64_t>(1, sectors / count);
        const int64_t length = Units(data + 18) * 90;  // 90 kHz
        int64_t stamp = int64_t(uint32_t(data[20]) << 24 | uint32_t(data[21]) << 16 | uint32_t(data[22]) << 8 | data[23]);
        for (int k = 0; k < count && k * perCell < sectors; ++k) {
            DvdAreaCell c;
            c.firstByte = k * perCell * kSector;
            c.endByte = (k + 1 == count ? sectors : std::min(sectors, (k + 1) * perCell)) * kSector;
            c.start = k * length;
            c.length = length;
            c.firstPtm = (data[17] >> k) & 1 ? -1 : stamp;
            c.chapter = k;
            title.cells.push_back(c);
            stamp += 90000;
        }
    }
    g_title = &title;

    {
        ComPtr<CFilterGraph> graph = MakeCom<CFilterGraph>();
        ComPtr<CDVDReader> reader = MakeCom<CDVDReader>(kFuzzLibrary);
        ComPtr<CMpegSplitterFilter> splitter = MakeCom<CMpegSplitterFilter>();
        graph->AddFilter(reader.Get(), "DVD Source");
        graph->AddFilter(splitter.Get(), "Splitter");
        if (reader->SetDvdHandle(int32_t(kHandle)) != S_OK)
            std::abort();
        reader->SetArea(0, -1);
        int64_t durationMs = 0;
        reader->GetDuration(&durationMs);
        splitter->SetTitleStreams(&reader->DiscInfo().titles[0]);
        switch (flags & 3) {
        case 1: splitter->SetTimeWindow(0, durationMs, durationMs); break;
        case 2: splitter->SetTimeWindow(Units(data + 10), Units(data + 12), durationMs); break;
        case 3: splitter->SetTimeWindow(Units(data + 10), Units(data + 12), 0); break;
        default: break;
        }
        if (graph->ConnectDirect(reader->GetPin(0), splitter->GetPin(0), nullptr) == S_OK) {
            std::vector<ComPtr<NullSinkFilter>> sinks;
            for (int i = 0; i + 1 < splitter->GetPinCount(); ++i) {
                auto sink = MakeCom<NullSinkFilter>(nullptr, true);
                graph->AddFilter(sink.Get(), "Sink " + std::to_string(i));
                if (graph->ConnectDirect(splitter->GetPin(i), sink->Pin(), nullptr) != S_OK)
                    std::abort();  // the sink takes every type
                sinks.push_back(sink);
            }

            // The stream choice the conversion makes before it runs.
            int32_t count = 0;
            splitter->Count(&count);
            std::vector<int32_t> firstOfGroup(3, -1), groupSize(3, 0);
            for (int32_t i = 0; i < count; ++i) {
                CMediaType type;
                uint32_t infoFlags = 0, lcid = 0, group = 0;
                std::string name;
                if (splitter->Info(i, &type, &infoFlags, &lcid, &group, &name) == S_OK && group < 3) {
                    if (firstOfGroup[group] < 0)
                        firstOfGroup[group] = i;
                    ++groupSize[group];
                }
            }
            if ((flags & 16) && groupSize[1] > 0)
                splitter->Enable(firstOfGroup[1] + data[2] % groupSize[1], AMSTREAMSELECTENABLE_ENABLE);
            if ((flags & 32) && groupSize[2] > 0)
                splitter->Enable(firstOfGroup[2] + data[3] % groupSize[2], AMSTREAMSELECTENABLE_ENABLE);

            auto seekToMiddle = [&] {
                int64_t duration = 0;
                graph->GetDuration(&duration);
                int64_t middle = duration / 2;
                graph->SetPositions(&middle, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
            };
            if (graph->Run() == S_OK) {
                if (flags & 64)
                    seekToMiddle();
                for (auto& sink : sinks)
                    sink->WaitForEnd();
                if (!(flags & 64)) {
                    seekToMiddle();
                    for (auto& sink : sinks)
                        sink->WaitForEnd();
                }
            }
            graph->Stop();
        }
    }
    g_title = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Titles up to 1 MiB: one input stays well under a second.
    if (size < kHeader || size > kHeader + (1 << 20))
        return 0;
    Run(data, size);
    return 0;
}
