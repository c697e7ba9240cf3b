/*
 * Encodes YV12 pictures and interleaved 16-bit PCM into a container file through FFmpeg,
 * optionally alongside extra streams supplied by m_extras. Open builds the muxer, opens the video
 * encoder, then the audio encoder, then the extra streams, and writes the header. Pictures are
 * converted, copied or wrapped without a copy, then sent. Audio bytes collect in m_ring and leave
 * it in frames of the encoder's size. Every packet reaches the muxer through MuxLocked under
 * m_muxLock, which holds packets of the other streams until the pictures catch up. The first
 * failure is recorded by Fail and makes later writes return -1. Close drains both encoders, ends
 * the waiting packets and writes the trailer.
 */
#include "encode/OutputEncoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "encode/HardwareEncoders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// Upper bound of the 1..16 range the thread count is clamped to in Open.
constexpr int kMaxEncoderThreads = 16;

// Turns a negative AVERROR into the library's message text for the error strings.
std::string AvErrorText(int averror)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return text;
}

// The codec time base for a frame rate in thousandths: the two NTSC rates exactly, whole
// rates as 1/fps, any other rate as 1000/FrameRate reduced, so that frames spaced
// 1e10 / FrameRate (100 ns) apart by the sink keep their spacing in the file.
AVRational VideoTimeBaseFor(int frameRate)
{
    if (frameRate == 23976)
        return {1001, 24000};
    if (frameRate == 29970)
        return {1001, 30000};
    if (frameRate % 1000 == 0)
        return {1, frameRate / 1000};
    // Any other rate, e.g. 12500 (12.5 fps): 1000/12500 reduces to 2/25, so one tick is 80 ms and
    // one frame still equals one tick.
    int num = 0;
    int den = 0;
    av_reduce(&num, &den, 1000, frameRate, INT32_MAX);
    return {num, den};
}

// True when the encoder can use any kind of threading; otherwise the contexts are given a single
// thread.
bool CodecThreads(const AVCodec* codec)
{
    return codec->capabilities
        & (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS | AV_CODEC_CAP_OTHER_THREADS);
}

// Free callback that does nothing, so a zero-copy buffer can wrap the caller's picture without
// ever releasing it.
void NoFree(void*, uint8_t*)
{
}

// Constant quality and the speed preset, as the options of the encoders that have them
// (x264 and x265: crf and named presets; SVT-AV1: crf and presets 0-13; VP9: crf with bit
// rate 0 and cpu-used). Such a profile also takes the encoder's own frame types and a key
// frame every 10 s, as these encoders are made for. Other encoders, and profiles without a
// quality, keep their bit rate, one key frame a second and no B-frames.
void SetRateControl(const AVCodec* codec, const FormatProfile& profile, int threads, bool wholeMachine,
                    AVCodecContext* c, AVDictionary** options)
{
    const std::string name = codec->name;
    const bool x26x = name == "libx264" || name == "libx265";
    const bool svt = name == "libsvtav1";
    const bool vpx = name == "libvpx-vp9";
    if (IsHardwareEncoder(name)) {
        // VAAPI: constant quality is a fixed quantiser, which every driver offers.
        if (profile.Quality > 0) {
            // The quantiser goes in as an option for avcodec_open2; gop_size FrameRate/100 gives
            // one key frame every 10 s, e.g. 25000 gives 250 frames.
            av_dict_set_int(options, "qp", profile.Quality, 0);
            c->bit_rate = 0;
            c->gop_size = std::max(1, profile.FrameRate / 100);
        }
        return;
    }
    // Every other software encoder returns here with the bit rate and GOP that OpenVideo set.
    if (!x26x && !svt && !vpx)
        return;
    // An empty preset leaves the encoder's own default. VP9 receives the same text as cpu-used.
    const std::string preset = FieldText(profile.Preset);
    if (!preset.empty())
        av_dict_set(options, vpx ? "cpu-used" : "preset", preset.c_str(), 0);
    if (vpx)
        av_dict_set(options, "row-mt", "1", 0);
    // x265 keeps thread pools of its own over every core (a share of the machine limits them)
    // and tells its figures on stderr unless asked not to.
    if (name == "libx265")
        av_dict_set(options, "x265-params",
                    (std::string("log-level=error") + (wholeMachine ? "" : ":pools=" + std::to_string(threads))).c_str(), 0);
    // Without a quality value, the bit rate, GOP and B-frame settings from OpenVideo stay in
    // force; only preset and thread options apply.
    if (profile.Quality <= 0)
        return;
    av_dict_set_int(options, "crf", profile.Quality, 0);
    c->bit_rate = 0;
    // -1 leaves the B-frame count to x264/x265's own choice, while SVT-AV1 and VP9 get 0.
    c->max_b_frames = x26x ? -1 : 0;
    c->gop_size = std::max(1, profile.FrameRate / 100);
}

// Makes the pixels fill a 4:3 picture: SAR = 4*height / (3*width), e.g. 720x576 gives 2304/2160 =
// 16/15 and 720x480 gives 8/9; av_reduce keeps both terms within 65535.
AVRational DvSampleAspect(int width, int height)
{
    AVRational sar{1, 1};
    av_reduce(&sar.num, &sar.den, 4LL * height, 3LL * width, 65535);
    return sar;
}

}  // namespace

