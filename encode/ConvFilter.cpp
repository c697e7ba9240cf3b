/*
 * Sink filter at the end of the conversion pipeline: it trims incoming video and PCM to the trim
 * window and hands both to the encoder. A sample goes from an input pin's Receive, after
 * HoldWhilePaused, into ReceiveVideo or ReceiveAudio. ReceiveVideo turns each picture into a count
 * of fixed-length output slots and queues it through QueueVideo for the writer thread, which runs
 * VideoWriterMain and WriteQueuedPicture and advances the shared NextVideoTime. ReceiveAudio first
 * waits in WaitForPictures against that time, then under m_audioLock pads, cuts or caps the PCM
 * against m_audioBytesWritten. Pause resets the per-run counters only when leaving Stopped; "Video
 * In" Active starts the writer, and Inactive stops it before the base decommits.
 */
#include "encode/ConvFilter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "encode/OutputEncoder.h"
#include "graph/ThreadName.h"

namespace {

// Audio that arrives further than this from where the written PCM has got to is realigned:
// a later sample gets silence before it, an earlier one loses its overlap. Within it the
// bytes are taken as they come (decoders stamp frames, not samples).
constexpr int64_t kAudioTolerance = 500000;  // 50 ms

}  // namespace

// --- Input pins -----------------------------------------------------------------------------

CConvInputPin::CConvInputPin(CConvFilter* filter, std::string name, bool video)
    : CBaseInputPin(filter, filter->FilterLock(), std::move(name)), m_conv(filter), m_video(video)
{
}

// Any type is accepted; CompleteConnect then reads the size or the audio format from the type that
// was agreed.
HRESULT CConvInputPin::CheckMediaType(const CMediaType&)
{
    return S_OK;
}

HRESULT CConvInputPin::CompleteConnect(IPin* peer)
{
    const HRESULT hr = CBaseInputPin::CompleteConnect(peer);
    if (Succeeded(hr)) {
        const CMediaType type = CurrentMediaType();
        if (m_video)
            m_conv->VideoConnected(type);
        else if (const auto* wfx = type.FormatAs<WaveFormatEx>()) {
            // A zero nBlockAlign falls back to 2 bytes per channel, and the result is at least 1,
            // so the later divisions by the alignment always have a nonzero divisor. For example,
            // stereo at 48000 Hz with nBlockAlign 0 gives an alignment of 4 and 192000 bytes per
            // second.
            m_conv->m_audioBlockAlign = std::max<int32_t>(1, wfx->nBlockAlign ? wfx->nBlockAlign : 2 * wfx->nChannels);
            m_conv->m_audioBytesPerSecond = int64_t(wfx->nSamplesPerSec) * m_conv->m_audioBlockAlign;
        }
    }
    return hr;
}

HRESULT CConvInputPin::Receive(IMediaSample* sample)
{
    m_conv->HoldWhilePaused(*this);
    // The hold comes before the base check, so the check sees the state the filter was released
    // into; a result other than S_OK is passed up without touching the encoder.
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return m_video ? m_conv->ReceiveVideo(sample) : m_conv->ReceiveAudio(sample);
}

HRESULT CConvInputPin::EndOfStream()
{
    m_conv->HoldWhilePaused(*this);
    const HRESULT hr = CBaseInputPin::EndOfStream();
    if (hr != S_OK)
        return hr;
    // The video's end follows its queued pictures through the writer thread.
    if (!m_video || !m_conv->QueueVideo(nullptr, 0, true))
        m_conv->InputEnded(m_video);
    return S_OK;
}

HRESULT CConvInputPin::BeginFlush()
{
    const HRESULT hr = CBaseInputPin::BeginFlush();
    // Wakes threads held in HoldWhilePaused, QueueVideo or WaitForPictures, whose wait conditions
    // include IsFlushing.
    m_conv->WakeHeld();
    // Only the waiting pictures are dropped; a picture the writer already holds is finished.
    if (m_video)
        m_conv->DropQueuedVideo();
    return hr;
}

HRESULT CConvInputPin::EndFlush()
{
    // Runs before the base EndFlush lets new samples in, so the slot time is rebased while nothing
    // is delivered.
    if (m_video)
        m_conv->WaitVideoIdle();
    return CBaseInputPin::EndFlush();
}

