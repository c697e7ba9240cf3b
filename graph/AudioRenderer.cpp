/*
 * Carries the input pin's format and samples to the shared output and serves as a reference clock.
 * SetMediaType records the wanted format; Render opens the output lazily through EnsureOpen, waits
 * for the first run, then computes silence to insert or bytes to skip against an anchor
 * (m_queueStart, m_playedAtAnchor, m_written) before writing. HeardStreamTime turns the output's
 * played count since the anchor back into stream time, and GetTime pulls its steady-clock offset
 * toward it. Flushes and Stop set m_aborting and flush the output to release a blocked Write; Wake
 * bumps m_wakeups so waiters on m_stateChanged recheck.
 */
#include "graph/AudioRenderer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

// Gaps and overlaps up to this are taken as they come (time stamps jitter).
constexpr REFERENCE_TIME kPlacementSlack = 200000;  // 20 ms
// The clock follows the sound when they differ by more than this.
constexpr REFERENCE_TIME kClockSlack = 20000;       // 2 ms

// Accepts only audio/PCM with a wave format of 16 bits, 1 to 8 channels and a nonzero rate; both
// CheckMediaType and SetMediaType go through it.
const WaveFormatEx* Pcm16(const CMediaType& type)
{
    if (!(type.majortype == MEDIATYPE_Audio) || !(type.subtype == MEDIASUBTYPE_PCM))
        return nullptr;
    const WaveFormatEx* wfx = type.FormatAs<WaveFormatEx>();
    if (!wfx || wfx->wBitsPerSample != 16 || wfx->nChannels < 1 || wfx->nChannels > 8 || wfx->nSamplesPerSec == 0)
        return nullptr;
    return wfx;
}

}  // namespace

// ---- Input pin

CAudioRendererPin::CAudioRendererPin(CAudioRenderer* renderer)
    : CBaseInputPin(renderer, renderer->FilterLock(), "Audio Input pin (rendered)"), m_renderer(renderer)
{
}

