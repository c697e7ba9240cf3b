// PreviewPlayer: plays a title of the open disc in the main window's video area.
//
//   Reader (CDVDReader) -> Splitter (CMpegSplitterFilter)
//     video -> Decoder (MPEG video decoder, input 0); subpictures -> Decoder (input 1)
//       -> Video Mixing Renderer (CVideoRenderer, paced by the clock) -> the window's surface
//     audio -> rendered by the graph: audio decoder -> Audio Renderer -> the window's sound
//   The audio renderer is the graph's clock whenever the title has sound.
//
// Threads: every call comes from the user interface thread. Pictures reach the window
// through IVideoSurface::Present on the renderer's streaming thread (the surface hands them to
// its own thread); graph events through the notify callback given to Build, called on
// streaming threads, which must only post a call of NextEvent to the user interface thread.
//
// Lifecycle: empty -> Build (renderers ready, nothing connected) -> SelectTitle (connected)
// -> Run / Pause / Stop / Seek -> ReleaseAll (also at the next Build and in the destructor).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "convert/EntryPipeline.h"
#include "convert/StreamList.h"
#include "dvd/DvdAccess.h"
#include "graph/FilterRegistry.h"
#include "graph/Interfaces.h"
#include "graph/VideoRenderer.h"

class CAudioRenderer;
class CDVDReader;
class CFilterGraph;
class CMpegSplitterFilter;
class IAudioOutput;

class PreviewPlayer {
public:
    // `registry` (borrowed) creates the decoders; `audio` is where the sound goes (shared with
    // the window; a clock-only output where there is no sound device).
    PreviewPlayer(const FilterRegistry& registry, MessageFunction showMessage, std::shared_ptr<IAudioOutput> audio);
    ~PreviewPlayer();
    PreviewPlayer(const PreviewPlayer&) = delete;
    PreviewPlayer& operator=(const PreviewPlayer&) = delete;

    // A new graph with the source, the splitter, the decoder and the renderers, not yet
    // connected. `area` is where the pictures go in the window (null: nothing shown until
    // SetVideoPosition). False after a message.
    bool Build(DvdHandle disc, IVideoSurface* surface, const ZRect* area, std::function<void()> notify);
    // Points the source at the title (chapter -1: the whole title) and connects the graph.
    bool SelectTitle(int titleIndex, int chapterIndex);

    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    bool IsRunning();
    bool IsPaused();
    bool IsStopped();

    // Seconds.
    double Duration();
    double StopPosition();
    double CurrentPosition();
    // Absolute position seconds x 1e7 (cut to an integer); the first picture there shows at
    // once, also while paused.
    bool Seek(double seconds);

    void SetVideoPosition(const ZRect& area);
    void Repaint();
    bool ListStreams(StreamList* list);
    bool EnableStream(int index, bool enable);
    // Enables the stream and, while playing or paused, seeks to the position on screen so
    // that the choice is seen or heard at once rather than after what the splitter has
    // queued of the old stream.
    bool SwitchStream(int index);

    // The picture on screen now, or null.
    std::shared_ptr<const VideoPicture> CurrentPicture();
    // Writes the picture on screen to `path` (BMP, JPEG or GIF by the extension) in its
    // displayed shape. Nothing is written without a picture; false then or on a write error.
    bool Snapshot(const std::string& path, std::string* error = nullptr);

    // The next graph event without waiting; false when none is queued.
    bool NextEvent(int32_t* code, intptr_t* param1, intptr_t* param2);

    void ReleaseAll();

    // For checks.
    CVideoRenderer* VideoRendererFilter() { return m_renderer.Get(); }
    CAudioRenderer* AudioRendererFilter() { return m_audioRenderer.Get(); }
    int64_t TitleDurationMs() const { return m_titleDurationMs; }

private:
    FilterState State();
    void Message(const std::string& text) { if (m_showMessage) m_showMessage(text); }

    const FilterRegistry& m_registry;
    MessageFunction m_showMessage;
    std::shared_ptr<IAudioOutput> m_audio;
    DvdHandle m_disc = 0;

    ComPtr<CFilterGraph> m_graph;
    ComPtr<CMpegSplitterFilter> m_splitter;
    ComPtr<CDVDReader> m_source;
    ComPtr<CVideoRenderer> m_renderer;
    ComPtr<CAudioRenderer> m_audioRenderer;
    ComPtr<IBaseFilter> m_decoder;
    int64_t m_titleDurationMs = 0;
};
