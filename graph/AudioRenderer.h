// CAudioRenderer: plays 16-bit PCM through an IAudioOutput and is the graph's clock while it
// plays.
//
// Placement: each sample is heard at its start time on the stream's time line. The first
// sample after a start or a flush is preceded by silence up to its time; later a gap of more
// than 20 ms is filled with silence and an overlap of more than 20 ms is cut off, so the sound
// stays where its time stamps put it. When the output ran dry while playing, placement starts
// afresh from the stream time at that moment.
//
// Clock: GetTime is the steady clock plus an offset. While the output plays, the offset is
// corrected whenever the clock strays more than 2 ms from "the run start plus the stream time
// of the sound heard now", so pictures timed against this clock meet their sound. While the
// output is paused, dry or closed, the clock runs on from where it was.
//
// Threads: Receive and EndOfStream on the upstream's streaming thread (they may wait in the
// output's Write: Stop and a flush end that wait); state changes, flushes on the control
// thread; GetTime on any thread. m_placeLock guards the placement, m_clockLock the clock; they
// are never held together, nor while the output is written.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "graph/AudioOutput.h"
#include "graph/BaseFilter.h"
#include "graph/BaseInputPin.h"

// {79376820-07D0-11CF-A24D-0020AFD79767}
constexpr Guid CLSID_AudioRenderer = MakeGuid(0x79376820, 0x07D0, 0x11CF, 0xA24D, 0x0020AFD79767ull);

class CAudioRenderer;

class CAudioRendererPin : public CBaseInputPin {
public:
    explicit CAudioRendererPin(CAudioRenderer* renderer);
    // 16-bit PCM with a wave format, 1 to 8 channels.
    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT SetMediaType(const CMediaType& type) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

private:
    CAudioRenderer* m_renderer;
};

class CAudioRenderer : public CBaseFilter, public virtual IReferenceClock {
public:
    // `output` is shared with its creator (the window keeps its device).
    explicit CAudioRenderer(std::shared_ptr<IAudioOutput> output);
    ~CAudioRenderer() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

    // IReferenceClock. Any thread.
    HRESULT GetTime(REFERENCE_TIME* time) override;

    IAudioOutput* Output() { return m_output.get(); }
    // Stream time of the sound heard now; false when nothing plays. Any thread.
    bool HeardStreamTime(REFERENCE_TIME* time);
    // Whether end of stream posts EC_COMPLETE (after the queued sound has played).
    void SetPostCompletion(bool on) { m_postCompletion = on; }

private:
    friend class CAudioRendererPin;
    HRESULT Render(IMediaSample* sample);
    // Opens the output for the connected format when it is not open for it.
    bool EnsureOpen();
    // Streaming thread: writes `bytes` of silence; false when the output refused.
    bool WriteSilence(int64_t bytes);
    void ResetPlacement();
    // Streaming thread: waits until the filter runs; false when a flush or a stop came first.
    bool WaitUntilRunning();
    void Wake();
    REFERENCE_TIME SteadyNow() const;

    CAudioRendererPin m_input;
    std::shared_ptr<IAudioOutput> m_output;
    bool m_postCompletion = false;  // changed only while stopped

    // -- Guarded by m_placeLock.
    std::mutex m_placeLock;
    int m_rate = 0, m_channels = 0;     // what the output is open for (0: closed)
    int m_wantRate = 0, m_wantChannels = 0;  // the connected format
    bool m_anchored = false;            // the output's queue has a stream time
    REFERENCE_TIME m_queueStart = 0;    // stream time of the first byte queued since the anchor
    int64_t m_playedAtAnchor = 0;       // the output's played count at the anchor
    int64_t m_written = 0;              // bytes written since the anchor

    // -- Guarded by m_stateLock; m_stateChanged is notified on every change.
    std::mutex m_stateLock;
    std::condition_variable m_stateChanged;
    uint64_t m_wakeups = 0;
    bool m_aborting = false;            // flushing or stopping

    // -- Guarded by m_clockLock.
    std::mutex m_clockLock;
    REFERENCE_TIME m_offset = 0;        // clock = steady + offset
};
