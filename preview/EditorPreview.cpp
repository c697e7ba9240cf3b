/*
 * Builds and drives the clip editor's two-pane preview on top of PlayerGraph. Build first releases
 * any earlier graph and starts a new one, then adds the renderers and the audio converter before
 * ConnectTitle. Once the title is connected, it moves the sound through the converter and splits
 * the decoder's video through the tee into the two converter chains. The setters store each value
 * in a member that the next Build applies, and they also pass it to the live filter when one
 * exists. ReleaseAll detaches both surfaces before dropping every reference.
 */
#include "preview/EditorPreview.h"

#include <algorithm>

#include "filters/AudioConveFilter.h"
#include "filters/TeeFilter.h"
#include "filters/VideoConveFilter.h"
#include "graph/AudioRenderer.h"
#include "graph/FilterGraph.h"

namespace {

// Returns the null pointer as is when creation fails, so every caller checks it before adding the
// renderer; otherwise the renderer is paced by the clock, posts completion and draws into
// `surface` at `area`.
ComPtr<CVideoRenderer> MakeRenderer(IVideoSurface* surface, const ZRect& area)
{
    ComPtr<CVideoRenderer> renderer = MakeCom<CVideoRenderer>();
    if (!renderer)
        return renderer;
    renderer->SetPacing(true);
    renderer->SetPostCompletion(true);
    renderer->SetSurface(surface);
    renderer->SetVideoPosition(area);
    return renderer;
}

}  // namespace

EditorPreview::EditorPreview(const FilterRegistry& registry, MessageFunction showMessage,
                             std::shared_ptr<IAudioOutput> audio)
    : PlayerGraph(registry, std::move(showMessage), std::move(audio))
{
}

EditorPreview::~EditorPreview()
{
    // Stops the graph and detaches the surfaces before the members are destroyed.
    ReleaseAll();
}

void EditorPreview::ReleaseAll()
{
    // The base release stops the graph first, so the surfaces are cleared only once nothing is
    // streaming.
    PlayerGraph::ReleaseAll();
    // Detaching before Reset means a renderer still referenced elsewhere no longer presents into
    // the panes.
    for (CVideoRenderer* r : {m_sourceRenderer.Get(), m_previewRenderer.Get()})
        if (r)
            r->SetSurface(nullptr);
    m_tee.Reset();
    m_sourceConverter.Reset();
    m_converter.Reset();
    m_audioConverter.Reset();
    m_sourceRenderer.Reset();
    m_previewRenderer.Reset();
}

// The source renderer comes first, so ShownPosition and StepFrame follow the source pane. Null
// renderers are skipped, so the list is empty before Build.
std::vector<CVideoRenderer*> EditorPreview::VideoRenderers()
{
    std::vector<CVideoRenderer*> renderers;
    for (CVideoRenderer* r : {m_sourceRenderer.Get(), m_previewRenderer.Get()})
        if (r)
            renderers.push_back(r);
    return renderers;
}

AspectRatio EditorPreview::SourceDisplayAspect() const
{
    return m_titleDisplay.Known() ? m_titleDisplay : AspectRatio{4, 3};
}

