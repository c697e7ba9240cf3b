/*
 * Adds extra streams to the encoder's output file and feeds them: further audio tracks (copied
 * packets, or PCM encoded here), DVD subpictures, copied MPEG-1/2 video, text subtitles and
 * chapters, through the Open/Close steps that IOutputExtraStreams names. Tracks are declared with
 * the Add methods while closed; AddStreams then makes one stream per track (and an encoder for a
 * PCM track), and the Write methods turn the callers' data into packets handed to
 * OutputEncoder::WriteExtraPacket. FinishStreams drains the encoders and adds the chapters before
 * the trailer, and ReleaseStreams frees what AddStreams made. Every caller time is in 100 ns and
 * is rescaled to the stream's time base. The first failure is kept and turns every later write
 * into -1.
 */
#include "encode/OutputTracks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace {

// The time base of all caller times and of the chapters: 10 000 000 ticks are one second.
constexpr AVRational kTime100ns{1, 10000000};

// FFmpeg's words for an AVERROR code, put after the error texts.
std::string AvErrorText(int averror)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return text;
}

// Rounds to the nearest integer and clamps into 0..255: 12.5 gives 13, 300 gives 255, -3 gives 0.
uint8_t Clamp255(double v)
{
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : int(v + 0.5));
}

// The disc's palette entry (0x00YYCrCb) as RGB.
uint32_t PaletteRgb(uint32_t entry)
{
    // Y, Cr and Cb become R, G and B with the BT.601 factors on the full 0..255 range; Y 128 with
    // Cr and Cb 128 (offsets 0) gives 128, 128, 128.
    const double y = (entry >> 16) & 0xFF;
    const double cr = double((entry >> 8) & 0xFF) - 128;
    const double cb = double(entry & 0xFF) - 128;
    return uint32_t(Clamp255(y + 1.402 * cr)) << 16 | uint32_t(Clamp255(y - 0.344136 * cb - 0.714136 * cr)) << 8 |
           Clamp255(y + 1.772 * cb);
}

// Stream description of DVD subpictures. Matroska keeps the text form the subpicture
// decoders read ("size: WxH" and "palette: ..." lines); MP4 keeps the 16 palette entries as
// 0, Y, Cr, Cb bytes (the picture size is the track's).
// The sample description of a mov_text track (3GPP TS 26.245 5.16): centred at the bottom,
// no background, one style (white, 18 points) in font 1 of a one-font table.
bool SetMovTextExtradata(AVCodecParameters* par)
{
    static const uint8_t kDescription[] = {
        0x00, 0x00, 0x00, 0x00,  // display flags
        0x01, 0xFF,              // horizontal justification centre, vertical bottom
        0x00, 0x00, 0x00, 0x00,  // background colour
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // default text box
        0x00, 0x00, 0x00, 0x00,  // style: start and end character
        0x00, 0x01, 0x00, 0x12,  // font 1, plain, 18 points
        0xFF, 0xFF, 0xFF, 0xFF,  // text colour
        0x00, 0x00, 0x00, 0x12, 'f', 't', 'a', 'b', 0x00, 0x01,  // font table, one entry
        0x00, 0x01, 0x05, 'S', 'e', 'r', 'i', 'f',
    };
    // av_mallocz leaves the padding FFmpeg wants after extradata zeroed; the codec parameters own
    // the buffer from here on and free it with the stream.
    par->extradata = static_cast<uint8_t*>(av_mallocz(sizeof kDescription + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata)
        return false;
    std::memcpy(par->extradata, kDescription, sizeof kDescription);
    par->extradata_size = int(sizeof kDescription);
    return true;
}

// Binary (MP4): four bytes per palette entry in palette order, and no extradata (still true)
// without a valid palette. Text: "size: 720x480" on one line, then, with a valid palette, the 16
// entries as RGB hex, as in "palette: 808080, 808080, ...". False only when the allocation fails.
bool SetSubtitleExtradata(AVCodecParameters* par, const OutputTracks::SubtitleTrack& sub, bool binary)
{
    std::string bytes;
    if (binary) {
        if (!sub.paletteValid)
            return true;
        for (uint32_t entry : sub.palette) {
            bytes += char(0);
            bytes += char((entry >> 16) & 0xFF);
            bytes += char((entry >> 8) & 0xFF);
            bytes += char(entry & 0xFF);
        }
    } else {
        char line[64];
        std::snprintf(line, sizeof line, "size: %dx%d\n", sub.width, sub.height);
        bytes = line;
        if (sub.paletteValid) {
            bytes += "palette:";
            for (int i = 0; i < 16; ++i) {
                std::snprintf(line, sizeof line, "%s %06x", i ? "," : "", PaletteRgb(sub.palette[i]));
                bytes += line;
            }
            bytes += "\n";
        }
    }
    par->extradata = static_cast<uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata)
        return false;
    std::memcpy(par->extradata, bytes.data(), bytes.size());
    par->extradata_size = static_cast<int>(bytes.size());
    return true;
}

