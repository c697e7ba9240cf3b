#include "encode/TrackSink.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "encode/OutputTracks.h"
#include "filters/SubpictureUnits.h"

namespace {

// PCM that arrives further than this from where the track has got to is realigned (as the
// main sink does): silence before a later sample, an earlier one loses its overlap.
constexpr int64_t kAudioTolerance = 500000;  // 50 ms

constexpr int64_t kNoTime = INT64_MIN;

}  // namespace

struct CTrackWriter::State {
    // Pcm.
    int64_t bytesPerSecond = 0;
    int64_t blockAlign = 4;
    // Frames.
    AVCodecParserContext* parser = nullptr;
    AVCodecContext* parserContext = nullptr;
    bool parserTried = false;
    int sampleRate = 48000;
    int64_t next = kNoTime;  // where an unstamped frame starts (title time)
    // Subpictures.
    SubpictureUnitAssembler assembler;
    bool pending = false;  // a unit without a stop command, shown until the next one
    std::vector<uint8_t> pendingUnit;
    int64_t pendingTime = 0;

    ~State()
    {
        if (parser)
            av_parser_close(parser);
        avcodec_free_context(&parserContext);
    }
};

// --- Track writer ---------------------------------------------------------------------------

CTrackWriter::CTrackWriter(CTrackSink* sink, int track, Kind kind)
    : m_sink(sink), m_track(track), m_kind(kind), m_state(std::make_unique<State>())
{
}

CTrackWriter::~CTrackWriter() = default;

