/*
 * Samples a DVD title at places spread over its length, decodes the MPEG-2 video found there with
 * libavcodec, and turns what it sees into either a field-structure verdict or a crop rectangle.
 * ReadPlace seeks the disc handle, keeps only whole program-stream sectors, pulls their video out,
 * waits for a sequence header and feeds PlaceDecoder, whose per-picture callback decides when a
 * place is done. AnalyzeTitleFields runs the pictures through an idet filter chain opened anew at
 * each place and tallies its verdicts and the stream's flags into FieldCounts for DecideFieldKind.
 * FindAutoCrop decodes key pictures only, measures one picture per place with MeasureBlackBands
 * and merges them with CombineBlackBands. Both analyses open the title area first and, once it is
 * open, call CloseTitle on every return, and each place starts no earlier than where the one
 * before stopped reading.
 */
#include "convert/TitleAnalysis.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "convert/SourceProbe.h"
#include "filters/VideoFilterChain.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
}

namespace {

constexpr int kFieldPlaces = 5;           // places read for the field analysis
// Pictures handed to idet at each place, not counting the skipped ones; the take callback ends the
// place when this many are taken.
constexpr int kFieldPicturesPerPlace = 40;
constexpr int kSkipAfterSeek = 3;         // pictures of an open GOP that may lack references
// At most 4 MiB are read at one place of the field analysis, whatever has been decoded by then.
constexpr int64_t kMaxBytesPerPlace = 4 << 20;
constexpr int kReadBlock = 64 * 1024;
// DVD sector size: seek offsets are rounded down to it, and only whole sectors are handed to the
// program-stream parser.
constexpr int kSector = 2048;

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// MPEG-2 video decoded from program stream bytes read at places of a title.
class PlaceDecoder {
public:
    // Every free call here accepts a member still null, so a decoder whose Open failed part way
    // can be destroyed.
    ~PlaceDecoder()
    {
        if (m_parser)
            av_parser_close(m_parser);
        avcodec_free_context(&m_ctx);
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
    }

    // `keyOnly`: only intra pictures are decoded (for the crop scan).
    bool Open(bool keyOnly)
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
        if (!codec)
            return false;
        m_ctx = avcodec_alloc_context3(codec);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (!m_ctx || !m_packet || !m_frame)
            return false;
        // Up to eight slice threads; hardware_concurrency may report 0, hence the floor of 1.
        m_ctx->thread_count = int(std::min(std::max(1u, std::thread::hardware_concurrency()), 8u));
        m_ctx->thread_type = FF_THREAD_SLICE;
        // AVDISCARD_NONKEY makes the decoder drop every picture that is not a key picture, so
        // `take` only sees intra pictures.
        if (keyOnly)
            m_ctx->skip_frame = AVDISCARD_NONKEY;
        if (avcodec_open2(m_ctx, codec, nullptr) < 0)
            return false;
        // The parser cuts the raw elementary stream into whole pictures for avcodec_send_packet.
        m_parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
        return m_parser != nullptr;
    }

    // Filled in by the decoder from the stream's sequence header, so it is only meaningful once a
    // picture has been decoded.
    AVRational FrameRate() const { return m_ctx->framerate; }

    // Forgets the place before: the next bytes come from somewhere else.
    void Reset()
    {
        // Dropping the decoder's references and re-creating the parser keeps a half-parsed picture
        // or a reference from the place before from being joined to the new bytes.
        avcodec_flush_buffers(m_ctx);
        if (m_parser)
            av_parser_close(m_parser);
        m_parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
    }