// A substring test on the muxer's short name: any name holding "mp4", "mov" or "ipod" takes the
// MP4 forms of text and subpicture tracks.
bool IsMp4Family(const AVOutputFormat* format)
{
    const std::string name = format->name ? format->name : "";
    return name.find("mp4") != std::string::npos || name.find("mov") != std::string::npos ||
           name.find("ipod") != std::string::npos;
}

// An empty language or title leaves that metadata entry as it is.
void SetLanguageAndTitle(AVStream* st, const std::string& language, const std::string& title)
{
    if (!language.empty())
        av_dict_set(&st->metadata, "language", language.c_str(), 0);
    if (!title.empty())
        av_dict_set(&st->metadata, "title", title.c_str(), 0);
}

}  // namespace

// One extra stream: kind chooses which description is used, how AddStreams sets the stream up and
// which Write method accepts it.
struct OutputTracks::Track {
    enum Kind { Encoded, Copied, Subtitle, Video, Text } kind = Encoded;
    AudioTrack audio;
    SubtitleTrack subtitle;
    VideoTrack video;
    TextTrack text;
    bool movText = false;  // the text goes as mov_text (MP4), else SubRip

    // Made in the output context by AddStreams, which owns it; null while closed.
    AVStream* stream = nullptr;
    // Encoded tracks: the encoder, PCM waiting to fill a frame, the sample format conversion.
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Bytes of PCM not yet sent, less than one codec frame after each EncodeHeld.
    std::vector<uint8_t> held;
    int frameBytes = 0;   // 0: any length
    int blockAlign = 4;
    // Also the pts of the next frame, the time base being one tick per sample.
    int64_t samples = 0;  // PCM sent to the encoder
    bool paddingFlushed = false;

    // Moved forward by the track's writer, read by TrackEnd and FinishStreams from other threads,
    // hence atomic.
    std::atomic<int64_t> end{0};  // file time line, 100 ns
    int64_t lastDts = INT64_MIN;  // copied video: the last decoding time written (stream time base)
};

OutputTracks::OutputTracks(OutputEncoder& encoder) : m_encoder(encoder) {}

OutputTracks::~OutputTracks()
{
    ReleaseStreams();
}

// Frees the encoders first, so the next AddStreams makes streams only for tracks added after this.
void OutputTracks::Clear()
{
    ReleaseStreams();
    m_tracks.clear();
    m_mainLanguage.clear();
    m_mainTitle.clear();
    m_chapters = false;
    m_chapterStarts.clear();
}

// An empty copyCoding means PCM is encoded here, else packets are copied as they are. The returned
// index is the track's handle for the Write methods.
int OutputTracks::AddAudio(const AudioTrack& track)
{
    auto t = std::make_unique<Track>();
    t->kind = track.copyCoding.empty() ? Track::Encoded : Track::Copied;
    t->audio = track;
    m_tracks.push_back(std::move(t));
    return TrackCount() - 1;
}

int OutputTracks::AddSubtitle(const SubtitleTrack& track)
{
    auto t = std::make_unique<Track>();
    t->kind = Track::Subtitle;
    t->subtitle = track;
    m_tracks.push_back(std::move(t));
    return TrackCount() - 1;
}

int OutputTracks::AddVideo(const VideoTrack& track)
{
    auto t = std::make_unique<Track>();
    t->kind = Track::Video;
    t->video = track;
    m_tracks.push_back(std::move(t));
    return TrackCount() - 1;
}