// A default EncoderRational when there is no usable video or the encoder is unknown; the DV pixel
// shape for DV; square pixels for everything else.
EncoderRational DefaultSampleAspect(const FormatProfile& profile)
{
    if (!profile.VideoEnabled || profile.Width <= 0 || profile.Height <= 0)
        return {};
    const std::string name = FieldText(profile.VideoCodecName);
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec)
        return {};
    if (codec->id == AV_CODEC_ID_DVVIDEO) {
        const AVRational sar = DvSampleAspect(profile.Width, profile.Height);
        return {sar.num, sar.den};
    }
    return {1, 1};
}

// The audio ring is sized once here and never resized, so OpenAudio rejects an encoder whose frame
// does not fit in it.
OutputEncoder::OutputEncoder()
    : m_ring(kAudioRingBytes)
{
}

// Finishes any open file; a failure is still recorded in the error fields, but the result is
// dropped.
OutputEncoder::~OutputEncoder()
{
    Close();
}

// Only the first failure is kept, so later errors never hide the cause. It always returns false so
// callers can write return Fail(...). m_failed is set last, under m_errorLock, after the texts.
bool OutputEncoder::Fail(const std::string& text, const std::string& detail, const std::string& cause)
{
    std::lock_guard guard(m_errorLock);
    if (!m_failed.load(std::memory_order_relaxed)) {
        m_error = text;
        m_errorDetail = detail;
        m_errorCause = cause;
        m_failed.store(true, std::memory_order_release);
    }
    return false;
}

// The detail reads as "what: cause", and cause is the library's own text alone.
bool OutputEncoder::FailAv(const std::string& text, const std::string& what, int averror)
{
    const std::string cause = AvErrorText(averror);
    return Fail(text, what + ": " + cause, cause);
}

// Close first finishes any file still open on this object, then every counter and error field is
// reset for the new file.
bool OutputEncoder::Open(const std::string& fileName, const FormatProfile& profile, int cpuUsagePercent,
                         EncoderRational sampleAspect)
{
    Close();
    m_failed = false;
    m_error.clear();
    m_errorDetail.clear();
    m_errorCause.clear();
    m_ring.Clear();
    m_picturesEnd = 0;
    m_cutShort = false;
    m_videoFrames = 0;
    m_audioSamples = 0;
    m_audioPackets = 0;
    m_lastAudioPacketBytes = 0;
    m_videoZeroCopy = ZeroCopy::Unknown;
    m_audioPaddingFlushed = false;
    m_fileName = fileName;

    const std::string videoName = FieldText(profile.VideoCodecName);
    const std::string audioName = FieldText(profile.AudioCodecName);
    const bool wantVideo = profile.VideoEnabled && !videoName.empty();
    const bool wantAudio = profile.AudioEnabled && !audioName.empty();
    // Names are checked before anything is created, so an unknown encoder fails without leaving a
    // file behind.
    if (wantVideo && !avcodec_find_encoder_by_name(videoName.c_str()))
        return Fail("Unknown video encoder", "no FFmpeg encoder named '" + videoName + "'");
    if (wantAudio && !avcodec_find_encoder_by_name(audioName.c_str()))
        return Fail("Unknown audio encoder", "no FFmpeg encoder named '" + audioName + "'");
    // A profile without video and audio is accepted only when the extra streams have something to
    // write.
    if (!wantVideo && !wantAudio && !(m_extras && m_extras->HasStreams()))
        return Fail("The profile has no video and no audio", "neither encoder is set");

    // The container is chosen from the file name's extension.
    const AVOutputFormat* format = av_guess_format(nullptr, fileName.c_str(), nullptr);
    if (!format)
        return Fail("Unknown output format", "no container for the file name '" + fileName + "'");
    int ret = avformat_alloc_output_context2(&m_output, format, nullptr, fileName.c_str());
    if (ret < 0 || !m_output) {
        m_output = nullptr;
        return FailAv("Cannot create the output file", "avformat_alloc_output_context2", ret);
    }

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int percent = std::clamp(cpuUsagePercent, 0, 100);
    // The whole machine gets half as many threads again as it has cores, as the encoders choose
    // on their own: a frame-threaded encoder then keeps every core busy while one of its frames
    // waits for another. A share of the machine gets its share of the cores.
    const int wanted = percent >= 100 ? static_cast<int>(cores * 3 / 2) : static_cast<int>(cores * percent / 100);
    // Example: 8 cores at 100 % gives 12 threads, at 50 % gives 4; 10 % of 4 cores gives 0, which
    // is clamped to 1.
    const int threads = std::clamp(wanted, 1, kMaxEncoderThreads);

    // The packets are used by WritePackets as the receiving buffer for each encoder.
    m_videoPacket = av_packet_alloc();
    m_audioPacket = av_packet_alloc();
    if (!m_videoPacket || !m_audioPacket) {
        Fail("Out of memory", "av_packet_alloc");
        Release();
        return false;
    }
    // Streams are indexed in creation order: video first, then audio, then the extra streams.
    if ((wantVideo && !OpenVideo(profile, threads, sampleAspect)) || (wantAudio && !OpenAudio(profile, threads))) {
        Release();
        return false;
    }
    if (m_extras) {
        std::string why;
        if (!m_extras->AddStreams(m_output, &why)) {
            Fail(why.empty() ? "Cannot add the extra streams" : why, "extra streams: " + why);
            Release();
            return false;
        }
    }

    // Formats marked AVFMT_NOFILE do their own output, so no AVIO file is opened for them.
    if (!(m_output->oformat->flags & AVFMT_NOFILE)) {
        ret = avio_open(&m_output->pb, fileName.c_str(), AVIO_FLAG_WRITE);
        if (ret < 0) {
            FailAv("Cannot create the output file", "open '" + fileName + "'", ret);
            Release();
            return false;
        }
        // Records that this object opened pb, so Close and Release close only a file they opened.
        m_fileOpened = true;
    }
    // The muxer may change each stream's time_base here, which is why WritePackets rescales every
    // packet.
    ret = avformat_write_header(m_output, nullptr);
    if (ret >= 0 && m_output->pb) {
        // Flush so that a device with no room fails here, not at an arbitrary later packet.
        avio_flush(m_output->pb);
        ret = m_output->pb->error;
    }
    if (ret < 0) {
        FailAv("Cannot write the output file", "write header of '" + fileName + "'", ret);
        Release();
        // The header did not make it to disk, so the partly written file is removed. This is the
        // only place a file is deleted.
        std::remove(fileName.c_str());
        return false;
    }
    // Gates the draining and trailer in Close and the writes in WriteExtraPacket.
    m_headerWritten = true;
    return true;
}

