// PreviewPlayer: plays a title of the open disc in the main window's video area.
//
//   Reader (CDVDReader) -> Splitter (CMpegSplitterFilter)
//     video -> Decoder (MPEG video decoder, input 0); subpictures -> Decoder (input 1)
//       -> Video Mixing Renderer (CVideoRenderer, paced by the clock) -> the window's surface
//     audio -> rendered by the graph: audio decoder -> Audio Renderer -> the window's sound
//   The audio renderer is the graph's clock.
//
// Threads: every call comes from the user interface thread. Pictures reach the window
// through IVideoSurface::Present on the renderer's streaming thread (the surface hands them to
// its own thread); graph events through the notify callback given to Build.
//
// Lifecycle: empty -> Build (renderers ready, nothing connected) -> SelectTitle (connected)
// -> Run / Pause / Stop / Seek -> ReleaseAll (also at the next Build and in the destructor).
#pragma once

#include "preview/PlayerGraph.h"

class PreviewPlayer : public PlayerGraph {
public:
    // `registry` (borrowed) creates the decoders; `audio` is where the sound goes (shared with
    // the window; a clock-only output where there is no sound device, also when null).
    PreviewPlayer(const FilterRegistry& registry, MessageFunction showMessage, std::shared_ptr<IAudioOutput> audio);
    ~PreviewPlayer() override;

    // A new graph with the source, the splitter, the decoder and the renderers, not yet
    // connected. `area` is where the pictures go in the window (null: nothing shown until
    // SetVideoPosition). False after a message.
    bool Build(DvdHandle disc, IVideoSurface* surface, const ZRect* area, std::function<void()> notify);
    // Points the source at the title (chapter -1: the whole title) and connects the graph.
    bool SelectTitle(int titleIndex, int chapterIndex);

    void SetVideoPosition(const ZRect& area);
    void Repaint();
    // The picture on screen now, or null.
    std::shared_ptr<const VideoPicture> CurrentPicture();
    // Writes the picture on screen to `path` (BMP, JPEG or GIF by the extension) in its
    // displayed shape. Nothing is written without a picture; false then or on a write error.
    bool Snapshot(const std::string& path, std::string* error = nullptr);

    void ReleaseAll() override;

    CVideoRenderer* VideoRendererFilter() { return m_renderer.Get(); }

protected:
    std::vector<CVideoRenderer*> VideoRenderers() override { return {m_renderer.Get()}; }

private:
    ComPtr<CVideoRenderer> m_renderer;
};
