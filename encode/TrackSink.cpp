#include "encode/TrackSink.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "encode/OutputTracks.h"
#include "filters/SubpictureUnits.h"

namespace {

// Pictures held at most while they wait for a picture of their group with a time.
constexpr size_t kMostWaitingPictures = 64;

// PCM that arrives further than this from where the track has got to is realigned (as the
// main sink does): silence before a later sample, an earlier one loses its overlap.
constexpr int64_t kAudioTolerance = 500000;  // 50 ms

constexpr int64_t kNoTime = INT64_MIN;

// The temporal reference of the coded picture (its place in showing order within its group;
// -1 without a picture header) and whether a group of pictures starts with it.
void PictureOrder(const uint8_t* data, int size, int* temporalReference, bool* groupStart)
{
    for (int i = 0; i + 5 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        if (data[i + 3] == 0xB8)
            *groupStart = true;
        if (data[i + 3] == 0x00) {
            *temporalReference = (data[i + 4] << 2) | (data[i + 5] >> 6);
            return;
        }
    }
}

}  // namespace

// One coded picture of a copied video track on its way into the file.
struct CTrackWriter::Picture {
    int type = 0;                 // AV_PICTURE_TYPE_I, P or B
    int temporalReference = -1;   // its place in showing order within its group
    int64_t time = kNoTime;       // when it shows (title time); kNoTime: not known yet
    int64_t duration = 0;
    std::vector<uint8_t> data;    // a copy, while it waits
};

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
    // Video: the picture period (100 ns), and the B-pictures seen since the last reference
    // picture, and between the two before it.
    int64_t lastReference = kNoTime;  // when the last reference picture shows
    int64_t lastDecode = kNoTime;
    int64_t period = 0;
    int bRun = 0;
    int lastBRun = 0;
    int64_t shownPeriod = 0;       // how long the recent pictures showed, on average
    int anchorReference = -1;      // temporal reference of a picture of this group with a time
    int64_t anchorTime = 0;        // ... and its time
    // Pictures of the group that came before any of its pictures with a time, in decoding order.
    std::vector<Picture> waiting;
    int64_t firstShown = kNoTime;  // the first picture written; kNoTime: none yet
    bool stopped = false;          // a picture at or past the trim stop came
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
    case Kind::Video:
        return type.majortype == MEDIATYPE_Video &&
                       (type.subtype == MEDIASUBTYPE_MPEG2_VIDEO || type.subtype == MEDIASUBTYPE_MPEG1Payload)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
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
    case Kind::Video: ok = ReceiveVideo(data, length, timed, start); break;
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
            // The parser gives a payload's time to the frame it completes, which may be the
            // one before the frame the time belongs to: frames follow each other, and only a
            // time further than a frame and a half from where they have got to is a jump.
            if (time != kNoTime && s.next != kNoTime && duration > 0 && std::llabs(time - s.next) <= duration * 3 / 2)
                time = s.next;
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

bool CTrackWriter::ReceiveVideo(const uint8_t* data, int64_t length, bool timed, int64_t start)
{
    State& s = *m_state;
    if (!s.parserTried) {
        s.parserTried = true;
        const bool mpeg1 = m_connected.subtype == MEDIASUBTYPE_MPEG1Payload;
        s.parser = av_parser_init(mpeg1 ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG2VIDEO);
        s.parserContext = avcodec_alloc_context3(nullptr);
    }
    if (!s.parser || !s.parserContext)
        return true;
    int64_t pts = timed ? start : AV_NOPTS_VALUE;
    while (length > 0 || !data) {
        uint8_t* picture = nullptr;
        int pictureSize = 0;
        const int used =
            av_parser_parse2(s.parser, s.parserContext, &picture, &pictureSize, data, int(length), pts, pts, 0);
        pts = AV_NOPTS_VALUE;
        if (used < 0)
            return true;
        if (data) {
            data += used;
            length -= used;
        }
        if (pictureSize > 0 && !WritePicture(picture, pictureSize, s.parser->pts))
            return false;
        if (!data)
            break;  // flushed
        if (used == 0 && pictureSize == 0)
            break;
    }
    return true;
}