HRESULT CConvInputPin::GetAllocatorRequirements(AllocatorProperties* props)
{
    if (!m_video || !props)
        return CBaseInputPin::GetAllocatorRequirements(props);
    // The queued pictures, the one the writer holds and the one waiting for room.
    props->cBuffers = CConvFilter::kVideoQueueDepth + 2;
    props->cbBuffer = 0;
    props->cbAlign = 1;
    props->cbPrefix = 0;
    return S_OK;
}

HRESULT CConvInputPin::Active()
{
    const HRESULT hr = CBaseInputPin::Active();
    // Only "Video In" starts the writer; the audio pin has no thread of its own.
    if (Succeeded(hr) && m_video)
        m_conv->StartVideoWriter();
    return hr;
}

HRESULT CConvInputPin::Inactive()
{
    // The writer goes before the allocator is decommitted, so that it gives back its pictures.
    if (m_video)
        m_conv->StopVideoWriter();
    return CBaseInputPin::Inactive();
}

// --- Preview output -------------------------------------------------------------------------

CVideoPrePin::CVideoPrePin(CConvFilter* filter)
    : CBaseOutputPin(filter, filter->FilterLock(), "Video Pre"), m_conv(filter)
{
}

HRESULT CVideoPrePin::CheckMediaType(const CMediaType& type)
{
    if (const BitmapInfoHeader* bmi = type.VideoBitmapHeader())
        m_rendererStride = bmi->biWidth;
    return S_OK;
}

HRESULT CVideoPrePin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    // There is a single offer, the video input's type, and none before the video input has
    // connected.
    if (position > 0 || !m_offered.IsValid())
        return VFW_S_NO_MORE_ITEMS;
    *type = m_offered;
    return S_OK;
}

HRESULT CVideoPrePin::DecideBufferSize(IMemAllocator* allocator, AllocatorProperties*)
{
    const CMediaType type = CurrentMediaType();
    const BitmapInfoHeader* bmi = type.VideoBitmapHeader();
    int32_t size = bmi ? static_cast<int32_t>(bmi->biSizeImage) : 0;
    // When biSizeImage is zero, 4 bytes per pixel are used; 640x480 gives 1228800 bytes, more than
    // the 460800 a YV12 picture needs.
    if (size == 0 && bmi)
        size = bmi->biWidth * std::abs(bmi->biHeight) * 4;
    AllocatorProperties asked;
    asked.cBuffers = 5;
    asked.cbBuffer = std::max(size, 1);
    asked.cbAlign = 1;
    asked.cbPrefix = 0;
    return SetBufferProperties(allocator, asked);
}

HRESULT CVideoPrePin::Active()
{
    HRESULT hr = CBaseOutputPin::Active();
    if (Failed(hr) || !IsConnected())
        return hr;
    std::unique_ptr<COutputQueue> queue;
    // The queue exists only while the pin is active and connected; DeliverPicture and EndOfStream
    // skip when it is null.
    hr = COutputQueue::Create(GetConnected(), 5, 5, &queue);
    if (Failed(hr))
        return hr;
    std::lock_guard guard(m_queueLock);
    m_queue = std::move(queue);
    return S_OK;
}

HRESULT CVideoPrePin::Inactive()
{
    // Decommit first: a preview copy waiting for a buffer returns, then the queue goes.
    const HRESULT hr = CBaseOutputPin::Inactive();
    // The queue is taken out under the lock and destroyed on return, after the lock is released.
    std::unique_ptr<COutputQueue> queue;
    {
        std::lock_guard guard(m_queueLock);
        queue = std::move(m_queue);
    }
    return hr;
}

HRESULT CVideoPrePin::EndOfStream()
{
    std::lock_guard guard(m_queueLock);
    if (m_queue)
        m_queue->EndOfStream();
    return S_OK;
}

