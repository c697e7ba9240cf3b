/*
 * Pulls the payload of video stream 0xE0 out of program-stream packets, then walks the start codes
 * of that elementary stream. The first sequence header gives the size, coded rate and aspect, and
 * the sequence extension after it gives progressive_sequence. Each later picture coding extension
 * adds to the counts that SoftTelecine weighs. ReadTitleStart fills the buffer from the disc, and
 * ProbeTitleVideo chains the two.
 */
#include "convert/SourceProbe.h"

#include <algorithm>
#include <vector>

namespace {

// Frame rates of the sequence header's frame_rate_code, thousandths (13818-2 table 6-4).
constexpr int32_t kFrameRates[16] = {0, 23976, 24000, 25000, 29970, 30000, 50000, 59940, 60000,
                                     0, 0,     0,     0,     0,     0,     0};

constexpr size_t kMaxVideoBytes = 16 << 20;

// Offset of the next 00 00 01 prefix at or after `from`, or `size`.
size_t NextStartCode(const uint8_t* p, size_t size, size_t from)
{
    for (size_t i = from; i + 3 <= size; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1)
            return i;
    }
    return size;
}

}  // namespace

void AppendProgramStreamVideo(const uint8_t* p, size_t size, std::vector<uint8_t>* out)
{
    std::vector<uint8_t>& video = *out;
    size_t i = 0;
    // The cap counts from what `out` already holds and is checked before each packet, so the last
    // packet may carry the total past the cap.
    const size_t limit = video.size() + kMaxVideoBytes;
    while (i + 4 <= size && video.size() < limit) {
        i = NextStartCode(p, size, i);
        if (i + 4 > size)
            break;
        const uint8_t code = p[i + 3];
        if (code == 0xBA) {  // pack header
            if (i + 5 > size)
                break;
            if ((p[i + 4] & 0xC0) == 0x40) {  // MPEG-2: 14 bytes and stuffing
                if (i + 14 > size)
                    break;
                // Byte 13's low three bits are the stuffing length: with 0xF8 there, the next
                // header is 14 bytes on.
                i += 14 + (p[i + 13] & 0x07);
            } else {
                i += 12;
            }
            continue;
        }
        if (code == 0xB9) {  // program end
            i += 4;
            continue;
        }
        // Any other start code is not a packet here; stepping three bytes resumes the prefix
        // search.
        if (code < 0xBB) {  // not a system start code: look further
            i += 3;
            continue;
        }
        if (i + 6 > size)
            break;
        // The length counts the bytes after these six: 0x07EC is 2028, so the packet ends 2034
        // bytes after its prefix, clamped to the buffer.
        const size_t length = size_t(p[i + 4]) << 8 | p[i + 5];
        const size_t end = std::min(size, i + 6 + length);
        if (code == 0xE0) {
            size_t h = i + 6;
            // Skips three fixed bytes plus header_data_length: with 5 there, the payload starts 14
            // bytes after the prefix.
            if (h < end && (p[h] & 0xC0) == 0x80) {  // MPEG-2 PES header
                if (h + 3 <= end)
                    h += 3 + p[h + 2];
                else
                    h = end;
            } else {  // MPEG-1: stuffing, buffer size, time stamps
                while (h < end && p[h] == 0xFF)
                    ++h;
                if (h < end && (p[h] & 0xC0) == 0x40)
                    h += 2;
                if (h < end) {
                    if ((p[h] & 0xF0) == 0x20)
                        h += 5;
                    else if ((p[h] & 0xF0) == 0x30)
                        h += 10;
                    else
                        h += 1;
                }
            }
            if (h < end)
                video.insert(video.end(), p + h, p + end);
        }
        // Each packet is skipped whole, so start codes inside other streams' payload are never
        // read as headers.
        i = end;
    }
}

bool SourceVideoProbe::SoftTelecine() const
{
    // Take 100 pictures, 95 progressive and 40 repeating a field: 950 >= 900 and 300 <= 400 <=
    // 600, so this counts as soft telecine; 20 repeats would fail.
    if (codedFrameRate != 29970 || pictures < 12)
        return false;
    return progressiveFrames * 10 >= pictures * 9 && repeatFirstField * 10 >= pictures * 3 &&
           repeatFirstField * 10 <= pictures * 6;
}