bool CTrackWriter::WritePicture(const uint8_t* data, int size, int64_t pts)
{
    State& s = *m_state;
    const AVRational rate = s.parserContext->framerate;
    if (rate.num > 0 && rate.den > 0)
        s.period = int64_t(rate.den) * 10000000 / rate.num;
    if (s.period <= 0)
        return true;  // no sequence header yet: nothing can be placed
    Picture picture;
    picture.type = s.parser->pict_type;
    // The parser counts a picture's fields less one (1: two fields; a repeated first field
    // shows it for half a period more); MPEG-1 pictures say nothing (0) and show a period.
    const int fields = s.parser->repeat_pict > 0 ? 1 + s.parser->repeat_pict : 2;
    picture.duration = s.period * fields / 2;
    picture.time = pts == AV_NOPTS_VALUE ? kNoTime : pts;
    bool groupStart = false;
    PictureOrder(data, size, &picture.temporalReference, &groupStart);
    // How long a picture shows on average (film with repeated fields: 1.25 periods), for the
    // distance between places in a group.
    s.shownPeriod = s.shownPeriod > 0 ? (s.shownPeriod * 7 + picture.duration) / 8 : picture.duration;

    // A picture without a time (several pictures began in one payload) shows where its place
    // in its group says (the temporal reference), counted from a picture of the group with a
    // time; it waits for one when none has come yet.
    if (groupStart) {
        if (!PlaceWaiting(false))
            return false;
        s.anchorReference = -1;
    }
    if (picture.time != kNoTime) {
        s.anchorReference = picture.temporalReference;
        s.anchorTime = picture.time;
    } else if (s.anchorReference >= 0 && picture.temporalReference >= 0) {
        picture.time = s.anchorTime + (picture.temporalReference - s.anchorReference) * s.shownPeriod;
    } else if (picture.temporalReference >= 0 && s.waiting.size() < kMostWaitingPictures) {
        picture.data.assign(data, data + size);
        s.waiting.push_back(std::move(picture));
        return true;
    }
    if (!PlaceWaiting(true))
        return false;
    return PlacePicture(picture, data, size);
}

bool CTrackWriter::PlaceWaiting(bool anchored)
{
    State& s = *m_state;
    for (Picture& picture : s.waiting) {
        if (anchored && s.anchorReference >= 0)
            picture.time = s.anchorTime + (picture.temporalReference - s.anchorReference) * s.shownPeriod;
        if (!PlacePicture(picture, picture.data.data(), int(picture.data.size())))
            return false;
    }
    s.waiting.clear();
    return true;
}

bool CTrackWriter::PlacePicture(Picture& picture, const uint8_t* data, int size)
{
    State& s = *m_state;
    const bool bPicture = picture.type == AV_PICTURE_TYPE_B;
    int64_t pts = picture.time;
    if (s.lastReference == kNoTime) {
        // The first picture: a key picture with a time, decoded one period before it shows
        // (the B-pictures that follow show before it).
        if (pts == kNoTime || picture.type != AV_PICTURE_TYPE_I)
            return true;
        s.lastReference = pts - s.period;
        s.lastDecode = kNoTime;
    }
    // Still no time: a B-picture shows a picture after the last one decoded, a reference
    // picture after the B-pictures that follow it (as many as the last time).
    if (pts == kNoTime)
        pts = bPicture ? s.lastDecode + picture.duration : s.lastReference + picture.duration * (s.lastBRun + 1);
    // A B-picture is decoded when it shows; a reference picture when the one before it shows.
    int64_t decode = bPicture ? pts : s.lastReference;
    if (s.lastDecode != kNoTime)
        decode = std::max(decode, s.lastDecode + 1);
    s.lastDecode = decode;
    if (bPicture) {
        ++s.bRun;
    } else {
        s.lastReference = pts;
        s.lastBRun = s.bRun;
        s.bRun = 0;
    }

    const int64_t trimStart = m_sink->TrimStart(), trimStop = m_sink->TrimStop();
    if (s.stopped || pts >= trimStop) {
        s.stopped = true;  // what follows in decoding order may refer to it
        return true;
    }
    if (s.firstShown == kNoTime) {
        if (picture.type != AV_PICTURE_TYPE_I || pts + s.period / 2 < trimStart)
            return true;
        s.firstShown = pts;
    } else if (pts < s.firstShown) {
        return true;  // a B-picture that refers to the group before the first key picture
    }
    const int64_t origin = m_sink->Origin() - std::min(trimStart, s.firstShown);
    return m_sink->Tracks()->WriteVideoFrame(m_track, origin + pts, origin + decode, picture.duration,
                                             picture.type == AV_PICTURE_TYPE_I, data, size) == 0;
}

bool CTrackWriter::Flush()
{
    State& s = *m_state;
    if (m_kind == Kind::Video && s.parser)
        return ReceiveVideo(nullptr, 0, false, 0) && PlaceWaiting(false);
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
                                        : tracks->IsVideo(i)                     ? CTrackWriter::Kind::Video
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
