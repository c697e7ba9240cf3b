#include "preview/PreviewPlayer.h"

#include "demux/MpegSplitterFilter.h"
#include "dvd/DVDReader.h"
#include "filters/MpegVideoDecoder.h"
#include "graph/AudioRenderer.h"
#include "graph/FilterGraph.h"
#include "preview/Snapshot.h"

namespace {

// Disconnects both pins, then connects them directly with no media type.
HRESULT Reconnect(CFilterGraph* graph, IPin* out, IPin* in)
{
    graph->Disconnect(out);
    graph->Disconnect(in);
    return graph->ConnectDirect(out, in, nullptr);
}

}  // namespace

PreviewPlayer::PreviewPlayer(const FilterRegistry& registry, MessageFunction showMessage,
                             std::shared_ptr<IAudioOutput> audio)
    : m_registry(registry), m_showMessage(std::move(showMessage)), m_audio(std::move(audio))
{
    if (!m_audio)
        m_audio = std::make_shared<CClockOnlyAudioOutput>();
}

PreviewPlayer::~PreviewPlayer()
{
    ReleaseAll();
}

void PreviewPlayer::ReleaseAll()
{
    if (m_graph) {
        m_graph->Stop();
        m_graph->SetNotifyCallback({});
        if (m_decoder)
            m_graph->RemoveFilter(m_decoder.Get());
        if (m_renderer)
            m_graph->RemoveFilter(m_renderer.Get());
        if (m_audioRenderer)
            m_graph->RemoveFilter(m_audioRenderer.Get());
        if (m_splitter)
            m_graph->RemoveFilter(m_splitter.Get());
        if (m_source)
            m_graph->RemoveFilter(m_source.Get());
    }
    if (m_renderer)
        m_renderer->SetSurface(nullptr);
    m_decoder.Reset();
    m_renderer.Reset();
    m_audioRenderer.Reset();
    m_splitter.Reset();
    m_source.Reset();
    m_graph.Reset();
    m_titleDurationMs = 0;
}

bool PreviewPlayer::Build(DvdHandle disc, IVideoSurface* surface, const ZRect* area, std::function<void()> notify)
{
    ReleaseAll();
    m_disc = disc;
    m_graph = MakeCom<CFilterGraph>(&m_registry);
    if (!m_graph) {
        Message("CoCreateInstance error");
        return false;
    }

    m_renderer = MakeCom<CVideoRenderer>();
    if (!m_renderer) {
        Message("CLSID_VideoMixingRenderer9 error0");
        return false;
    }
    if (Failed(m_graph->AddFilter(m_renderer.Get(), "Video Mixing Renderer"))) {
        Message("Add Video Render Filter error0");
        return false;
    }
    m_renderer->SetPacing(true);
    m_renderer->SetPostCompletion(true);
    m_renderer->SetSurface(surface);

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

    if (area) {
        m_renderer->SetVideoPosition(*area);
        m_renderer->Repaint();
    }
    return true;
}