int OutputTracks::AddText(const TextTrack& track)
{
    auto t = std::make_unique<Track>();
    t->kind = Track::Text;
    t->text = track;
    m_tracks.push_back(std::move(t));
    return TrackCount() - 1;
}

bool OutputTracks::IsText(int track) const
{
    return track >= 0 && track < TrackCount() && m_tracks[size_t(track)]->kind == Track::Text;
}

void OutputTracks::SetMainAudio(const std::string& language, const std::string& title)
{
    m_mainLanguage = language;
    m_mainTitle = title;
}

bool OutputTracks::IsSubtitle(int track) const
{
    return track >= 0 && track < TrackCount() && m_tracks[size_t(track)]->kind == Track::Subtitle;
}

bool OutputTracks::IsVideo(int track) const
{
    return track >= 0 && track < TrackCount() && m_tracks[size_t(track)]->kind == Track::Video;
}

// Only encoded tracks take PCM; copied or other tracks, and unknown indexes, give false and leave
// the outputs as they are.
bool OutputTracks::PcmFormat(int track, int* sampleRate, int* channels) const
{
    if (track < 0 || track >= TrackCount() || m_tracks[size_t(track)]->kind != Track::Encoded)
        return false;
    *sampleRate = m_tracks[size_t(track)]->audio.sampleRate;
    *channels = m_tracks[size_t(track)]->audio.channels;
    return true;
}

// Ignored unless chapters are wanted. A mark within 1 ms (10 000 ticks) of one already held is a
// duplicate: with 50 000 000 held, 50 005 000 is dropped and 50 010 000 is kept.
void OutputTracks::AddChapter(int64_t time)
{
    if (!m_chapters || time < 0)
        return;
    for (int64_t t : m_chapterStarts)
        if (std::llabs(t - time) < 10000)
            return;
    // upper_bound keeps the starts sorted, which FinishStreams needs to end each chapter at the
    // next start.
    m_chapterStarts.insert(std::upper_bound(m_chapterStarts.begin(), m_chapterStarts.end(), time), time);
}

// 0 for an index that names no track.
int64_t OutputTracks::TrackEnd(int track) const
{
    if (track < 0 || track >= TrackCount())
        return 0;
    return m_tracks[size_t(track)]->end.load(std::memory_order_acquire);
}

// Keeps only the first failure's text; returns false so a caller can return its result directly.
bool OutputTracks::Fail(const std::string& text)
{
    std::lock_guard lock(m_errorLock);
    if (!m_failed.exchange(true))
        m_error = text;
    return false;
}

bool OutputTracks::HasError() const
{
    return m_failed.load(std::memory_order_acquire);
}

std::string OutputTracks::LastError() const
{
    std::lock_guard lock(m_errorLock);
    return m_error;
}