bool OutputEncoder::OpenVideo(const FormatProfile& profile, int threads, EncoderRational sampleAspect)
{
    const std::string name = FieldText(profile.VideoCodecName);
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    // Width and height must be even because the 4:2:0 chroma planes are half size in both
    // directions.
    if (profile.Width <= 0 || profile.Height <= 0 || (profile.Width & 1) || (profile.Height & 1))
        return Fail("Invalid picture size",
            "picture " + std::to_string(profile.Width) + "x" + std::to_string(profile.Height)
                + " (width and height must be even and positive)");
    // FrameRate is in thousandths, so anything below 1000 is under one frame per second.
    if (profile.FrameRate < 1000)
        return Fail("Invalid frame rate", "FrameRate " + std::to_string(profile.FrameRate));
    m_width = profile.Width;
    m_height = profile.Height;
    // DV frames are always shown at 4:3 (or 16:9); any other format takes square pixels
    // unless the caller keeps the source's shape.
    AVRational sar{1, 1};
    // A caller's aspect is reduced, with both terms kept within 65535. Without one, DV gets its
    // 4:3 shape and every other encoder keeps 1:1.
    if (sampleAspect.num > 0 && sampleAspect.den > 0)
        av_reduce(&sar.num, &sar.den, sampleAspect.num, sampleAspect.den, 65535);
    else if (codec->id == AV_CODEC_ID_DVVIDEO)
        sar = DvSampleAspect(m_width, m_height);
    m_sampleAspect = {sar.num, sar.den};

    m_videoStream = avformat_new_stream(m_output, nullptr);
    m_videoCodec = avcodec_alloc_context3(codec);
    if (!m_videoStream || !m_videoCodec)
        return Fail("Out of memory", "video stream");

    AVCodecContext* c = m_videoCodec;
    // A hardware encoder takes device surfaces; the pictures are made NV12 and uploaded.
    const bool hardware = IsHardwareEncoder(name);
    // A hardware encoder takes NV12 for upload; otherwise the encoder's first listed format is
    // used, or YUV420P when it lists none.
    const AVPixelFormat pixelFormat = hardware ? AV_PIX_FMT_NV12
        : codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    if (codec->id == AV_CODEC_ID_MJPEG)
        c->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    c->codec_type = AVMEDIA_TYPE_VIDEO;
    c->codec_id = codec->id;
    c->bit_rate = profile.VideoBitRate;
    c->width = profile.Width;
    c->height = profile.Height;
    c->time_base = VideoTimeBaseFor(profile.FrameRate);
    // With the time base from VideoTimeBaseFor, one tick is one frame, so the frame rate is
    // exactly its inverse.
    c->framerate = av_inv_q(c->time_base);
    // One key frame a second by default, e.g. 25000 gives 25 and 29970 gives 29; SetRateControl
    // may override it.
    c->gop_size = profile.FrameRate / 1000;
    c->pix_fmt = pixelFormat;
    c->max_b_frames = 0;
    c->sample_aspect_ratio = sar;
    c->thread_count = CodecThreads(codec) ? threads : 1;
    // Containers that want codec headers up front get them in extradata instead of in the stream.
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    m_videoStream->sample_aspect_ratio = sar;
    // Only a starting value: avformat_write_header may replace it.
    m_videoStream->time_base = c->time_base;

    // The source is always YUV420P, made from the reordered YV12 planes; any other target format
    // goes through swscale into m_convertedPicture.
    if (pixelFormat != AV_PIX_FMT_YUV420P) {
        m_converter = sws_getContext(m_width, m_height, AV_PIX_FMT_YUV420P, m_width, m_height,
            pixelFormat, SWS_BICUBIC, nullptr, nullptr, nullptr);
        m_convertedPicture = av_frame_alloc();
        if (!m_converter || !m_convertedPicture)
            return Fail("Cannot convert the picture",
                std::string("no converter to ") + av_get_pix_fmt_name(pixelFormat));
        m_convertedPicture->format = pixelFormat;
        m_convertedPicture->width = m_width;
        m_convertedPicture->height = m_height;
        const int ret = av_frame_get_buffer(m_convertedPicture, 0);
        if (ret < 0)
            return FailAv("Out of memory", "converted picture", ret);
    } else {
        // One pool buffer holds a whole picture, e.g. 1920x1080 gives 3,110,400 bytes, which
        // matches pictureBytes in WriteVideo because both sizes are even.
        m_picturePool = av_buffer_pool_init(m_width * m_height * 3 / 2, nullptr);
        if (!m_picturePool)
            return Fail("Out of memory", "picture pool");
    }
    m_inputPicture = av_frame_alloc();
    if (!m_inputPicture)
        return Fail("Out of memory", "picture");
    if (hardware) {
        m_hardwarePicture = av_frame_alloc();
        if (!m_hardwarePicture)
            return Fail("Out of memory", "hardware picture");
        // The same first render node that the probe in HardwareEncoders uses.
        const std::string node = FirstRenderNode("/dev/dri");
        const int attached = node.empty() ? AVERROR(ENODEV) : AttachHardwareFrames(c, node);
        if (attached < 0)
            return FailAv("Cannot open the video encoder", "device of " + name, attached);
    }

    AVDictionary* options = nullptr;
    // The thread count passed on is the context's, which is 1 for non-threading encoders.
    // wholeMachine holds when the pool reaches the core count, as at 100 % on machines with up to
    // 16 cores.
    SetRateControl(codec, profile, c->thread_count, threads >= static_cast<int>(std::thread::hardware_concurrency()),
                   c, &options);
    int ret = avcodec_open2(c, codec, &options);
    // Options the encoder did not use are left in the dictionary and dropped here unchecked.
    av_dict_free(&options);
    if (ret < 0)
        return FailAv("Cannot open the video encoder", "open " + name, ret);
    // Copied after the open, so the parameters include extradata produced under the global-header
    // flag.
    ret = avcodec_parameters_from_context(m_videoStream->codecpar, c);
    if (ret < 0)
        return FailAv("Cannot open the video encoder", "parameters of " + name, ret);
    // A frame-threaded encoder hands each picture to a worker that may still hold it after
    // the call returns (or have just let it go, so the check in WriteVideo cannot tell).
    if ((codec->capabilities & AV_CODEC_CAP_FRAME_THREADS) && c->thread_count > 1
        && (c->thread_type & FF_THREAD_FRAME))
        m_videoZeroCopy = ZeroCopy::No;
    return true;
}