bool PreviewPlayer::SelectTitle(int titleIndex, int chapterIndex)
{
    if (!m_graph || !m_source || !m_splitter || !m_decoder)
        return false;
    m_graph->Stop();
    auto reader = QueryInterface<IMyDVDReader>(m_source);
    if (!reader)
        return false;
    reader->SetArea(titleIndex, chapterIndex);
    reader->GetDuration(&m_titleDurationMs);

    if (titleIndex >= 0 && titleIndex < kDvdMaxTitles) {
        const DvdTitleInfo& record = m_source->DiscInfo().titles[titleIndex];
        m_splitter->SetTitleStreams(&record);
        if (auto palette = QueryInterface<IMySubpicturePalette>(m_decoder); palette && record.paletteValid)
            palette->SetPalette(record.palette);
        if (auto titleVideo = QueryInterface<IMyTitleVideo>(m_decoder); titleVideo && record.video.valid)
            titleVideo->SetTitleDisplayAspect(record.video.displayAspect == 3 ? AspectRatio{16, 9} : AspectRatio{4, 3});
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
    // A title switch builds the rest of the chain again from the splitter on.
    for (IBaseFilter* f : {static_cast<IBaseFilter*>(m_decoder.Get()), static_cast<IBaseFilter*>(m_renderer.Get()),
                           static_cast<IBaseFilter*>(m_audioRenderer.Get())}) {
        if (!f)
            continue;
        for (int i = 0;; ++i) {
            ComPtr<IPin> pin = GetPin(f, PinDirection::Input, i);
            if (!pin)
                break;
            ComPtr<IPin> peer;
            if (pin->ConnectedTo(&peer) == S_OK)
                g->Disconnect(peer.Get());
            g->Disconnect(pin.Get());
        }
    }
    if (Failed(Reconnect(g, sourceOut.Get(), splitterIn.Get())))
        return false;

    ComPtr<IPin> decoderIn = GetPin(m_decoder.Get(), PinDirection::Input, 0);
    if (ComPtr<IPin> video = GetPin(m_splitter.Get(), PinDirection::Output, 0)) {
        if (!decoderIn || (Failed(g->ConnectDirect(video.Get(), decoderIn.Get(), nullptr)) &&
                           Failed(g->Connect(video.Get(), decoderIn.Get())))) {
            Message("connect splitter and decoder error(video)");
            return false;
        }
    }
    // The audio renderer was added by Build; a title without sound leaves it out of the graph
    // (an unconnected renderer would never complete) while it stays the clock.
    if (!m_audioRenderer->Graph())
        m_graph->AddFilter(m_audioRenderer.Get(), "Audio Renderer");
    if (ComPtr<IPin> audio = GetPin(m_splitter.Get(), PinDirection::Output, 1)) {
        if (Failed(g->Render(audio.Get()))) {
            Message("render splitter error(audio)");
            return false;
        }
    }
    ComPtr<IPin> audioIn = GetPin(m_audioRenderer.Get(), PinDirection::Input, 0);
    ComPtr<IPin> audioPeer;
    if (audioIn && audioIn->ConnectedTo(&audioPeer) != S_OK)
        g->RemoveFilter(m_audioRenderer.Get());

    if (ComPtr<IPin> sub = GetPin(m_splitter.Get(), PinDirection::Output, 2)) {
        if (ComPtr<IPin> decoderSub = GetPin(m_decoder.Get(), PinDirection::Input, 1))
            g->ConnectDirect(sub.Get(), decoderSub.Get(), nullptr);  // without it: no subpictures
    }
    ComPtr<IPin> decoderOut = GetPin(m_decoder.Get(), PinDirection::Output, 0);
    if (!decoderOut) {
        Message("get decoder output pin error");
        return false;
    }
    ComPtr<IPin> peer;
    if (decoderOut->ConnectedTo(&peer) != S_OK) {
        ComPtr<IPin> rendererIn = GetPin(m_renderer.Get(), PinDirection::Input, 0);
        if (!rendererIn) {
            Message("get render0 input pin0 error");
            return false;
        }
        if (Failed(g->ConnectDirect(decoderOut.Get(), rendererIn.Get(), nullptr)))
            return false;
    }
    if (m_titleDurationMs > 0)
        m_splitter->SetTimeWindow(0, m_titleDurationMs, m_titleDurationMs);
    return true;
}

FilterState PreviewPlayer::State()
{
    FilterState state = FilterState::Stopped;
    if (m_graph)
        m_graph->GetState(10, &state);
    return state;
}

HRESULT PreviewPlayer::Run()
{
    if (!m_graph)
        return E_UNEXPECTED;
    return State() == FilterState::Running ? S_OK : m_graph->Run();
}

HRESULT PreviewPlayer::Pause()
{
    if (!m_graph)
        return E_UNEXPECTED;
    return State() == FilterState::Paused ? S_OK : m_graph->Pause();
}

HRESULT PreviewPlayer::Stop()
{
    if (!m_graph)
        return S_OK;
    return State() == FilterState::Stopped ? S_OK : m_graph->Stop();
}

bool PreviewPlayer::IsRunning() { return State() == FilterState::Running; }
bool PreviewPlayer::IsPaused() { return State() == FilterState::Paused; }
bool PreviewPlayer::IsStopped() { return State() == FilterState::Stopped; }

double PreviewPlayer::Duration()
{
    int64_t d = 0;
    if (!m_graph || Failed(m_graph->GetDuration(&d)))
        return 0.0;
    return static_cast<double>(d) / 1e7;
}

double PreviewPlayer::StopPosition()
{
    int64_t d = 0;
    if (!m_graph || Failed(m_graph->GetStopPosition(&d)))
        return 0.0;
    return static_cast<double>(d) / 1e7;
}

double PreviewPlayer::CurrentPosition()
{
    int64_t d = 0;
    if (!m_graph || Failed(m_graph->GetCurrentPosition(&d)))
        return 0.0;
    return static_cast<double>(d) / 1e7;
}

bool PreviewPlayer::Seek(double seconds)
{
    if (!m_graph)
        return false;
    int64_t position = static_cast<int64_t>(seconds * 1e7);
    return Succeeded(
        m_graph->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
}

void PreviewPlayer::SetVideoPosition(const ZRect& area)
{
    if (m_renderer)
        m_renderer->SetVideoPosition(area);
}

void PreviewPlayer::Repaint()
{
    if (m_renderer)
        m_renderer->Repaint();
}

bool PreviewPlayer::ListStreams(StreamList* list)
{
    return ListSplitterStreams(m_splitter.Get(), list);
}

bool PreviewPlayer::EnableStream(int index, bool enable)
{
    if (!m_splitter)
        return false;
    return Succeeded(m_splitter->Enable(index, enable ? AMSTREAMSELECTENABLE_ENABLE : 0));
}

bool PreviewPlayer::SwitchStream(int index)
{
    if (!EnableStream(index, true))
        return false;
    if (!IsStopped())
        Seek(CurrentPosition());
    return true;
}

std::shared_ptr<const VideoPicture> PreviewPlayer::CurrentPicture()
{
    return m_renderer ? m_renderer->CurrentPicture() : nullptr;
}

bool PreviewPlayer::Snapshot(const std::string& path, std::string* error)
{
    const std::shared_ptr<const VideoPicture> picture = CurrentPicture();
    if (!picture) {
        if (error)
            *error = "no picture to save";
        return false;
    }
    return WriteSnapshot(*picture, path, error);
}

bool PreviewPlayer::NextEvent(int32_t* code, intptr_t* param1, intptr_t* param2)
{
    if (!m_graph || m_graph->GetEvent(code, param1, param2, 0) != S_OK)
        return false;
    m_graph->FreeEventParams(*code, *param1, *param2);
    return true;
}
