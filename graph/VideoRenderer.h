// CVideoRenderer: hands YV12 pictures to a drawing surface that a window provides (the window
// layer implements IVideoSurface; tests use one of their own) and keeps the latest picture for
// repaints and snapshots ("current image").
//
// Pacing: with pacing on (a player), each picture is handed over when the graph's stream time
// reaches its start: the streaming thread waits on a condition variable (never spins) that a
// state change, a flush or a stop also wakes. A picture that comes later than its successor's
// time is dropped (counted) instead of making playback fall behind, unless nothing was shown
// for half a second. The first picture after a flush or a start is handed over at once, also
// while paused, and a paused renderer then holds its streaming thread until it runs again.
// Pictures that end before the segment's start (decoded only to reach a seek's time) are not
// shown. With pacing off (the conversion's live preview) every picture is handed over as it
// comes.
//
// Pictures are immutable and shared: the surface keeps a reference to the newest one and
// draws it on its own thread; nothing is copied per paint.
//
// Threads: Receive on the upstream's streaming thread; SetSurface, SetVideoPosition, Repaint,
// CurrentPicture, SetPacing on the control thread. m_pictureLock guards the surface, the
// position and the latest picture (held while the surface takes a picture, which must not
// block); m_waitLock guards the pacing state and goes with m_waitChanged.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "graph/BaseFilter.h"
#include "graph/BaseInputPin.h"
#include "graph/DisplayAspect.h"

constexpr Guid CLSID_VideoRenderer = MakeGuid(0xB87BEB7B, 0x8D29, 0x423F, 0xAE4D, 0x6582C10175ACull);

// One picture as shown: YV12, planes Y, V, U contiguous (width x height, then two planes of
// width / 2 x height / 2). Never changed once handed out.
struct VideoPicture {
    int32_t width = 0, height = 0;
    AspectRatio display;          // how the whole picture is shown; 0:0 square pixels
    REFERENCE_TIME time = 0;      // start time on the stream's time line (100 ns)
    REFERENCE_TIME duration = 0;  // how long it is shown (100 ns); 0 when not known
    std::vector<uint8_t> yv12;

    const uint8_t* Luma() const { return yv12.data(); }
    const uint8_t* V() const { return yv12.data() + size_t(width) * height; }
    const uint8_t* U() const { return yv12.data() + size_t(width) * height * 5 / 4; }
};

// A window's drawing area for pictures. `area` is where the video goes in the window's client
// coordinates; the surface places the picture inside it by its display aspect
// (LetterboxRect) with black around it.
class IVideoSurface {
public:
    virtual ~IVideoSurface() = default;
    // A new picture to show (any thread, often a streaming thread): keep it and draw it on
    // the window's own thread; must not block.
    virtual void Present(std::shared_ptr<const VideoPicture> picture, const ZRect& area) = 0;
    // The area became empty: draw nothing there (or the window's own background).
    virtual void Hide() = 0;
};

class CVideoRenderer;

class CVideoRendererPin : public CBaseInputPin {
public:
    explicit CVideoRendererPin(CVideoRenderer* renderer);
    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT Inactive() override;

private:
    CVideoRenderer* m_renderer;
};

class CVideoRenderer : public CBaseFilter {
public:
    CVideoRenderer();

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

    // The surface is borrowed; null detaches it. Control thread.
    void SetSurface(IVideoSurface* surface);
    // An empty rectangle hides the picture.
    void SetVideoPosition(const ZRect& area);
    ZRect VideoPosition();
    // Hands the latest picture over again (after the window was covered or resized).
    void Repaint();
    // The latest picture, or null when none came.
    std::shared_ptr<const VideoPicture> CurrentPicture();
    // The latest picture as YV12 (width x height, contiguous planes); false when none came.
    bool CurrentImage(std::vector<uint8_t>* yv12, int* width, int* height);
    // Whether end of stream posts EC_COMPLETE (a preview player wants it; the conversion
    // preview does not, the sink reports completion there). Changed only while stopped.
    void SetPostCompletion(bool on) { m_postCompletion = on; }
    // Present pictures at their times against the graph's clock. Changed only while stopped.
    void SetPacing(bool on) { m_pacing = on; }
    // The display aspect of pictures whose type does not say one (a video info header).
    // Changed only while stopped.
    void SetDefaultDisplayAspect(AspectRatio display) { m_defaultDisplay = display; }
    int64_t PicturesShown();
    int64_t PicturesDropped();
    // Paused: lets the next picture through (one frame forward). Control thread.
    void StepOne();

private:
    friend class CVideoRendererPin;
    enum class Wait { Present, Drop, Abort };

    HRESULT ReceivePicture(IMediaSample* sample);
    // Streaming thread: waits until the picture of [start, stop) is due.
    Wait WaitForTime(REFERENCE_TIME start, REFERENCE_TIME stop);
    // Streaming thread, paused: holds until running, flushing or stopped; false to abort.
    bool HoldWhilePaused();
    std::shared_ptr<VideoPicture> NewPicture(int32_t width, int32_t height);
    void Show(std::shared_ptr<const VideoPicture> picture);
    void Wake();

    CVideoRendererPin m_input;
    bool m_postCompletion = false;
    bool m_pacing = false;
    AspectRatio m_defaultDisplay{};

    // -- Guarded by m_pictureLock.
    std::mutex m_pictureLock;
    IVideoSurface* m_surface = nullptr;
    ZRect m_area;
    std::shared_ptr<const VideoPicture> m_latest;
    std::vector<std::shared_ptr<VideoPicture>> m_spare;  // handed back pictures to fill again
    int64_t m_shown = 0;
    int64_t m_dropped = 0;

    // -- Guarded by m_waitLock; m_waitChanged is notified on every change.
    std::mutex m_waitLock;
    std::condition_variable m_waitChanged;
    uint64_t m_wakeups = 0;       // counts state changes, flushes and stops
    bool m_aborting = false;      // flushing or stopping: waits end at once
    bool m_firstShown = false;    // a picture has been shown since the last flush or start
    bool m_step = false;          // paused: the next picture may pass
    REFERENCE_TIME m_lastShownAt = 0;  // stream time of the last hand-over
};