bool OutputEncoder::OpenAudio(const FormatProfile& profile, int threads)
{
    const std::string name = FieldText(profile.AudioCodecName);
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    // Between 1 and 8 channels are accepted, at a positive rate.
    if (profile.SampleRate <= 0 || profile.Channel <= 0 || profile.Channel > 8)
        return Fail("Invalid audio format",
            "SampleRate " + std::to_string(profile.SampleRate) + ", Channel "
                + std::to_string(profile.Channel));

    m_audioStream = avformat_new_stream(m_output, nullptr);
    m_audioCodec = avcodec_alloc_context3(codec);
    if (!m_audioStream || !m_audioCodec)
        return Fail("Out of memory", "audio stream");

    AVCodecContext* c = m_audioCodec;
    c->codec_type = AVMEDIA_TYPE_AUDIO;
    c->codec_id = codec->id;
    c->bit_rate = profile.AudioBitRate;
    c->sample_rate = profile.SampleRate;
    c->time_base = {1, profile.SampleRate};
    // Starts from the default layout for the channel count; the loops below replace it only when
    // the encoder lists layouts and the default is not among them.
    av_channel_layout_default(&c->ch_layout, profile.Channel);
    if (codec->ch_layouts) {
        // Prefer the default layout; else any layout the encoder lists with that many channels.
        bool found = false;
        // The first loop looks for the default layout in the list; the second takes the first
        // listed layout with the same number of channels, and if none matches the default stays.
        for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l)
            found = found || !av_channel_layout_compare(l, &c->ch_layout);
        for (const AVChannelLayout* l = codec->ch_layouts; !found && l->nb_channels; ++l) {
            if (l->nb_channels == profile.Channel) {
                av_channel_layout_uninit(&c->ch_layout);
                av_channel_layout_copy(&c->ch_layout, l);
                found = true;
            }
        }
    }
    // Input is always S16, so S16 is kept when the encoder lists it; otherwise the encoder's first
    // format is used and m_resampler converts to it.
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_S16;
    if (codec->sample_fmts) {
        sampleFormat = codec->sample_fmts[0];
        for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == AV_SAMPLE_FMT_S16)
                sampleFormat = AV_SAMPLE_FMT_S16;
    }
    c->sample_fmt = sampleFormat;
    c->thread_count = CodecThreads(codec) ? threads : 1;
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    m_audioStream->time_base = c->time_base;

    int ret = avcodec_open2(c, codec, nullptr);
    if (ret < 0)
        return FailAv("Cannot open the audio encoder", "open " + name, ret);
    ret = avcodec_parameters_from_context(m_audioStream->codecpar, c);
    if (ret < 0)
        return FailAv("Cannot open the audio encoder", "parameters of " + name, ret);

    // Bytes per sample frame of interleaved S16, e.g. 4 for stereo.
    m_audioBlockAlign = 2 * c->ch_layout.nb_channels;
    // A fixed frame in bytes, e.g. 1024 samples in stereo gives 4096; 0 means the encoder takes
    // frames of any length.
    m_audioFrameBytes = c->frame_size > 0 ? c->frame_size * m_audioBlockAlign : 0;
    // EncodeHeldAudio can only send a frame once the ring holds all of it, so a frame larger than
    // the ring could never be sent.
    if (static_cast<size_t>(m_audioFrameBytes) > m_ring.Capacity())
        return Fail("Cannot open the audio encoder", name + ": frame larger than the audio ring");
    // With no fixed frame, EncodeHeldAudio may read the whole ring at once, so the buffer is sized
    // to the ring's capacity.
    const int frameBufferBytes = m_audioFrameBytes ? m_audioFrameBytes : static_cast<int>(m_ring.Capacity());
    m_frameBuffer = static_cast<uint8_t*>(av_malloc(frameBufferBytes));
    m_audioFrame = av_frame_alloc();
    if (!m_frameBuffer || !m_audioFrame)
        return Fail("Out of memory", "audio frame");

    // Rate and layout are the same on both sides, so the resampler only changes the sample format,
    // e.g. S16 to planar float.
    if (sampleFormat != AV_SAMPLE_FMT_S16) {
        ret = swr_alloc_set_opts2(&m_resampler, &c->ch_layout, sampleFormat, c->sample_rate,
            &c->ch_layout, AV_SAMPLE_FMT_S16, c->sample_rate, 0, nullptr);
        if (ret >= 0)
            ret = swr_init(m_resampler);
        if (ret < 0)
            return FailAv("Cannot open the audio encoder",
                std::string("sample conversion to ") + av_get_sample_fmt_name(sampleFormat), ret);
    }
    return true;
}

