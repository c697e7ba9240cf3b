#include "preview/PlayerGraph.h"

#include "demux/MpegSplitterFilter.h"
#include "dvd/DVDReader.h"
#include "filters/MpegVideoDecoder.h"
#include "graph/AudioRenderer.h"
#include "graph/FilterGraph.h"

PlayerGraph::PlayerGraph(const FilterRegistry& registry, MessageFunction showMessage,
                         std::shared_ptr<IAudioOutput> audio)
    : m_registry(registry), m_showMessage(std::move(showMessage)), m_audio(std::move(audio))
{
    if (!m_audio)
        m_audio = std::make_shared<CClockOnlyAudioOutput>();
}

PlayerGraph::~PlayerGraph() = default;

void PlayerGraph::ReleaseAll()
{
    if (m_graph) {
        m_graph->Stop();
        m_graph->SetNotifyCallback({});
    }
    // The graph's destructor disconnects and releases every filter it holds.
    m_renderedFilters.clear();
    m_decoder.Reset();
    m_audioRenderer.Reset();
    m_splitter.Reset();
    m_source.Reset();
    m_graph.Reset();
    m_titleDurationMs = 0;
    m_titleDisplay = {};
}

bool PlayerGraph::StartGraph(DvdHandle disc, std::function<void()> notify)
{
    m_graph = MakeCom<CFilterGraph>(&m_registry);
    if (!m_graph) {
        Message("CoCreateInstance error");
        return false;
    }
    if (notify) {
        m_graph->SetNotifyCallback(std::move(notify));
        m_graph->CancelDefaultHandling(EC_COMPLETE);
    }
    m_source = MakeCom<CDVDReader>();
    if (!m_source) {
        Message("CLSID_DVDSource error");
        return false;
    }
    m_graph->AddFilter(m_source.Get(), "Reader");
    m_splitter = MakeCom<CMpegSplitterFilter>();
    if (!m_splitter) {
        Message("CLSID_MpegSplitter error");
        return false;
    }
    m_graph->AddFilter(m_splitter.Get(), "Splitter");
    if (Failed(m_splitter->SetTimeFormat(TIME_FORMAT_MEDIA_TIME))) {
        Message("IID_IMediaSeeking error");
        return false;
    }
    if (Failed(m_registry.CreateInstance(CLSID_MpegVideoDecoder, &m_decoder)) || !m_decoder) {
        Message("CLSID_MpegDecoder error");
        return false;
    }
    m_graph->AddFilter(m_decoder.Get(), "Decoder");
    auto reader = QueryInterface<IMyDVDReader>(m_source);
    if (!reader) {
        Message("IID_IMyDVDReader error");
        return false;
    }
    if (Failed(reader->SetDvdHandle(static_cast<int32_t>(disc)))) {
        Message("SetDvdReader error");
        return false;
    }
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
    if (!m_graph || !m_source || !m_splitter || !m_decoder)
        return false;
    m_graph->Stop();
    auto reader = QueryInterface<IMyDVDReader>(m_source);
    if (!reader)
        return false;
    reader->SetArea(titleIndex, chapterIndex);
    reader->GetDuration(&m_titleDurationMs);

    m_titleDisplay = {};
    if (titleIndex >= 0 && titleIndex < kDvdMaxDiscTitles) {
        const DvdTitleInfo& record = m_source->TitleInfo();
        m_splitter->SetTitleStreams(&record);
        if (record.video.valid)
            m_titleDisplay = record.video.displayAspect == 3 ? AspectRatio{16, 9} : AspectRatio{4, 3};
        if (auto palette = QueryInterface<IMySubpicturePalette>(m_decoder); palette && record.paletteValid)
            palette->SetPalette(record.palette);
        if (auto titleVideo = QueryInterface<IMyTitleVideo>(m_decoder); titleVideo && m_titleDisplay.Known())
            titleVideo->SetTitleDisplayAspect(m_titleDisplay);
    }

    CFilterGraph* g = m_graph.Get();
    ComPtr<IPin> sourceOut = GetPin(m_source.Get(), PinDirection::Output, 0);
    if (!sourceOut) {
        Message("get source output pin error");
        return false;
    }
    ComPtr<IPin> splitterIn = GetPin(m_splitter.Get(), PinDirection::Input, 0);
    if (!splitterIn) {
        Message("get splitter input pin error");
        return false;
    }
    // What an earlier title connected goes: the filters rendering its sound added, and every
    // connection (the chains after the decoder are connected again by the player).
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
    if (Failed(g->ConnectDirect(sourceOut.Get(), splitterIn.Get(), nullptr)))
        return false;

    if (ComPtr<IPin> video = GetPin(m_splitter.Get(), PinDirection::Output, 0)) {
        ComPtr<IPin> decoderIn = GetPin(m_decoder.Get(), PinDirection::Input, 0);
        if (!decoderIn ||
            (Failed(g->ConnectDirect(video.Get(), decoderIn.Get(), nullptr)) && Failed(g->Connect(video.Get(), decoderIn.Get())))) {
            Message("connect splitter and decoder error(video)");
            return false;
        }
    }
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

    if (ComPtr<IPin> sub = m_subpictures ? GetPin(m_splitter.Get(), PinDirection::Output, 2) : ComPtr<IPin>()) {
        if (ComPtr<IPin> decoderSub = GetPin(m_decoder.Get(), PinDirection::Input, 1))
            g->ConnectDirect(sub.Get(), decoderSub.Get(), nullptr);  // without it: no subpictures
    }
    if (m_titleDurationMs > 0)
        m_splitter->SetTimeWindow(0, m_titleDurationMs, m_titleDurationMs);
    return true;
}

