#include "titlegraph/TitleGraph.h"

#include "demux/MpegSplitterFilter.h"
#include "dvd/DVDReader.h"
#include "filters/MpegVideoDecoder.h"
#include "graph/FilterGraph.h"
#include "titlegraph/StreamChoice.h"

TitleGraph::TitleGraph(const FilterRegistry& registry, MessageFunction showMessage, Positions positions)
    : m_registry(registry), m_showMessage(std::move(showMessage)), m_positions(positions)
{
}

TitleGraph::~TitleGraph()
{
    TitleGraph::ReleaseAll();
}

void TitleGraph::StopQuietly()
{
    if (m_graph) {
        m_graph->Stop();
        m_graph->SetNotifyCallback({});
    }
}

void TitleGraph::ReleaseAll()
{
    StopQuietly();
    // The graph's destructor disconnects and releases every filter it holds.
    m_videoDecoder.Reset();
    m_splitter.Reset();
    m_source.Reset();
    m_graph.Reset();
    m_titleDurationMs = 0;
    m_titleDisplay = {};
}

bool TitleGraph::NewGraph(std::function<void()> notify)
{
    m_lastMessage.clear();
    m_graph = MakeCom<CFilterGraph>(&m_registry);
    if (!m_graph) {
        Message("CoCreateInstance error");
        return false;
    }
    if (notify) {
        m_graph->SetNotifyCallback(std::move(notify));
        m_graph->CancelDefaultHandling(EC_COMPLETE);
    }
    return true;
}

bool TitleGraph::AddSource(DvdHandle disc)
{
    m_disc = disc;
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
    auto reader = QueryInterface<IMyDVDReader>(m_source);
    if (!reader) {
        Message("IID_IMyDVDReader error");
        return false;
    }
    if (Failed(reader->SetDvdHandle(static_cast<int32_t>(disc)))) {
        Message("SetDvdReader error");
        return false;
    }
    return true;
}

bool TitleGraph::AddVideoDecoder(const std::string& name)
{
    if (Failed(m_registry.CreateInstance(CLSID_MpegVideoDecoder, &m_videoDecoder)) || !m_videoDecoder) {
        Message("CLSID_MpegDecoder error");
        return false;
    }
    m_graph->AddFilter(m_videoDecoder.Get(), name);
    return true;
}

bool TitleGraph::SetTitle(int titleIndex, int chapterIndex, int angle)
{
    auto reader = QueryInterface<IMyDVDReader>(m_source);
    if (!reader || !m_splitter) {
        Message("IID_IMyDVDReader error");
        return false;
    }
    reader->SetAngle(angle);
    if (Failed(reader->SetArea(titleIndex, chapterIndex))) {
        Message("SetDvdReader error");
        return false;
    }
    m_titleDurationMs = 0;
    reader->GetDuration(&m_titleDurationMs);

    // The title's stream ids let the scan stop once every audio track is found and add the
    // subpicture streams it has not met yet; the palette colours the subpictures; the title
    // set's display aspect stands in for a stream that does not say its own.
    m_titleDisplay = {};
    if (titleIndex >= 0 && titleIndex < kDvdMaxDiscTitles) {
        const DvdTitleInfo& record = m_source->TitleInfo();
        m_splitter->SetTitleStreams(&record);
        if (record.video.valid)
            m_titleDisplay = record.video.displayAspect == 3 ? AspectRatio{16, 9} : AspectRatio{4, 3};
        if (auto palette = QueryInterface<IMySubpicturePalette>(m_videoDecoder); palette && record.paletteValid)
            palette->SetPalette(record.palette);
        if (auto titleVideo = QueryInterface<IMyTitleVideo>(m_videoDecoder); titleVideo && m_titleDisplay.Known())
            titleVideo->SetTitleDisplayAspect(m_titleDisplay);
    }
    return true;
}

HRESULT TitleGraph::Reconnect(IPin* out, IPin* in)
{
    m_graph->Disconnect(out);
    m_graph->Disconnect(in);
    return m_graph->ConnectDirect(out, in, nullptr);
}

bool TitleGraph::ConnectSource()
{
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
    if (const HRESULT hr = Reconnect(sourceOut.Get(), splitterIn.Get()); Failed(hr)) {
        // The scan of the title failed: say why rather than ending silently.
        if (hr == VFW_E_ENCRYPTED)
            Message(DvdEncryptedText(DvdCssLibraryPresent(m_disc)));
        else if (const std::string why = m_source->ReadError(); !why.empty())
            Message("Cannot read the title: " + why);
        else
            Message("Cannot read the title: no MPEG program stream found");
        return false;
    }
    return true;
}

