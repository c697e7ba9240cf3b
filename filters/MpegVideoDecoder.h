// The MPEG-1/MPEG-2 video decoder filter on libavcodec, with DVD subpictures burnt in.
//
// Pins: input 0 "Video" takes the splitter's MPEG-1 (MPEG1Payload, MPEG video format) or
// MPEG-2 video (MPEG2_VIDEO, MPEG-2 video format; the sequence header is in the format
// block); input 1 "Subpicture" takes DVD subpictures and may stay unconnected; output 0
// "Output" offers YV12 with a video info header 2, then with a video info header: pictures
// of width x height x 3 / 2 bytes, planes Y, V, U contiguous.
//
// Shape: the output type's picture aspect (video info header 2) is the display aspect of the
// whole frame: from the sequence header, else the title's (IMyTitleVideo), else square pixels.
// When the decoded pictures' aspect changes inside the title, the first picture of the new
// shape carries a new output type (same size, new picture aspect).
//
// Fields: each picture's sample carries the stream's progressive-frame, top-field-first and
// repeat-first-field flags as type-specific flags (IMediaSample2, AM_VIDEO_FLAG_*).
//
// Times: each PES-stamped packet's time goes with the picture that starts in it; pictures
// come out in display order; a picture without a stamp continues from the previous one's
// stop; the duration is the frame duration stretched by the picture's repeated fields (3:2
// pulldown), so times stay continuous and increasing; stop = start + duration.
//
// Threads: connection and state changes on the control thread under the filter lock.
// Input 0's Receive and EndOfStream run on the splitter's video delivery thread, decode and
// deliver into the output's queue under m_decodeLock (the queue's thread calls downstream);
// input 1's calls on the subpicture delivery thread, into the blender (its own lock). Flush
// and new segment on the thread that drives the upstream: BeginFlush passes downstream first
// (dropping the queued pictures and freeing a delivery that waits), EndFlush resets the
// decoder under m_decodeLock. Stop makes the pins inactive (the output drops its queue), then
// waits for m_decodeLock before the decoder is closed.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "filters/SubpictureBlender.h"
#include "graph/BaseFilter.h"
#include "graph/DisplayAspect.h"
#include "graph/BaseOutputPin.h"
#include "graph/ForwardingInputPin.h"
#include "graph/OutputQueue.h"

struct AVCodecContext;
struct AVCodecParserContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// {39F498AF-1A09-4275-B193-673B0BA3D478}
constexpr Guid CLSID_MpegVideoDecoder = MakeGuid(0x39F498AF, 0x1A09, 0x4275, 0xB193, 0x673B0BA3D478ull);

// The disc's subpicture palette, set by the pipeline builder (control thread).
class IMySubpicturePalette : public virtual IUnknown {
public:
    // 16 entries of 0x00YYCrCb.
    virtual HRESULT SetPalette(const uint32_t palette[16]) = 0;
};

// What the disc's navigation says of the title's pictures, for a stream that does not say it
// itself. Set by the pipeline builder (control thread) before the pins connect.
class IMyTitleVideo : public virtual IUnknown {
public:
    // The title's display aspect (4:3 or 16:9); 0:0 when the disc does not say.
    virtual HRESULT SetTitleDisplayAspect(AspectRatio display) = 0;
};

class CMpegVideoDecoder;

// The pictures go downstream through a queue with a thread of its own, so that the next
// picture is decoded while the downstream converts or shows this one. The first picture makes
// the queue, on the streaming thread, so that the queue's thread takes that thread's priority;
// Inactive drops it. The end of the stream returns once it and the pictures before it have
// been delivered, as a direct delivery would.
class CMpegVideoOutputPin : public CBaseOutputPin {
public:
    // Pictures the queue holds besides the one being delivered.
    static constexpr int32_t kQueuedPictures = 2;