FilterState PlayerGraph::State()
{
    FilterState state = FilterState::Stopped;
    if (m_graph)
        m_graph->GetState(10, &state);
    return state;
}

HRESULT PlayerGraph::Run()
{
    if (!m_graph)
        return E_UNEXPECTED;
    return State() == FilterState::Running ? S_OK : m_graph->Run();
}

HRESULT PlayerGraph::Pause()
{
    if (!m_graph)
        return E_UNEXPECTED;
    return State() == FilterState::Paused ? S_OK : m_graph->Pause();
}

HRESULT PlayerGraph::Stop()
{
    if (!m_graph)
        return S_OK;
    return State() == FilterState::Stopped ? S_OK : m_graph->Stop();
}

bool PlayerGraph::IsRunning() { return State() == FilterState::Running; }
bool PlayerGraph::IsPaused() { return State() == FilterState::Paused; }
bool PlayerGraph::IsStopped() { return State() == FilterState::Stopped; }

double PlayerGraph::Duration()
{
    int64_t d = 0;
    if (!m_graph || Failed(m_graph->GetDuration(&d)))
        return 0.0;
    return static_cast<double>(d) / 1e7;
}

double PlayerGraph::StopPosition()
{
    int64_t d = 0;
    if (!m_graph || Failed(m_graph->GetStopPosition(&d)))
        return 0.0;
    return static_cast<double>(d) / 1e7;
}

double PlayerGraph::CurrentPosition()
{
    int64_t d = 0;
    if (!m_graph || Failed(m_graph->GetCurrentPosition(&d)))
        return 0.0;
    return static_cast<double>(d) / 1e7;
}

bool PlayerGraph::Seek(double seconds)
{
    if (!m_graph)
        return false;
    int64_t position = static_cast<int64_t>(seconds * 1e7);
    return Succeeded(
        m_graph->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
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

bool PlayerGraph::ListStreams(StreamList* list)
{
    return ListSplitterStreams(m_splitter.Get(), list);
}

bool PlayerGraph::EnableStream(int index, bool enable)
{
    if (!m_splitter)
        return false;
    return Succeeded(m_splitter->Enable(index, enable ? AMSTREAMSELECTENABLE_ENABLE : 0));
}

bool PlayerGraph::SwitchStream(int index)
{
    if (!EnableStream(index, true))
        return false;
    if (!IsStopped())
        Seek(ShownPosition());
    return true;
}

bool PlayerGraph::NextEvent(int32_t* code, intptr_t* param1, intptr_t* param2)
{
    if (!m_graph || m_graph->GetEvent(code, param1, param2, 0) != S_OK)
        return false;
    m_graph->FreeEventParams(*code, *param1, *param2);
    return true;
}