void CVideoPrePin::DeliverPicture(const uint8_t* picture, int w, int h)
{
    if (!IsConnected() || w <= 0 || h <= 0)
        return;
    ComPtr<IMediaSample> sample;
    if (GetDeliveryBuffer(&sample) != S_OK || !sample)
        return;
    uint8_t* out = nullptr;
    sample->GetPointer(&out);
    // A stride narrower than the picture is replaced by the picture width.
    const int stride = m_rendererStride >= w ? m_rendererStride : w;
    // For example, 720x576 at stride 768 needs 768 * 576 * 3 / 2 = 663552 bytes; a smaller buffer
    // makes the picture skipped.
    const int64_t needed = int64_t(stride) * h * 3 / 2;
    if (!out || sample->GetSize() < needed)
        return;
    // Luma rows at the renderer's stride, then the two chroma planes at half of it.
    for (int y = 0; y < h; ++y)
        std::memcpy(out + int64_t(y) * stride, picture + int64_t(y) * w, static_cast<size_t>(w));
    // The input planes are packed tightly: V and U follow the luma at w/2 bytes per row.
    const uint8_t* chromaIn = picture + int64_t(w) * h;
    uint8_t* chromaOut = out + int64_t(stride) * h;
    for (int plane = 0; plane < 2; ++plane) {
        for (int y = 0; y < h / 2; ++y)
            std::memcpy(chromaOut + int64_t(y) * (stride / 2), chromaIn + int64_t(y) * (w / 2), static_cast<size_t>(w / 2));
        chromaIn += int64_t(w / 2) * (h / 2);
        chromaOut += int64_t(stride / 2) * (h / 2);
    }
    sample->SetActualDataLength(static_cast<int32_t>(int64_t(w) * h * 3 / 2));
    sample->SetTime(nullptr, nullptr);
    std::lock_guard guard(m_queueLock);
    if (m_queue)
        m_queue->Receive(std::move(sample));
}

// --- Filter ---------------------------------------------------------------------------------

CConvFilter::CConvFilter()
    : CBaseFilter("Conver", CLSID_ConvFilter),
      m_audioIn(this, "Audio In", false),
      m_videoIn(this, "Video In", true),
      m_videoPre(this)
{
}

CConvFilter::~CConvFilter()
{
    // Stops the writer for a filter destroyed without going inactive; StopVideoWriter does nothing
    // more when there is no thread.
    StopVideoWriter();
}

HRESULT CConvFilter::QueryInterfaceHook(const std::type_info& iid, IUnknown** object)
{
    if (iid != typeid(IMediaSeeking))
        return CBaseFilter::QueryInterfaceHook(iid, object);
    std::lock_guard guard(FilterLock());
    // Created on the first query; later queries return the same object, owned by the filter.
    if (!m_seeking)
        m_seeking = std::make_unique<CPosPassThru>(&m_audioIn, this);
    *object = m_seeking.get();
    return S_OK;
}

CBasePin* CConvFilter::GetPin(int n)
{
    switch (n) {
    case 0: return &m_audioIn;
    case 1: return &m_videoIn;
    case 2: return &m_videoPre;
    default: return nullptr;
    }
}

HRESULT CConvFilter::Pause()
{
    std::lock_guard guard(FilterLock());
    // Only a pause from Stopped starts a new run; a pause from Running keeps the positions so the
    // run resumes where it left off.
    if (IsStopped()) {
        // scoped_lock takes both mutexes without a fixed order between them.
        std::scoped_lock locks(m_encodeLock, m_audioLock);
        m_audioEnded = m_videoEnded = m_completeSent = false;
        m_failureSent = false;
        m_audioBytesWritten = 0;
        {
            std::lock_guard queue(m_videoQueueLock);
            // WaitForPictures reads this under m_videoQueueLock, so it is reset under that lock
            // too.
            m_stalledVideoTime = INT64_MIN;
        }
        m_nextVideoTime = 0;
        m_queuedVideoTime = 0;
        m_videoFailed = false;
        m_lastAudioStart = 0;
        m_previewCounter = 0;
    }
    return CBaseFilter::Pause();
}

HRESULT CConvFilter::Run(REFERENCE_TIME start)
{
    const HRESULT hr = CBaseFilter::Run(start);
    // Called after the base has changed the state, so held threads see Running when they wake.
    WakeHeld();
    return hr;
}

HRESULT CConvFilter::Stop()
{
    // The state is Stopped before the pins go inactive; a held thread sees it and returns
    // (the upstream filters, stopped after this one, then join their threads).
    const HRESULT hr = CBaseFilter::Stop();
    WakeHeld();
    return hr;
}

void CConvFilter::HoldWhilePaused(const CConvInputPin& pin)
{
    std::unique_lock lock(m_holdLock);
    m_heldChanged.wait(lock, [&] { return State() != FilterState::Paused || pin.IsFlushing(); });
}

void CConvFilter::WakeHeld()
{
    {
        // Taking and releasing the lock means that a thread that tested the state before it
        // changed is already waiting when notify_all runs, so the wake-up is not lost.
        std::lock_guard lock(m_holdLock);
    }
    m_heldChanged.notify_all();
    {
        // The same applies to the writer, QueueVideo and WaitForPictures, whose conditions read
        // the filter state.
        std::lock_guard lock(m_videoQueueLock);
    }
    m_videoQueueChanged.notify_all();
}