bool TitleGraph::ConnectVideoDecoder(bool subpictures)
{
    if (ComPtr<IPin> video = GetPin(m_splitter.Get(), PinDirection::Output, 0)) {
        ComPtr<IPin> decoderIn = GetPin(m_videoDecoder.Get(), PinDirection::Input, 0);
        if (!decoderIn ||
            (Failed(Reconnect(video.Get(), decoderIn.Get())) && Failed(m_graph->Connect(video.Get(), decoderIn.Get())))) {
            Message("connect splitter and decoder error(video)");
            return false;
        }
    }
    if (!subpictures)
        return true;
    if (ComPtr<IPin> sub = GetPin(m_splitter.Get(), PinDirection::Output, 2)) {
        if (ComPtr<IPin> decoderSub = GetPin(m_videoDecoder.Get(), PinDirection::Input, 1))
            Reconnect(sub.Get(), decoderSub.Get());  // without it: no subpictures
    }
    return true;
}

FilterState TitleGraph::State()
{
    FilterState state = FilterState::Stopped;
    if (m_graph)
        m_graph->GetState(10, &state);
    return state;
}

HRESULT TitleGraph::Run()
{
    if (!m_graph)
        return E_UNEXPECTED;
    return State() == FilterState::Running ? S_OK : m_graph->Run();
}

HRESULT TitleGraph::Pause()
{
    if (!m_graph)
        return E_UNEXPECTED;
    return State() == FilterState::Paused ? S_OK : m_graph->Pause();
}

HRESULT TitleGraph::Stop()
{
    if (!m_graph)
        return S_OK;
    return State() == FilterState::Stopped ? S_OK : m_graph->Stop();
}

bool TitleGraph::IsRunning() { return State() == FilterState::Running; }
bool TitleGraph::IsPaused() { return State() == FilterState::Paused; }
bool TitleGraph::IsStopped() { return State() == FilterState::Stopped; }

namespace {

// One of a seeking object's positions in seconds; 0 when it has none.
template <typename Get>
double Seconds(IMediaSeeking* seeking, Get get)
{
    int64_t d = 0;
    if (!seeking || Failed((seeking->*get)(&d)))
        return 0.0;
    return static_cast<double>(d) / 1e7;
}

}  // namespace

IMediaSeeking* TitleGraph::Seeking()
{
    if (m_positions == Positions::Played)
        return m_graph.Get();
    return m_splitter.Get();
}

double TitleGraph::Duration() { return Seconds(Seeking(), &IMediaSeeking::GetDuration); }
double TitleGraph::StopPosition() { return Seconds(Seeking(), &IMediaSeeking::GetStopPosition); }
double TitleGraph::CurrentPosition() { return Seconds(Seeking(), &IMediaSeeking::GetCurrentPosition); }

bool TitleGraph::Seek(double seconds)
{
    IMediaSeeking* seeking = Seeking();
    if (!seeking)
        return false;
    int64_t position = static_cast<int64_t>(seconds * 1e7);
    return Succeeded(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
}

bool TitleGraph::ListStreams(StreamList* list)
{
    return ListSplitterStreams(m_splitter.Get(), list);
}

bool TitleGraph::EnableStream(int index, bool enable)
{
    if (!m_splitter)
        return false;
    return Succeeded(m_splitter->Enable(index, enable ? AMSTREAMSELECTENABLE_ENABLE : 0));
}

bool TitleGraph::ChooseStreams(int32_t audioStreamId, int32_t subtitleStreamId)
{
    StreamList streams;
    if (!ListStreams(&streams))
        return false;
    for (int32_t index : MatchingAudioStreams(streams, audioStreamId))
        EnableStream(index, true);
    for (int32_t index : MatchingSubtitleStreams(streams, subtitleStreamId))
        EnableStream(index, true);
    return true;
}

bool TitleGraph::NextEvent(int32_t* code, intptr_t* param1, intptr_t* param2)
{
    if (!m_graph || m_graph->GetEvent(code, param1, param2, 0) != S_OK)
        return false;
    m_graph->FreeEventParams(*code, *param1, *param2);
    return true;
}

std::string TitleGraph::StreamingError()
{
    if (m_splitter && m_splitter->LastError() == VFW_E_ENCRYPTED)
        return DvdEncryptedText(DvdCssLibraryPresent(m_disc));
    if (m_source) {
        if (std::string why = m_source->ReadError(); !why.empty())
            return why;
    }
    return {};
}