    // Decodes elementary stream bytes; `take` sees every picture and returns false to stop.
    // False once `take` stopped.
    bool Feed(const uint8_t* data, size_t size, const std::function<bool(AVFrame*)>& take)
    {
        while (size > 0 && m_parser) {
            uint8_t* out = nullptr;
            int outSize = 0;
            // av_parser_parse2 takes an int length, so each call is given at most 1 GiB of the
            // remaining bytes.
            const int used = av_parser_parse2(m_parser, m_ctx, &out, &outSize, data, int(std::min<size_t>(size, 1 << 30)),
                                              AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            // A parse error drops the rest of these bytes but still returns true, so the caller
            // goes on reading.
            if (used < 0)
                return true;
            data += used;
            size -= size_t(used);
            if (outSize > 0) {
                m_packet->data = out;
                m_packet->size = outSize;
                avcodec_send_packet(m_ctx, m_packet);
                // One packet may yield no picture yet or several; the loop drains whatever is
                // ready.
                while (avcodec_receive_frame(m_ctx, m_frame) >= 0) {
                    const bool more = take(m_frame);
                    // The frame is unreferenced as soon as `take` returns, so a callback that
                    // keeps a picture must clone it first.
                    av_frame_unref(m_frame);
                    if (!more)
                        return false;
                }
            } else if (used == 0) {
                break;
            }
        }
        return true;
    }

private:
    AVCodecContext* m_ctx = nullptr;
    AVCodecParserContext* m_parser = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
};

// Reads the title from byte `offset` (a sector start) and hands its video to `decoder` until
// `take` stops it, `maxBytes` are read or the title ends. Returns the offset reached.
int64_t ReadPlace(DvdHandle disc, int64_t offset, int64_t maxBytes, PlaceDecoder& decoder,
                  const std::function<bool(AVFrame*)>& take)
{
    // The position the seek returns, not the requested offset, is the base of the offset this
    // function reports.
    const int64_t reached = MyDVDSeek(disc, offset, 0);
    if (reached < 0)
        return -1;
    // Each place starts from a clean decoder, since its bytes do not continue the place before.
    decoder.Reset();
    std::vector<uint8_t> block(kReadBlock);
    std::vector<uint8_t> pending;  // bytes of a sector not yet complete
    std::vector<uint8_t> video;
    // The decoder is given the stream from its first sequence header on: a slice before it
    // cannot be decoded anyway.
    bool synced = false;
    int64_t read = 0;
    while (read < maxBytes) {
        const int got = MyDVDRead(disc, block.data(), kReadBlock);
        if (got <= 0)
            break;
        read += got;
        pending.insert(pending.end(), block.begin(), block.begin() + got);
        // Only whole sectors are parsed; the rest waits for the next read. Example: 904 bytes
        // pending plus a 5000-byte read make 5904, of which 4096 (two sectors) are parsed and 1808
        // kept.
        const size_t whole = pending.size() / kSector * kSector;  // packs never cross sectors
        video.clear();
        AppendProgramStreamVideo(pending.data(), whole, &video);
        pending.erase(pending.begin(), pending.begin() + long(whole));
        size_t from = 0;
        // Until the first sequence header is found, whole blocks of video are thrown away; from
        // then on every block is fed in full.
        if (!synced) {
            static const uint8_t kSequenceHeader[4] = {0, 0, 1, 0xB3};
            const auto at = std::search(video.begin(), video.end(), kSequenceHeader, kSequenceHeader + 4);
            if (at == video.end())
                continue;
            synced = true;
            from = size_t(at - video.begin());
        }
        // Feed returns false only when `take` asked to stop, which ends the place.
        if (!decoder.Feed(video.data() + from, video.size() - from, take))
            break;
    }
    // Counts every byte read, including a sector tail that was never parsed; callers use it as the
    // earliest start of their next place.
    return reached + read;
}

// The title's length in bytes and whether the title area could be set up.
struct TitleArea {
    int64_t bytes = 0;
    bool ok = false;
};

// Fails only on a null handle or an index outside 0 to kDvdMaxDiscTitles - 1. A length of 0 is
// still ok: the callers then skip their end-of-title check and every place starts at 0 or where
// the last one stopped.
TitleArea OpenTitle(DvdHandle disc, int titleIndex, const DvdTitleInfo& title)
{
    TitleArea area;
    if (!disc || titleIndex < 0 || titleIndex >= kDvdMaxDiscTitles)
        return area;
    MyDVDSetArea(disc, titleIndex, 0);
    MyDvdSetStopPos(disc, titleIndex + 1, 0);
    area.bytes = DvdTitleLengthBytes(title);
    area.ok = true;
    return area;
}

// Leaves the area at the title's start for whoever reads next.
void CloseTitle(DvdHandle disc, int titleIndex) { MyDVDSetArea(disc, titleIndex, 0); }

// A fraction of the title's length, rounded down to a sector start. Example: 1,000,000 bytes at
// 0.1 gives 100,000, which rounds down to 48 sectors, 98,304.
int64_t SectorAt(int64_t bytes, double fraction)
{
    const int64_t at = int64_t(double(bytes) * fraction);
    return std::max<int64_t>(0, at / kSector * kSector);
}

// A row (step 1) or column (step pitch) of `count` samples is a band when its sum stays within
// kBandMeanLuma per sample, which avoids a division, and at most count/64 samples exceed
// kBandPeakLuma; for a 720-wide row that allows 11 bright pixels.
bool IsLine(const uint8_t* p, ptrdiff_t step, int32_t count)
{
    int64_t sum = 0;
    int bright = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t v = p[i * step];
        sum += v;
        bright += v > kBandPeakLuma;
    }
    return sum <= int64_t(kBandMeanLuma) * count && bright <= count / 64;
}

}  // namespace

