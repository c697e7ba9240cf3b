/*
 * Implements the renderer described in the header. The pin accepts only even-sized YV12 types,
 * forwards samples to ReceivePicture and turns flushes and deactivation into the m_aborting flag.
 * ReceivePicture copies each sample into a reusable shared picture, paces it through WaitForTime
 * and hands it over through Show. Wake bumps a counter so that every wait re-checks its condition.
 * The code never holds m_waitLock and m_pictureLock at the same time.
 */
#include "graph/VideoRenderer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// A picture later than this (and later than its own duration) is dropped...
constexpr REFERENCE_TIME kLateLimit = 200000;       // 20 ms
// ...unless nothing was shown for this long: a slow machine still sees pictures move.
constexpr REFERENCE_TIME kStarvedLimit = 5000000;   // 500 ms
// Pictures that are due within this are shown without waiting.
constexpr REFERENCE_TIME kDueWithin = 20000;        // 2 ms
// At most this many pictures are tracked for reuse; any extra ones are freed with their last
// holder.
constexpr size_t kSparePictures = 4;

AspectRatio DisplayAspectOfType(const CMediaType& type)
{
    // Only VideoInfo2 carries a picture aspect. Other types report an unknown aspect, which
    // ReceivePicture replaces with the default.
    if (type.formattype == FORMAT_VideoInfo2) {
        if (const VideoInfoHeader2* vih2 = type.FormatAs<VideoInfoHeader2>())
            return ReduceAspect(vih2->dwPictAspectRatioX, vih2->dwPictAspectRatioY);
    }
    return {};
}

}  // namespace

// ---- Input pin

CVideoRendererPin::CVideoRendererPin(CVideoRenderer* renderer)
    : CBaseInputPin(renderer, renderer->FilterLock(), "Input"), m_renderer(renderer)
{
}

HRESULT CVideoRendererPin::CheckMediaType(const CMediaType& type)
{
    if (!(type.majortype == MEDIATYPE_Video) || !(type.subtype == MEDIASUBTYPE_YV12))
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (!(type.formattype == FORMAT_VideoInfo) && !(type.formattype == FORMAT_VideoInfo2))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const BitmapInfoHeader* bmi = type.VideoBitmapHeader();
    // Odd sizes are rejected because both chroma planes are half the size in each direction. A
    // negative height is accepted and its absolute value is used later.
    if (!bmi || bmi->biWidth <= 0 || bmi->biHeight == 0 || (bmi->biWidth & 1) || (bmi->biHeight & 1))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CVideoRendererPin::Receive(IMediaSample* sample)
{
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // A sample that the base pin does not accept is not rendered.
    if (hr != S_OK)
        return hr;
    return m_renderer->ReceivePicture(sample);
}

HRESULT CVideoRendererPin::EndOfStream()
{
    const HRESULT hr = CBaseInputPin::EndOfStream();
    // EC_COMPLETE is posted only when the base pin accepted the end of stream; the filter itself
    // is passed as the event parameter.
    if (hr == S_OK && m_renderer->m_postCompletion)
        m_renderer->NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<intptr_t>(static_cast<IBaseFilter*>(m_renderer)));
    return hr;
}

HRESULT CVideoRendererPin::BeginFlush()
{
    CBaseInputPin::BeginFlush();
    {
        std::lock_guard lock(m_renderer->m_waitLock);
        // m_aborting ends WaitForTime with Abort and releases HoldWhilePaused.
        m_renderer->m_aborting = true;
    }
    m_renderer->Wake();
    return S_OK;
}

HRESULT CVideoRendererPin::EndFlush()
{
    {
        std::lock_guard lock(m_renderer->m_waitLock);
        m_renderer->m_aborting = false;
        // The first picture after the flush is shown at once.
        m_renderer->m_firstShown = false;
    }
    return CBaseInputPin::EndFlush();
}

HRESULT CVideoRendererPin::Inactive()
{
    {
        std::lock_guard lock(m_renderer->m_waitLock);
        m_renderer->m_aborting = true;
    }
    m_renderer->Wake();
    return CBaseInputPin::Inactive();
}

// ---- Filter

CVideoRenderer::CVideoRenderer() : CBaseFilter("Video Renderer", CLSID_VideoRenderer), m_input(this) {}

CBasePin* CVideoRenderer::GetPin(int n)
{
    return n == 0 ? &m_input : nullptr;
}

void CVideoRenderer::Wake()
{
    {
        std::lock_guard lock(m_waitLock);
        // A counter rather than a flag lets a waiter notice any wake that happened after it took
        // its snapshot.
        ++m_wakeups;
    }
    m_waitChanged.notify_all();
}

