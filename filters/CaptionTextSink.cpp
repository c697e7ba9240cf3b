#include "filters/CaptionTextSink.h"

#include <algorithm>

CCaptionTextSink::CCaptionTextSink(CaptionChannel channel)
    : CBaseFilter("Captions", CLSID_CaptionTextSink), m_channel(channel)
{
    m_pin = std::make_unique<CForwardingInputPin>(
        this, FilterLock(), "Captions",
        CForwardingInputPin::Calls{.check =
                                       [](const CMediaType& type) {
                                           return type.majortype == MEDIATYPE_Video &&
                                                          (type.subtype == MEDIASUBTYPE_MPEG2_VIDEO ||
                                                           type.subtype == MEDIASUBTYPE_MPEG1Payload)
                                                      ? S_OK
                                                      : VFW_E_TYPE_NOT_ACCEPTED;
                                       },
                                   .receive = [this](IMediaSample* sample) { return Receive(sample); },
                                   .endOfStream = [this] { return EndOfStream(); },
                                   .reset = {},
                                   .outputs = {}});
}

CCaptionTextSink::~CCaptionTextSink() = default;

CBasePin* CCaptionTextSink::GetPin(int n)
{
    return n == 0 ? m_pin.get() : nullptr;
}

void CCaptionTextSink::SetWindow(int64_t origin, int64_t trimStart, int64_t trimStop)
{
    m_origin = origin;
    m_trimStart = trimStart;
    m_trimStop = trimStop;
}

HRESULT CCaptionTextSink::Pause()
{
    std::lock_guard guard(FilterLock());
    if (IsStopped()) {
        m_extractor.Clear();
        m_decoder = Eia608Decoder{};
        m_lastTime = 0;
        std::lock_guard cues(m_cueLock);
        m_cues.clear();
        m_sawCaptions = false;
    }
    return CBaseFilter::Pause();
}

HRESULT CCaptionTextSink::Receive(IMediaSample* sample)
{
    uint8_t* data = nullptr;
    if (Failed(sample->GetPointer(&data)) || !data)
        return S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = Succeeded(sample->GetTime(&start, &stop));
    std::vector<CaptionPair> pairs;
    m_extractor.Add(data, size_t(sample->GetActualDataLength()), timed, start, &pairs);
    Decode(pairs);
    return S_OK;
}

HRESULT CCaptionTextSink::EndOfStream()
{
    std::vector<CaptionPair> pairs;
    m_extractor.Finish(&pairs);
    Decode(pairs);
    m_decoder.Finish(m_lastTime + 10000000 / 30);
    Keep(m_decoder.TakeCues());
    NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<intptr_t>(static_cast<IBaseFilter*>(this)));
    return S_OK;
}

void CCaptionTextSink::Decode(const std::vector<CaptionPair>& pairs)
{
    const uint8_t field = m_channel == CaptionChannel::CC1 ? 1 : 2;
    for (const CaptionPair& p : pairs) {
        if (p.field != field)
            continue;
        m_decoder.Add(p.first, p.second, p.time);
        m_lastTime = std::max(m_lastTime, p.time);
    }
    Keep(m_decoder.TakeCues());
    if (m_extractor.SawCaptions()) {
        std::lock_guard guard(m_cueLock);
        m_sawCaptions = true;
    }
}

void CCaptionTextSink::Keep(std::vector<TextCue> cues)
{
    std::lock_guard guard(m_cueLock);
    for (TextCue& cue : cues) {
        cue.start = std::max(cue.start, m_trimStart);
        cue.stop = std::min(cue.stop, m_trimStop);
        if (cue.stop <= cue.start)
            continue;
        cue.start = m_origin + (cue.start - m_trimStart);
        cue.stop = m_origin + (cue.stop - m_trimStart);
        m_cues.push_back(std::move(cue));
    }
}

std::vector<TextCue> CCaptionTextSink::Cues() const
{
    std::lock_guard guard(m_cueLock);
    return m_cues;
}

bool CCaptionTextSink::SawCaptions() const
{
    std::lock_guard guard(m_cueLock);
    return m_sawCaptions;
}
