// CConvFilter: the end of the conversion pipeline. "Audio In" and "Video In" take PCM and YV12
// pictures from the conversion filters, keep what lies inside the entry's trim window,
// re-time the pictures to the profile's frame rate (repeating or dropping them) and hand both
// to the OutputEncoder; "Video Pre" gets a copy of every fifth picture for a preview renderer.
// When every connected input has ended, EC_COMPLETE is posted to the graph; when the encoder
// fails (a write error such as a full disk), EC_ERRORABORT with E_FAIL is posted once.
//
// Paused, the filter holds: a sample or an end of stream that arrives waits on its streaming
// thread until the filter runs, stops or its pin flushes, so nothing is written while paused
// and the upstream filters come to rest behind it (as a renderer holds in a paused graph).
//
// Threads: "Video In" and "Audio In" receive on their upstreams' streaming threads. "Video In"
// queues its pictures (by reference, at most kVideoQueueDepth) for the video writer thread,
// which hands them to the encoder, so that the next picture is decoded and converted while the
// encoder works; the pin asks its upstream for enough buffers for that. The writer thread is
// the only one to hand pictures to the encoder; the "Audio In" streaming thread hands it sound
// under m_audioLock, at the same time (the encoder's two sides are independent). The
// end-of-stream bookkeeping runs under m_encodeLock. Sound that runs more than kAudioLead
// ahead of the pictures written waits for them on its streaming thread, so that the file's
// streams stay interleaved and the source reads no further ahead than the pictures need; it
// goes on when no picture is written for kVideoStall (pictures that stop, or none). The
// preview copy may wait for a free preview buffer; the preview output queue delivers on its
// own thread. The run's timer reads NextVideoTime and LastAudioStart (atomics) from the
// control thread; SetPreview may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "graph/BaseFilter.h"
#include "graph/BaseInputPin.h"
#include "graph/BaseOutputPin.h"
#include "graph/OutputQueue.h"
#include "graph/PosPassThru.h"

class OutputEncoder;
class CConvFilter;

constexpr Guid CLSID_ConvFilter = MakeGuid(0xA4DA1077, 0x2239, 0x4C9E, 0xAA16, 0xC88DD9F35131ull);

// Both inputs accept every type and keep it; receiving goes to the filter.
class CConvInputPin : public CBaseInputPin {
public:
    CConvInputPin(CConvFilter* filter, std::string name, bool video);

    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT CompleteConnect(IPin* peer) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    // "Video In": room for the pictures its queue holds besides the one being converted.
    HRESULT GetAllocatorRequirements(AllocatorProperties* props) override;
    // "Video In": starts and stops the video writer thread.
    HRESULT Active() override;
    HRESULT Inactive() override;

private:
    CConvFilter* m_conv;
    const bool m_video;
};

// Offers the video input's type; five buffers; an output queue towards the renderer.
class CVideoPrePin : public CBaseOutputPin {
public:
    explicit CVideoPrePin(CConvFilter* filter);

    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, AllocatorProperties* request) override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT EndOfStream() override;

    // Streaming thread of "Video In": copies one w x h YV12 picture into a preview buffer
    // with the renderer's stride and queues it. Skipped when unconnected or inactive.
    void DeliverPicture(const uint8_t* picture, int width, int height);

private:
    friend class CConvFilter;
    CConvFilter* m_conv;
    int32_t m_rendererStride = 0;          // luma pixels per row of the renderer's buffers
    CMediaType m_offered;                  // the video input's type; changed while stopped
    std::mutex m_queueLock;                // guards m_queue against Inactive
    std::unique_ptr<COutputQueue> m_queue;
};

class CConvFilter : public CBaseFilter {
public:
    CConvFilter();
    ~CConvFilter() override;

    // A query for IMediaSeeking is answered by a pass-through to the upstream of "Audio In",
    // made on the first request.
    HRESULT QueryInterfaceHook(const std::type_info& iid, IUnknown** object) override;

    // Set by the pipeline builder while stopped. The encoder is borrowed and outlives the
    // filter. frameDuration: 100 ns per output picture (1e10 / FrameRate). Trim window in
    // 100 ns from the title's start.
    void SetEncoder(OutputEncoder* encoder) { m_encoder = encoder; }
    void SetFrameDuration(double frameDuration) { m_frameDuration = frameDuration; }
    void SetTrimWindow(int64_t start, int64_t stop) { m_trimStart = start; m_trimStop = stop; }
    void SetPreview(bool on) { m_preview.store(on, std::memory_order_relaxed); }
    bool Preview() const { return m_preview.load(std::memory_order_relaxed); }

    // Output time of the next picture and start of the latest audio, relative to the trim
    // start, 100 ns. Any thread.
    int64_t NextVideoTime() const { return m_nextVideoTime.load(std::memory_order_relaxed); }
    int64_t LastAudioStart() const { return m_lastAudioStart.load(std::memory_order_relaxed); }