const char* FieldKindName(TitleFieldKind kind)
{
    switch (kind) {
    case TitleFieldKind::Progressive: return "progressive";
    case TitleFieldKind::SoftTelecine: return "soft telecine";
    case TitleFieldKind::Interlaced: return "interlaced";
    case TitleFieldKind::HardTelecine: return "hard telecine";
    default: return "unknown";
    }
}

// Example of the order rule: with 5 combed pictures idet is not trusted, and 20 top-first flags
// out of 40 pictures give 40 >= 40, so ties go to top first. With no pictures the order is top
// first and the kind Unknown.
TitleFieldKind DecideFieldKind(const FieldCounts& c, bool* topFieldFirst)
{
    const int combed = c.topFirst + c.bottomFirst;
    const int judged = combed + c.progressive;
    if (topFieldFirst) {
        if (combed >= 8)
            *topFieldFirst = c.topFirst >= c.bottomFirst;
        else
            *topFieldFirst = c.pictures == 0 || c.flaggedTopFirst * 2 >= c.pictures;
    }
    if (c.pictures == 0)
        return TitleFieldKind::Unknown;
    // With no combed picture at all this is true (0 >= 0), but the 30% combing test below then
    // fails. Example: 45 top first and 5 bottom first give 450 >= 450, steady.
    const bool steadyOrder = std::max(c.topFirst, c.bottomFirst) * 10 >= combed * 9;
    const bool flaggedProgressive = c.flaggedProgressive * 10 >= c.pictures * 9;
    const bool seenAtPlaces = c.combedPlaces >= 2 && c.combedPlaces * 2 >= c.judgedPlaces;
    if (judged >= kMinJudgedPictures && steadyOrder && (!flaggedProgressive || seenAtPlaces)) {
        const int repeated = c.repeatedTop + c.repeatedBottom;
        // Example: 200 pictures of which 30 repeat a field gives 3000 >= 3000; with 20 of 200
        // judged pictures combed, 200 >= 200, so hard telecine.
        if (c.codedFrameRate == 29970 && repeated * 100 >= c.pictures * 15 && combed * 10 >= judged)
            return TitleFieldKind::HardTelecine;
        if (combed * 10 >= judged * 3)
            return TitleFieldKind::Interlaced;
    }
    // Example: 100 pictures, 95 flagged progressive and 50 flagged to repeat a field: 500 lies
    // between 300 and 600, so soft telecine.
    const bool flaggedFilm = c.codedFrameRate == 29970 && c.flaggedProgressive * 10 >= c.pictures * 9 &&
                             c.flaggedRepeat * 10 >= c.pictures * 3 && c.flaggedRepeat * 10 <= c.pictures * 6;
    return flaggedFilm ? TitleFieldKind::SoftTelecine : TitleFieldKind::Progressive;
}