void CConvFilter::VideoConnected(const CMediaType& type)
{
    if (const BitmapInfoHeader* bmi = type.VideoBitmapHeader()) {
        m_videoWidth = bmi->biWidth;
        // The absolute value is used because a negative biHeight marks a top-down picture.
        m_videoHeight = std::abs(bmi->biHeight);
    }
    m_videoPre.m_offered = type;
}

void CConvFilter::ReportEncoderFailure()
{
    // exchange lets only the first caller post, whether that is the writer or the audio thread.
    if (!m_failureSent.exchange(true, std::memory_order_acq_rel))
        NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
}

HRESULT CConvFilter::ReceiveVideo(IMediaSample* sample)
{
    // Without an encoder or a video stream, pictures are accepted and thrown away.
    if (!m_encoder || !m_encoder->HasVideoStream())
        return S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    if (Failed(sample->GetTime(&start, &stop))) {
        // An unstamped picture takes the next output slot.
        start = m_trimStart + m_queuedVideoTime;
        stop = start + static_cast<int64_t>(m_frameDuration);
    }
    if (stop < m_trimStart || start > m_trimStop)
        return S_OK;
    // Output slots fill up to the picture's end, but none starts past the window's end.
    stop = std::min(stop, m_trimStop) - m_trimStart;

    uint8_t* picture = nullptr;
    if (Failed(sample->GetPointer(&picture)) || !picture)
        return S_OK;
    const int64_t pictureBytes = int64_t(m_videoWidth) * m_videoHeight * 3 / 2;
    if (sample->GetActualDataLength() < pictureBytes)
        return S_OK;  // not a whole picture of the connected size

    // The counter advances before the failure check, so the preview keeps running after the
    // encoder has failed.
    if (Preview() && m_previewCounter++ % 5 == 0)
        m_videoPre.DeliverPicture(picture, m_videoWidth, m_videoHeight);

    if (m_videoFailed.load(std::memory_order_acquire))
        return S_FALSE;
    int slots = 0;
    int64_t next = m_queuedVideoTime;
    // The frame duration is added in double and truncated at each step, the same way as
    // WriteQueuedPicture, so NextVideoTime reaches m_queuedVideoTime once the writer catches up.
    while (next < stop) {
        ++slots;
        next = static_cast<int64_t>(static_cast<double>(next) + m_frameDuration);
    }
    if (slots == 0)
        return S_OK;
    // The sample stays referenced in the queue after Receive returns, which is why this pin asks
    // its upstream for extra buffers.
    if (!QueueVideo(ComPtr<IMediaSample>(sample), slots, false))
        return m_videoFailed.load(std::memory_order_acquire) ? S_FALSE : S_OK;
    // The slot time moves only when the picture was queued; the slots of a refused picture stay
    // free for the next picture.
    m_queuedVideoTime = next;
    return S_OK;
}

bool CConvFilter::QueueVideo(ComPtr<IMediaSample> sample, int slots, bool end)
{
    std::unique_lock lock(m_videoQueueLock);
    m_videoQueueChanged.wait(lock, [&] {
        return !m_videoWriter.joinable() || m_videoWriterStop || m_videoIn.IsFlushing()
            || m_videoQueue.size() < size_t(kVideoQueueDepth);
    });
    if (!m_videoWriter.joinable() || m_videoWriterStop || m_videoIn.IsFlushing()
        || m_videoFailed.load(std::memory_order_acquire))
        return false;
    m_videoQueue.push_back({std::move(sample), slots, end});
    lock.unlock();
    // Notified after unlocking, so the woken writer can take the lock at once.
    m_videoQueueChanged.notify_all();
    return true;
}

void CConvFilter::StartVideoWriter()
{
    std::lock_guard lock(m_videoQueueLock);
    // A second Active keeps the running thread.
    if (m_videoWriter.joinable())
        return;
    m_videoWriterStop = false;
    m_videoQueue.clear();
    m_videoWriter = std::thread([this] { VideoWriterMain(); });
}

void CConvFilter::StopVideoWriter()
{
    std::thread writer;
    {
        std::lock_guard lock(m_videoQueueLock);
        m_videoWriterStop = true;
        // The join happens outside the lock: the writer must take the lock again to see the stop
        // flag and return.
        writer = std::move(m_videoWriter);
    }
    m_videoQueueChanged.notify_all();
    if (writer.joinable())
        writer.join();
    // Pictures still queued when the writer stopped are released here.
    DropQueuedVideo();
}