    explicit CMpegVideoOutputPin(CMpegVideoDecoder* filter);
    HRESULT CheckMediaType(const CMediaType& type) override;
    // 0: video info header 2, 1: video info header; VFW_S_NO_MORE_ITEMS while the input is
    // unconnected.
    HRESULT GetMediaType(int position, CMediaType* type) override;
    // The downstream's count (4 at least) and room for the queue.
    HRESULT DecideBufferSize(IMemAllocator* allocator, AllocatorProperties* request) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Streaming thread: the picture into the queue; S_OK, or the downstream's last result
    // other than S_OK (the picture is then dropped).
    HRESULT DeliverPicture(IMediaSample* sample);
    HRESULT DeliverEndOfStream() override;
    HRESULT DeliverBeginFlush() override;
    HRESULT DeliverEndFlush() override;
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    std::shared_ptr<COutputQueue> Queue();

    CMpegVideoDecoder* m_decoder;
    std::mutex m_queueLock;                // guards the two fields below
    bool m_active = false;                 // between Active and Inactive
    std::shared_ptr<COutputQueue> m_queue; // made by the first picture while active
};

class CMpegVideoDecoder : public CBaseFilter, public IMySubpicturePalette, public IMyTitleVideo {
public:
    CMpegVideoDecoder();
    ~CMpegVideoDecoder() override;

    // Inputs first, then the output: 0 video, 1 subpicture, 2 output.
    int GetPinCount() override { return 3; }
    CBasePin* GetPin(int n) override;
    HRESULT Pause() override;
    HRESULT Stop() override;

    HRESULT SetPalette(const uint32_t palette[16]) override;
    HRESULT SetTitleDisplayAspect(AspectRatio display) override;

    // -- Called by the output pin: the picture size and frame duration of the connected
    // video input (control thread).
    bool PictureFormat(int32_t* width, int32_t* height, REFERENCE_TIME* frameDuration, AspectRatio* display);
    // The subpictures waiting to be burnt in (tests look at them).
    CSubpictureBlender& Subpictures() { return m_subpictures; }

private:
    // What the inputs hand on (see CForwardingInputPin).
    HRESULT ReceiveVideo(IMediaSample* sample);
    HRESULT EndOfVideo();
    void ResetDecoder();
    HRESULT ReceiveSubpicture(IMediaSample* sample);

    HRESULT OpenDecoderLocked();
    void CloseDecoderLocked();
    // Feeds parsed packets to the decoder and delivers what comes out; `data` null drains.
    HRESULT DecodeLocked(const uint8_t* data, int size, int64_t pts);
    HRESULT DrainFramesLocked();
    HRESULT DeliverFrameLocked(AVFrame* frame);
    // The display aspect of a decoded picture: its own sample aspect when the decoder knows
    // one, else the connection's.
    AspectRatio FrameDisplayAspectLocked(const AVFrame* frame) const;

    std::unique_ptr<CMpegVideoOutputPin> m_output;    // made first: the video input passes on to it
    std::unique_ptr<CForwardingInputPin> m_video;
    std::unique_ptr<CForwardingInputPin> m_subpicture;
    CSubpictureBlender m_subpictures;
    std::atomic<uint64_t> m_titleDisplay{0};  // AspectRatio x << 32 | y; set while stopped

    std::mutex m_decodeLock;
    // -- All the following fields are guarded by m_decodeLock.
    AVCodecContext* m_ctx = nullptr;
    AVCodecParserContext* m_parser = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwsContext* m_convert = nullptr;  // for decoded formats other than 4:2:0
    bool m_drained = false;           // the decoder saw the end of its input
    int32_t m_width = 0, m_height = 0;
    REFERENCE_TIME m_frameDuration = 333667;
    AspectRatio m_streamDisplay{};    // the connection's display aspect
    AspectRatio m_outputDisplay{};    // what the output type says now; 0:0 when it cannot say
    bool m_haveLast = false;          // a picture has gone out since the last reset
    REFERENCE_TIME m_lastStart = 0;
    REFERENCE_TIME m_nextTime = 0;
};