// Returns -1 without video, after any failure or for a null picture; 0 once the picture was sent
// and its packets written.
int OutputEncoder::WriteVideo(const uint8_t* picture)
{
    if (!m_videoCodec || m_failed || !picture)
        return -1;
    // YV12 sizes, e.g. 1920x1080: 2,073,600 bytes of luma, 518,400 bytes for each chroma plane,
    // 3,110,400 in all.
    const int lumaBytes = m_width * m_height;
    const int chromaBytes = (m_width / 2) * (m_height / 2);
    const int pictureBytes = lumaBytes + 2 * chromaBytes;
    // YV12: luma, then V, then U.
    const uint8_t* planes[3] = {picture, picture + lumaBytes + chromaBytes, picture + lumaBytes};
    const int strides[3] = {m_width, m_width / 2, m_width / 2};

    if (m_converter) {
        // The encoder may still hold the previous converted picture: write into a fresh one then
        // (nothing of the old one is needed, so no copy as av_frame_make_writable would make).
        int ret = 0;
        // The frame is not writable while the encoder still references its buffer; a new buffer is
        // allocated with the same format and size.
        if (!av_frame_is_writable(m_convertedPicture)) {
            const int format = m_convertedPicture->format;
            av_frame_unref(m_convertedPicture);
            m_convertedPicture->format = format;
            m_convertedPicture->width = m_width;
            m_convertedPicture->height = m_height;
            ret = av_frame_get_buffer(m_convertedPicture, 0);
        }
        if (ret < 0) {
            FailAv("Out of memory", "converted picture", ret);
            return -1;
        }
        // Converts all rows from the caller's planes into the frame that is sent.
        sws_scale(m_converter, planes, strides, 0, m_height, m_convertedPicture->data,
            m_convertedPicture->linesize);
        // For hardware encoders the converted NV12 picture is copied into a pool surface and the
        // surface is sent instead.
        if (m_hardwarePicture) {
            ret = UploadPicture(m_videoCodec, m_convertedPicture, m_hardwarePicture);
            if (ret < 0) {
                FailAv("Cannot encode the video", "upload picture", ret);
                return -1;
            }
            return SendVideo(m_hardwarePicture) ? 0 : -1;
        }
        return SendVideo(m_convertedPicture) ? 0 : -1;
    }

    // Path for YUV420P encoders: the caller's bytes are either wrapped or copied into a pool
    // buffer.
    AVFrame* frame = m_inputPicture;
    av_frame_unref(frame);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = m_width;
    frame->height = m_height;
    AVBufferRef* buffer = nullptr;
    // The read-only buffer wraps the caller's memory, which stays valid only for this call; this
    // is kept up only while the encoder lets go of it before returning.
    if (m_videoZeroCopy == ZeroCopy::Yes) {
        buffer = av_buffer_create(const_cast<uint8_t*>(picture), pictureBytes, NoFree, nullptr,
            AV_BUFFER_FLAG_READONLY);
    } else {
        // A pool buffer is reused once the encoder releases it, so steady encoding avoids new
        // allocations.
        buffer = av_buffer_pool_get(m_picturePool);
        if (buffer)
            std::memcpy(buffer->data, picture, pictureBytes);
    }
    if (!buffer) {
        Fail("Out of memory", "picture buffer");
        return -1;
    }
    frame->buf[0] = buffer;
    for (int i = 0; i < 3; ++i) {
        // Each plane keeps the same offset within the buffer that it has in the caller's picture.
        frame->data[i] = buffer->data + (planes[i] - picture);
        frame->linesize[i] = strides[i];
    }
    const bool sent = SendVideo(frame);
    // Whoever still references the buffer after the encoder returned keeps it past this call.
    const bool held = av_buffer_get_ref_count(frame->buf[0]) > 1;
    // The first picture decides the mode. Once it is Yes, a later held picture switches to copying
    // for good.
    if (m_videoZeroCopy == ZeroCopy::Unknown) {
        m_videoZeroCopy = held ? ZeroCopy::No : ZeroCopy::Yes;
    } else if (m_videoZeroCopy == ZeroCopy::Yes && held) {
        av_log(m_videoCodec, AV_LOG_WARNING, "encoder kept a caller's picture; copying from now on\n");
        m_videoZeroCopy = ZeroCopy::No;
    }
    // Drops this frame's reference; a pool buffer returns to the pool when the encoder drops its
    // reference too.
    av_frame_unref(frame);
    return sent ? 0 : -1;
}

