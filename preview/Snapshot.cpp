/*
 * Writes one YV12 picture to a BMP, JPEG or GIF file, chosen by the path's extension.
 * WriteSnapshot checks that the buffer is large enough and KindOf picks the format. Scaled then
 * converts and resizes the picture with swscale to the size SnapshotSize gives; for GIF, Paletted
 * also runs that frame through a palettegen/paletteuse filter graph. Encode encodes the frame and
 * muxes it into a hidden ".part" file beside the target, which is renamed into place only when
 * every step succeeded. Failures go through Fail, which fills the optional error text and returns
 * false.
 */
#include "preview/Snapshot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

enum class Kind { Bmp, Jpeg, Gif, Unknown };

// The extension is the text after the last '.', but only when that dot follows the last '/':
// "dir.v2/photo" is Unknown. It is compared in lower case, so "A.JPG" is Jpeg.
Kind KindOf(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return Kind::Unknown;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == "bmp")
        return Kind::Bmp;
    if (ext == "jpg" || ext == "jpeg")
        return Kind::Jpeg;
    if (ext == "gif")
        return Kind::Gif;
    return Kind::Unknown;
}

// The text is stored only when the caller passed a string. The result is always false, so a caller
// can write "return Fail(...)" and "ok || Fail(...)" reports only on failure.
bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

// Lets every early return in Scaled and Paletted release the frame together with the buffers
// av_frame_get_buffer gave it.
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// The picture scaled to its displayed size in `format`.
FramePtr Scaled(const VideoPicture& picture, AVPixelFormat format)
{
    // The output takes SnapshotSize's displayed size. The source is always read as YUV420P at the
    // stored width x height.
    int width, height;
    SnapshotSize(picture, &width, &height);
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // Alignment 0 lets libavutil choose it, so the frame's rows may be longer than its width. That
    // is why sws_scale writes through frame->linesize.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    SwsContext* sws = sws_getContext(picture.width, picture.height, AV_PIX_FMT_YUV420P, width, height, format,
                                     SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws)
        return nullptr;
    // YV12 keeps V before U.
    const uint8_t* src[4] = {picture.Luma(), picture.U(), picture.V(), nullptr};
    // The planes are read as tightly packed: luma rows of width bytes and chroma rows of width / 2
    // bytes, e.g. 720 and 360.
    const int stride[4] = {picture.width, picture.width / 2, picture.width / 2, 0};
    sws_scale(sws, src, stride, 0, picture.height, frame->data, frame->linesize);
    // The swscale context is made and freed on each call; nothing is kept between snapshots.
    sws_freeContext(sws);
    return frame;
}

// A palette picture for GIF: palettegen and paletteuse on the one frame.
FramePtr Paletted(const VideoPicture& picture)
{
    // The RGB24 frame at the displayed size is the filter graph's only input, and the buffer
    // source's args below must describe it exactly.
    FramePtr rgb = Scaled(picture, AV_PIX_FMT_RGB24);
    if (!rgb)
        return nullptr;
    AVFilterGraph* graph = avfilter_graph_alloc();
    if (!graph)
        return nullptr;
    FramePtr result;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    char args[160];
    // The time base of 1/25 and square pixels are nominal values the buffer source needs; only one
    // frame passes through.
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", rgb->width,
                  rgb->height, int(AV_PIX_FMT_RGB24));
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (outputs && inputs &&
        avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args, nullptr, graph) >= 0 &&
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph) >= 0) {
        // The open ends are named "in" and "out" to match the buffer source and sink. The names
        // are av_strdup'ed because avfilter_inout_free frees them.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        // split sends the same frame to palettegen and to paletteuse. stats_mode=single builds the
        // palette from this frame alone, and paletteuse then maps the frame to that palette.
        if (avfilter_graph_parse_ptr(graph, "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse",
                                     &inputs, &outputs, nullptr) >= 0 &&
            avfilter_graph_config(graph, nullptr) >= 0 &&
            av_buffersrc_add_frame_flags(source, rgb.get(), AV_BUFFERSRC_FLAG_KEEP_REF) >= 0 &&
            av_buffersrc_add_frame_flags(source, nullptr, 0) >= 0) {
            FramePtr out(av_frame_alloc());
            // One output frame is expected. Any failure leaves result empty, and the caller
            // reports that the palette could not be made.
            if (out && av_buffersink_get_frame(sink, out.get()) >= 0)
                result = std::move(out);
        }
    }
    // Cleanup runs on every path, including those where setup stopped part way.
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    avfilter_graph_free(&graph);
    return result;
}

// Where a snapshot is written before it takes its name: a hidden file beside it, so that the
// folder never shows a half-written picture (to a file manager, a thumbnailer or a script).
std::string PartName(const std::string& path)
{
    // "/home/me/a.jpg" becomes "/home/me/.a.jpg.part". A bare "a.jpg" has an empty parent and
    // becomes ".a.jpg.part" in the current folder.
    const std::filesystem::path p(path);
    return (p.parent_path() / ("." + p.filename().string() + ".part")).string();
}