HRESULT CVideoRenderer::Stop()
{
    // Inactive (through the base Stop) ends any wait; the next start shows its first picture
    // at once.
    const HRESULT hr = CBaseFilter::Stop();
    {
        std::lock_guard lock(m_waitLock);
        m_firstShown = false;
    }
    Wake();
    return hr;
}

HRESULT CVideoRenderer::Pause()
{
    {
        std::lock_guard lock(m_waitLock);
        m_step = false;
        // Starting from stopped, the flag that Inactive set is cleared here. A pending step is
        // dropped on every pause.
        if (IsStopped()) {
            m_aborting = false;
            m_firstShown = false;
        }
    }
    const HRESULT hr = CBaseFilter::Pause();
    Wake();
    return hr;
}

HRESULT CVideoRenderer::Run(REFERENCE_TIME start)
{
    const HRESULT hr = CBaseFilter::Run(start);
    Wake();
    return hr;
}

void CVideoRenderer::SetSurface(IVideoSurface* surface)
{
    std::lock_guard guard(m_pictureLock);
    m_surface = surface;
}

void CVideoRenderer::SetVideoPosition(const ZRect& area)
{
    std::lock_guard guard(m_pictureLock);
    m_area = area;
    // The area is stored even when it hides the picture, so a later non-empty area takes effect
    // again.
    if (m_surface && (area.Width() <= 0 || area.Height() <= 0))
        m_surface->Hide();
}

ZRect CVideoRenderer::VideoPosition()
{
    std::lock_guard guard(m_pictureLock);
    return m_area;
}

std::shared_ptr<VideoPicture> CVideoRenderer::NewPicture(int32_t width, int32_t height)
{
    // YV12 needs width × height × 3 / 2 bytes; for example, 640×480 gives 460800.
    const size_t size = size_t(width) * height * 3 / 2;
    std::lock_guard guard(m_pictureLock);
    // A picture that nobody holds any more (the surface and the latest picture let it go)
    // is filled again rather than allocated anew.
    for (const std::shared_ptr<VideoPicture>& p : m_spare) {
        // A use count of 1 means only m_spare still holds the picture, so it can be refilled;
        // resize keeps the old allocation.
        if (p.use_count() == 1) {
            p->yv12.resize(size);
            return p;
        }
    }
    auto picture = std::make_shared<VideoPicture>();
    picture->yv12.resize(size);
    if (m_spare.size() < kSparePictures)
        m_spare.push_back(picture);
    return picture;
}

HRESULT CVideoRenderer::ReceivePicture(IMediaSample* sample)
{
    const CMediaType type = m_input.CurrentMediaType();
    const BitmapInfoHeader* bmi = type.VideoBitmapHeader();
    uint8_t* data = nullptr;
    // Unusable samples are skipped with S_OK so the upstream keeps streaming.
    if (!bmi || Failed(sample->GetPointer(&data)) || !data)
        return S_OK;
    const int32_t width = bmi->biWidth;
    const int32_t height = std::abs(bmi->biHeight);
    // The upstream fills rows at the width of the type it was given (the stride).
    const int32_t stride = width;
    if (sample->GetActualDataLength() < int64_t(stride) * height * 3 / 2)
        return S_OK;

    std::shared_ptr<VideoPicture> picture = NewPicture(width, height);
    picture->width = width;
    picture->height = height;
    picture->display = DisplayAspectOfType(type);
    if (!picture->display.Known())
        picture->display = m_defaultDisplay;
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);
    // An estimated time still gives a start, but a duration is set only when there is a real stop
    // later than the start.
    picture->time = Succeeded(timed) ? start : 0;
    picture->duration = timed == S_OK && stop > start ? stop - start : 0;
    std::memcpy(picture->yv12.data(), data, picture->yv12.size());

    // Unpaced or untimed pictures are shown at once and never hold the thread while paused.
    if (!m_pacing || Failed(timed)) {
        Show(std::move(picture));
        return S_OK;
    }
    // Pictures that end before the segment's start were decoded only to reach the asked
    // time (a seek starts reading at an earlier key picture): not shown.
    if ((timed == S_OK ? stop : start + 1) <= 0)
        return S_OK;
    bool first;
    {
        std::lock_guard lock(m_waitLock);
        // The flag is read and the lock released before Show, so the two locks are never nested.
        first = !m_firstShown;
    }
    if (first) {
        // The first picture after a start or a seek shows at once, also while paused.
        Show(std::move(picture));
        std::lock_guard lock(m_waitLock);
        m_firstShown = true;
        StreamTime(&m_lastShownAt);
    } else {
        switch (WaitForTime(start, timed == S_OK ? stop : start + 1)) {
        case Wait::Present: {
            Show(std::move(picture));
            std::lock_guard lock(m_waitLock);
            StreamTime(&m_lastShownAt);
            break;
        }
        case Wait::Drop: {
            std::lock_guard guard(m_pictureLock);
            ++m_dropped;
            break;
        }
        case Wait::Abort: return S_OK;
        }
    }
    // After any picture that was shown or dropped while paused, the streaming thread stays here.
    if (State() == FilterState::Paused)
        HoldWhilePaused();
    return S_OK;
}