bool OutputEncoder::SendVideo(AVFrame* frame)
{
    // The pts is the frame count, since one tick of the time base is one frame; pict_type NONE
    // lets the encoder choose the frame type.
    frame->pts = m_videoFrames;
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    const int ret = avcodec_send_frame(m_videoCodec, frame);
    if (ret < 0)
        return FailAv("Cannot encode the video", "send picture", ret);
    // The count advances only for a picture the encoder accepted, so pts values stay consecutive.
    ++m_videoFrames;
    return WritePackets(m_videoCodec, m_videoStream, m_videoPacket);
}

int OutputEncoder::WriteAudio(const uint8_t* bytes, int length)
{
    // A length of 0 is accepted and does nothing.
    if (!m_audioCodec || m_failed || length < 0 || (length > 0 && !bytes))
        return -1;
    size_t remaining = static_cast<size_t>(length);
    while (remaining > 0) {
        // Writes as much as fits, then encodes the whole frames held to make room. It fails only
        // when nothing fitted and the ring is still full.
        const size_t taken = m_ring.Write(bytes, remaining);
        bytes += taken;
        remaining -= taken;
        if (!EncodeHeldAudio(false))
            return -1;
        if (taken == 0 && m_ring.Free() == 0) {
            Fail("Cannot encode the audio", "audio ring full");
            return -1;
        }
    }
    return 0;
}

bool OutputEncoder::EncodeHeldAudio(bool final)
{
    if (m_audioFrameBytes > 0) {
        // Samples per frame, e.g. 4096 bytes / 4 = 1024.
        const int frameSamples = m_audioFrameBytes / m_audioBlockAlign;
        while (m_ring.Held() >= static_cast<size_t>(m_audioFrameBytes)) {
            m_ring.Read(m_frameBuffer, m_audioFrameBytes);
            if (!SendAudio(m_frameBuffer, frameSamples))
                return false;
        }
        if (!final)
            return true;
        const int caps = m_audioCodec->codec->capabilities;
        // Done once per file, guarded by m_audioPaddingFlushed; encoders that support draining get
        // their tail from Drain instead.
        if (!(caps & AV_CODEC_CAP_DELAY) && m_audioCodec->initial_padding > 0 && !m_audioPaddingFlushed) {
            // Such an encoder's output lags its input by initial_padding samples and it
            // cannot be drained: push that much silence through so the last input comes out.
            m_audioPaddingFlushed = true;
            // Silence as long as the padding, e.g. 1024 samples in stereo gives 4096 bytes of
            // zeros.
            std::vector<uint8_t> silence(static_cast<size_t>(m_audioCodec->initial_padding) * m_audioBlockAlign);
            size_t done = 0;
            while (done < silence.size()) {
                done += m_ring.Write(silence.data() + done, silence.size() - done);
                // A non-final call only sends full frames, so the loop can keep writing silence as
                // room frees up.
                if (!EncodeHeldAudio(false))
                    return false;
            }
        }
        // The rest is cut to whole sample frames, e.g. 1002 held bytes in stereo give 250 samples
        // (1000 bytes) and the last 2 bytes are dropped.
        const int samples = static_cast<int>(m_ring.Held()) / m_audioBlockAlign;
        const int bytes = samples * m_audioBlockAlign;
        m_ring.Read(m_frameBuffer, bytes);
        m_ring.Clear();  // a partial sample cannot be encoded
        if (samples == 0)
            return true;
        // An encoder that accepts a short last frame gets only the real samples; any other gets a
        // full frame padded with zeros.
        if (caps & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
            return SendAudio(m_frameBuffer, samples);
        std::memset(m_frameBuffer + bytes, 0, m_audioFrameBytes - bytes);  // silence
        return SendAudio(m_frameBuffer, frameSamples);
    }
    // Any frame length: everything held, in whole samples, is one frame.
    const int samples = static_cast<int>(m_ring.Held()) / m_audioBlockAlign;
    if (samples > 0) {
        m_ring.Read(m_frameBuffer, samples * m_audioBlockAlign);
        if (!SendAudio(m_frameBuffer, samples))
            return false;
    }
    if (final)
        m_ring.Clear();
    return true;
}

// Each frame gets a new buffer from av_frame_get_buffer, and the reference is dropped after
// sending, so a frame the encoder keeps is never overwritten.
bool OutputEncoder::SendAudio(const uint8_t* pcm, int samples)
{
    AVFrame* frame = m_audioFrame;
    av_frame_unref(frame);
    frame->format = m_audioCodec->sample_fmt;
    frame->sample_rate = m_audioCodec->sample_rate;
    frame->nb_samples = samples;
    int ret = av_channel_layout_copy(&frame->ch_layout, &m_audioCodec->ch_layout);
    if (ret >= 0)
        ret = av_frame_get_buffer(frame, 0);
    if (ret < 0)
        return FailAv("Out of memory", "audio frame", ret);
    if (m_resampler) {
        const uint8_t* in[1] = {pcm};
        // The input is interleaved S16 in one plane; the output count equals the input count
        // because the rate does not change.
        ret = swr_convert(m_resampler, frame->data, samples, in, samples);
        if (ret < 0)
            return FailAv("Cannot encode the audio", "sample conversion", ret);
    } else {
        // Without conversion the encoder's format is packed S16, so the bytes are copied into the
        // single plane unchanged.
        std::memcpy(frame->data[0], pcm, static_cast<size_t>(samples) * m_audioBlockAlign);
    }
    // The pts counts samples because the time base is 1/SampleRate; it advances only after a
    // successful send.
    frame->pts = m_audioSamples;
    ret = avcodec_send_frame(m_audioCodec, frame);
    av_frame_unref(frame);
    if (ret < 0)
        return FailAv("Cannot encode the audio", "send audio frame", ret);
    m_audioSamples += samples;
    return WritePackets(m_audioCodec, m_audioStream, m_audioPacket);
}

bool OutputEncoder::WritePackets(AVCodecContext* codec, AVStream* stream, AVPacket* packet)
{
    for (;;) {
        // Collects every packet ready now; EAGAIN (needs more input) and EOF (fully drained) both
        // end the loop successfully.
        int ret = avcodec_receive_packet(codec, packet);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return true;
        if (ret < 0)
            return FailAv(codec == m_videoCodec ? "Cannot encode the video" : "Cannot encode the audio",
                "receive packet", ret);
        // Audio packets are counted and the last size is noted. A video packet without a duration
        // gets one tick, i.e. one frame, so m_picturesEnd in MuxLocked moves forward.
        if (codec == m_audioCodec) {
            ++m_audioPackets;
            m_lastAudioPacketBytes = packet->size;
        } else if (packet->duration == 0) {
            packet->duration = 1;
        }
        // From the encoder's time base to the stream's, which avformat_write_header may have
        // changed.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        {
            // The muxer is shared with WriteExtraPacket, so every write goes through m_muxLock.
            std::lock_guard mux(m_muxLock);
            ret = MuxLocked(packet);
        }
        if (ret < 0) {
            // The packet may still hold a reference after a failed write; it is released before
            // the failure is recorded.
            av_packet_unref(packet);
            return FailAv("Cannot write the output file", "write packet to '" + m_fileName + "'", ret);
        }
    }
}