bool EditorPreview::Build(DvdHandle disc, int titleIndex, int chapterIndex, IVideoSurface* sourcePane,
                          const ZRect& sourceArea, IVideoSurface* previewPane, const ZRect& previewArea,
                          int32_t sourceWidth, int32_t sourceHeight, std::function<void()> notify)
{
    // Each Build starts from nothing, so calling it again for another title rebuilds the whole
    // graph.
    ReleaseAll();
    if (!StartGraph(disc, std::move(notify)))
        return false;
    // Each side is clamped to at least 2, so a width of 0 becomes 2. The crop is reset to the
    // whole picture, which discards any earlier SetCrop.
    m_source = ZRect{0, 0, std::max(2, sourceWidth), std::max(2, sourceHeight)};
    m_crop = m_source;

    m_sourceRenderer = MakeRenderer(sourcePane, sourceArea);
    if (!m_sourceRenderer || Failed(m_graph->AddFilter(m_sourceRenderer.Get(), "Video Mixing Renderer"))) {
        Message("CLSID_VideoMixingRenderer9 error0");
        return false;
    }
    // With no preview surface, m_previewRenderer and m_converter stay null, and the colour and
    // zoom setters only store their values.
    if (previewPane) {
        m_previewRenderer = MakeRenderer(previewPane, previewArea);
        if (!m_previewRenderer || Failed(m_graph->AddFilter(m_previewRenderer.Get(), "Video Mixing Renderer"))) {
            Message("CLSID_VideoMixingRenderer9 error0");
            return false;
        }
    }
    // Added before ConnectTitle so that rendering the splitter's audio can route through it. The
    // stored volume is applied now.
    m_audioConverter = MakeCom<CMyAudioConveFilter>();
    if (!m_audioConverter) {
        Message("CLSID_MyAudioConver error");
        return false;
    }
    m_graph->AddFilter(m_audioConverter.Get(), "AudioConver");
    m_audioConverter->SetVolume(m_volume);

    if (!ConnectTitle(titleIndex, chapterIndex))
        return false;
    CFilterGraph* g = m_graph.Get();

    // The sound runs through the audio converter so the volume is heard; rendering may have
    // joined the decoder to the audio renderer directly.
    ComPtr<IPin> audioIn = GetPin(m_audioRenderer.Get(), PinDirection::Input, 0);
    ComPtr<IPin> feeding;
    // Rerouting happens only when the audio renderer has a feeder that is not the converter. For a
    // title without sound, ConnectTitle removed the unconnected renderer, ConnectedTo fails and
    // nothing changes.
    if (audioIn && audioIn->ConnectedTo(&feeding) == S_OK && feeding->Filter() != m_audioConverter.Get()) {
        ComPtr<IPin> convIn = GetPin(m_audioConverter.Get(), PinDirection::Input, 0);
        ComPtr<IPin> convOut = GetPin(m_audioConverter.Get(), PinDirection::Output, 0);
        // Both pins must be free before the converter is spliced in between them.
        g->Disconnect(audioIn.Get());
        if (!convIn || !convOut || Failed(Reconnect(feeding.Get(), convIn.Get())) ||
            Failed(Reconnect(convOut.Get(), audioIn.Get()))) {
            Message("render splitter error(audio)");
            return false;
        }
    }

    m_tee = MakeCom<CMyTeeFilter>();
    if (!m_tee) {
        Message("Create Tee error");
        return false;
    }
    m_graph->AddFilter(m_tee.Get(), "Tee");
    ComPtr<IPin> decoderOut = GetPin(m_videoDecoder.Get(), PinDirection::Output, 0);
    if (!decoderOut) {
        Message("get decoder output pin error");
        return false;
    }
    ComPtr<IPin> teeIn = GetPin(m_tee.Get(), PinDirection::Input, 0);
    if (!teeIn) {
        Message("get tee input pin error");
        return false;
    }
    if (Failed(Reconnect(decoderOut.Get(), teeIn.Get()))) {
        Message("connect decoder and tee error");
        return false;
    }

    // The tee carries no display aspect: both converters and renderers are told the title's.
    const AspectRatio display = SourceDisplayAspect();
    m_sourceConverter = MakeCom<CMyVideoConveFilter>();
    if (!m_sourceConverter) {
        Message("CLSID_MyVideoConver0 error");
        return false;
    }
    m_graph->AddFilter(m_sourceConverter.Get(), "VideoConver0");
    // The source pane shows the picture in the disc's shape.
    m_sourceRenderer->SetDefaultDisplayAspect(display);
    ComPtr<IPin> teeOut0 = GetPin(m_tee.Get(), PinDirection::Output, 0);
    ComPtr<IPin> conv0In = GetPin(m_sourceConverter.Get(), PinDirection::Input, 0);
    ComPtr<IPin> conv0Out = GetPin(m_sourceConverter.Get(), PinDirection::Output, 0);
    ComPtr<IPin> render0In = GetPin(m_sourceRenderer.Get(), PinDirection::Input, 0);
    if (!teeOut0) {
        Message("get tee output pin0 error");
        return false;
    }
    if (!conv0In || !conv0Out || !render0In) {
        Message("get video conver0 input pin error");
        return false;
    }
    if (Failed(Reconnect(teeOut0.Get(), conv0In.Get()))) {
        Message("connect tee output0 to videoconver0 error");
        return false;
    }
    if (Failed(Reconnect(conv0Out.Get(), render0In.Get()))) {
        Message("connect videoconver0 output0 to render0 error");
        return false;
    }

    if (m_previewRenderer) {
        m_converter = MakeCom<CMyVideoConveFilter>();
        if (!m_converter) {
            Message("CLSID_MyVideoConver error");
            return false;
        }
        m_graph->AddFilter(m_converter.Get(), "VideoConver");
        // What the conversion will write: the crop fitted by the zoom mode into the profile's
        // picture, shown with the profile's pixel shape.
        m_converter->SetRects(m_shape.zoomMode, m_crop, ZRect{0, 0, m_shape.width, m_shape.height});
        m_converter->SetOutputSampleAspect(m_shape.sample);
        m_converter->SetSourceDisplayAspect(display);
        // Only the preview chain gets brightness, hue and saturation; the source chain shows the
        // picture as decoded.
        m_converter->SetBrightness(m_brightness);
        m_converter->SetHue(m_hue);
        m_converter->SetSaturation(m_saturation);
        m_previewRenderer->SetDefaultDisplayAspect(DisplayAspectOf(m_shape.width, m_shape.height, m_shape.sample));
        ComPtr<IPin> teeOut1 = GetPin(m_tee.Get(), PinDirection::Output, 1);
        ComPtr<IPin> convIn = GetPin(m_converter.Get(), PinDirection::Input, 0);
        ComPtr<IPin> convOut = GetPin(m_converter.Get(), PinDirection::Output, 0);
        ComPtr<IPin> render1In = GetPin(m_previewRenderer.Get(), PinDirection::Input, 0);
        if (!teeOut1) {
            Message("get tee output pin1 error");
            return false;
        }
        if (!convIn || !convOut) {
            Message("get video conver input pin error");
            return false;
        }
        if (!render1In) {
            Message("get render input pin1 error");
            return false;
        }
        if (Failed(Reconnect(teeOut1.Get(), convIn.Get()))) {
            Message("connect tee to video conver error");
            return false;
        }
        if (Failed(Reconnect(convOut.Get(), render1In.Get()))) {
            Message("connect tee output1 to render1 error");
            return false;
        }
    }
    // On any earlier false, the filters already added stay in the graph until the next ReleaseAll.
    return true;
}

