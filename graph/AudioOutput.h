// IAudioOutput: where the audio renderer's sound goes. The windows layer implements it on the
// desktop's sound device; CClockOnlyAudioOutput stands in where there is no device (tests, CI,
// a machine without sound) and consumes the sound in real time as a device would.
//
// The output is a queue in front of a device that consumes 16-bit interleaved PCM at its
// rate. Write waits while the queue holds more than the output wants (a fraction of a
// second), so the writer is paced by the device. PlayedBytes says how far the device has got:
// the audio renderer turns that into the graph's clock.
//
// Threads: Open, Write on the audio renderer's streaming thread; SetPaused, Flush, Close on
// the control thread; PlayedBytes, QueuedBytes from any thread. Flush and Close end a
// waiting Write (it returns false).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

class IAudioOutput {
public:
    virtual ~IAudioOutput() = default;
    // Starts (or restarts) the output for `channels` interleaved 16-bit channels at
    // `sampleRate`; played and queued counts start at 0. False when it cannot play that.
    virtual bool Open(int sampleRate, int channels) = 0;
    // Queues the bytes; waits while the queue is full. False when a Flush or Close ended the
    // wait (the bytes not queued are dropped) or the output is not open.
    virtual bool Write(const uint8_t* pcm, size_t bytes) = 0;
    // Paused, the device takes nothing: the played count stands still.
    virtual void SetPaused(bool paused) = 0;
    // Drops what is queued; the played count stays (what was heard was heard).
    virtual void Flush() = 0;
    virtual void Close() = 0;
    // Bytes the device has played since Open, and bytes queued but not played.
    virtual int64_t PlayedBytes() = 0;
    virtual int64_t QueuedBytes() = 0;
    // True while the device is taking sound (open, not paused, something queued).
    virtual bool IsPlaying() = 0;
};

// A device that is not there: it plays the queue in real time by the steady clock, so the
// audio renderer's clock and pacing behave as with sound. A tap may watch what is played.
class CClockOnlyAudioOutput : public IAudioOutput {
public:
    // Each chunk as it is queued, with the steady-clock time (ns) at which its first byte
    // plays if nothing pauses or flushes the output before. Called on the writing thread.
    using Tap = std::function<void(const uint8_t* pcm, size_t bytes, int64_t playsAtNs)>;

    explicit CClockOnlyAudioOutput(int64_t queueMs = 200) : m_queueMs(queueMs) {}

    bool Open(int sampleRate, int channels) override;
    bool Write(const uint8_t* pcm, size_t bytes) override;
    void SetPaused(bool paused) override;
    void Flush() override;
    void Close() override;
    int64_t PlayedBytes() override;
    int64_t QueuedBytes() override;
    bool IsPlaying() override;

    void SetTap(Tap tap);
    int SampleRate();
    int Channels();

private:
    // Moves what the device has played by now from the queue to the played count.
    void AdvanceLocked(int64_t nowNs);
    static int64_t NowNs();

    const int64_t m_queueMs;
    // -- Guarded by m_lock; m_changed is notified on every change.
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
    bool m_paused = false;
    int m_rate = 0;
    int m_channels = 0;
    int64_t m_bytesPerSecond = 0;
    int64_t m_played = 0;          // bytes
    int64_t m_queued = 0;          // bytes not yet played
    int64_t m_playedUntilNs = 0;   // steady time up to which m_played is counted
    uint64_t m_flushes = 0;        // Flush and Close count, to end waiting writes
    Tap m_tap;
};