// Called by the encoder's Open after its own streams exist: resets the error and the per-file
// state, so each file of a run starts at zero. On false, what was made stays until ReleaseStreams.
bool OutputTracks::AddStreams(AVFormatContext* output, std::string* error)
{
    ReleaseStreams();
    m_chapterStarts.clear();
    m_failed = false;
    {
        std::lock_guard lock(m_errorLock);
        m_error.clear();
    }
    // The encoder's own audio stream is the first audio track and the default one.
    for (unsigned i = 0; i < output->nb_streams; ++i) {
        AVStream* st = output->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            SetLanguageAndTitle(st, m_mainLanguage, m_mainTitle);
            st->disposition |= AV_DISPOSITION_DEFAULT;
            // Only the first audio stream, the encoder's own, gets the main language, title and
            // default mark.
            break;
        }
    }
    const bool mp4 = IsMp4Family(output->oformat);
    for (auto& owned : m_tracks) {
        Track& t = *owned;
        // Per-file counters start over; held PCM of an earlier file is dropped.
        t.end = 0;
        t.lastDts = INT64_MIN;
        t.samples = 0;
        t.held.clear();
        t.paddingFlushed = false;
        t.stream = avformat_new_stream(output, nullptr);
        t.packet = av_packet_alloc();
        if (!t.stream || !t.packet) {
            *error = "Out of memory";
            return false;
        }
        AVCodecParameters* par = t.stream->codecpar;
        if (t.kind == Track::Video) {
            par->codec_type = AVMEDIA_TYPE_VIDEO;
            par->codec_id = t.video.mpeg1 ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG2VIDEO;
            par->width = t.video.width;
            par->height = t.video.height;
            par->format = AV_PIX_FMT_YUV420P;
            par->video_delay = 1;  // B-pictures: shown one picture after they are decoded
            const AVRational sar{t.video.sampleAspect.num, t.video.sampleAspect.den};
            if (sar.num > 0 && sar.den > 0) {
                par->sample_aspect_ratio = sar;
                t.stream->sample_aspect_ratio = sar;
            }
            t.stream->avg_frame_rate = AVRational{t.video.frameRate.num, t.video.frameRate.den};
            t.stream->r_frame_rate = t.stream->avg_frame_rate;
            // The 90 kHz clock of MPEG streams, so copied decoding and display times keep their
            // precision.
            t.stream->time_base = AVRational{1, 90000};
            t.stream->disposition = AV_DISPOSITION_DEFAULT;
            continue;
        }
        if (t.kind == Track::Text) {
            par->codec_type = AVMEDIA_TYPE_SUBTITLE;
            // Chosen per file: the same text track is mov_text in an MP4 file and SubRip
            // elsewhere.
            t.movText = mp4;
            par->codec_id = mp4 ? AV_CODEC_ID_MOV_TEXT : AV_CODEC_ID_SUBRIP;
            if (mp4 && !SetMovTextExtradata(par)) {
                *error = "Out of memory";
                return false;
            }
            // Text times in milliseconds; WriteText rounds to them.
            t.stream->time_base = AVRational{1, 1000};
            SetLanguageAndTitle(t.stream, t.text.language, t.text.title);
            continue;
        }
        if (t.kind == Track::Subtitle) {
            par->codec_type = AVMEDIA_TYPE_SUBTITLE;
            par->codec_id = AV_CODEC_ID_DVD_SUBTITLE;
            par->width = t.subtitle.width;
            par->height = t.subtitle.height;
            if (!SetSubtitleExtradata(par, t.subtitle, mp4)) {
                *error = "Out of memory";
                return false;
            }
            t.stream->time_base = AVRational{1, 90000};
            SetLanguageAndTitle(t.stream, t.subtitle.language, t.subtitle.title);
            continue;
        }
        SetLanguageAndTitle(t.stream, t.audio.language, t.audio.title);
        // Only copied and encoded audio reach here; the track's isDefault chooses its default
        // mark.
        t.stream->disposition = t.audio.isDefault ? AV_DISPOSITION_DEFAULT : 0;
        if (t.kind == Track::Copied) {
            const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(t.audio.copyCoding.c_str());
            if (!d) {
                *error = "Unknown audio coding " + t.audio.copyCoding;
                return false;
            }
            par->codec_type = AVMEDIA_TYPE_AUDIO;
            par->codec_id = d->id;
            par->sample_rate = t.audio.sampleRate;
            av_channel_layout_default(&par->ch_layout, t.audio.channels);
            par->bit_rate = t.audio.bitRate;
            // Samples per frame of AC-3, MPEG audio layer II and DTS; 0 for any other coding.
            par->frame_size = d->id == AV_CODEC_ID_AC3 ? 1536 : d->id == AV_CODEC_ID_MP2 ? 1152 : d->id == AV_CODEC_ID_DTS ? 512 : 0;
            t.stream->time_base = AVRational{1, t.audio.sampleRate};
            continue;
        }

        // Encoded track: an FFmpeg encoder by name, fed s16 PCM at the track's rate and channel
        // count.
        const AVCodec* codec = avcodec_find_encoder_by_name(t.audio.encoderName.c_str());
        if (!codec) {
            *error = "Unknown audio encoder " + t.audio.encoderName;
            return false;
        }
        t.codec = avcodec_alloc_context3(codec);
        if (!t.codec) {
            *error = "Out of memory";
            return false;
        }
        AVCodecContext* c = t.codec;
        c->codec_type = AVMEDIA_TYPE_AUDIO;
        c->bit_rate = t.audio.bitRate;
        c->sample_rate = t.audio.sampleRate;
        c->time_base = AVRational{1, t.audio.sampleRate};
        av_channel_layout_default(&c->ch_layout, t.audio.channels);
        // Keeps the default layout for the channel count when the encoder lists it, else takes the
        // first listed layout with the same count; with neither, the default stays and
        // avcodec_open2 decides.
        if (codec->ch_layouts) {
            bool found = false;
            for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l)
                found = found || !av_channel_layout_compare(l, &c->ch_layout);
            for (const AVChannelLayout* l = codec->ch_layouts; !found && l->nb_channels; ++l) {
                if (l->nb_channels == t.audio.channels) {
                    av_channel_layout_uninit(&c->ch_layout);
                    av_channel_layout_copy(&c->ch_layout, l);
                    found = true;
                }
            }
        }
        // s16 when the encoder takes it (no conversion needed), else the encoder's first listed
        // format, reached through the resampler below.
        AVSampleFormat format = AV_SAMPLE_FMT_S16;
        if (codec->sample_fmts) {
            format = codec->sample_fmts[0];
            for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
                if (*f == AV_SAMPLE_FMT_S16)
                    format = AV_SAMPLE_FMT_S16;
        }
        c->sample_fmt = format;
        // Containers that want codec headers once in the stream description get them from the
        // encoder as extradata.
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int ret = avcodec_open2(c, codec, nullptr);
        if (ret >= 0)
            ret = avcodec_parameters_from_context(par, c);
        if (ret < 0) {
            *error = "Cannot open the audio encoder " + t.audio.encoderName + ": " + AvErrorText(ret);
            return false;
        }
        // Packets are rescaled again at write time, since the muxer may change the stream's time
        // base when it writes the header.
        t.stream->time_base = c->time_base;
        t.blockAlign = 2 * c->ch_layout.nb_channels;
        // A frame size of 1024 with 2 channels gives 4 bytes per sample and 4096 bytes per frame;
        // 0 means the encoder takes any number of samples.
        t.frameBytes = c->frame_size > 0 ? c->frame_size * t.blockAlign : 0;
        t.frame = av_frame_alloc();
        if (!t.frame) {
            *error = "Out of memory";
            return false;
        }
        // Converts only the sample format; layout and rate stay the same on both sides.
        if (format != AV_SAMPLE_FMT_S16) {
            ret = swr_alloc_set_opts2(&t.resampler, &c->ch_layout, format, c->sample_rate, &c->ch_layout,
                                      AV_SAMPLE_FMT_S16, c->sample_rate, 0, nullptr);
            if (ret >= 0)
                ret = swr_init(t.resampler);
            if (ret < 0) {
                *error = "Cannot open the audio encoder " + t.audio.encoderName + ": " + AvErrorText(ret);
                return false;
            }
        }
    }
    // Set only once every track has its stream, so a failed open leaves every write refused.
    m_open = true;
    return true;
}

