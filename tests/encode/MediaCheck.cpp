/*
 * Reads media files back for the encoder tests in two ways. Probe and ProbeStreamEntry run the
 * ffprobe command line through popen and parse its text; Probe builds one key-value map per
 * [STREAM] section plus the container's format_name. Decode opens the file with libavformat and
 * sets up a decoder for the first video stream and the first audio stream. It feeds every packet
 * through them, checking packet times as they are read, and StreamDecoder::Take records each
 * decoded frame's timing, counts and luma mean. A final flush drains the frames the decoders held
 * back.
 */
#include "MediaCheck.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// Returns the first stream whose codec_type equals type, such as "video" or "audio". The pointer
// points into streams and stays valid only as long as this ProbedFile does.
const std::map<std::string, std::string>* ProbedFile::Stream(const std::string& type) const
{
    for (const auto& s : streams) {
        auto it = s.find("codec_type");
        if (it != s.end() && it->second == type)
            return &s;
    }
    return nullptr;
}

std::string ProbeStreamEntry(const std::string& file, const char* type, const char* entry)
{
    // For type "v" and entry "duration", ffprobe is run with -select_streams v:0 -show_entries
    // stream=duration, and nw=1:nk=1 prints only the bare value, with no section wrapper and no
    // key. The file name is single-quoted for the shell, and stderr is discarded.
    const std::string command = std::string("ffprobe -v error -select_streams ") + type + ":0 -show_entries stream=" +
                                entry + " -of default=nw=1:nk=1 '" + file + "' 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[256];
        // A line longer than the buffer arrives in pieces, and the pieces are joined here.
        while (fgets(line, sizeof line, pipe))
            out += line;
        pclose(pipe);
    }
    // Strips trailing line endings so that a single value compares without them.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

double ProbeVideoSeconds(const std::string& file)
{
    const std::string text = ProbeStreamEntry(file, "v", "duration");
    // ffprobe prints N/A when the stream has no duration. Both that and empty output map to -1,
    // which keeps them apart from a real zero.
    return text.empty() || text == "N/A" ? -1 : std::atof(text.c_str());
}

ProbedFile Probe(const std::string& file)
{
    ProbedFile result;
    // -count_frames makes ffprobe read every frame so that nb_read_frames is filled in. nw=0 keeps
    // the [STREAM] and [FORMAT] wrappers, which the loop below uses to tell which section a key
    // belongs to.
    const std::string command = "ffprobe -v error -count_frames -show_entries "
        "stream=codec_type,codec_name,width,height,sample_aspect_ratio,r_frame_rate,sample_rate,channels,"
        "nb_read_frames:format=format_name -of default=nw=0 '" + file + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char line[512];
    // Each [STREAM] line re-points current at the newly added back element. This keeps it valid
    // even when emplace_back moves the vector.
    std::map<std::string, std::string>* current = nullptr;
    bool inFormat = false;
    while (fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (text == "[STREAM]") {
            result.streams.emplace_back();
            current = &result.streams.back();
        } else if (text == "[FORMAT]") {
            inFormat = true;
        } else if (text.rfind("[/", 0) == 0) {
            current = nullptr;
            inFormat = false;
        } else if (auto eq = text.find('='); eq != std::string::npos) {
            const std::string key = text.substr(0, eq);
            const std::string value = text.substr(eq + 1);
            if (current)
                (*current)[key] = value;
            else if (inFormat && key == "format_name")
                result.formatName = value;
        }
    }
    pclose(pipe);
    return result;
}

namespace {

// Holds the decoding state of one stream: the input stream index it takes (-1 until one is found),
// its codec context and time base, the last packet time for the ordering check, and the
// DecodedStream its frames are recorded into.
struct StreamDecoder {
    int index = -1;
    AVCodecContext* codec = nullptr;
    AVRational timeBase{1, 1};
    long long lastPacketTime = 0;
    bool anyPacket = false;
    DecodedStream* out = nullptr;