// Both telecine kinds report 23976; any other kind reports the coded rate, 0 when no picture ever
// set it.
int32_t TitleFieldAnalysis::FilmOrCodedFrameRate() const
{
    if (kind == TitleFieldKind::SoftTelecine || kind == TitleFieldKind::HardTelecine)
        return 23976;
    return counts.codedFrameRate;
}

bool AnalyzeTitleFields(DvdHandle disc, int titleIndex, const DvdTitleInfo& title, TitleFieldAnalysis* out)
{
    const auto started = std::chrono::steady_clock::now();
    *out = TitleFieldAnalysis{};
    const TitleArea area = OpenTitle(disc, titleIndex, title);
    if (!area.ok)
        return false;
    PlaceDecoder decoder;
    // One frame is reused for every picture pulled out of idet; countJudged unreferences it after
    // each one.
    AVFrame* judged = av_frame_alloc();
    if (!judged || !decoder.Open(false)) {
        av_frame_free(&judged);
        CloseTitle(disc, titleIndex);
        return false;
    }
    FieldCounts& c = out->counts;
    // Opened by the first usable picture of each place and closed after it, so idet's history
    // never joins pictures from two places.
    VideoFilterChain idet;
    // Counts idet's verdicts on the pictures it lets out.
    auto countJudged = [&] {
        // idet may hold pictures back, so pulling after each push and again after PushEnd collects
        // every verdict.
        while (idet.Pull(judged) > 0) {
            const AVDictionaryEntry* multiple = av_dict_get(judged->metadata, "lavfi.idet.multiple.current_frame", nullptr, 0);
            const AVDictionaryEntry* repeated = av_dict_get(judged->metadata, "lavfi.idet.repeated.current_frame", nullptr, 0);
            if (multiple) {
                const char* v = multiple->value;
                // Each comparison adds 0 or 1; any other verdict string adds nothing.
                c.topFirst += std::strcmp(v, "tff") == 0;
                c.bottomFirst += std::strcmp(v, "bff") == 0;
                c.progressive += std::strcmp(v, "progressive") == 0;
                c.undetermined += std::strcmp(v, "undetermined") == 0;
            }
            if (repeated) {
                c.repeatedTop += std::strcmp(repeated->value, "top") == 0;
                c.repeatedBottom += std::strcmp(repeated->value, "bottom") == 0;
            }
            av_frame_unref(judged);
        }
    };

    int64_t readUpTo = 0;  // places do not read the same bytes twice (short titles)
    for (int place = 0; place < kFieldPlaces; ++place) {
        // Places sit at 10%, 30%, 50%, 70% and 90% of the title, but never before where the
        // previous place stopped reading.
        const int64_t offset = std::max(SectorAt(area.bytes, (place + 0.5) / kFieldPlaces), readUpTo);
        if (area.bytes > 0 && offset >= area.bytes)
            break;
        int seen = 0, taken = 0;
        // A 29.97 picture in 100-nanosecond units (10,000,000 × 1001 / 30000 ≈ 333,667), kept when
        // the decoder reports no rate.
        int64_t frameDuration = 333667;
        // Tallies before this place, so the place's own judged and combed pictures can be told
        // apart afterwards.
        const int combedBefore = c.topFirst + c.bottomFirst, progressiveBefore = c.progressive;
        auto take = [&](AVFrame* frame) {
            // The first pictures after a seek are passed over; they still count toward `seen` but
            // never reach idet.
            if (++seen <= kSkipAfterSeek)
                return true;
            // Any other pixel format or an odd or empty size ends this place; the next place tries
            // again.
            if ((frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P) ||
                frame->width <= 0 || frame->height <= 0 || (frame->width & 1) || (frame->height & 1))
                return false;
            if (!idet.IsOpen()) {
                const AVRational rate = decoder.FrameRate();
                if (rate.num > 0 && rate.den > 0) {
                    // Rounded to the nearest unit. Example: 30000/1001 gives 29970 thousandths and
                    // a duration of 333,667; 25/1 gives 25000 and 400,000.
                    c.codedFrameRate = int32_t((int64_t(rate.num) * 1000 + rate.den / 2) / rate.den);
                    frameDuration = (int64_t(rate.den) * 10000000 + rate.num / 2) / rate.num;
                }
                if (!idet.Open("idet", frame->width, frame->height, frameDuration, 1))
                    return false;
            }
            // The chain was opened for the first picture's size, so a size change ends the place.
            if (frame->width != idet.Width() || frame->height != idet.Height())
                return false;
            ++c.pictures;
            c.flaggedProgressive += !frame->interlaced_frame;
            c.flaggedRepeat += frame->repeat_pict > 0;
            c.flaggedTopFirst += frame->top_field_first != 0;
            // The clone is needed because Feed unreferences the decoder's frame as soon as this
            // callback returns.
            AVFrame* copy = av_frame_clone(frame);
            if (!copy)
                return false;
            // Timestamps are made up, one frame duration apart from 0, since the chain restarts at
            // each place.
            copy->pts = int64_t(taken) * frameDuration;
            const bool pushed = idet.Push(copy);
            av_frame_free(&copy);
            if (!pushed)
                return false;
            countJudged();
            return ++taken < kFieldPicturesPerPlace;
        };
        const int64_t reached = ReadPlace(disc, offset, kMaxBytesPerPlace, decoder, take);
        // PushEnd lets idet release the pictures it still holds before the chain is closed for the
        // next place.
        if (idet.IsOpen()) {
            idet.PushEnd();
            countJudged();
            idet.Close();
        }
        if (taken > 0)
            ++out->places;
        const int combedHere = c.topFirst + c.bottomFirst - combedBefore;
        const int judgedHere = combedHere + c.progressive - progressiveBefore;
        // A place needs at least kMinJudgedAtPlace judged pictures to count, and counts as combed
        // when more than half were combed. Example: 16 combed of 30 judged gives 32 > 30.
        if (judgedHere >= kMinJudgedAtPlace) {
            ++c.judgedPlaces;
            c.combedPlaces += combedHere * 2 > judgedHere;
        }
        // A failed seek ends the analysis; otherwise the next place may not start before this
        // one's end.
        if (reached < 0)
            break;
        readUpTo = reached;
    }
    av_frame_free(&judged);
    CloseTitle(disc, titleIndex);
    // The kind is decided even when nothing was decoded; it is then Unknown.
    out->ok = c.pictures > 0;
    out->kind = DecideFieldKind(c, &out->topFieldFirst);
    out->seconds = Since(started);
    return out->ok;
}