// Hands the packet to the encoder's mux lock and interleaving, then drops what is left of it; a
// failed write becomes the track set's sticky error.
bool OutputTracks::WritePacket(Track& t, AVPacket* packet)
{
    packet->stream_index = t.stream->index;
    const int ret = m_encoder.WriteExtraPacket(packet);
    av_packet_unref(packet);
    if (ret < 0)
        return Fail("Cannot write the output file: " + AvErrorText(ret));
    return true;
}

// Copied audio and DVD subpictures: the bytes are copied into the track's packet, so the caller
// keeps its buffer.
int OutputTracks::WriteFrame(int track, int64_t time, int64_t duration, const uint8_t* data, int size)
{
    if (!m_open || HasError() || track < 0 || track >= TrackCount() || size <= 0 || !data)
        return -1;
    Track& t = *m_tracks[size_t(track)];
    if (t.kind == Track::Encoded || t.kind == Track::Video || t.kind == Track::Text)
        return -1;
    AVPacket* p = t.packet;
    if (av_new_packet(p, size) < 0) {
        Fail("Out of memory");
        return -1;
    }
    std::memcpy(p->data, data, size_t(size));
    // Copied audio and subpictures are not reordered: decoding time equals display time and every
    // packet is a key packet.
    p->pts = p->dts = av_rescale_q(time, kTime100ns, t.stream->time_base);
    p->duration = av_rescale_q(duration, kTime100ns, t.stream->time_base);
    p->flags |= AV_PKT_FLAG_KEY;
    // The end only grows; load then store keeps the maximum while one thread writes a track.
    t.end.store(std::max(t.end.load(std::memory_order_relaxed), time + duration), std::memory_order_release);
    return WritePacket(t, p) ? 0 : -1;
}

