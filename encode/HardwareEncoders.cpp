/*
 * Finds which VAAPI encoders work on this machine and prepares encoder contexts to feed them.
 * ProbeHardwareEncoders takes the first renderD entry of a folder and, for each name in
 * kProbedEncoders, opens that encoder on it and encodes one test picture. WorkingHardwareEncoders
 * keeps that result for /dev/dri in a function-local static. The test encode follows the same two
 * steps a real output uses: AttachHardwareFrames gives the context a device and a surface pool,
 * then UploadPicture copies an NV12 picture into a surface before each send.
 */
#include "encode/HardwareEncoders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

namespace {

// The probe tries these in this order, so its result lists them in the same order.
constexpr const char* kProbedEncoders[] = {"h264_vaapi", "hevc_vaapi"};

// Opens `name` on the render node and encodes one grey 320 x 240 picture; true when a packet
// comes out.
bool EncodesTestPicture(const char* name, const std::string& node)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        return false;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    AVFrame* picture = av_frame_alloc();
    AVFrame* surface = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool encoded = false;
    // Any failed allocation skips the encode; the av_*_free calls below accept null pointers, so
    // cleanup is a single path.
    if (c && picture && surface && packet) {
        c->width = 320;
        c->height = 240;
        c->time_base = {1, 25};
        c->framerate = {25, 1};
        picture->format = AV_PIX_FMT_NV12;
        picture->width = c->width;
        picture->height = c->height;
        // The order is required: the surface pool is sized from the width and height set above,
        // and avcodec_open2 needs the hw_frames_ctx and VAAPI pixel format that
        // AttachHardwareFrames sets.
        if (AttachHardwareFrames(c, node) == 0 && avcodec_open2(c, codec, nullptr) == 0
            && av_frame_get_buffer(picture, 0) == 0) {
            // The value 128 in both planes gives mid grey. The NV12 chroma plane has half as many
            // rows (120 here), each holding interleaved U and V.
            std::memset(picture->data[0], 128, picture->linesize[0] * picture->height);
            std::memset(picture->data[1], 128, picture->linesize[1] * picture->height / 2);
            // A null frame sent right after the picture starts draining, so an encoder that holds
            // frames back still yields its first packet to this single receive call.
            encoded = UploadPicture(c, picture, surface) == 0 && avcodec_send_frame(c, surface) == 0
                && avcodec_send_frame(c, nullptr) == 0 && avcodec_receive_packet(c, packet) == 0
                && packet->size > 0;
        }
    }
    av_packet_free(&packet);
    av_frame_free(&surface);
    av_frame_free(&picture);
    avcodec_free_context(&c);
    return encoded;
}

} // namespace

bool IsHardwareEncoder(const std::string& name)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec || !codec->pix_fmts)
        return false;
    // The pix_fmts list ends with AV_PIX_FMT_NONE; an encoder that lists VAAPI anywhere in it
    // counts as hardware.
    for (const AVPixelFormat* format = codec->pix_fmts; *format != AV_PIX_FMT_NONE; ++format) {
        if (*format == AV_PIX_FMT_VAAPI)
            return true;
    }
    return false;
}

std::string FirstRenderNode(const std::string& folder)
{
    std::error_code error;
    std::vector<std::string> nodes;
    // With the error_code overload, a missing or unreadable folder ends the loop at once instead
    // of throwing, which gives an empty result.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("renderD", 0) == 0)
            nodes.push_back(entry.path().string());
    }
    if (nodes.empty())
        return {};
    // Picks the smallest path by string comparison, e.g. /dev/dri/renderD128 before
    // /dev/dri/renderD129.
    return *std::min_element(nodes.begin(), nodes.end());
}

std::vector<std::string> ProbeHardwareEncoders(const std::string& folder)
{
    std::vector<std::string> working;
    const std::string node = FirstRenderNode(folder);
    if (node.empty())
        return working;
    for (const char* name : kProbedEncoders) {
        if (EncodesTestPicture(name, node))
            working.push_back(name);
    }
    return working;
}

const std::vector<std::string>& WorkingHardwareEncoders()
{
    // A function-local static: C++ runs the probe once and makes concurrent first callers wait for
    // it.
    static const std::vector<std::string> working = ProbeHardwareEncoders("/dev/dri");
    return working;
}

int AttachHardwareFrames(AVCodecContext* codec, const std::string& renderNode)
{
    AVBufferRef* device = nullptr;
    int ret = av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, renderNode.c_str(), nullptr, 0);
    if (ret < 0)
        return ret;
    AVBufferRef* frames = av_hwframe_ctx_alloc(device);
    // The frames context holds its own reference to the device, so this one can be released.
    av_buffer_unref(&device);
    if (!frames)
        return AVERROR(ENOMEM);
    auto* pool = reinterpret_cast<AVHWFramesContext*>(frames->data);
    pool->format = AV_PIX_FMT_VAAPI;
    pool->sw_format = AV_PIX_FMT_NV12;
    pool->width = codec->width;
    pool->height = codec->height;
    // 20 surfaces are allocated when the pool is initialised.
    pool->initial_pool_size = 20;
    ret = av_hwframe_ctx_init(frames);
    if (ret < 0) {
        av_buffer_unref(&frames);
        return ret;
    }
    // The codec context takes over this reference and frees it together with the context.
    codec->hw_frames_ctx = frames;
    codec->pix_fmt = AV_PIX_FMT_VAAPI;
    return 0;
}

int UploadPicture(AVCodecContext* codec, const AVFrame* picture, AVFrame* surface)
{
    // Dropping the previous surface first hands it back to the pool before a new one is taken.
    av_frame_unref(surface);
    int ret = av_hwframe_get_buffer(codec->hw_frames_ctx, surface, 0);
    if (ret < 0)
        return ret;
    return av_hwframe_transfer_data(surface, picture, 0);
}
