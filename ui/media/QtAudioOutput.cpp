/*
 * Plays 16-bit PCM through a QAudioSink that SinkHost creates, restarts and stops on a dedicated
 * thread, always through blocking queued calls. Write copies the caller's bytes into a deque
 * bounded by m_capacity and waits on m_changed while it is full. The sink drains that deque
 * through RingDevice::readData, which calls Pull. Pull moves bytes into m_buffered, and
 * AdvanceLocked turns elapsed steady-clock time into heard bytes, which gives PlayedBytes its
 * value. Open, Flush and Close raise m_flushes so that a Write blocked on an older stream returns
 * false.
 */
#include "ui/media/QtAudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The sink's end of the ring: Qt pulls from it on the sink thread.
class RingDevice : public QIODevice {
public:
    // isSequential returning true marks the device as a stream with no seekable positions.
    explicit RingDevice(QtAudioOutput* output) : m_output(output) {}
    bool isSequential() const override { return true; }

protected:
    // Pull returns 0 while the output is closed or paused, so the sink gets no data and the ring
    // stays as it is.
    qint64 readData(char* data, qint64 max) override { return m_output->Pull(data, max); }
    // The device is opened read-only, so any write is reported as an error.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QtAudioOutput* m_output;
};

// Owns the sink on its thread.
class SinkHost : public QObject {
public:
    explicit SinkHost(QtAudioOutput* output) : m_device(output) {}
    ~SinkHost() override { Stop(); }

    // Latency in bytes, or -1 when the format cannot be played.
    int64_t Start(int rate, int channels)
    {
        Stop();
        QAudioFormat format;
        format.setSampleRate(rate);
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Int16);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull() || !device.isFormatSupported(format))
            return -1;
        // Created on the host's thread, because Start only runs through blocking queued calls to
        // the host.
        m_sink = new QAudioSink(device, format, this);
        // About 100 ms in the device.
        m_sink->setBufferSize(int(int64_t(rate) * channels * 2 / 10));
        // The ring device must be open before start, because the sink begins pulling from it at
        // once.
        m_device.open(QIODevice::ReadOnly);
        m_sink->start(&m_device);
        if (m_sink->error() != QAudio::NoError) {
            Stop();
            return -1;
        }
        // The size the sink actually took, which can differ from the request, becomes m_latency in
        // Open.
        return m_sink->bufferSize();
    }
    void Stop()
    {
        if (m_sink) {
            m_sink->stop();
            // Setting the pointer to null makes Suspend and Drop do nothing until the next Start.
            delete m_sink;
            m_sink = nullptr;
        }
        if (m_device.isOpen())
            m_device.close();
    }
    void Suspend(bool on)
    {
        if (!m_sink)
            return;
        if (on)
            m_sink->suspend();
        else
            m_sink->resume();
    }
    // Drops what the sink's buffer holds.
    void Drop()
    {
        if (!m_sink)
            return;
        // reset discards the sink's buffered data, and start reattaches the same ring device so
        // pulling goes on afterwards.
        m_sink->reset();
        m_sink->start(&m_device);
    }

private:
    RingDevice m_device;
    QAudioSink* m_sink = nullptr;
};