// Returns EINVAL before the header is written or after Release; otherwise the result of MuxLocked.
int OutputEncoder::WriteExtraPacket(AVPacket* packet)
{
    std::lock_guard mux(m_muxLock);
    if (!m_output || !m_headerWritten)
        return AVERROR(EINVAL);
    return MuxLocked(packet);
}

namespace {

// 100 ns units, the same units used for m_picturesEnd and for the extra streams' end in Close.
constexpr AVRational k100ns{1, 10000000};
// Packets of the other streams wait at most this far ahead of the pictures (FFmpeg's own
// interleaving waits as long): a title whose pictures stop early cannot hold its sound in
// memory to the end.
constexpr int64_t kMostWaiting = 100000000;

}  // namespace

int OutputEncoder::PutLocked(AVPacket* packet)
{
    // The pb error check also catches failures that AVIO held in its buffer and that the write
    // call itself did not report.
    int ret = av_interleaved_write_frame(m_output, packet);
    if (ret >= 0 && m_output->pb && m_output->pb->error < 0)
        ret = m_output->pb->error;
    return ret;
}

int OutputEncoder::MuxLocked(AVPacket* packet)
{
    // Without a video stream there is nothing to wait for, so every packet goes straight to the
    // muxer.
    if (!m_videoStream)
        return PutLocked(packet);
    const AVRational base = m_output->streams[packet->stream_index]->time_base;
    const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (packet->stream_index == m_videoStream->index) {
        if (stamp != AV_NOPTS_VALUE)
            m_picturesEnd = std::max(m_picturesEnd, av_rescale_q(stamp + packet->duration, base, k100ns));
        int ret = PutLocked(packet);
        // The packets that waited for these pictures, in the order they came.
        while (ret >= 0 && !m_waiting.empty() &&
               (m_waiting.front().time < m_picturesEnd || m_waiting.back().time - m_waiting.front().time > kMostWaiting)) {
            AVPacket* waited = m_waiting.front().packet;
            m_waiting.pop_front();
            ret = PutLocked(waited);
            av_packet_free(&waited);
        }
        return ret;
    }
    // A packet without a timestamp is treated as starting at the pictures' end, so it queues
    // behind the others.
    const int64_t time = stamp == AV_NOPTS_VALUE ? m_picturesEnd : av_rescale_q(stamp, base, k100ns);
    // Goes out directly only when it is behind the pictures and nothing is queued ahead of it,
    // which keeps arrival order.
    if (time < m_picturesEnd && m_waiting.empty())
        return PutLocked(packet);
    AVPacket* held = av_packet_alloc();
    if (!held)
        return AVERROR(ENOMEM);
    // The muxer's packet is emptied by the move; on ENOMEM above it is left untouched.
    av_packet_move_ref(held, packet);
    m_waiting.push_back({held, time});
    // At most one packet, the oldest, leaves per call once the queue spans more than kMostWaiting.
    if (m_waiting.back().time - m_waiting.front().time <= kMostWaiting)
        return 0;
    AVPacket* oldest = m_waiting.front().packet;
    m_waiting.pop_front();
    const int ret = PutLocked(oldest);
    av_packet_free(&oldest);
    return ret;
}

