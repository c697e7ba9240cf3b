// QtAudioOutput: the desktop's sound device through Qt Multimedia's audio sink, as the audio
// renderer's IAudioOutput.
//
// The sink lives on a thread of its own (with its event loop) and pulls the sound from a ring
// that the audio renderer's streaming thread fills; Write waits while the ring holds about
// 200 ms. The played count follows the device: what the sink takes goes into its buffer, which
// empties in real time (and never holds more than its size), so the clock follows what is
// heard.
//
// Threads: as IAudioOutput says. The ring and the counts are guarded by m_lock (m_changed is
// notified on every change); the sink is touched on its own thread only, through blocking
// queued calls.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "graph/AudioOutput.h"

class QThread;
class SinkHost;

class QtAudioOutput : public IAudioOutput {
public:
    // The sound output for the windows: the desktop's default device, or the clock-only output
    // when there is none (or ZDR_AUDIO=none is set). With ZDR_AUDIO_TAP=FILE, what the output
    // is given is also appended to FILE as raw PCM (for tests that drive the program).
    static std::shared_ptr<IAudioOutput> Make();

    QtAudioOutput();
    ~QtAudioOutput() override;

    bool Open(int sampleRate, int channels) override;
    bool Write(const uint8_t* pcm, size_t bytes) override;
    void SetPaused(bool paused) override;
    void Flush() override;
    void Close() override;
    int64_t PlayedBytes() override;
    int64_t QueuedBytes() override;
    bool IsPlaying() override;

    // Sink thread: up to `max` bytes for the sink.
    int64_t Pull(char* data, int64_t max);

private:
    // Counts what the device has played since the last call: its buffer empties in real
    // time while it is open and not paused.
    void AdvanceLocked();

    QThread* m_thread = nullptr;
    SinkHost* m_host = nullptr;  // lives on m_thread

    // -- Guarded by m_lock.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<uint8_t> m_ring;
    size_t m_capacity = 0;
    bool m_open = false;
    bool m_paused = false;
    int64_t m_played = 0;     // bytes heard since Open
    int64_t m_buffered = 0;   // bytes in the sink's own buffer, not heard yet
    int64_t m_latency = 0;    // the most the sink's buffer holds
    int64_t m_bytesPerSecond = 0;
    int64_t m_advancedAtNs = 0;
    uint64_t m_flushes = 0;   // Flush and Close count, to end waiting writes
};