HRESULT CAudioRendererPin::CheckMediaType(const CMediaType& type)
{
    return Pcm16(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAudioRendererPin::SetMediaType(const CMediaType& type)
{
    const HRESULT hr = CBaseInputPin::SetMediaType(type);
    if (Failed(hr))
        return hr;
    // Only the wanted format is stored; the output is reopened on the next Render, when EnsureOpen
    // sees it differ from m_rate and m_channels.
    if (const WaveFormatEx* wfx = Pcm16(type)) {
        std::lock_guard lock(m_renderer->m_placeLock);
        m_renderer->m_wantRate = int(wfx->nSamplesPerSec);
        m_renderer->m_wantChannels = wfx->nChannels;
    }
    return S_OK;
}

HRESULT CAudioRendererPin::Receive(IMediaSample* sample)
{
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return m_renderer->Render(sample);
}

HRESULT CAudioRendererPin::EndOfStream()
{
    const HRESULT hr = CBaseInputPin::EndOfStream();
    if (hr != S_OK)
        return hr;
    // Completion comes when the queued sound has been heard.
    {
        std::unique_lock lock(m_renderer->m_stateLock);
        // Polls until the output's queue is empty, waking early on any Wake; a flush or stop
        // returns without posting completion.
        for (;;) {
            if (m_renderer->m_aborting || m_renderer->IsStopped())
                return S_OK;
            const int64_t queued = m_renderer->m_output->QueuedBytes();
            if (queued == 0)
                break;
            int bytesPerSecond;
            {
                std::lock_guard place(m_renderer->m_placeLock);
                bytesPerSecond = m_renderer->m_rate * m_renderer->m_channels * 2;
            }
            if (bytesPerSecond <= 0)
                break;
            const uint64_t seen = m_renderer->m_wakeups;
            // Waits about as long as the queued bytes take to play, at least 5 ms. Example: 96000
            // bytes at 192000 bytes/s waits 500 ms.
            const auto wait = std::chrono::milliseconds(std::max<int64_t>(5, queued * 1000 / bytesPerSecond));
            m_renderer->m_stateChanged.wait_for(lock, wait, [&] { return m_renderer->m_wakeups != seen; });
        }
    }
    if (m_renderer->m_postCompletion)
        m_renderer->NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<intptr_t>(static_cast<IBaseFilter*>(m_renderer)));
    return S_OK;
}

HRESULT CAudioRendererPin::BeginFlush()
{
    CBaseInputPin::BeginFlush();
    {
        std::lock_guard lock(m_renderer->m_stateLock);
        // m_aborting is set before the output is flushed, so a Render or WaitUntilRunning woken by
        // it returns without writing again.
        m_renderer->m_aborting = true;
    }
    m_renderer->m_output->Flush();  // ends a waiting Write
    m_renderer->Wake();
    return S_OK;
}

HRESULT CAudioRendererPin::EndFlush()
{
    // Placement is reset before m_aborting is cleared, so the first sample after the flush anchors
    // afresh.
    m_renderer->ResetPlacement();
    {
        std::lock_guard lock(m_renderer->m_stateLock);
        m_renderer->m_aborting = false;
    }
    m_renderer->Wake();
    return CBaseInputPin::EndFlush();
}

// ---- Filter

CAudioRenderer::CAudioRenderer(std::shared_ptr<IAudioOutput> output)
    : CBaseFilter("Audio Renderer", CLSID_AudioRenderer), m_input(this), m_output(std::move(output))
{
}

CAudioRenderer::~CAudioRenderer()
{
    // Closing the shared output makes a Write still waiting in it return false.
    if (m_output)
        m_output->Close();
}

CBasePin* CAudioRenderer::GetPin(int n)
{
    return n == 0 ? &m_input : nullptr;
}

void CAudioRenderer::Wake()
{
    {
        std::lock_guard lock(m_stateLock);
        ++m_wakeups;
    }
    m_stateChanged.notify_all();
}

REFERENCE_TIME CAudioRenderer::SteadyNow() const
{
    // Steady clock in 100 ns units, the scale of REFERENCE_TIME.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count() /
           100;
}

HRESULT CAudioRenderer::Stop()
{
    {
        std::lock_guard lock(m_stateLock);
        // Aborting and flushing the output come before the base Stop, so a streaming thread
        // blocked in Write, WaitUntilRunning or EndOfStream is released. The output is then
        // paused, not closed, so a later Pause or Run reuses it.
        m_aborting = true;
    }
    m_output->Flush();
    Wake();
    const HRESULT hr = CBaseFilter::Stop();
    ResetPlacement();
    m_output->SetPaused(true);
    return hr;
}

HRESULT CAudioRenderer::Pause()
{
    // Leaving Stopped clears the abort left by Stop; a Pause from Running leaves m_aborting as it
    // is. The output is paused before the base state changes.
    if (IsStopped()) {
        std::lock_guard lock(m_stateLock);
        m_aborting = false;
    }
    m_output->SetPaused(true);
    const HRESULT hr = CBaseFilter::Pause();
    Wake();
    return hr;
}

HRESULT CAudioRenderer::Run(REFERENCE_TIME start)
{
    const HRESULT hr = CBaseFilter::Run(start);
    // The output resumes only after the base has recorded the start time; Wake then releases a
    // Render waiting for the first run.
    m_output->SetPaused(false);
    Wake();
    return hr;
}

void CAudioRenderer::ResetPlacement()
{
    std::lock_guard lock(m_placeLock);
    m_anchored = false;
    m_written = 0;
}

bool CAudioRenderer::WaitUntilRunning()
{
    std::unique_lock lock(m_stateLock);
    // A stop also ends this wait (Stop sets m_aborting), and the result is then false.
    m_stateChanged.wait(lock, [&] { return m_aborting || State() != FilterState::Paused; });
    return !m_aborting && State() == FilterState::Running;
}

bool CAudioRenderer::EnsureOpen()
{
    int rate, channels;
    {
        std::lock_guard lock(m_placeLock);
        // m_rate > 0 keeps a failed or never-opened output from counting as open, so Render
        // retries Open on each sample until it succeeds.
        if (m_rate == m_wantRate && m_channels == m_wantChannels && m_rate > 0)
            return true;
        rate = m_wantRate;
        channels = m_wantChannels;
    }
    // Open runs without m_placeLock held. Afterwards the output's pause state is set to match the
    // filter: paused while Paused, playing while Running, left as it is while Stopped.
    const bool opened = rate > 0 && m_output->Open(rate, channels);
    if (!IsStopped() && State() != FilterState::Running)
        m_output->SetPaused(true);
    else if (State() == FilterState::Running)
        m_output->SetPaused(false);
    std::lock_guard lock(m_placeLock);
    // A failed open records 0 so the next Render tries again; either way placement restarts
    // because the output's counts restarted.
    m_rate = opened ? rate : 0;
    m_channels = opened ? channels : 0;
    m_anchored = false;
    m_written = 0;
    return opened;
}

bool CAudioRenderer::WriteSilence(int64_t bytes)
{
    // One shared zero buffer; silence goes out in chunks of at most 16384 bytes, each counted in
    // m_written only after the output accepted it.
    static const std::vector<uint8_t> zeros(16384, 0);
    while (bytes > 0) {
        const size_t n = size_t(std::min<int64_t>(bytes, int64_t(zeros.size())));
        if (!m_output->Write(zeros.data(), n))
            return false;
        bytes -= int64_t(n);
        std::lock_guard lock(m_placeLock);
        m_written += int64_t(n);
    }
    return true;
}

HRESULT CAudioRenderer::Render(IMediaSample* sample)
{
    uint8_t* data = nullptr;
    if (Failed(sample->GetPointer(&data)) || !data)
        return S_OK;
    int64_t length = sample->GetActualDataLength();
    if (length <= 0 || !EnsureOpen())
        return S_OK;  // no device for this format: the sound is dropped, the pictures go on

    bool anchored;
    {
        std::lock_guard lock(m_placeLock);
        anchored = m_anchored;
    }
    // Before the first run nothing is heard yet: the sound is placed once the stream time is
    // known.
    if (!anchored && State() == FilterState::Paused && !WaitUntilRunning())
        return S_OK;
    {
        std::lock_guard lock(m_stateLock);
        if (m_aborting)
            return S_OK;
    }

    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = Succeeded(sample->GetTime(&start, &stop));
    REFERENCE_TIME now = 0;
    const bool running = Succeeded(StreamTime(&now));
    int64_t silence = 0;
    int64_t skip = 0;
    {
        std::lock_guard lock(m_placeLock);
        const int64_t block = int64_t(m_channels) * 2;
        const int64_t bytesPerSecond = int64_t(m_rate) * block;
        // The first sound after a start or flush, or after the output ran dry while playing,
        // is placed from the stream time now.
        if (!m_anchored || (running && m_output->QueuedBytes() == 0 && m_written > 0)) {
            m_anchored = true;
            // While not running, the sample's own start is used as the anchor, or 0 for an untimed
            // sample.
            m_queueStart = running ? now : (timed ? start : 0);
            // The played count at the anchor, so HeardStreamTime counts only bytes played since.
            m_playedAtAnchor = m_output->PlayedBytes();
            m_written = 0;
        }
        if (timed) {
            // end is the stream time at which the next queued byte plays. The first sample after
            // an anchor gets silence for any positive gap (slack 0 while m_written is 0); later
            // gaps and overlaps must exceed 20 ms. Example: 192000 bytes/s, end 1.000 s, start
            // 1.030 s: 300000 units × 192000 / 10^7 = 5760 bytes of silence, a whole number of
            // 4-byte frames.
            const REFERENCE_TIME end = m_queueStart + m_written * 10000000 / bytesPerSecond;
            if (start > end + (m_written ? kPlacementSlack : 0))
                silence = (start - end) * bytesPerSecond / 10000000 / block * block;
            else if (start < end - kPlacementSlack)
                skip = (end - start) * bytesPerSecond / 10000000 / block * block;
        }
    }
    if (silence > 0 && !WriteSilence(silence))
        return S_OK;
    // A sample lying wholly inside the overlap is dropped; otherwise only its first skip bytes
    // are.
    if (skip >= length)
        return S_OK;
    data += skip;
    length -= skip;
    // m_written grows only for bytes the output accepted; a Write ended by a flush or close adds
    // nothing.
    if (m_output->Write(data, size_t(length))) {
        std::lock_guard lock(m_placeLock);
        m_written += length;
    }
    return S_OK;
}

bool CAudioRenderer::HeardStreamTime(REFERENCE_TIME* time)
{
    std::lock_guard lock(m_placeLock);
    const int64_t bytesPerSecond = int64_t(m_rate) * m_channels * 2;
    // With no anchor, no known rate or the output not actively playing, nothing is reported, so
    // GetTime runs on with its current offset.
    if (!m_anchored || bytesPerSecond <= 0 || !m_output->IsPlaying())
        return false;
    // Example: anchor at 2 s, 96000 bytes played since at 192000 bytes/s gives 2 s + 5000000
    // units, that is 2.5 s.
    const int64_t played = m_output->PlayedBytes() - m_playedAtAnchor;
    *time = m_queueStart + played * 10000000 / bytesPerSecond;
    return true;
}

HRESULT CAudioRenderer::GetTime(REFERENCE_TIME* time)
{
    if (!time)
        return E_POINTER;
    // HeardStreamTime runs before m_clockLock is taken, so the placement and clock locks are never
    // held together.
    const REFERENCE_TIME steady = SteadyNow();
    REFERENCE_TIME heard = 0;
    const bool following = State() == FilterState::Running && HeardStreamTime(&heard);
    std::lock_guard lock(m_clockLock);
    REFERENCE_TIME value = steady + m_offset;
    if (following) {
        const REFERENCE_TIME target = StartTime() + heard;
        // Only a deviation beyond 2 ms moves the offset, and then fully onto the target. Example:
        // value 10.000 s, target 10.005 s: 50000 units exceeds 20000, so the offset grows by 50000
        // and this and later readings move 5 ms ahead.
        if (std::llabs(target - value) > kClockSlack) {
            m_offset += target - value;
            value = target;
        }
    }
    *time = value;
    return S_OK;
}