// When writing, packets go out in order until the first error; after that the rest are freed only.
// Returns that first error, or 0.
int OutputEncoder::EndWaitingLocked(bool write)
{
    int ret = 0;
    while (!m_waiting.empty()) {
        AVPacket* packet = m_waiting.front().packet;
        m_waiting.pop_front();
        if (write && ret >= 0)
            ret = PutLocked(packet);
        av_packet_free(&packet);
    }
    return ret;
}

bool OutputEncoder::Drain(AVCodecContext* codec, AVStream* stream, AVPacket* packet)
{
    // A null frame starts draining. EOF means draining has already begun and is not an error.
    const int ret = avcodec_send_frame(codec, nullptr);
    if (ret < 0 && ret != AVERROR_EOF)
        return FailAv("Cannot encode the output", "drain encoder", ret);
    return WritePackets(codec, stream, packet);
}

bool OutputEncoder::Close()
{
    // With no muxer there is nothing to finish, but Release still frees anything a failed Open
    // left behind.
    if (!m_output) {
        Release();
        return true;
    }
    if (m_headerWritten) {
        // The encoders are drained only when nothing has failed; audio also needs its final frame
        // to be sent. Drain records its own failure through Fail.
        if (!m_failed && m_videoCodec)
            Drain(m_videoCodec, m_videoStream, m_videoPacket);
        if (!m_failed && m_audioCodec && EncodeHeldAudio(true))
            Drain(m_audioCodec, m_audioStream, m_audioPacket);
        if (m_extras) {
            // Where the file's pictures end, or its sound's when it has none: a file cut short
            // (cancelled, failed) ends there, and so do its chapters.
            int64_t end = 0;
            // Example: 250 frames at 1/25 give 10 s = 100,000,000; without video, 480,000 samples
            // at 48,000 Hz give the same.
            if (m_videoCodec)
                end = av_rescale_q(m_videoFrames, m_videoCodec->time_base, AVRational{1, 10000000});
            else if (m_audioCodec && m_audioCodec->sample_rate > 0)
                end = av_rescale(m_audioSamples, 10000000, m_audioCodec->sample_rate);
            std::string why;
            if (!m_extras->FinishStreams(m_output, end, &why) && !m_failed)
                Fail(why.empty() ? "Cannot write the output file" : why, "extra streams: " + why);
        }
        {
            // A file cut short ends where its pictures end: what waits past them is dropped.
            std::lock_guard mux(m_muxLock);
            // Packets still waiting are written unless the file was cut short, in which case they
            // are dropped.
            if (const int ret = EndWaitingLocked(!m_cutShort); ret < 0)
                FailAv("Cannot write the output file", "write packet to '" + m_fileName + "'", ret);
        }
        // The trailer also when a write failed: it completes whatever reached the file.
        int ret = av_write_trailer(m_output);
        if (ret >= 0 && m_output->pb) {
            avio_flush(m_output->pb);
            ret = m_output->pb->error;
        }
        if (ret < 0)
            FailAv("Cannot write the output file", "write trailer of '" + m_fileName + "'", ret);
    }
    // pb is closed here only when Open opened it, so a close error can still be reported.
    if (m_fileOpened) {
        const int ret = avio_closep(&m_output->pb);
        if (ret < 0)
            FailAv("Cannot write the output file", "close '" + m_fileName + "'", ret);
    }
    // Captured before Release, which does not touch the error fields.
    const bool ok = !m_failed;
    Release();
    return ok;
}

void OutputEncoder::Release()
{
    {
        std::lock_guard mux(m_muxLock);
        // Waiting packets are freed without being written; Release cannot reach the muxer.
        EndWaitingLocked(false);
    }
    if (m_extras)
        m_extras->ReleaseStreams();
    // These free functions take a pointer to the field and set it to null, so Release can run
    // again afterwards without further effect.
    avcodec_free_context(&m_videoCodec);
    avcodec_free_context(&m_audioCodec);
    if (m_output) {
        if (m_fileOpened)
            avio_closep(&m_output->pb);
        avformat_free_context(m_output);
        m_output = nullptr;
    }
    m_fileOpened = false;
    m_headerWritten = false;
    m_videoStream = nullptr;
    m_audioStream = nullptr;
    av_packet_free(&m_videoPacket);
    av_packet_free(&m_audioPacket);
    sws_freeContext(m_converter);
    m_converter = nullptr;
    av_frame_free(&m_convertedPicture);
    av_frame_free(&m_hardwarePicture);
    av_frame_free(&m_inputPicture);
    av_buffer_pool_uninit(&m_picturePool);
    swr_free(&m_resampler);
    av_frame_free(&m_audioFrame);
    av_freep(&m_frameBuffer);
    m_audioFrameBytes = 0;
    m_audioBlockAlign = 0;
    m_width = 0;
    m_height = 0;
    m_ring.Clear();
}

// A default EncoderRational without video; otherwise the time base from VideoTimeBaseFor.
EncoderRational OutputEncoder::VideoTimeBase() const
{
    if (!m_videoCodec)
        return {};
    return {m_videoCodec->time_base.num, m_videoCodec->time_base.den};
}

// The GOP in effect after open, SetRateControl's override included; 0 without video.
int OutputEncoder::VideoGopSize() const
{
    return m_videoCodec ? m_videoCodec->gop_size : 0;
}

// 1 for encoders that cannot thread, the clamped count from Open otherwise, and 0 without video.
int OutputEncoder::VideoThreadCount() const
{
    return m_videoCodec ? m_videoCodec->thread_count : 0;
}