void CConvFilter::DropQueuedVideo()
{
    // The samples are released after the lock is dropped, when the local deque goes out of scope.
    std::deque<QueuedPicture> dropped;
    {
        std::lock_guard lock(m_videoQueueLock);
        dropped.swap(m_videoQueue);
    }
    m_videoQueueChanged.notify_all();
}

void CConvFilter::WaitVideoIdle()
{
    std::unique_lock lock(m_videoQueueLock);
    m_videoQueueChanged.wait(lock, [&] { return !m_videoWriting || !m_videoWriter.joinable(); });
    // What the flush dropped was never written: the next picture takes the next free slot.
    m_queuedVideoTime = NextVideoTime();
    m_stalledVideoTime = INT64_MIN;
}

void CConvFilter::WaitVideoWritten()
{
    std::unique_lock lock(m_videoQueueLock);
    m_videoQueueChanged.wait(lock, [&] {
        // Returns at once while paused, since the writer does not write then.
        return !m_videoWriter.joinable() || m_videoWriterStop || State() == FilterState::Paused
            || (m_videoQueue.empty() && !m_videoWriting);
    });
}

void CConvFilter::VideoWriterMain()
{
    SetThisThreadName("zdr-vwriter");
    std::unique_lock lock(m_videoQueueLock);
    for (;;) {
        // A paused run writes nothing: the queued pictures wait for it to run.
        m_videoQueueChanged.wait(lock, [&] {
            return m_videoWriterStop || (!m_videoQueue.empty() && State() != FilterState::Paused);
        });
        if (m_videoWriterStop)
            return;
        QueuedPicture item = std::move(m_videoQueue.front());
        m_videoQueue.pop_front();
        // Set before unlocking, so WaitVideoIdle and WaitVideoWritten see a picture in progress
        // even when the queue is empty.
        m_videoWriting = true;
        lock.unlock();
        // Wakes QueueVideo, which is waiting for room.
        m_videoQueueChanged.notify_all();
        if (item.end)
            InputEnded(true);
        else
            WriteQueuedPicture(item.sample.Get(), item.slots);
        // The buffer is given back before the writer reports itself idle.
        item.sample.Reset();
        lock.lock();
        m_videoWriting = false;
        m_videoQueueChanged.notify_all();
    }
}

void CConvFilter::WriteQueuedPicture(IMediaSample* sample, int slots)
{
    uint8_t* picture = nullptr;
    if (Failed(sample->GetPointer(&picture)) || !picture)
        return;
    if (FailureReported())
        return;
    int64_t next = NextVideoTime();
    for (int i = 0; i < slots; ++i) {
        // A nonzero result without HasError only ends this picture's remaining slots; the failure
        // flag stays clear.
        if (m_encoder->WriteVideo(picture) != 0) {
            if (m_encoder->HasError()) {
                ReportEncoderFailure();
                m_videoFailed.store(true, std::memory_order_release);
            }
            return;
        }
        next = static_cast<int64_t>(static_cast<double>(next) + m_frameDuration);
        // Stored after each slot, so audio waiting in WaitForPictures sees progress one frame at a
        // time.
        m_nextVideoTime.store(next, std::memory_order_relaxed);
    }
}

void CConvFilter::WaitForPictures(int64_t audioTime)
{
    std::unique_lock lock(m_videoQueueLock);
    const auto released = [&] {
        // Example: audio at 25000000 with NextVideoTime at 14000000 is 11000000 ahead, more than
        // kAudioLead, so it waits.
        return audioTime - NextVideoTime() <= kAudioLead || !m_videoWriter.joinable() || m_videoWriterStop
            || m_audioIn.IsFlushing() || State() == FilterState::Stopped
            || m_videoFailed.load(std::memory_order_acquire);
    };
    while (!released()) {
        if (State() == FilterState::Paused) {
            // The pictures wait too: no stall while paused.
            lock.unlock();
            HoldWhilePaused(m_audioIn);
            lock.lock();
            continue;
        }
        const int64_t written = NextVideoTime();
        // Once the pictures have stalled at a time, later sound returns without waiting until a
        // written picture moves the time; WaitVideoIdle and Pause clear the mark.
        if (written == m_stalledVideoTime)
            return;  // stalled there before: the sound goes on until a picture is written
        const bool moved = m_videoQueueChanged.wait_for(lock, kVideoStall, [&] {
            return released() || NextVideoTime() != written || State() == FilterState::Paused;
        });
        // A wait that timed out because of a pause is not taken as a stall.
        if (!moved && State() != FilterState::Paused)
            m_stalledVideoTime = written;
    }
}

