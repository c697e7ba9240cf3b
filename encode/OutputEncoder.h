// OutputEncoder: encodes the pictures and PCM that reach the conversion sink into one output
// file of a FormatProfile, on FFmpeg's send/receive API, and writes the packets interleaved.
//
// Lifecycle: closed -> Open -> open (any number of WriteVideo / WriteAudio) -> Close -> closed.
// Several entries may be written between one Open and one Close (a merged file): time stamps
// continue from the pictures and samples already written.
//
// Threads: Open and Close are called by the thread that drives the run, while nothing writes.
// WriteVideo is called by one thread at a time (the sink's video writer), WriteAudio by one
// thread at a time (the sink's audio streaming thread); the two sides share no state but the
// file and the error, so a picture and a piece of sound are encoded at once. Packets of the
// extra streams (IOutputExtraStreams) come from other streaming threads through
// WriteExtraPacket; every write into the file takes m_muxLock. HasError may be asked from any
// thread; the other accessors by the driving thread while the pipeline is stopped.
//
// Errors: Open returns false with the reason in LastError() (text for the user),
// LastErrorCause() (the system's or FFmpeg's words for what went wrong, such as "No space left
// on device"; empty when there are none) and LastErrorDetail() (for the log). A failing encoder or write during the run sets a sticky
// error: every later WriteVideo / WriteAudio returns -1 and Close returns false. Close always
// releases everything and leaves a file it created closed.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "encode/PcmRing.h"
#include "profiles/FormatProfile.h"

struct AVBufferPool;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;
struct SwsContext;

struct EncoderRational {
    int num = 0;
    int den = 0;
};

// How the profile's encoder shows its stored pixels when the caller asks for no shape of its
// own: a DV frame is always 4:3 (8:9 pixels for 720 x 480, 16:15 for 720 x 576); every other
// format takes square pixels (1:1). 0:0 for a profile without video or an unknown encoder.
EncoderRational DefaultSampleAspect(const FormatProfile& profile);

// Streams a file carries beside the encoder's own video and audio stream (further audio
// tracks, subtitle streams, chapters), added and finished by the encoder's Open and Close.
// Their packets reach the file through OutputEncoder::WriteExtraPacket.
class IOutputExtraStreams {
public:
    virtual ~IOutputExtraStreams() = default;
    // True when there is at least one stream to add.
    virtual bool HasStreams() const = 0;
    // Open: after the encoder's own streams are made, before the header is written. False
    // fails the open with `error` (text for the user).
    virtual bool AddStreams(AVFormatContext* output, std::string* error) = 0;
    // Close: after the encoder's own streams are drained, before the trailer. `end` is where
    // the file's pictures end (100 ns), or its sound's when it has no pictures, 0 when it has
    // neither: nothing (a chapter) may run past it. False when a write failed.
    virtual bool FinishStreams(AVFormatContext* output, int64_t end, std::string* error) = 0;
    // Close or a failed open: drops what AddStreams made (the streams go with the file).
    virtual void ReleaseStreams() = 0;
};

class OutputEncoder {
public:
    static constexpr size_t kAudioRingBytes = 512000;

    OutputEncoder();
    ~OutputEncoder();
    OutputEncoder(const OutputEncoder&) = delete;
    OutputEncoder& operator=(const OutputEncoder&) = delete;

    // Creates `fileName` (UTF-8; the extension chooses the container) with the profile's
    // streams and writes its header. Encoders that support threading get
    // max(1, cores x cpuUsagePercent / 100) threads. Closes a file still open first.
    // `sampleAspect` is how the stored pixels of the pictures are shown, written into the
    // stream and the container; 0:0 gives square pixels, except for a format whose pixel shape
    // is fixed (DV: a 4:3 frame).
    bool Open(const std::string& fileName, const FormatProfile& profile, int cpuUsagePercent = 100,
              EncoderRational sampleAspect = {});

    // One Width x Height YV12 picture (luma, then V, then U; contiguous). The caller keeps
    // ownership; the buffer is not referenced after the call returns.
    // Returns 0 when the encoder took the picture (an encoder with delay may not have produced
    // a packet yet), -1 on an error or without a video stream.
    int WriteVideo(const uint8_t* picture);

    // 16-bit signed little-endian PCM, interleaved, Channel channels at SampleRate. The bytes
    // are copied; none is dropped. Returns 0, or -1 on an error or without an audio stream.
    int WriteAudio(const uint8_t* bytes, int length);

    // Drains every encoder and the PCM still held, writes the trailer and closes the file.
    // Returns false when the trailer or any earlier write of this file failed. Harmless (and
    // true) when nothing is open.
    bool Close();
    // The file is cut short (the conversion was cancelled or failed): Close ends it where its
    // pictures end, dropping the sound and subtitles that ran ahead of them. Called by the
    // thread that drives the run, while nothing writes, before Close.
    void CutShort() { m_cutShort = true; }

    // Extra streams for the next Open (borrowed; null: none). Set while closed.
    void SetExtraStreams(IOutputExtraStreams* extras) { m_extras = extras; }
    // Writes one packet of an extra stream (stream index and times in the stream's time base
    // set), interleaved with the encoder's own packets. Any thread; serialised with the
    // encoder's own writes by the mux lock. 0, or a negative AVERROR.
    int WriteExtraPacket(AVPacket* packet);

    bool IsOpen() const { return m_output != nullptr; }
    bool HasVideoStream() const { return m_videoStream != nullptr; }
    bool HasAudioStream() const { return m_audioStream != nullptr; }