// Copied MPEG video: display and decoding times are given apart, since B-pictures are decoded
// before they are shown.
int OutputTracks::WriteVideoFrame(int track, int64_t time, int64_t decodeTime, int64_t duration, bool key,
                                  const uint8_t* data, int size)
{
    if (!m_open || HasError() || track < 0 || track >= TrackCount() || size <= 0 || !data)
        return -1;
    Track& t = *m_tracks[size_t(track)];
    if (t.kind != Track::Video)
        return -1;
    AVPacket* p = t.packet;
    if (av_new_packet(p, size) < 0) {
        Fail("Out of memory");
        return -1;
    }
    std::memcpy(p->data, data, size_t(size));
    p->pts = av_rescale_q(time, kTime100ns, t.stream->time_base);
    // At 90 kHz, decoding times 1111 and 1112 (100 ns) both round to tick 10, so the second is
    // moved to 11; the display time is then kept no earlier than it.
    p->dts = av_rescale_q(decodeTime, kTime100ns, t.stream->time_base);
    // Rounding to the stream's ticks must not bring two decoding times together.
    if (t.lastDts != INT64_MIN)
        p->dts = std::max(p->dts, t.lastDts + 1);
    p->pts = std::max(p->pts, p->dts);
    t.lastDts = p->dts;
    p->duration = av_rescale_q(duration, kTime100ns, t.stream->time_base);
    if (key)
        p->flags |= AV_PKT_FLAG_KEY;
    t.end.store(std::max(t.end.load(std::memory_order_relaxed), time + duration), std::memory_order_release);
    return WritePacket(t, p) ? 0 : -1;
}

// Writes one subtitle text shown from start to stop (100 ns); empty text or a stop not after start
// is refused.
int OutputTracks::WriteText(int track, int64_t start, int64_t stop, const std::string& text)
{
    if (!m_open || HasError() || !IsText(track) || text.empty() || stop <= start)
        return -1;
    Track& t = *m_tracks[size_t(track)];
    // mov_text: the text after its 16-bit length (3GPP TS 26.245 5.17); SubRip: the text.
    const size_t size = text.size() + (t.movText ? 2 : 0);
    // With mov_text, "Hi" becomes the four bytes 00 02 'H' 'i'.
    AVPacket* p = t.packet;
    // The 16-bit length caps the packet at 65535 bytes; a longer text is refused with the same
    // error as a failed allocation.
    if (size > 65535 || av_new_packet(p, int(size)) < 0) {
        Fail("Out of memory");
        return -1;
    }
    uint8_t* at = p->data;
    if (t.movText) {
        *at++ = uint8_t(text.size() >> 8);
        *at++ = uint8_t(text.size());
    }
    std::memcpy(at, text.data(), text.size());
    p->pts = p->dts = av_rescale_q(start, kTime100ns, t.stream->time_base);
    // A cue shorter than one millisecond still lasts one tick: 4 999 (100 ns) rescales to 0 and
    // becomes 1.
    p->duration = std::max<int64_t>(1, av_rescale_q(stop - start, kTime100ns, t.stream->time_base));
    p->flags |= AV_PKT_FLAG_KEY;
    t.end.store(std::max(t.end.load(std::memory_order_relaxed), stop), std::memory_order_release);
    return WritePacket(t, p) ? 0 : -1;
}

// Encoded tracks: s16 interleaved PCM, copied into held; whole frames are encoded at once and the
// rest waits for more.
int OutputTracks::WritePcm(int track, const uint8_t* bytes, int length)
{
    if (!m_open || HasError() || track < 0 || track >= TrackCount() || length < 0)
        return -1;
    Track& t = *m_tracks[size_t(track)];
    if (t.kind != Track::Encoded || (length > 0 && !bytes))
        return -1;
    // A length of 0 adds nothing, but held frames are still encoded and the end is still updated.
    t.held.insert(t.held.end(), bytes, bytes + length);
    const bool ok = EncodeHeld(t, false);
    // The track has got as far as the PCM taken, whether encoded yet or waiting for a frame.
    const int64_t taken = t.samples + int64_t(t.held.size()) / t.blockAlign;
    // At 48 kHz, 48 000 samples sent and 4096 held bytes of 4-byte samples are 49 024 samples, so
    // the end becomes 10 213 333.
    t.end.store(av_rescale(taken, 10000000, t.codec->sample_rate), std::memory_order_release);
    return ok ? 0 : -1;
}