void CConvFilter::WriteSilence(int64_t length)
{
    // A single shared 64 KiB block of zeros; longer gaps are written in chunks of that size.
    static const std::vector<uint8_t> zeros(65536, 0);
    while (length > 0 && !FailureReported()) {
        const int step = static_cast<int>(std::min<int64_t>(length, int64_t(zeros.size())));
        if (m_encoder->WriteAudio(zeros.data(), step) != 0 && m_encoder->HasError())
            ReportEncoderFailure();
        m_audioBytesWritten += step;
        length -= step;
    }
}

HRESULT CConvFilter::ReceiveAudio(IMediaSample* sample)
{
    if (!m_encoder || !m_encoder->HasAudioStream())
        return S_OK;
    uint8_t* data = nullptr;
    if (Failed(sample->GetPointer(&data)) || !data)
        return S_OK;
    int64_t length = sample->GetActualDataLength();
    const int64_t align = m_audioBlockAlign;
    const int64_t rate = m_audioBytesPerSecond;
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = Succeeded(sample->GetTime(&start, &stop));
    if (timed) {
        // The wait happens before m_audioLock is taken, so the audio lock is never held while
        // waiting for pictures.
        WaitForPictures(start - m_trimStart);
        if (State() == FilterState::Stopped || m_audioIn.IsFlushing())
            return S_FALSE;
    }

    std::lock_guard guard(m_audioLock);
    if (FailureReported())
        return S_FALSE;
    // Example: at 192000 bytes per second, 96000 bytes written gives an expected time of 5000000.
    const int64_t expected = rate > 0 ? m_audioBytesWritten * 10000000 / rate : 0;
    if (!timed) {
        // Untimed PCM continues where the written PCM has got to.
        start = m_trimStart + expected;
        stop = start + (rate > 0 ? length * 10000000 / rate : 0);
    }
    if (stop < m_trimStart || start > m_trimStop)
        return S_OK;
    const int64_t relative = start - m_trimStart;
    m_lastAudioStart.store(relative, std::memory_order_relaxed);

    int64_t skip = 0;
    if (rate > 0) {
        // Keep the written PCM on the title's time line: fill a gap with silence, drop an
        // overlap and the part of the first sample before the trim start, cut at the trim
        // stop.
        if (relative > expected + kAudioTolerance)
            WriteSilence((relative - expected) * rate / 10000000 / align * align);
        else if (relative < expected - kAudioTolerance || (m_audioBytesWritten == 0 && relative < 0))
            skip = std::min(length, (expected - relative) * rate / 10000000 / align * align);
        const int64_t windowBytes = (m_trimStop - m_trimStart) * rate / 10000000 / align * align;
        // Once the whole window's bytes have been written, length drops to zero or below and the
        // sample is accepted without writing.
        length = std::min(length - skip, std::max<int64_t>(0, windowBytes - m_audioBytesWritten));
    } else {
        // Without a rate there is no realignment or cap, and skip stays zero.
        length -= skip;
    }
    if (FailureReported())
        return S_FALSE;
    if (length <= 0)
        return S_OK;
    if (m_encoder->WriteAudio(data + skip, static_cast<int>(length)) != 0 && m_encoder->HasError()) {
        ReportEncoderFailure();
        return S_FALSE;
    }
    m_audioBytesWritten += length;
    return S_OK;
}

void CConvFilter::InputEnded(bool video)
{
    // The connections change only while stopped; asked before m_encodeLock, since they take
    // the filter lock, which Pause holds while it takes m_encodeLock.
    const bool audioConnected = m_audioIn.IsConnected();
    const bool videoConnected = m_videoIn.IsConnected();
    std::lock_guard guard(m_encodeLock);
    (video ? m_videoEnded : m_audioEnded) = true;
    if ((audioConnected && !m_audioEnded) || (videoConnected && !m_videoEnded))
        return;
    // Once per run; Pause from Stopped clears it.
    if (m_completeSent)
        return;
    m_completeSent = true;
    NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<intptr_t>(static_cast<IBaseFilter*>(this)));
}