int32_t SourceVideoProbe::DisplayFrameRate() const
{
    return SoftTelecine() ? 23976 : codedFrameRate;
}

void ProbeProgramStream(const uint8_t* data, size_t size, SourceVideoProbe* out)
{
    *out = SourceVideoProbe{};
    if (!data || size == 0)
        return;
    std::vector<uint8_t> es;
    AppendProgramStreamVideo(data, size, &es);
    const uint8_t* p = es.data();
    const size_t n = es.size();
    bool extensionExpected = false;
    for (size_t i = NextStartCode(p, n, 0); i + 4 <= n; i = NextStartCode(p, n, i + 4)) {
        const uint8_t code = p[i + 3];
        const uint8_t* b = p + i + 4;
        const size_t left = n - (i + 4);
        if (code == 0xB3) {
            // Only the first sequence header is read; repeats leave found, size and
            // extensionExpected as they are.
            if (left < 4 || out->found)
                continue;
            out->found = true;
            // Bytes 0x2D 0x01 0xE0 give width 0x2D0 = 720 and height 0x1E0 = 480.
            out->width = int32_t(b[0]) << 4 | b[1] >> 4;
            out->height = int32_t(b[1] & 0x0F) << 8 | b[2];
            out->codedFrameRate = kFrameRates[b[3] & 0x0F];
            extensionExpected = true;
            // The aspect code is a display aspect when a sequence extension follows (MPEG-2),
            // a pel aspect otherwise.
            const size_t next = NextStartCode(p, n, i + 4);
            // The test next + 5 <= n keeps the extension id byte in range before it is compared.
            out->mpeg2 = next + 5 <= n && p[next + 3] == 0xB5 && (p[next + 4] >> 4) == 1;
            out->display = MpegSequenceDisplayAspect(out->width, out->height, b[3] >> 4, out->mpeg2);
        } else if (code == 0xB5 && left >= 5) {
            const int id = b[0] >> 4;
            if (id == 1 && extensionExpected) {
                out->progressiveSequence = (b[1] & 0x08) != 0;
                extensionExpected = false;
            } else if (id == 8 && out->found) {
                ++out->pictures;
                out->topFieldFirst += (b[3] & 0x80) != 0;
                out->repeatFirstField += (b[3] & 0x02) != 0;
                out->progressiveFrames += (b[4] & 0x80) != 0;
            }
        }
    }
}

bool ReadTitleStart(DvdHandle disc, int titleIndex, int64_t maxBytes, std::vector<uint8_t>* bytes)
{
    bytes->clear();
    if (!disc || titleIndex < 0 || maxBytes <= 0)
        return false;
    MyDVDSetArea(disc, titleIndex, 0);
    MyDvdSetStopPos(disc, titleIndex + 1, 0);
    bytes->reserve(size_t(std::min<int64_t>(maxBytes, 64 << 20)));
    uint8_t block[10240];
    // The size is checked before each read, so the buffer may pass maxBytes by less than one
    // 10240-byte block.
    while (int64_t(bytes->size()) < maxBytes) {
        const int got = MyDVDRead(disc, block, int(sizeof block));
        if (got <= 0)
            break;
        bytes->insert(bytes->end(), block, block + got);
    }
    // Leave the area at the title's start for whoever reads next.
    MyDVDSetArea(disc, titleIndex, 0);
    // Returns true on any bytes at all, even far fewer than were asked for.
    return !bytes->empty();
}

bool ProbeTitleVideo(DvdHandle disc, int titleIndex, int64_t maxBytes, SourceVideoProbe* out)
{
    *out = SourceVideoProbe{};
    std::vector<uint8_t> bytes;
    if (!ReadTitleStart(disc, titleIndex, maxBytes, &bytes))
        return false;
    ProbeProgramStream(bytes.data(), bytes.size(), out);
    return out->found;
}