PictureBands MeasureBlackBands(const uint8_t* luma, int pitch, int32_t width, int32_t height)
{
    PictureBands b;
    if (!luma || width <= 0 || height <= 0)
        return b;
    // Bands are counted from the top down until the first row that holds picture.
    while (b.top < height && IsLine(luma + ptrdiff_t(b.top) * pitch, 1, width))
        ++b.top;
    // Every row dark: the picture is marked dark and all four bands cover it whole, which
    // CombineBlackBands ignores.
    if (b.top == height) {
        b.dark = true;
        b.bottom = height;
        b.left = b.right = width;
        return b;
    }
    // Bounded by the rows left under the top band, so the two bands never overlap.
    while (b.bottom < height - b.top && IsLine(luma + ptrdiff_t(height - 1 - b.bottom) * pitch, 1, width))
        ++b.bottom;
    // Columns are judged between the horizontal bands only.
    const uint8_t* inner = luma + ptrdiff_t(b.top) * pitch;
    const int32_t rows = height - b.top - b.bottom;
    // Stepping by the pitch walks one column down the rows between the bands.
    while (b.left < width && IsLine(inner + b.left, pitch, rows))
        ++b.left;
    while (b.right < width - b.left && IsLine(inner + (width - 1 - b.right), pitch, rows))
        ++b.right;
    // Also dark when every column between the bands counts as a band.
    b.dark = b.left >= width;
    return b;
}