// Sends every whole frame held (or, for an any-length encoder, every whole sample). With final set
// it also flushes the remainder, padding with silence where the encoder needs it.
bool OutputTracks::EncodeHeld(Track& t, bool final)
{
    size_t used = 0;
    if (t.frameBytes > 0) {
        const int frameSamples = t.frameBytes / t.blockAlign;
        for (; t.held.size() - used >= size_t(t.frameBytes); used += size_t(t.frameBytes))
            if (!SendPcm(t, t.held.data() + used, frameSamples))
                return false;
    } else {
        const size_t whole = (t.held.size() / size_t(t.blockAlign)) * size_t(t.blockAlign);
        if (whole > 0 && !SendPcm(t, t.held.data(), int(whole / size_t(t.blockAlign))))
            return false;
        used = whole;
    }
    t.held.erase(t.held.begin(), t.held.begin() + ptrdiff_t(used));
    // Not final: the rest waits for more PCM. Final with an any-length encoder: only a partial
    // sample can be left, and it is dropped.
    if (!final || t.frameBytes == 0) {
        if (final)
            t.held.clear();
        return true;
    }
    const int caps = t.codec->codec->capabilities;
    if (!(caps & AV_CODEC_CAP_DELAY) && t.codec->initial_padding > 0 && !t.paddingFlushed) {
        // Such an encoder's output lags its input and it cannot be drained: silence pushes
        // the last input out.
        t.paddingFlushed = true;
        // initial_padding samples of silence are appended once; the recursion sends the whole
        // frames this makes and skips this branch, since paddingFlushed is now set.
        t.held.resize(t.held.size() + size_t(t.codec->initial_padding) * size_t(t.blockAlign), 0);
        return EncodeHeld(t, true);
    }
    const int samples = int(t.held.size() / size_t(t.blockAlign));
    if (samples == 0) {
        t.held.clear();
        return true;
    }
    // An encoder that takes only whole frames gets the last one filled with silence: 1000 held
    // bytes at 4096 per frame become 4096, and 1024 samples are sent, 250 of them real.
    if (!(caps & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)))
        t.held.resize(size_t(t.frameBytes), 0);  // silence up to a whole frame
    const bool ok = SendPcm(t, t.held.data(), int(t.held.size() / size_t(t.blockAlign)));
    t.held.clear();
    return ok;
}

// Fills a new frame with the samples (converted when the encoder wants another sample format),
// sends it, and writes whatever packets the encoder has ready.
bool OutputTracks::SendPcm(Track& t, const uint8_t* pcm, int samples)
{
    AVFrame* frame = t.frame;
    // The previous buffer is dropped so each frame gets a new one, since the encoder may still
    // hold a reference to the last.
    av_frame_unref(frame);
    frame->format = t.codec->sample_fmt;
    frame->sample_rate = t.codec->sample_rate;
    frame->nb_samples = samples;
    int ret = av_channel_layout_copy(&frame->ch_layout, &t.codec->ch_layout);
    if (ret >= 0)
        ret = av_frame_get_buffer(frame, 0);
    if (ret < 0)
        return Fail("Out of memory");
    if (t.resampler) {
        const uint8_t* in[1] = {pcm};
        ret = swr_convert(t.resampler, frame->data, samples, in, samples);
        if (ret < 0)
            return Fail("Cannot encode the audio: " + AvErrorText(ret));
    } else {
        std::memcpy(frame->data[0], pcm, size_t(samples) * size_t(t.blockAlign));
    }
    // The pts counts samples, matching the time base of one tick per sample set in AddStreams.
    frame->pts = t.samples;
    ret = avcodec_send_frame(t.codec, frame);
    av_frame_unref(frame);
    if (ret < 0)
        return Fail("Cannot encode the audio: " + AvErrorText(ret));
    // Counted only once the encoder took the frame, so a failure leaves the timeline at what was
    // accepted.
    t.samples += samples;
    return ReceivePackets(t);
}