// Encodes the one frame and writes it as an image file through libavformat.
bool Encode(AVFrame* frame, AVCodecID codecId, const char* muxer, const std::string& path, std::string* error)
{
    const std::string part = PartName(path);
    const AVCodec* codec = avcodec_find_encoder(codecId);
    if (!codec)
        return Fail(error, "no image encoder for this format");
    AVCodecContext* c = avcodec_alloc_context3(codec);
    AVFormatContext* out = nullptr;
    AVPacket* packet = av_packet_alloc();
    bool ok = false;
    if (c && packet) {
        c->width = frame->width;
        c->height = frame->height;
        c->pix_fmt = AVPixelFormat(frame->format);
        c->time_base = {1, 25};
        c->sample_aspect_ratio = {1, 1};
        // Full range matches the YUVJ420P frame that Scaled made for JPEG. QSCALE with
        // FF_QP2LAMBDA * 2 asks for a fixed quantiser of 2.
        if (codecId == AV_CODEC_ID_MJPEG) {
            c->color_range = AVCOL_RANGE_JPEG;
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = FF_QP2LAMBDA * 2;
        }
        if (avcodec_open2(c, codec, nullptr) >= 0 &&
            avformat_alloc_output_context2(&out, nullptr, muxer, part.c_str()) >= 0 && out) {
            AVStream* stream = avformat_new_stream(out, nullptr);
            if (stream && avcodec_parameters_from_context(stream->codecpar, c) >= 0) {
                stream->time_base = c->time_base;
                // image2's update option writes one file at exactly this name instead of reading
                // it as a numbered pattern.
                if (std::string(muxer) == "image2")
                    av_opt_set_int(out->priv_data, "update", 1, 0);
                if (avio_open(&out->pb, part.c_str(), AVIO_FLAG_WRITE) >= 0) {
                    // Sending the frame and then a null frame drains the encoder, so the loop
                    // collects every packet it makes.
                    frame->pts = 0;
                    bool written = avformat_write_header(out, nullptr) >= 0 && avcodec_send_frame(c, frame) >= 0 &&
                                   avcodec_send_frame(c, nullptr) >= 0;
                    while (written && avcodec_receive_packet(c, packet) >= 0) {
                        av_packet_rescale_ts(packet, c->time_base, stream->time_base);
                        packet->stream_index = stream->index;
                        written = av_interleaved_write_frame(out, packet) >= 0;
                    }
                    // The trailer is written only when all packets went in. The file is closed in
                    // any case, and a failed close also fails the write.
                    ok = written && av_write_trailer(out) >= 0;
                    ok = avio_closep(&out->pb) >= 0 && ok;
                    std::error_code renamed;
                    // The rename happens only after a clean close, so the target is replaced only
                    // by a complete file.
                    if (ok)
                        std::filesystem::rename(part, path, renamed);
                    ok = ok && !renamed;
                    // On any failure after the part file was opened, it is deleted, and a file
                    // already at path stays untouched.
                    if (!ok)
                        std::remove(part.c_str());
                }
            }
        }
    }
    if (out)
        avformat_free_context(out);
    av_packet_free(&packet);
    avcodec_free_context(&c);
    return ok || Fail(error, "cannot write " + path);
}

}  // namespace

// The height is kept. The width is height x aspect, rounded to the nearest even number and at
// least 2. For example, 480 x 16/9 = 853.33; halved that is 426.67, which rounds to 427 and
// doubles to 854. The aspect used is the display aspect if known, otherwise the ratio ReduceAspect
// gives for the stored size. When neither is known, the stored width is used.
void SnapshotSize(const VideoPicture& picture, int* width, int* height)
{
    *height = picture.height;
    const AspectRatio shown =
        picture.display.Known() ? picture.display : ReduceAspect(uint64_t(picture.width), uint64_t(picture.height));
    const double w = shown.Known() ? double(picture.height) * shown.Value() : double(picture.width);
    *width = std::max(2, int(std::lround(w / 2.0)) * 2);
}

bool WriteSnapshot(const VideoPicture& picture, const std::string& path, std::string* error)
{
    // YV12 needs width x height luma bytes plus two quarter-size chroma planes: 720 x 480 needs
    // 518400 bytes. A shorter buffer is refused before anything reads it.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.yv12.size() < size_t(picture.width) * picture.height * 3 / 2)
        return Fail(error, "no picture to save");
    switch (KindOf(path)) {
    case Kind::Bmp: {
        // BMP takes BGR24 and JPEG takes full-range YUVJ420P. GIF takes the paletted frame.
        FramePtr frame = Scaled(picture, AV_PIX_FMT_BGR24);
        return frame ? Encode(frame.get(), AV_CODEC_ID_BMP, "image2", path, error) : Fail(error, "out of memory");
    }
    case Kind::Jpeg: {
        FramePtr frame = Scaled(picture, AV_PIX_FMT_YUVJ420P);
        return frame ? Encode(frame.get(), AV_CODEC_ID_MJPEG, "image2", path, error) : Fail(error, "out of memory");
    }
    case Kind::Gif: {
        FramePtr frame = Paletted(picture);
        return frame ? Encode(frame.get(), AV_CODEC_ID_GIF, "gif", path, error)
                     : Fail(error, "cannot make the picture's palette");
    }
    // Unknown drops out of the switch to the shared message.
    case Kind::Unknown: break;
    }
    return Fail(error, "snapshots are saved as BMP, JPEG or GIF");
}