namespace {

int64_t NowNs()
{
    // The steady clock keeps changes to the wall clock out of the played count.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Appends what the output is given to a file (ZDR_AUDIO_TAP), then passes it on.
class TappedOutput : public IAudioOutput {
public:
    // The file is opened for appending. If fopen fails, m_file is null and every call simply
    // passes through.
    TappedOutput(std::shared_ptr<IAudioOutput> inner, const char* path)
        : m_inner(std::move(inner)), m_file(std::fopen(path, "ab"))
    {
    }
    ~TappedOutput() override
    {
        if (m_file)
            std::fclose(m_file);
    }
    bool Open(int sampleRate, int channels) override { return m_inner->Open(sampleRate, channels); }
    bool Write(const uint8_t* pcm, size_t bytes) override
    {
        if (m_file) {
            std::fwrite(pcm, 1, bytes, m_file);
            // Flushing after each block means the file holds every byte as soon as Write returns.
            std::fflush(m_file);
        }
        return m_inner->Write(pcm, bytes);
    }
    void SetPaused(bool paused) override { m_inner->SetPaused(paused); }
    void Flush() override { m_inner->Flush(); }
    void Close() override { m_inner->Close(); }
    int64_t PlayedBytes() override { return m_inner->PlayedBytes(); }
    int64_t QueuedBytes() override { return m_inner->QueuedBytes(); }
    bool IsPlaying() override { return m_inner->IsPlaying(); }

private:
    std::shared_ptr<IAudioOutput> m_inner;
    FILE* m_file;
};

}  // namespace

std::shared_ptr<IAudioOutput> QtAudioOutput::Make()
{
    std::shared_ptr<IAudioOutput> output;
    const char* choice = std::getenv("ZDR_AUDIO");
    // The Qt sink is used only when ZDR_AUDIO is unset or is not "none", and a default device
    // exists.
    if ((!choice || std::strcmp(choice, "none") != 0) && !QMediaDevices::defaultAudioOutput().isNull())
        output = std::make_shared<QtAudioOutput>();
    else
        output = std::make_shared<CClockOnlyAudioOutput>();
    // The tap wraps whichever output was chosen. An empty value is ignored.
    if (const char* tap = std::getenv("ZDR_AUDIO_TAP"); tap && *tap)
        output = std::make_shared<TappedOutput>(std::move(output), tap);
    return output;
}

QtAudioOutput::QtAudioOutput()
{
    m_thread = new QThread();
    m_thread->setObjectName("audio sink");
    m_host = new SinkHost(this);
    // The host is moved before the thread starts, so its queued calls run on that thread.
    m_host->moveToThread(m_thread);
    m_thread->start();
}

QtAudioOutput::~QtAudioOutput()
{
    Close();
    // Close runs first to release any blocked Write. The host is then deleted on its own thread,
    // and the call blocks until ~SinkHost has stopped the sink, before the thread quits.
    QMetaObject::invokeMethod(m_host, [host = m_host] { delete host; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

bool QtAudioOutput::Open(int sampleRate, int channels)
{
    if (sampleRate <= 0 || channels < 1 || channels > 8)
        return false;
    {
        std::lock_guard lock(m_lock);
        m_ring.clear();
        m_open = false;
        // Clearing m_open and raising m_flushes wakes any Write still waiting on the previous
        // stream, so it returns false before the sink restarts.
        ++m_flushes;
    }
    m_changed.notify_all();
    int64_t latency = -1;
    QMetaObject::invokeMethod(
        m_host, [&] { latency = m_host->Start(sampleRate, channels); }, Qt::BlockingQueuedConnection);
    if (latency < 0)
        return false;
    bool paused;
    {
        std::lock_guard lock(m_lock);
        // This is 200 ms of 16-bit audio; at 48000 Hz stereo it comes to 76800 bytes.
        m_capacity = size_t(int64_t(sampleRate) * channels * 2 / 5);  // 200 ms
        m_bytesPerSecond = int64_t(sampleRate) * channels * 2;
        m_played = 0;
        m_buffered = 0;
        m_advancedAtNs = NowNs();
        m_latency = latency;
        m_open = true;
        // A pause set before or during Open carries over: the new sink is suspended at once.
        paused = m_paused;
    }
    if (paused)
        QMetaObject::invokeMethod(m_host, [this] { m_host->Suspend(true); }, Qt::BlockingQueuedConnection);
    return true;
}

bool QtAudioOutput::Write(const uint8_t* pcm, size_t bytes)
{
    std::unique_lock lock(m_lock);
    // A change in this snapshot during a wait means Flush, Close or Open ran, and the remaining
    // bytes are dropped.
    const uint64_t flushes = m_flushes;
    size_t done = 0;
    while (done < bytes) {
        m_changed.wait(lock, [&] { return !m_open || m_flushes != flushes || m_ring.size() < m_capacity; });
        if (!m_open || m_flushes != flushes)
            return false;
        // Only what fits is copied, so a block larger than the capacity goes in pieces as Pull
        // frees room.
        const size_t n = std::min(bytes - done, m_capacity - m_ring.size());
        m_ring.insert(m_ring.end(), pcm + done, pcm + done + n);
        done += n;
    }
    return true;
}

int64_t QtAudioOutput::Pull(char* data, int64_t max)
{
    size_t n;
    {
        std::lock_guard lock(m_lock);
        if (!m_open || m_paused)
            return 0;
        n = std::min(size_t(std::max<int64_t>(0, max)), m_ring.size());
        std::copy_n(m_ring.begin(), n, data);
        m_ring.erase(m_ring.begin(), m_ring.begin() + long(n));
        // Advancing first drains the old buffer contents for the time already passed, before the
        // new bytes are added.
        AdvanceLocked();
        // With m_latency at 19200 and 19000 left after advancing, a pull of 1000 makes 20000: 800
        // counts as played and 19200 remains.
        m_buffered += int64_t(n);
        if (m_buffered > m_latency) {
            // The device took more than the estimate let it: it has played that much more.
            m_played += m_buffered - m_latency;
            m_buffered = m_latency;
        }
    }
    // Waking after the lock is released lets a waiting Write refill the ring.
    m_changed.notify_all();
    return int64_t(n);
}

void QtAudioOutput::SetPaused(bool paused)
{
    {
        std::lock_guard lock(m_lock);
        if (m_paused == paused)
            return;
        // Time up to the switch is counted at the old state, so paused time never adds to the
        // played count.
        AdvanceLocked();
        m_paused = paused;
    }
    m_changed.notify_all();
    QMetaObject::invokeMethod(m_host, [this, paused] { m_host->Suspend(paused); }, Qt::BlockingQueuedConnection);
}

void QtAudioOutput::Flush()
{
    {
        std::lock_guard lock(m_lock);
        // What the sink's buffer held is dropped too: the played count goes on from here.
        AdvanceLocked();
        m_ring.clear();
        m_buffered = 0;
        // Raising the count makes a waiting Write return false instead of queueing audio from
        // before the flush.
        ++m_flushes;
    }
    m_changed.notify_all();
    QMetaObject::invokeMethod(m_host, [this] { m_host->Drop(); }, Qt::BlockingQueuedConnection);
}

void QtAudioOutput::Close()
{
    {
        std::lock_guard lock(m_lock);
        m_open = false;
        m_ring.clear();
        ++m_flushes;
    }
    m_changed.notify_all();
    QMetaObject::invokeMethod(m_host, [this] { m_host->Stop(); }, Qt::BlockingQueuedConnection);
}

void QtAudioOutput::AdvanceLocked()
{
    const int64_t now = NowNs();
    if (m_open && !m_paused && m_bytesPerSecond > 0) {
        const int64_t block = 2;
        const int64_t drained =
            std::min(m_buffered, (now - m_advancedAtNs) * m_bytesPerSecond / 1000000000 / block * block);
        m_played += drained;
        m_buffered -= drained;
        // When nothing drained yet bytes remain, the old stamp is kept so short intervals add up.
        // Two 10 µs calls at 192000 B/s yield 2 bytes on the second. While closed or paused, the
        // stamp simply moves to now.
        if (drained < m_buffered && drained == 0)
            return;  // keep the remainder of a fraction of a sample for the next call
    }
    m_advancedAtNs = now;
}

int64_t QtAudioOutput::PlayedBytes()
{
    std::lock_guard lock(m_lock);
    AdvanceLocked();
    return m_played;
}

int64_t QtAudioOutput::QueuedBytes()
{
    std::lock_guard lock(m_lock);
    AdvanceLocked();
    // Queued means not heard yet: the bytes still in the ring plus those in the sink's buffer.
    return int64_t(m_ring.size()) + m_buffered;
}

bool QtAudioOutput::IsPlaying()
{
    std::lock_guard lock(m_lock);
    AdvanceLocked();
    // Any unheard byte in either place counts as playing, but only while the output is open and
    // not paused.
    return m_open && !m_paused && (!m_ring.empty() || m_buffered > 0);
}