ZRect CombineBlackBands(const std::vector<PictureBands>& pictures, int32_t width, int32_t height)
{
    const ZRect whole{0, 0, width, height};
    if (width <= 0 || height <= 0)
        return whole;
    // Every edge needs three informative pictures or a quarter of those given, whichever is more.
    // Example: 24 pictures need 27 / 4 = 6; 5 pictures need 3.
    const int needed = std::max<int>(kMinInformativePictures, int(pictures.size() + 3) / 4);
    // One edge: the narrowest band among the pictures that tell something about it.
    auto edge = [&](auto band, int32_t side) {
        int informative = 0;
        int32_t narrowest = side;
        for (const PictureBands& p : pictures) {
            const int32_t b = band(p);
            // A band over a third of its side is ignored: on a 720-wide picture, anything over 240
            // columns.
            if (p.dark || b * 3 > side)
                continue;
            ++informative;
            narrowest = std::min(narrowest, b);
        }
        // Rounded down to even, so 11 becomes 10; too few informative pictures leave the edge
        // uncropped.
        return informative >= needed ? narrowest & ~1 : 0;
    };
    int32_t left = edge([](const PictureBands& p) { return p.left; }, width);
    int32_t right = edge([](const PictureBands& p) { return p.right; }, width);
    int32_t top = edge([](const PictureBands& p) { return p.top; }, height);
    int32_t bottom = edge([](const PictureBands& p) { return p.bottom; }, height);
    if ((width - left - right) * 3 < width)
        left = right = 0;
    if ((height - top - bottom) * 3 < height)
        top = bottom = 0;
    // The rectangle holds edges, not sizes. Example: a 720×576 picture with 72-row bands at top
    // and bottom gives {0, 72, 720, 504}.
    return ZRect{left, top, width - right, height - bottom};
}

bool FindAutoCrop(DvdHandle disc, int titleIndex, const DvdTitleInfo& title, AutoCropResult* out)
{
    const auto started = std::chrono::steady_clock::now();
    *out = AutoCropResult{};
    const TitleArea area = OpenTitle(disc, titleIndex, title);
    if (!area.ok)
        return false;
    PlaceDecoder decoder;
    if (!decoder.Open(true)) {
        CloseTitle(disc, titleIndex);
        return false;
    }
    std::vector<PictureBands> bands;
    int64_t readUpTo = 0;
    for (int place = 0; place < kCropPlaces; ++place) {
        const int64_t offset = std::max(SectorAt(area.bytes, (place + 0.5) / kCropPlaces), readUpTo);
        if (area.bytes > 0 && offset >= area.bytes)
            break;
        auto take = [&](AVFrame* frame) {
            // Pictures without luma are passed over and reading goes on.
            if (frame->width <= 0 || frame->height <= 0 || !frame->data[0])
                return true;
            // The first picture fixes the size, rounded down to even; later pictures of another
            // size are passed over.
            if (out->width == 0) {
                out->width = frame->width & ~1;
                out->height = frame->height & ~1;
            }
            if ((frame->width & ~1) != out->width || (frame->height & ~1) != out->height)
                return true;
            bands.push_back(MeasureBlackBands(frame->data[0], frame->linesize[0], out->width, out->height));
            // One picture measured per place is enough; returning false ends the place.
            return false;
        };
        // A key picture comes within a VOBU (at most a second); the cap covers the highest
        // DVD bit rate.
        const int64_t reached = ReadPlace(disc, offset, 2 << 20, decoder, take);
        if (reached < 0)
            break;
        readUpTo = reached;
    }
    CloseTitle(disc, titleIndex);
    out->pictures = int(bands.size());
    out->ok = !bands.empty();
    // With no picture measured, width and height stay 0 and the rectangle is {0, 0, 0, 0}.
    out->crop = CombineBlackBands(bands, out->width, out->height);
    out->seconds = Since(started);
    return out->ok;
}
