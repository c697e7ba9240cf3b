/*
 * Runs pictures through a libavfilter graph for the field processing. Open builds buffer source,
 * the described filters and a buffer sink, all YUV420P with times in 100 ns. Push feeds one
 * picture, PushEnd marks the end so held pictures come out, and Pull takes what is ready and
 * converts its time back to 100 ns. Close frees the graph; Open calls it first and calls it again
 * on any failure.
 */
#include "filters/VideoFilterChain.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
}

namespace {

// The source declares this base, so REFERENCE_TIME values pass in as pts unchanged.
constexpr AVRational kTimeBase{1, 10000000};  // 100 ns

// Any order other than the two known ones is left to the filters as "auto".
const char* ParityName(FieldOrder order)
{
    switch (order) {
    case FieldOrder::TopFirst: return "tff";
    case FieldOrder::BottomFirst: return "bff";
    default: return "auto";
    }
}

}  // namespace

// Other modes give an empty string, which Open refuses, so no chain is built.
std::string FieldFilterDescription(const FieldProcessing& processing)
{
    const std::string parity = ParityName(processing.order);
    switch (processing.mode) {
    case FieldMode::Deinterlace:
        // One picture per picture (the output keeps the frame rate); every picture, whatever
        // its flag says.
        return "bwdif=mode=send_frame:parity=" + parity + ":deint=all";
    case FieldMode::Detelecine:
        // fieldmatch marks the pictures it could not match as interlaced; bwdif deinterlaces
        // just those; decimate drops the duplicate of each cycle of five.
        return "fieldmatch=order=" + parity + ":combmatch=full,bwdif=mode=send_frame:parity=" + parity +
               ":deint=interlaced,decimate=cycle=5";
    default: return {};
    }
}

// A duration within 2 of a known slot gives its exact rate, e.g. 417084 gives 24000/1001 and
// 400001 gives 25/1. Otherwise the rate is 1e7 / duration as a fraction with terms up to 1000000
// (500000 gives 20/1). Zero or negative durations assume 30000/1001.
void FrameRateOfDuration(int64_t frameDuration, int* num, int* den)
{
    struct Known {
        int64_t duration;
        int num, den;
    };
    static const Known known[] = {{417083, 24000, 1001}, {333667, 30000, 1001}, {166833, 60000, 1001},
                                  {400000, 25, 1},       {200000, 50, 1},       {416667, 24, 1},
                                  {333333, 30, 1}};
    for (const Known& k : known) {
        if (std::llabs(frameDuration - k.duration) <= 2) {
            *num = k.num;
            *den = k.den;
            return;
        }
    }
    const AVRational r = frameDuration > 0 ? av_d2q(1e7 / double(frameDuration), 1000000) : AVRational{30000, 1001};
    *num = r.num;
    *den = r.den;
}

VideoFilterChain::~VideoFilterChain() { Close(); }

// Can be called repeatedly; it also clears the ended flag and the sizes.
void VideoFilterChain::Close()
{
    if (m_graph)
        avfilter_graph_free(&m_graph);
    m_graph = nullptr;
    m_source = m_sink = nullptr;
    m_width = m_height = 0;
    m_outputDuration = 0;
    m_ended = false;
}

bool VideoFilterChain::Open(const std::string& description, int32_t width, int32_t height, int64_t frameDuration,
                            int threads)
{
    Close();
    // YUV420P halves both dimensions for chroma, so odd sizes are refused.
    if (description.empty() || width <= 0 || height <= 0 || (width & 1) || (height & 1))
        return false;
    m_graph = avfilter_graph_alloc();
    if (!m_graph)
        return false;
    m_graph->nb_threads = threads;

    int num = 0, den = 1;
    FrameRateOfDuration(frameDuration, &num, &den);
    char args[256];
    std::snprintf(args, sizeof args,
                  "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=1/1:frame_rate=%d/%d", width, height,
                  int(AV_PIX_FMT_YUV420P), kTimeBase.num, kTimeBase.den, num, den);
    AVFilterInOut* outputs = nullptr;
    AVFilterInOut* inputs = nullptr;
    bool ok = avfilter_graph_create_filter(&m_source, avfilter_get_by_name("buffer"), "in", args, nullptr, m_graph) >= 0 &&
              avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                           m_graph) >= 0;
    if (ok) {
        const enum AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
        ok = av_opt_set_int_list(m_sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN) >= 0;
    }
    if (ok) {
        outputs = avfilter_inout_alloc();
        inputs = avfilter_inout_alloc();
        ok = outputs && inputs;
    }
    if (ok) {
        outputs->name = av_strdup("in");
        outputs->filter_ctx = m_source;
        outputs->pad_idx = 0;
        outputs->next = nullptr;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = m_sink;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        // "in" links the source to the description's first input and "out" links its last output
        // to the sink; configuring then negotiates formats down to YUV420P.
        ok = avfilter_graph_parse_ptr(m_graph, description.c_str(), &inputs, &outputs, nullptr) >= 0 &&
             avfilter_graph_config(m_graph, nullptr) >= 0;
    }
    // Freed on every path: the parse may have used some of these and left others.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (!ok) {
        Close();
        return false;
    }
    m_width = width;
    m_height = height;
    // Taken from the sink, because decimate changes the rate: 30000/1001 in, 24000/1001 out, so
    // 1e7 * 1001 / 24000 rounds to 417083. With no rate at the sink, the input duration stands.
    const AVRational rate = av_buffersink_get_frame_rate(m_sink);
    m_outputDuration = rate.num > 0 && rate.den > 0 ? av_rescale(10000000, rate.den, rate.num) : frameDuration;
    return true;
}

AVFrame* VideoFilterChain::NewPicture() const
{
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = m_width;
    frame->height = m_height;
    // On failure the frame is freed and the null pointer returned.
    if (av_frame_get_buffer(frame, 0) < 0)
        av_frame_free(&frame);
    return frame;
}

// After PushEnd nothing more is accepted. The source takes the frame's buffers, so the caller's
// frame is left empty and can be reused.
bool VideoFilterChain::Push(AVFrame* frame)
{
    if (!m_graph || m_ended || !frame)
        return false;
    return av_buffersrc_add_frame(m_source, frame) >= 0;
}

bool VideoFilterChain::PushEnd()
{
    if (!m_graph || m_ended)
        return false;
    m_ended = true;
    // A null frame tells the graph the stream ended, so filters that hold pictures let them out
    // through Pull.
    return av_buffersrc_add_frame(m_source, nullptr) >= 0;
}

// 1 gives a picture, 0 means more input is needed, and -1 means the end after PushEnd, or an
// error.
int VideoFilterChain::Pull(AVFrame* frame)
{
    if (!m_graph)
        return -1;
    const int err = av_buffersink_get_frame(m_sink, frame);
    if (err >= 0) {
        // Filters may give their output another time base (bwdif and fieldmatch halve it).
        const AVRational base = av_buffersink_get_time_base(m_sink);
        // Pictures without a time keep AV_NOPTS_VALUE.
        if (av_cmp_q(base, kTimeBase) != 0 && frame->pts != AV_NOPTS_VALUE)
            frame->pts = av_rescale_q(frame->pts, base, kTimeBase);
        return 1;
    }
    if (err == AVERROR(EAGAIN))
        return 0;
    return -1;
}