void EditorPreview::SetVolume(int32_t volume)
{
    // Kept so that the next Build applies it; a live converter changes from the next sample.
    m_volume = volume;
    if (m_audioConverter)
        m_audioConverter->SetVolume(volume);
}

void EditorPreview::SetSaturation(int32_t value)
{
    // Stored for the next Build; only the preview converter is changed, so the source pane is
    // unaffected.
    m_saturation = value;
    if (m_converter)
        m_converter->SetSaturation(value);
}

void EditorPreview::SetHue(int32_t angle)
{
    m_hue = angle;
    if (m_converter)
        m_converter->SetHue(angle);
}

void EditorPreview::SetBrightness(int32_t value)
{
    m_brightness = value;
    if (m_converter)
        m_converter->SetBrightness(value);
}

void EditorPreview::SetZoomMode(int32_t zoomMode)
{
    // UpdateRects keeps the output size that SetRects fixed in Build; only the fitting of the crop
    // changes.
    m_shape.zoomMode = zoomMode;
    if (m_converter)
        m_converter->UpdateRects(zoomMode, m_crop);
}

bool EditorPreview::SetCrop(const ZRect& crop)
{
    // The crop is intersected with the source picture. With a 720×480 source, {-10,0,800,500}
    // gives {0,0,720,480}, while {800,0,900,100} gives a width of 720-800 = -80, so it returns
    // false and m_crop is kept.
    ZRect visible{std::max(crop.left, m_source.left), std::max(crop.top, m_source.top),
                  std::min(crop.right, m_source.right), std::min(crop.bottom, m_source.bottom)};
    if (visible.Width() <= 0 || visible.Height() <= 0)
        return false;
    m_crop = visible;
    if (m_converter)
        m_converter->UpdateRects(m_shape.zoomMode, m_crop);
    return true;
}

void EditorPreview::SetSourceArea(const ZRect& area)
{
    // Does nothing before Build or after ReleaseAll.
    if (m_sourceRenderer)
        m_sourceRenderer->SetVideoPosition(area);
}

void EditorPreview::SetPreviewArea(const ZRect& area)
{
    if (m_previewRenderer)
        m_previewRenderer->SetVideoPosition(area);
}

void EditorPreview::Repaint()
{
    // Iterates only the renderers that exist, so this does nothing before Build.
    for (CVideoRenderer* r : VideoRenderers())
        r->Repaint();
}
