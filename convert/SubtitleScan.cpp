/*
 * Caption probing extracts caption byte pairs from a program stream's video payload and gives each
 * field's pairs to its own decoder, to see which field wrote text. SubpictureCounter routes
 * subpicture packets of private stream 1, by sub-stream, to entries of m_streams that persist
 * across Add calls, and counts the units that show and those that are forced.
 */
#include "convert/SubtitleScan.h"

#include <algorithm>

#include "convert/SourceProbe.h"
#include "filters/CaptionUserData.h"
#include "filters/Eia608Decoder.h"

void ProbeProgramStreamCaptions(const uint8_t* data, size_t size, TitleCaptions* out)
{
    *out = TitleCaptions{};
    std::vector<uint8_t> video;
    AppendProgramStreamVideo(data, size, &video);
    CaptionExtractor extractor;
    std::vector<CaptionPair> pairs;
    extractor.Add(video.data(), video.size(), false, 0, &pairs);
    extractor.Finish(&pairs);
    Eia608Decoder field1, field2;
    // Pairs of field 1 go to field1; every other field value goes to field2.
    for (const CaptionPair& p : pairs)
        (p.field == 1 ? field1 : field2).Add(p.first, p.second, p.time);
    // present comes from the extractor alone, so captions with no text still offer CC1.
    out->present = extractor.SawCaptions();
    out->field1Text = field1.SawText();
    out->field2Text = field2.SawText();
}

bool ProbeTitleCaptions(DvdHandle disc, int titleIndex, int64_t maxBytes, TitleCaptions* out)
{
    *out = TitleCaptions{};
    std::vector<uint8_t> bytes;
    if (!ReadTitleStart(disc, titleIndex, maxBytes, &bytes))
        return false;
    ProbeProgramStreamCaptions(bytes.data(), bytes.size(), out);
    // Returns true once bytes were read, whether or not captions were found.
    return true;
}

void SubpictureCounter::Add(const uint8_t* p, size_t size)
{
    size_t i = 0;
    while (i + 6 <= size) {
        if (!(p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1)) {
            ++i;
            continue;
        }
        const uint8_t code = p[i + 3];
        if (code == 0xBA) {  // pack header (MPEG-2: 14 bytes and stuffing)
            if (i + 14 > size)
                break;
            i += (p[i + 4] & 0xC0) == 0x40 ? 14 + (p[i + 13] & 0x07) : 12;
            continue;
        }
        if (code < 0xBB) {
            i += 3;
            continue;
        }
        // The packet's end is clamped to the block's size.
        const size_t end = std::min(size, i + 6 + (size_t(p[i + 4]) << 8 | p[i + 5]));
        if (code == 0xBD && i + 9 <= end && (p[i + 6] & 0xC0) == 0x80) {
            const bool timed = (p[i + 7] & 0x80) != 0;
            // h is the sub-stream byte past the header data: sub-stream 0x21 gives id 0xBD21.
            const size_t h = i + 9 + p[i + 8];
            if (h < end && p[h] >= 0x20 && p[h] <= 0x3F) {
                const uint32_t id = 0xBD00 | p[h];
                // The entry persists across Add calls, so one assembler sees a stream's packets
                // from every block.
                Stream& s = m_streams[id];
                s.count.streamId = id;
                std::vector<SubpictureUnitAssembler::Unit> units;
                s.assembler.Add(p + h + 1, end - h - 1, timed, 0, &units);
                for (const SubpictureUnitAssembler::Unit& u : units) {
                    SubpictureControl control;
                    // Units that fail to parse or show nothing are not counted at all.
                    if (!ParseSubpictureControl(u.data.data(), u.data.size(), &control) || !control.shows)
                        continue;
                    ++s.count.units;
                    s.count.forced += control.forced ? 1 : 0;
                }
            }
        }
        i = end;
    }
}

std::vector<SubpictureStreamCount> SubpictureCounter::Counts() const
{
    std::vector<SubpictureStreamCount> out;
    for (const auto& [id, s] : m_streams)
        out.push_back(s.count);
    return out;
}
