#include "preview/PlayerGraph.h"

#include "demux/MpegSplitterFilter.h"
#include "graph/AudioRenderer.h"
#include "graph/FilterGraph.h"

PlayerGraph::PlayerGraph(const FilterRegistry& registry, MessageFunction showMessage,
                         std::shared_ptr<IAudioOutput> audio)
    : TitleGraph(registry, std::move(showMessage), Positions::Played), m_audio(std::move(audio))
{
    if (!m_audio)
        m_audio = std::make_shared<CClockOnlyAudioOutput>();
}

PlayerGraph::~PlayerGraph() = default;

void PlayerGraph::ReleaseAll()
{
    StopQuietly();
    m_renderedFilters.clear();
    m_audioRenderer.Reset();
    TitleGraph::ReleaseAll();
}

bool PlayerGraph::StartGraph(DvdHandle disc, std::function<void()> notify)
{
    if (!NewGraph(std::move(notify)) || !AddSource(disc) || !AddVideoDecoder("Decoder"))
        return false;
    // The sound plays through an audio renderer already in the graph (rendering the audio
    // output finds it there) and is the clock the pictures are timed against.
    m_audioRenderer = MakeCom<CAudioRenderer>(m_audio);
    m_audioRenderer->SetPostCompletion(true);
    m_graph->AddFilter(m_audioRenderer.Get(), "Audio Renderer");
    m_graph->SetSyncSource(m_audioRenderer.Get());
    return true;
}

bool PlayerGraph::ConnectTitle(int titleIndex, int chapterIndex)
{
    if (!m_graph || !m_source || !m_splitter || !m_videoDecoder)
        return false;
    m_graph->Stop();
    if (!SetTitle(titleIndex, chapterIndex))
        return false;

    // What an earlier title connected goes: the filters rendering its sound added, and every
    // connection (the chains after the decoder are connected again by the player).
    CFilterGraph* g = m_graph.Get();
    for (const ComPtr<IBaseFilter>& f : m_renderedFilters)
        g->RemoveFilter(f.Get());
    m_renderedFilters.clear();
    std::vector<ComPtr<IBaseFilter>> filters;
    g->EnumFilters(&filters);
    for (const ComPtr<IBaseFilter>& f : filters) {
        for (int i = 0;; ++i) {
            ComPtr<IPin> pin = GetPin(f.Get(), PinDirection::Input, i);
            if (!pin)
                break;
            g->Disconnect(pin.Get());
        }
    }
    if (!ConnectSource() || !ConnectVideoDecoder(m_subpictures))
        return false;

    // A title without sound leaves the audio renderer out of the graph (an unconnected
    // renderer would never complete); it stays the clock.
    if (!m_audioRenderer->Graph())
        m_graph->AddFilter(m_audioRenderer.Get(), "Audio Renderer");
    if (ComPtr<IPin> audio = GetPin(m_splitter.Get(), PinDirection::Output, 1)) {
        std::vector<ComPtr<IBaseFilter>> before;
        g->EnumFilters(&before);
        if (Failed(g->Render(audio.Get()))) {
            Message("render splitter error(audio)");
            return false;
        }
        std::vector<ComPtr<IBaseFilter>> after;
        g->EnumFilters(&after);
        for (const ComPtr<IBaseFilter>& f : after) {
            bool known = false;
            for (const ComPtr<IBaseFilter>& b : before)
                known = known || b.Get() == f.Get();
            if (!known)
                m_renderedFilters.push_back(f);
        }
    }
    ComPtr<IPin> audioIn = GetPin(m_audioRenderer.Get(), PinDirection::Input, 0);
    ComPtr<IPin> audioPeer;
    if (audioIn && audioIn->ConnectedTo(&audioPeer) != S_OK)
        g->RemoveFilter(m_audioRenderer.Get());

    if (m_titleDurationMs > 0)
        m_splitter->SetTimeWindow(0, m_titleDurationMs, m_titleDurationMs);
    return true;
}

double PlayerGraph::ShownPosition()
{
    const std::vector<CVideoRenderer*> renderers = VideoRenderers();
    const std::shared_ptr<const VideoPicture> picture =
        !renderers.empty() && renderers.front() ? renderers.front()->CurrentPicture() : nullptr;
    if (!picture || !m_graph)
        return CurrentPosition();
    return double(m_graph->LastSeekPosition() + picture->time) / 1e7;
}

bool PlayerGraph::StepFrame(int direction)
{
    const std::vector<CVideoRenderer*> renderers = VideoRenderers();
    if (!m_graph || !IsPaused() || renderers.empty() || !renderers.front())
        return false;
    const std::shared_ptr<const VideoPicture> picture = renderers.front()->CurrentPicture();
    if (!picture)
        return false;
    if (direction > 0) {
        for (CVideoRenderer* r : renderers)
            if (r)
                r->StepOne();
        return true;
    }
    // Back: a seek into the middle of the picture before this one shows exactly that one.
    const int64_t frame = picture->duration > 0 ? picture->duration : 333667;
    const int64_t target = m_graph->LastSeekPosition() + picture->time - frame / 2;
    return target >= 0 && Seek(double(target) / 1e7);
}

bool PlayerGraph::SwitchStream(int index)
{
    if (!EnableStream(index, true))
        return false;
    if (!IsStopped())
        Seek(ShownPosition());
    return true;
}
