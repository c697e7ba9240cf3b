// EditorPreview: the clip editor's two panes. The source pane shows the title as decoded (the
// editor's widget draws the crop frame over it); the preview pane shows the very picture the
// conversion will write: cropped, zoomed into the profile's output size and shape, with the
// brightness, hue and saturation applied. One decoder feeds both panes through the tee; the
// sound goes through an audio conversion filter so the volume is heard.
//
//   Reader -> Splitter; video -> Decoder -> Tee
//     Tee "Output0" -> VideoConver0 (as decoded) -> Video Mixing Renderer (source pane)
//     Tee "Output1" -> VideoConver (the edited one) -> Video Mixing Renderer (preview pane)
//   subpictures -> Decoder input 1; audio -> rendered through AudioConver -> Audio Renderer
//
// The setters change the running pictures and sound at once: gains and volume from the next
// sample, the crop and zoom from the next picture (the output size stays).
//
// Threads: every call comes from the user interface thread; pictures reach the panes through
// IVideoSurface::Present on the renderers' streaming threads.
#pragma once

#include "graph/DisplayAspect.h"
#include "preview/PlayerGraph.h"

class CMyVideoConveFilter;
class CMyAudioConveFilter;
class CMyTeeFilter;

// What the conversion will write, so the preview pane can show it.
struct EditorOutputShape {
    int32_t width = 640, height = 480;   // the profile's picture size
    AspectRatio sample{1, 1};            // how its pixels are shown
    int32_t zoomMode = 0;                // the entry's zoom mode
};

class EditorPreview : public PlayerGraph {
public:
    EditorPreview(const FilterRegistry& registry, MessageFunction showMessage, std::shared_ptr<IAudioOutput> audio);
    ~EditorPreview() override;

    // Builds the graph for title `titleIndex` (chapter -1: the whole title). `sourceArea` and
    // `previewArea` are where each pane's picture goes in its window; a null preview surface
    // builds the source pane only. `sourceWidth` x `sourceHeight` is the title's picture size.
    // False after a message.
    bool Build(DvdHandle disc, int titleIndex, int chapterIndex, IVideoSurface* sourcePane, const ZRect& sourceArea,
               IVideoSurface* previewPane, const ZRect& previewArea, int32_t sourceWidth, int32_t sourceHeight,
               std::function<void()> notify);

    void SetVolume(int32_t volume);
    void SetSaturation(int32_t value);
    void SetHue(int32_t angle);
    void SetBrightness(int32_t value);
    // The profile's picture and the zoom mode; takes effect at the next Build.
    void SetOutputShape(const EditorOutputShape& shape) { m_shape = shape; }
    void SetZoomMode(int32_t zoomMode);

    // The crop rectangle in source pixels: its part inside the source picture becomes the
    // current crop and the preview pane shows it at once. An empty intersection changes
    // nothing (false).
    bool SetCrop(const ZRect& crop);
    ZRect CurrentCrop() const { return m_crop; }
    // The display aspect of the whole source picture (from the disc; 4:3 when it says none).
    AspectRatio SourceDisplayAspect() const;

    void SetSourceArea(const ZRect& area);
    void SetPreviewArea(const ZRect& area);
    void Repaint();

    void ReleaseAll() override;

    CVideoRenderer* SourceRenderer() { return m_sourceRenderer.Get(); }
    CVideoRenderer* PreviewRenderer() { return m_previewRenderer.Get(); }

protected:
    std::vector<CVideoRenderer*> VideoRenderers() override;

private:
    ComPtr<CMyTeeFilter> m_tee;
    ComPtr<CMyVideoConveFilter> m_sourceConverter;
    ComPtr<CMyVideoConveFilter> m_converter;
    ComPtr<CMyAudioConveFilter> m_audioConverter;
    ComPtr<CVideoRenderer> m_sourceRenderer;
    ComPtr<CVideoRenderer> m_previewRenderer;
    EditorOutputShape m_shape;
    ZRect m_source{0, 0, 720, 480};   // the source picture
    ZRect m_crop{0, 0, 720, 480};
    int32_t m_volume = 256, m_saturation = 64, m_hue = 0, m_brightness = 128;
};