// Takes packets until the encoder needs more input (EAGAIN) or is fully drained (EOF); any other
// code is a failure.
bool OutputTracks::ReceivePackets(Track& t)
{
    for (;;) {
        const int ret = avcodec_receive_packet(t.codec, t.packet);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return true;
        if (ret < 0)
            return Fail("Cannot encode the audio: " + AvErrorText(ret));
        // Encoder ticks are samples; the stream's time base may differ after the header was
        // written.
        av_packet_rescale_ts(t.packet, t.codec->time_base, t.stream->time_base);
        if (!WritePacket(t, t.packet))
            return false;
    }
}

// Called by the encoder's Close before the trailer: drains each encoded track, then adds the
// chapters. False with the first failure's text.
bool OutputTracks::FinishStreams(AVFormatContext* output, int64_t end, std::string* error)
{
    if (!m_open)
        return true;
    for (auto& owned : m_tracks) {
        Track& t = *owned;
        // Once anything failed, the remaining encoders are not drained.
        if (t.kind != Track::Encoded || HasError())
            continue;
        if (EncodeHeld(t, true)) {
            // A null frame starts the encoder's draining; EOF means it was already draining, and
            // its packets are still taken.
            const int ret = avcodec_send_frame(t.codec, nullptr);
            if (ret < 0 && ret != AVERROR_EOF)
                Fail("Cannot encode the audio: " + AvErrorText(ret));
            else
                ReceivePackets(t);
        }
    }
    if (m_chapters && !m_chapterStarts.empty()) {
        // Chapters end where the file's pictures end, also in a file cut short: marks of
        // the title placed beyond that are dropped.
        if (end <= 0) {
            // With no end given (0: neither pictures nor sound), the furthest end of any extra
            // track is used.
            for (auto& owned : m_tracks)
                end = std::max(end, owned->end.load());
        }
        int number = 0;
        for (size_t i = 0; i < m_chapterStarts.size(); ++i) {
            const int64_t start = m_chapterStarts[i];
            // Each chapter runs to the next start, the last to end, and none past end: starts 0
            // and 600 000 000 with end 900 000 000 give 0..60 s and 60..90 s.
            const int64_t stop = std::min(i + 1 < m_chapterStarts.size() ? m_chapterStarts[i + 1] : end, end);
            if (stop <= start)
                continue;  // a mark at (or past) the end of the file
            auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
            if (!chapter) {
                Fail("Out of memory");
                break;
            }
            // Numbers count only the chapters kept, so a skipped mark leaves no gap.
            chapter->id = ++number;
            chapter->time_base = kTime100ns;
            chapter->start = start;
            chapter->end = stop;
            char name[32];
            std::snprintf(name, sizeof name, "Chapter %02d", number);
            av_dict_set(&chapter->metadata, "title", name, 0);
            // The container frees its chapters with itself.
            AVChapter** grown = static_cast<AVChapter**>(
                av_realloc_array(output->chapters, output->nb_chapters + 1, sizeof(AVChapter*)));
            // When the array cannot grow, the chapter is freed here, since the container never
            // owned it.
            if (!grown) {
                av_dict_free(&chapter->metadata);
                av_free(chapter);
                Fail("Out of memory");
                break;
            }
            output->chapters = grown;
            output->chapters[output->nb_chapters++] = chapter;
        }
    }
    if (HasError()) {
        *error = LastError();
        return false;
    }
    return true;
}

// Frees each track's encoder, resampler, frame and packet; the streams themselves belong to the
// output context and are only forgotten.
void OutputTracks::ReleaseStreams()
{
    for (auto& owned : m_tracks) {
        Track& t = *owned;
        avcodec_free_context(&t.codec);
        swr_free(&t.resampler);
        av_frame_free(&t.frame);
        av_packet_free(&t.packet);
        t.stream = nullptr;
        t.held.clear();
        t.held.shrink_to_fit();
    }
    // Every write is refused until the next AddStreams.
    m_open = false;
}