    void Take(AVFrame* frame)
    {
        // A frame without a time stamp (some containers stamp only some packets) follows on.
        const long long pts = frame->best_effort_timestamp;
        // With a time base of 1/1000 and a stamp of 2000, the frame starts at 2.0 s. A frame with
        // no stamp starts where the previous frame ended.
        const double start = pts != AV_NOPTS_VALUE ? pts * av_q2d(timeBase) : out->end;
        double duration = 0;
        if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
            // The audio length comes from the sample count: 1152 samples at 48000 Hz last 0.024 s.
            duration = double(frame->nb_samples) / frame->sample_rate;
            out->samples += frame->nb_samples;
        } else {
            duration = frame->pkt_duration * av_q2d(timeBase);
            long long sum = 0;
            // Sums the first plane over the visible width only, stepping from row to row by
            // linesize because rows may be padded.
            for (int y = 0; y < frame->height; ++y)
                for (int x = 0; x < frame->width; ++x)
                    sum += frame->data[0][y * frame->linesize[0] + x];
            out->lumaMeans.push_back(double(sum) / (frame->width * frame->height));
            out->pts.push_back(start);
        }
        // The first frame taken sets firstPts, so end minus firstPts gives the span of the decoded
        // frames.
        if (out->frames == 0)
            out->firstPts = start;
        out->end = start + duration;
        ++out->frames;
    }
};

}  // namespace

DecodedFile Decode(const std::string& file)
{
    DecodedFile result;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, file.c_str(), nullptr, nullptr) < 0)
        return result;
    // avformat_close_input takes a pointer to the context pointer. The guard therefore holds
    // &input and closes the input on every return below.
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> inputGuard(&input, avformat_close_input);
    if (avformat_find_stream_info(input, nullptr) < 0)
        return result;

    // Slot 0 is video and slot 1 is audio. Once a slot is filled, later streams of that kind are
    // skipped.
    StreamDecoder decoders[2];
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* st = input->streams[i];
        const bool video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        if (!video && st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        StreamDecoder& d = decoders[video ? 0 : 1];
        if (d.index >= 0)
            continue;
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        // If the decoder of a chosen stream cannot be found or opened, Decode returns with ok
        // still false.
        if (!codec)
            return result;
        d.codec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(d.codec, st->codecpar);
        // Giving the decoder the stream's time base keeps frame time stamps in the same units that
        // Take converts with timeBase.
        d.codec->pkt_timebase = st->time_base;
        d.codec->thread_count = 1;
        if (avcodec_open2(d.codec, codec, nullptr) < 0)
            return result;
        d.index = static_cast<int>(i);
        d.timeBase = st->time_base;
        d.out = video ? &result.video : &result.audio;
        d.out->present = true;
    }

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Collects every frame the decoder has ready. The loop stops when the decoder needs more input
    // or has been drained.
    auto receive = [&](StreamDecoder& d) {
        while (avcodec_receive_frame(d.codec, frame) >= 0) {
            d.Take(frame);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(input, packet) >= 0) {
        for (auto& d : decoders) {
            if (d.index != packet->stream_index)
                continue;
            ++d.out->packets;
            // dts is preferred because it follows decoding order, while pts can step back for
            // reordered pictures. pts is used only when no dts is given.
            const long long time = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
            // A packet with no time at all, or with a time not above the previous packet's, clears
            // packetTimesIncreasing for the rest of the file.
            if (time == AV_NOPTS_VALUE || (d.anyPacket && time <= d.lastPacketTime))
                d.out->packetTimesIncreasing = false;
            d.lastPacketTime = time;
            d.anyPacket = true;
            // A packet the decoder refuses is still counted but produces no frames.
            if (avcodec_send_packet(d.codec, packet) >= 0)
                receive(d);
        }
        av_packet_unref(packet);
    }
    for (auto& d : decoders) {
        if (d.index < 0)
            continue;
        // A null packet puts the decoder into drain mode, so receive collects the frames it was
        // still holding.
        avcodec_send_packet(d.codec, nullptr);
        receive(d);
        avcodec_free_context(&d.codec);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    // ok is set once the whole file has been read, even when one kind of stream was absent; that
    // stream's present flag stays false.
    result.ok = true;
    return result;
}
