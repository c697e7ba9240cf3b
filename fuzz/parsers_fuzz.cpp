// Every header parser over arbitrary bytes: the first byte picks a start offset, the parsers
// then run one after another from there, each building its media description.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "demux/BaseSplitterFileEx.h"
#include "harness/TestReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte only picks a start offset from 0 to 15; the reader is given the bytes after
    // it, so a one-byte input gives an empty reader.
    const int64_t start = data[0] % 16;
    ComPtr<MemoryReader> reader = MakeCom<MemoryReader>(std::vector<uint8_t>(data + 1, data + size));
    HRESULT hr;
    CBaseSplitterFileEx f(reader.Get(), hr, 4096, false, true);
    if (Failed(hr))
        return 0;
    // The length limit handed to the parsers is the whole input size, one byte more than the
    // reader holds.
    const int64_t len = int64_t(size);
    CMediaType mt;
    // Each block seeks back here first, so every parser sees the same bytes wherever the one
    // before it stopped.
    auto at = [&]() { f.Seek(start); };

    { at(); PackHeader h; f.ReadPackHeader(h); }
    { at(); SystemHeader h; f.ReadSystemHeader(h); }
    // The PES header is read once for each of these stream codes.
    for (uint8_t code : {uint8_t(0xBD), uint8_t(0xBE), uint8_t(0xC0), uint8_t(0xE0), uint8_t(0xFD)}) {
        at();
        PesHeader h;
        f.ReadPesHeader(h, code);
    }
    { at(); TsPacketHeader h; if (f.ReadTsHeader(h, true)) { TsSectionHeader s; f.ReadTsSection(s); } }
    { at(); PvaHeader h; f.ReadPvaHeader(h, true); }
    { at(); SequenceHeader h; f.ReadSequenceHeader(h, len, &mt); }
    for (bool v25 : {false, true}) { at(); MpegAudioHeader h; f.ReadMpegAudio(h, len, v25, &mt); }
    { at(); AacHeader h; f.ReadAac(h, len, &mt); }
    { at(); Ac3Header h; f.ReadAc3(h, len, &mt); }
    { at(); DtsHeader h; f.ReadDts(h, len, &mt); }
    { at(); DvdLpcmHeader h; f.ReadDvdLpcm(h, &mt); }
    { at(); HdmvLpcmHeader h; f.ReadHdmvLpcm(h, &mt); }
    { at(); Ps2AudioHeader h; f.ReadPs2Audio(h, &mt); }
    { at(); AvcHeader h; f.ReadAvc(h, len, &mt); f.ReadAvc(h, len, &mt); }
    { at(); Vc1Header h; f.ReadVc1(h, len, &mt); }
    // One seek serves all six readers below, so each starts where the one before it left the
    // position.
    at();
    f.ReadDvdSubpicture(&mt);
    f.ReadSvcdSubpicture(&mt);
    f.ReadCvdSubpicture(&mt);
    f.ReadHdmvSubtitle(&mt, nullptr);
    f.ReadPs2Subtitle(&mt);
    f.ReadDvbSubtitle(&mt);
    // Bit counts run 0 to 64; the index modulo size stays in range even for a one-byte input.
    for (int i = 0; i < 8; ++i)
        f.ReadBits(int(data[i % size] % 65), data[(i + 1) % size] & 1);
    uint8_t code;
    while (f.NextStartCode(code, 1000)) {
    }
    return 0;
}