    bool HasError() const { return m_failed.load(std::memory_order_acquire); }
    const std::string& LastError() const { return m_error; }
    const std::string& LastErrorDetail() const { return m_errorDetail; }
    const std::string& LastErrorCause() const { return m_errorCause; }

    // What the open file was set up with, for the run's log and for checks.
    EncoderRational VideoTimeBase() const;
    // The sample aspect the pictures are written with (1:1 unless asked or fixed by the format).
    EncoderRational VideoSampleAspect() const { return m_sampleAspect; }
    int VideoGopSize() const;
    int VideoThreadCount() const;
    // True once the encoder has been seen to leave the caller's picture alone, so pictures
    // are handed over without a copy (libx264, for example; not frame-threaded encoders).
    bool VideoUsesCallerBuffer() const { return m_videoZeroCopy == ZeroCopy::Yes; }
    int AudioFrameBytes() const { return m_audioFrameBytes; }
    size_t AudioBytesHeld() const { return m_ring.Held(); }
    int64_t VideoFramesWritten() const { return m_videoFrames; }
    int64_t AudioSamplesWritten() const { return m_audioSamples; }
    int64_t AudioPacketsEncoded() const { return m_audioPackets; }
    int LastAudioPacketBytes() const { return m_lastAudioPacketBytes; }

private:
    enum class ZeroCopy { Unknown, Yes, No };

    // The first failure's texts (the later ones are dropped); false.
    bool Fail(const std::string& text, const std::string& detail, const std::string& cause = {});
    bool FailAv(const std::string& text, const std::string& what, int averror);
    bool OpenVideo(const FormatProfile& profile, int threads, EncoderRational sampleAspect);
    bool OpenAudio(const FormatProfile& profile, int threads);
    bool SendVideo(AVFrame* frame);
    bool EncodeHeldAudio(bool final);
    bool SendAudio(const uint8_t* pcm, int samples);
    bool Drain(AVCodecContext* codec, AVStream* stream, AVPacket* packet);
    // Under m_muxLock: hands a packet (its reference is taken) to the muxer, or keeps a packet
    // of another stream that lies past the pictures written until they reach it.
    int MuxLocked(AVPacket* packet);
    int PutLocked(AVPacket* packet);
    // Under m_muxLock: writes (or drops) every packet still waiting.
    int EndWaitingLocked(bool write);
    bool WritePackets(AVCodecContext* codec, AVStream* stream, AVPacket* packet);
    void Release();

    // Extra streams of the file (borrowed); their packets come from other streaming threads,
    // so every write into m_output takes m_muxLock.
    IOutputExtraStreams* m_extras = nullptr;
    std::mutex m_muxLock;
    // Under m_muxLock, with a video stream: where the pictures written end (100 ns), and the
    // packets of the other streams that lie past it, in the order they came. They are written
    // when the pictures reach them, so that a file cut short can end with its pictures.
    struct WaitingPacket {
        AVPacket* packet;
        int64_t time;  // 100 ns
    };
    int64_t m_picturesEnd = 0;
    std::deque<WaitingPacket> m_waiting;
    bool m_cutShort = false;  // set by CutShort, read by Close (driving thread)

    // Set by Open, read by both sides, changed again only by Close.
    AVFormatContext* m_output = nullptr;
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
    AVCodecContext* m_videoCodec = nullptr;
    AVCodecContext* m_audioCodec = nullptr;
    bool m_fileOpened = false;      // we opened the byte I/O of m_output
    bool m_headerWritten = false;
    std::string m_fileName;

    // The first failure: m_failed is set once its texts are in place (under m_errorLock);
    // the texts are read while nothing writes.
    std::atomic<bool> m_failed{false};
    std::mutex m_errorLock;
    std::string m_error;
    std::string m_errorDetail;
    std::string m_errorCause;

    // Video: the writer's side only. The picture as handed to the encoder.
    AVPacket* m_videoPacket = nullptr;
    int m_width = 0;
    int m_height = 0;
    EncoderRational m_sampleAspect{1, 1};
    SwsContext* m_converter = nullptr;     // planar 4:2:0 -> the encoder's pixel format
    AVFrame* m_convertedPicture = nullptr; // target of m_converter
    AVFrame* m_inputPicture = nullptr;     // describes the caller's (or a copied) picture
    AVFrame* m_hardwarePicture = nullptr;  // device surface of a hardware encoder (VAAPI)
    AVBufferPool* m_picturePool = nullptr; // copies when the encoder keeps its input
    ZeroCopy m_videoZeroCopy = ZeroCopy::Unknown;
    int64_t m_videoFrames = 0;

    // Audio: the audio thread's side only. PCM collected into codec frames.
    AVPacket* m_audioPacket = nullptr;
    PcmRing m_ring;
    SwrContext* m_resampler = nullptr;     // s16 interleaved -> the encoder's sample format
    AVFrame* m_audioFrame = nullptr;
    uint8_t* m_frameBuffer = nullptr;      // one codec frame of input PCM
    int m_audioFrameBytes = 0;             // frame size x 2 x channels; 0: any length
    int m_audioBlockAlign = 0;             // 2 x channels
    int64_t m_audioSamples = 0;
    bool m_audioPaddingFlushed = false;     // Close pushed the encoder's lag out with silence
    int64_t m_audioPackets = 0;
    int m_lastAudioPacketBytes = 0;
};
