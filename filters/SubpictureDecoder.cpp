/*
 * Wraps libavcodec's DVD subtitle decoder: one subpicture unit goes in, and rectangles of palette
 * indices with a YUV colour and alpha per index come out. Open builds the codec context lazily on
 * the first Decode and Reset frees it, so a palette given to SetPalette takes effect from the next
 * unit. The disc's YCrCb palette is turned into the RGB list the codec's palette option takes. The
 * codec's ARGB colours are turned back into BT.601 YUV for blending and cleaning.
 */
#include "filters/SubpictureDecoder.h"

#include <algorithm>
#include <cstdio>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

namespace {

// Rounds to the nearest value and saturates, so conversions slightly out of range give 0 or 255.
inline uint8_t Clamp255(double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : int(v + 0.5)); }

}  // namespace

SubpictureDecoder::SubpictureDecoder() = default;

SubpictureDecoder::~SubpictureDecoder()
{
    Reset();
}

void SubpictureDecoder::SetPalette(const uint32_t palette[16])
{
    std::copy(palette, palette + 16, m_palette);
    m_paletteSet = true;
    // Freeing the context makes the next Open pass the new palette to the codec.
    Reset();
}

void SubpictureDecoder::Reset()
{
    if (m_ctx)
        avcodec_free_context(&m_ctx);
}

bool SubpictureDecoder::Open()
{
    if (m_ctx)
        return true;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
    if (!codec)
        return false;
    m_ctx = avcodec_alloc_context3(codec);
    if (!m_ctx)
        return false;
    AVDictionary* options = nullptr;
    if (m_paletteSet) {
        // The decoder takes RGB; the disc gives Y, Cr, Cb.
        std::string list;
        for (int i = 0; i < 16; ++i) {
            const double y = (m_palette[i] >> 16) & 0xFF;
            const double cr = double((m_palette[i] >> 8) & 0xFF) - 128;
            const double cb = double(m_palette[i] & 0xFF) - 128;
            char hex[8];
            // This is full-range BT.601: an entry with Y 235 and Cr and Cb both 128 gives
            // R=G=B=235, written as ebebeb, and the 16 entries are joined by commas.
            std::snprintf(hex, sizeof hex, "%02x%02x%02x", Clamp255(y + 1.402 * cr),
                          Clamp255(y - 0.344136 * cb - 0.714136 * cr), Clamp255(y + 1.772 * cb));
            if (i)
                list += ',';
            list += hex;
        }
        av_dict_set(&options, "palette", list.c_str(), 0);
    }
    const int err = avcodec_open2(m_ctx, codec, &options);
    av_dict_free(&options);
    if (err < 0) {
        avcodec_free_context(&m_ctx);
        return false;
    }
    return true;
}

bool SubpictureDecoder::Decode(const uint8_t* unit, size_t size, DecodedSubpicture* out)
{
    *out = DecodedSubpicture{};
    if (!unit || size < 4 || size > 65535 || !Open())
        return false;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return false;
    // av_new_packet allocates the payload with zeroed padding after it, which libavcodec decoders
    // may read, so the unit is copied in rather than pointed at.
    if (av_new_packet(pkt, int(size)) < 0) {
        av_packet_free(&pkt);
        return false;
    }
    std::copy(unit, unit + size, pkt->data);
    AVSubtitle sub{};
    int got = 0;
    const int used = avcodec_decode_subtitle2(m_ctx, &sub, &got, pkt);
    av_packet_free(&pkt);
    if (used < 0 || !got)
        return false;

    out->startMs = sub.start_display_time;
    // Both 0 and UINT32_MAX are read as no stop time and become -1.
    out->stopMs = (sub.end_display_time == 0 || sub.end_display_time == UINT32_MAX) ? -1 : int64_t(sub.end_display_time);
    for (unsigned i = 0; i < sub.num_rects; ++i) {
        const AVSubtitleRect* r = sub.rects[i];
        if (r->type != SUBTITLE_BITMAP || r->w <= 0 || r->h <= 0 || !r->data[0] || !r->data[1])
            continue;
        SubpictureRect rect;
        rect.x = r->x;
        rect.y = r->y;
        rect.w = r->w;
        rect.h = r->h;
        rect.indices.resize(size_t(r->w) * r->h);
        // Rows are copied one by one because linesize may be wider than w.
        for (int row = 0; row < r->h; ++row)
            std::copy(r->data[0] + size_t(row) * r->linesize[0], r->data[0] + size_t(row) * r->linesize[0] + r->w,
                      rect.indices.begin() + ptrdiff_t(row) * r->w);
        const uint32_t* argb = reinterpret_cast<const uint32_t*>(r->data[1]);
        for (int c = 0; c < 256; ++c) {
            // Indices past nb_colors get colour 0, whose alpha of 0 makes them clear.
            const uint32_t v = c < r->nb_colors ? argb[c] : 0;
            const double R = (v >> 16) & 0xFF, G = (v >> 8) & 0xFF, B = v & 0xFF;
            rect.colours[c].a = uint8_t(v >> 24);
            // ARGB becomes full-range BT.601 YUV with alpha carried over, the form the blender
            // mixes into YV12.
            rect.colours[c].y = Clamp255(0.299 * R + 0.587 * G + 0.114 * B);
            rect.colours[c].u = Clamp255(128 - 0.168736 * R - 0.331264 * G + 0.5 * B);
            rect.colours[c].v = Clamp255(128 + 0.5 * R - 0.418688 * G - 0.081312 * B);
        }
        out->rects.push_back(std::move(rect));
    }
    avsubtitle_free(&sub);
    return true;
}