    // Waits until the video writer has handed every queued picture to the encoder (at once when
    // nothing is queued, the writer is stopped or the run is paused). Any thread but "Video In"'s.
    void WaitVideoWritten();

    int GetPinCount() override { return 3; }
    CBasePin* GetPin(int n) override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT Stop() override;

    // The width and height the video input carries (from its bitmap header).
    int32_t VideoWidth() const { return m_videoWidth; }
    int32_t VideoHeight() const { return m_videoHeight; }

private:
    friend class CConvInputPin;
    friend class CVideoPrePin;

    // Pictures waiting for the video writer thread.
    static constexpr int kVideoQueueDepth = 3;
    // How far the sound may run ahead of the pictures written (100 ns), and how long it waits
    // for a picture before it takes the pictures as stalled.
    static constexpr int64_t kAudioLead = 10000000;
    static constexpr std::chrono::milliseconds kVideoStall{250};

    HRESULT ReceiveVideo(IMediaSample* sample);
    // "Video In" streaming thread: waits for room, then queues. False when the writer stopped.
    bool QueueVideo(ComPtr<IMediaSample> sample, int slots, bool end);
    void StartVideoWriter();
    void StopVideoWriter();
    // BeginFlush drops what waits; EndFlush waits until the writer is idle.
    void DropQueuedVideo();
    void WaitVideoIdle();
    // The video writer thread: writes each queued picture into its output slots, then the end.
    void VideoWriterMain();
    void WriteQueuedPicture(IMediaSample* sample, int slots);
    HRESULT ReceiveAudio(IMediaSample* sample);
    // "Audio In" streaming thread: waits while sound at `audioTime` (from the trim start) is
    // more than kAudioLead ahead of the pictures written (see the threads note above).
    void WaitForPictures(int64_t audioTime);
    void InputEnded(bool video);
    void VideoConnected(const CMediaType& type);
    // Posts EC_ERRORABORT once. Any streaming thread.
    void ReportEncoderFailure();
    bool FailureReported() const { return m_failureSent.load(std::memory_order_acquire); }
    // Streaming thread of `pin`: waits while the filter is paused and the pin does not flush.
    void HoldWhilePaused(const CConvInputPin& pin);
    // Wakes the held streaming threads to look at the state again. Any thread.
    void WakeHeld();
    // Under m_audioLock: writes `length` bytes of silence.
    void WriteSilence(int64_t length);

    std::unique_ptr<CPosPassThru> m_seeking;  // guarded by the filter lock
    CConvInputPin m_audioIn;
    CConvInputPin m_videoIn;
    CVideoPrePin m_videoPre;

    OutputEncoder* m_encoder = nullptr;
    double m_frameDuration = 400000.0;
    int64_t m_trimStart = 0;
    int64_t m_trimStop = 0;
    std::atomic<bool> m_preview{true};
    int32_t m_videoWidth = 0, m_videoHeight = 0;   // changed only while stopped
    int64_t m_audioBytesPerSecond = 0;             // changed only while stopped
    int32_t m_audioBlockAlign = 4;                 // changed only while stopped

    std::atomic<int64_t> m_nextVideoTime{0};
    std::atomic<int64_t> m_lastAudioStart{0};
    uint64_t m_previewCounter = 0;                 // "Video In" streaming thread only
    // The slot after the queued pictures: "Video In" streaming thread, and EndFlush while nothing
    // is delivered.
    int64_t m_queuedVideoTime = 0;
    std::atomic<bool> m_videoFailed{false};        // the writer met an encoder failure

    // -- The video writer's queue, guarded by m_videoQueueLock. m_videoQueueChanged tells the
    // writer about work, a run or a stop, and "Video In" about room, a flush or the writer idle.
    struct QueuedPicture {
        ComPtr<IMediaSample> sample;
        int slots = 0;      // output slots the picture fills
        bool end = false;   // the video input's end of stream
    };
    std::mutex m_videoQueueLock;
    std::condition_variable m_videoQueueChanged;
    std::deque<QueuedPicture> m_videoQueue;
    bool m_videoWriterStop = false;
    bool m_videoWriting = false;                   // the writer holds a picture
    int64_t m_stalledVideoTime = INT64_MIN;        // NextVideoTime when the pictures last stalled
    std::thread m_videoWriter;                     // started and joined by "Video In" Active/Inactive

    // Held streaming threads wait on m_heldChanged under m_holdLock; the state they wait for is
    // the filter's (atomic), changed before WakeHeld takes the lock.
    std::mutex m_holdLock;
    std::condition_variable m_heldChanged;

    std::atomic<bool> m_failureSent{false};

    // -- Guarded by m_audioLock: the sound handed to the encoder.
    std::mutex m_audioLock;
    int64_t m_audioBytesWritten = 0;   // PCM handed to the encoder since the run started

    // -- Guarded by m_encodeLock: the ends of the inputs.
    std::mutex m_encodeLock;
    bool m_audioEnded = false;
    bool m_videoEnded = false;
    bool m_completeSent = false;
};
