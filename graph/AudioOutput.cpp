/*
 * Simulates a sound device by the steady clock: the queue drains at the open format's byte rate
 * while the output is open, unpaused and holding bytes. Every entry point takes m_lock and first
 * calls AdvanceLocked, which moves whole frames from m_queued to m_played by the time since
 * m_playedUntilNs, so the counts are brought up to date on demand rather than by a thread. Write
 * waits on m_changed until the queue has room. Open, Flush and Close bump m_flushes, so a waiting
 * Write sees the change and returns false.
 */
#include "graph/AudioOutput.h"

#include <algorithm>
#include <chrono>

int64_t CClockOnlyAudioOutput::NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Only whole frames (channels × 2 bytes) are consumed, and m_playedUntilNs moves only by the time
// those bytes take, so a part-frame remainder carries over to the next call. Example: 48000 Hz
// stereo is 192000 bytes/s; 10.01 ms elapsed gives 1921 bytes, cut to 1920 (480 frames), and
// m_playedUntilNs moves by exactly 10 ms.
void CClockOnlyAudioOutput::AdvanceLocked(int64_t nowNs)
{
    // When nothing can play, the reference time just moves to now, so idle or paused time is never
    // later counted as played.
    if (!m_open || m_paused || m_queued == 0 || m_bytesPerSecond == 0) {
        m_playedUntilNs = nowNs;
        return;
    }
    const int64_t block = int64_t(m_channels) * 2;
    const int64_t elapsed = std::max<int64_t>(0, nowNs - m_playedUntilNs);
    int64_t bytes = elapsed * m_bytesPerSecond / 1000000000 / block * block;
    if (bytes >= m_queued) {
        // The queue ran dry: the device idles from then on.
        m_played += m_queued;
        m_queued = 0;
        m_playedUntilNs = nowNs;
        return;
    }
    m_played += bytes;
    m_queued -= bytes;
    m_playedUntilNs += bytes * 1000000000 / m_bytesPerSecond;
}

bool CClockOnlyAudioOutput::Open(int sampleRate, int channels)
{
    if (sampleRate <= 0 || channels < 1 || channels > 8)
        return false;
    {
        std::lock_guard lock(m_lock);
        m_open = true;
        m_rate = sampleRate;
        m_channels = channels;
        m_bytesPerSecond = int64_t(sampleRate) * channels * 2;
        m_played = 0;
        m_queued = 0;
        m_playedUntilNs = NowNs();
        // Bumping the flush count here makes a Write still waiting from before the reopen return
        // false instead of queuing into the new format.
        ++m_flushes;
    }
    m_changed.notify_all();
    return true;
}

bool CClockOnlyAudioOutput::Write(const uint8_t* pcm, size_t bytes)
{
    std::unique_lock lock(m_lock);
    // The flush count at entry identifies this Write; any Open, Flush or Close while it waits
    // changes it.
    const uint64_t flushes = m_flushes;
    for (;;) {
        if (!m_open || m_flushes != flushes)
            return false;
        const int64_t now = NowNs();
        AdvanceLocked(now);
        const int64_t capacity = m_queueMs * m_bytesPerSecond / 1000;
        // An empty queue takes a chunk of any size, so a chunk larger than the capacity cannot
        // wait forever; otherwise the chunk must fit within m_queueMs of sound. Example: 200 ms at
        // 192000 bytes/s is 38400 bytes.
        if (m_queued == 0 || m_queued + int64_t(bytes) <= capacity) {
            // When the queue is empty the chunk plays at once (or when the pause ends).
            const int64_t playsAt = m_queued == 0 ? now : m_playedUntilNs + m_queued * 1000000000 / m_bytesPerSecond;
            if (m_queued == 0)
                m_playedUntilNs = now;
            m_queued += int64_t(bytes);
            // The tap is copied and the lock dropped before calling it, so the tap runs without
            // m_lock held.
            Tap tap = m_tap;
            lock.unlock();
            m_changed.notify_all();
            if (tap)
                tap(pcm, bytes, playsAt);
            return true;
        }
        auto changed = [&] { return !m_open || m_flushes != flushes; };
        if (m_paused) {
            // Nothing is played while paused: wait for a change rather than for time.
            const bool paused = m_paused;
            // The predicate compares against the pause state seen here, so only an actual change
            // of m_paused, an Open, Flush or Close ends this wait.
            m_changed.wait(lock, [&] { return changed() || m_paused != paused; });
        } else {
            const int64_t need = m_queued + int64_t(bytes) - capacity;
            // Sleeps about as long as the device needs to play the excess, plus 1 ms, then loops
            // to recheck; an earlier change ends the wait.
            const int64_t waitNs = need * 1000000000 / m_bytesPerSecond + 1000000;
            m_changed.wait_for(lock, std::chrono::nanoseconds(waitNs), changed);
        }
    }
}

void CClockOnlyAudioOutput::SetPaused(bool paused)
{
    {
        std::lock_guard lock(m_lock);
        AdvanceLocked(NowNs());
        m_paused = paused;
        m_playedUntilNs = NowNs();
    }
    m_changed.notify_all();
}

void CClockOnlyAudioOutput::Flush()
{
    {
        std::lock_guard lock(m_lock);
        AdvanceLocked(NowNs());
        m_queued = 0;
        ++m_flushes;
    }
    m_changed.notify_all();
}

void CClockOnlyAudioOutput::Close()
{
    {
        std::lock_guard lock(m_lock);
        m_open = false;
        m_queued = 0;
        ++m_flushes;
    }
    m_changed.notify_all();
}

int64_t CClockOnlyAudioOutput::PlayedBytes()
{
    std::lock_guard lock(m_lock);
    AdvanceLocked(NowNs());
    return m_played;
}

int64_t CClockOnlyAudioOutput::QueuedBytes()
{
    std::lock_guard lock(m_lock);
    AdvanceLocked(NowNs());
    return m_queued;
}

bool CClockOnlyAudioOutput::IsPlaying()
{
    std::lock_guard lock(m_lock);
    AdvanceLocked(NowNs());
    return m_open && !m_paused && m_queued > 0;
}

void CClockOnlyAudioOutput::SetTap(Tap tap)
{
    std::lock_guard lock(m_lock);
    m_tap = std::move(tap);
}

int CClockOnlyAudioOutput::SampleRate()
{
    std::lock_guard lock(m_lock);
    return m_rate;
}

int CClockOnlyAudioOutput::Channels()
{
    std::lock_guard lock(m_lock);
    return m_channels;
}