HRESULT CTrackWriter::CheckMediaType(const CMediaType& type) const
{
    switch (m_kind) {
    case Kind::Pcm:
        return type.majortype == MEDIATYPE_Audio && type.subtype == MEDIASUBTYPE_PCM ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    case Kind::Frames:
        return type.majortype == MEDIATYPE_Audio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    case Kind::Subpictures:
        return type.subtype == MEDIASUBTYPE_DVD_SUBPICTURE ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
}

void CTrackWriter::Reset(const CMediaType& connected)
{
    m_state = std::make_unique<State>();
    m_connected = connected;
    if (m_kind != Kind::Pcm)
        return;
    if (const auto* wfx = connected.FormatAs<WaveFormatEx>()) {
        m_state->blockAlign = std::max<int64_t>(1, wfx->nBlockAlign ? wfx->nBlockAlign : 2 * wfx->nChannels);
        m_state->bytesPerSecond = int64_t(wfx->nSamplesPerSec) * m_state->blockAlign;
    }
}

HRESULT CTrackWriter::Receive(IMediaSample* sample)
{
    uint8_t* data = nullptr;
    if (Failed(sample->GetPointer(&data)) || !data)
        return S_OK;
    const int64_t length = sample->GetActualDataLength();
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = Succeeded(sample->GetTime(&start, &stop));
    bool ok = true;
    switch (m_kind) {
    case Kind::Pcm: ok = ReceivePcm(data, length, timed, start); break;
    case Kind::Frames: ok = ReceiveFrames(data, length, timed, start); break;
    case Kind::Subpictures: ok = ReceiveSubpictures(data, length, timed, start); break;
    }
    if (!ok) {
        m_sink->ReportFailure();
        return S_FALSE;
    }
    return S_OK;
}

HRESULT CTrackWriter::EndOfStream()
{
    if (!Flush())
        m_sink->ReportFailure();
    m_sink->InputEnded();
    return S_OK;
}

bool CTrackWriter::WriteSilence(int64_t bytes)
{
    static const std::vector<uint8_t> zeros(65536, 0);
    OutputTracks* tracks = m_sink->Tracks();
    while (bytes > 0) {
        const int step = static_cast<int>(std::min<int64_t>(bytes, int64_t(zeros.size())));
        if (tracks->WritePcm(m_track, zeros.data(), step) != 0)
            return false;
        bytes -= step;
    }
    return true;
}

bool CTrackWriter::ReceivePcm(const uint8_t* data, int64_t length, bool timed, int64_t start)
{
    State& s = *m_state;
    OutputTracks* tracks = m_sink->Tracks();
    const int64_t rate = s.bytesPerSecond, align = s.blockAlign;
    if (rate <= 0)
        return tracks->WritePcm(m_track, data, static_cast<int>(length)) == 0;
    const int64_t origin = m_sink->Origin();
    const int64_t trimStart = m_sink->TrimStart();
    const int64_t fileStop = origin + (m_sink->TrimStop() - trimStart);
    int64_t written = tracks->TrackEnd(m_track);

    // Where the sample lies on the file's time line; untimed PCM continues the track.
    const int64_t at = timed ? origin + (start - trimStart) : written;
    if (at + length * 10000000 / rate < origin || at > fileStop)
        return true;
    auto bytesOf = [&](int64_t time) { return time * rate / 10000000 / align * align; };
    if (at > written + kAudioTolerance) {
        if (!WriteSilence(bytesOf(at - written)))
            return false;
        written = tracks->TrackEnd(m_track);
    }
    // An overlap, or the part of the entry's first sample before the trim start, is left out.
    const int64_t from = std::max(written, origin);
    int64_t skip = 0;
    if (at < from - kAudioTolerance || at < origin)
        skip = std::min(length, bytesOf(from - at));
    // What follows lands where the track has got to; nothing goes past the window's end.
    const int64_t room = std::max<int64_t>(0, bytesOf(fileStop - written));
    const int64_t n = std::min(length - skip, room);
    if (n <= 0)
        return true;
    return tracks->WritePcm(m_track, data + skip, static_cast<int>(n)) == 0;
}

bool CTrackWriter::WriteFrame(int64_t time, int64_t duration, const uint8_t* data, int size)
{
    const int64_t trimStart = m_sink->TrimStart(), trimStop = m_sink->TrimStop();
    if (duration <= 0 || time + duration <= trimStart || time >= trimStop)
        return true;
    OutputTracks* tracks = m_sink->Tracks();
    int64_t at = m_sink->Origin() + (time - trimStart);
    const int64_t written = tracks->TrackEnd(m_track);
    // A frame cannot be cut: one that overlaps the written ones by half or more is left out,
    // a smaller overlap moves it to their end.
    if (at + duration / 2 <= written)
        return true;
    at = std::max(at, written);
    return tracks->WriteFrame(m_track, at, duration, data, size) == 0;
}

bool CTrackWriter::ReceiveFrames(const uint8_t* data, int64_t length, bool timed, int64_t start)
{
    State& s = *m_state;
    if (!s.parserTried) {
        s.parserTried = true;
        // The coding comes from the connected type: AC-3, DTS or MPEG audio.
        const auto* wfx = m_connected.FormatAs<WaveFormatEx>();
        const uint16_t tag = wfx ? wfx->wFormatTag : 0;
        const AVCodecID id = tag == WAVE_FORMAT_DOLBY_AC3 ? AV_CODEC_ID_AC3
                             : tag == WAVE_FORMAT_DTS     ? AV_CODEC_ID_DTS
                             : tag == WAVE_FORMAT_MPEG || tag == WAVE_FORMAT_MPEGLAYER3 ? AV_CODEC_ID_MP2
                                                                                         : AV_CODEC_ID_NONE;
        if (wfx && wfx->nSamplesPerSec)
            s.sampleRate = int(wfx->nSamplesPerSec);
        s.parser = id != AV_CODEC_ID_NONE ? av_parser_init(id) : nullptr;
        s.parserContext = avcodec_alloc_context3(nullptr);
    }
    if (!s.parser || !s.parserContext)
        return true;  // a coding we cannot cut into frames is not written
    int64_t pts = timed ? start : AV_NOPTS_VALUE;
    while (length > 0 || !data) {
        uint8_t* frame = nullptr;
        int frameSize = 0;
        const int used = av_parser_parse2(s.parser, s.parserContext, &frame, &frameSize, data, int(length), pts, pts, 0);
        pts = AV_NOPTS_VALUE;
        if (used < 0)
            return true;
        if (data) {
            data += used;
            length -= used;
        }
        if (frameSize > 0) {
            const int rate = s.parserContext->sample_rate > 0 ? s.parserContext->sample_rate : s.sampleRate;
            const int64_t duration = s.parser->duration > 0 ? int64_t(s.parser->duration) * 10000000 / rate : 0;
            int64_t time = s.parser->pts != AV_NOPTS_VALUE ? s.parser->pts : s.next;
            if (time != kNoTime) {
                s.next = time + duration;
                if (!WriteFrame(time, duration, frame, frameSize))
                    return false;
            }
        }
        if (!data)
            break;  // flushed
        if (used == 0 && frameSize == 0)
            break;
    }
    return true;
}

bool CTrackWriter::WriteUnit(const std::vector<uint8_t>& unit, int64_t time, int64_t duration)
{
    const int64_t trimStart = m_sink->TrimStart(), trimStop = m_sink->TrimStop();
    if (duration <= 0 || time + duration <= trimStart || time >= trimStop)
        return true;
    // A subpicture showing at the trim start shows from the entry's start; none outlasts the
    // trim window.
    if (time < trimStart) {
        duration -= trimStart - time;
        time = trimStart;
    }
    duration = std::min(duration, trimStop - time);
    const int64_t at = m_sink->Origin() + (time - trimStart);
    return m_sink->Tracks()->WriteFrame(m_track, at, duration, unit.data(), static_cast<int>(unit.size())) == 0;
}

bool CTrackWriter::ReceiveSubpictures(const uint8_t* data, int64_t length, bool timed, int64_t start)
{
    State& s = *m_state;
    std::vector<SubpictureUnitAssembler::Unit> units;
    s.assembler.Add(data, size_t(length), timed, start, &units);
    for (SubpictureUnitAssembler::Unit& u : units) {
        SubpictureControl control;
        if (!u.timed || !ParseSubpictureControl(u.data.data(), u.data.size(), &control))
            continue;
        // A new unit ends the one still showing.
        if (s.pending) {
            s.pending = false;
            if (!WriteUnit(s.pendingUnit, s.pendingTime, u.time + control.startDelay - s.pendingTime))
                return false;
        }
        if (!control.shows)
            continue;
        if (control.stopDelay >= 0) {
            if (!WriteUnit(u.data, u.time, control.stopDelay))
                return false;
        } else {
            s.pending = true;
            s.pendingUnit = std::move(u.data);
            s.pendingTime = u.time;
        }
    }
    return true;
}

bool CTrackWriter::Flush()
{
    State& s = *m_state;
    if (m_kind == Kind::Frames && s.parser)
        return ReceiveFrames(nullptr, 0, false, 0);
    if (m_kind == Kind::Subpictures && s.pending) {
        s.pending = false;
        return WriteUnit(s.pendingUnit, s.pendingTime, m_sink->TrimStop() - s.pendingTime);
    }
    return true;
}

// --- Filter ---------------------------------------------------------------------------------

CTrackSink::CTrackSink(OutputTracks* tracks) : CBaseFilter("Tracks", CLSID_TrackSink), m_tracks(tracks)
{
    for (int i = 0; i < tracks->TrackCount(); ++i) {
        int rate = 0, channels = 0;
        const CTrackWriter::Kind kind = tracks->IsSubtitle(i)                    ? CTrackWriter::Kind::Subpictures
                                        : tracks->PcmFormat(i, &rate, &channels) ? CTrackWriter::Kind::Pcm
                                                                                 : CTrackWriter::Kind::Frames;
        CTrackWriter* writer = m_writers.emplace_back(std::make_unique<CTrackWriter>(this, i, kind)).get();
        m_pins.push_back(std::make_unique<CForwardingInputPin>(
            this, FilterLock(), "Track " + std::to_string(i + 1),
            CForwardingInputPin::Calls{.check = [writer](const CMediaType& type) { return writer->CheckMediaType(type); },
                                       .receive = [writer](IMediaSample* sample) { return writer->Receive(sample); },
                                       .endOfStream = [writer] { return writer->EndOfStream(); },
                                       .reset = {},
                                       .outputs = {}}));
    }
}

CTrackSink::~CTrackSink() = default;

CBasePin* CTrackSink::GetPin(int n)
{
    return n >= 0 && size_t(n) < m_pins.size() ? m_pins[size_t(n)].get() : nullptr;
}

void CTrackSink::SetWindow(int64_t origin, int64_t trimStart, int64_t trimStop)
{
    m_origin = origin;
    m_trimStart = trimStart;
    m_trimStop = trimStop;
}

HRESULT CTrackSink::Pause()
{
    std::lock_guard guard(FilterLock());
    if (IsStopped()) {
        std::lock_guard end(m_endLock);
        m_completeSent = m_failureSent = false;
        for (size_t i = 0; i < m_pins.size(); ++i)
            m_writers[i]->Reset(m_pins[i]->CurrentMediaType());
    }
    return CBaseFilter::Pause();
}

void CTrackSink::InputEnded()
{
    // The connections change only while stopped; asked before m_endLock, since they take the
    // filter lock, which a state change holds while it takes m_endLock.
    for (auto& pin : m_pins)
        if (pin->IsConnected() && !pin->IsAtEndOfStream())
            return;
    std::lock_guard guard(m_endLock);
    if (m_completeSent)
        return;
    m_completeSent = true;
    NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<intptr_t>(static_cast<IBaseFilter*>(this)));
}

void CTrackSink::ReportFailure()
{
    std::lock_guard guard(m_endLock);
    if (m_failureSent)
        return;
    m_failureSent = true;
    NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
}
