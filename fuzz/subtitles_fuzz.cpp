// The input paths of subtitles read as text, over arbitrary bytes:
//   - DVD subpicture payloads (the first byte sets the payload length) gathered into units,
//     their control sequences read, each unit decoded with a palette and cleaned for the
//     recogniser (everything the recogniser is given);
//   - the same bytes as MPEG-2 video payloads: caption user data taken out and decoded as
//     CEA-608 captions of both fields.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "filters/CaptionUserData.h"
#include "filters/Eia608Decoder.h"
#include "filters/SubpictureCleaning.h"
#include "filters/SubpictureDecoder.h"
#include "filters/SubpictureUnits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t step = size_t(data[0]) * 8 + 1;
    ++data;
    --size;

    static const uint32_t kPalette[16] = {0x108080, 0xEB8080, 0x808080, 0x2B8080, 0x51F05A, 0x90223A,
                                          0x29F06E, 0xD21092, 0x6ADECA, 0xA910A6, 0x10A0B0, 0x708080,
                                          0x3080C0, 0xC08040, 0x50A050, 0xB06080};
    SubpictureUnitAssembler assembler;
    SubpictureDecoder decoder;
    decoder.SetPalette(kPalette);
    CaptionExtractor captions;
    Eia608Decoder field1, field2;
    for (size_t at = 0; at < size; at += step) {
        const size_t n = std::min(step, size - at);
        std::vector<SubpictureUnitAssembler::Unit> units;
        assembler.Add(data + at, n, at % 3 == 0, int64_t(at) * 1000, &units);
        for (const SubpictureUnitAssembler::Unit& u : units) {
            SubpictureControl control;
            ParseSubpictureControl(u.data.data(), u.data.size(), &control);
            DecodedSubpicture picture;
            if (decoder.Decode(u.data.data(), u.data.size(), &picture)) {
                GreyImage image;
                CleanSubpictureText(picture, 3, 20, &image);
            }
        }
        std::vector<CaptionPair> pairs;
        captions.Add(data + at, n, at % 2 == 0, int64_t(at) * 333667, &pairs);
        for (const CaptionPair& p : pairs)
            (p.field == 1 ? field1 : field2).Add(p.first, p.second, p.time);
    }
    std::vector<CaptionPair> pairs;
    captions.Finish(&pairs);
    for (const CaptionPair& p : pairs)
        (p.field == 1 ? field1 : field2).Add(p.first, p.second, p.time);
    field1.Finish(0);
    field2.Finish(0);
    return 0;
}