CVideoRenderer::Wait CVideoRenderer::WaitForTime(REFERENCE_TIME start, REFERENCE_TIME stop)
{
    std::unique_lock lock(m_waitLock);
    for (;;) {
        if (m_aborting || State() == FilterState::Stopped)
            return Wait::Abort;
        const uint64_t seen = m_wakeups;
        // Becomes true on any Wake after the snapshot, or on an abort.
        auto changed = [&] { return m_wakeups != seen || m_aborting; };
        if (State() == FilterState::Paused) {
            if (m_step) {
                // A step is consumed and presents the picture regardless of its time.
                m_step = false;
                return Wait::Present;
            }
            m_waitChanged.wait(lock, changed);
            continue;
        }
        REFERENCE_TIME now = 0;
        // Without a clock, the picture is presented at once.
        if (Failed(StreamTime(&now)))
            return Wait::Present;
        const REFERENCE_TIME early = start - now;
        if (early > kDueWithin) {
            // The wait is in 100 ns units divided by 10 to get µs; for example, 166833 early gives
            // 16683 µs. The loop re-checks afterwards because a wake can end the wait sooner.
            m_waitChanged.wait_for(lock, std::chrono::microseconds(early / 10), changed);
            continue;
        }
        const REFERENCE_TIME late = now - start;
        const REFERENCE_TIME frame = std::max<REFERENCE_TIME>(stop - start, 1);
        // At 30 fps (frame 333667) a picture is dropped only when more than 333667 late; at 60 fps
        // (frame 166833) the 200000 limit applies. In both cases a drop also requires that a
        // picture was handed over within the last 500 ms.
        if (late > std::max(frame, kLateLimit) && now - m_lastShownAt < kStarvedLimit)
            return Wait::Drop;
        return Wait::Present;
    }
}

bool CVideoRenderer::HoldWhilePaused()
{
    std::unique_lock lock(m_waitLock);
    // A step is not consumed here; the next picture's WaitForTime consumes it.
    m_waitChanged.wait(lock, [&] { return m_aborting || m_step || State() != FilterState::Paused; });
    return !m_aborting && State() == FilterState::Running;
}

void CVideoRenderer::StepOne()
{
    {
        std::lock_guard lock(m_waitLock);
        m_step = true;
    }
    Wake();
}

void CVideoRenderer::Show(std::shared_ptr<const VideoPicture> picture)
{
    std::lock_guard guard(m_pictureLock);
    // m_latest is kept even without a surface or area, so Repaint and CurrentImage still have it.
    m_latest = std::move(picture);
    ++m_shown;
    if (m_surface && m_area.Width() > 0 && m_area.Height() > 0)
        m_surface->Present(m_latest, m_area);
}

void CVideoRenderer::Repaint()
{
    std::lock_guard guard(m_pictureLock);
    if (m_surface && m_latest && m_area.Width() > 0 && m_area.Height() > 0)
        m_surface->Present(m_latest, m_area);
}

std::shared_ptr<const VideoPicture> CVideoRenderer::CurrentPicture()
{
    std::lock_guard guard(m_pictureLock);
    return m_latest;
}

bool CVideoRenderer::CurrentImage(std::vector<uint8_t>* yv12, int* width, int* height)
{
    const std::shared_ptr<const VideoPicture> latest = CurrentPicture();
    if (!latest)
        return false;
    *yv12 = latest->yv12;
    *width = latest->width;
    *height = latest->height;
    return true;
}

int64_t CVideoRenderer::PicturesShown()
{
    std::lock_guard guard(m_pictureLock);
    return m_shown;
}

int64_t CVideoRenderer::PicturesDropped()
{
    std::lock_guard guard(m_pictureLock);
    return m_dropped;
}
