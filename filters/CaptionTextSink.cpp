/*
 * Builds the caption sink's pins and runs its streaming path: each video payload goes to the
 * extractor, the pairs of the chosen field go to the decoder, and the cues it finishes are clipped
 * and shifted into the shared list. The pass-on output, when built, offers only the input's
 * connected type and hands each received sample on after its captions are read. Pause from stopped
 * clears every piece of per-run state. End of stream flushes the extractor and decoder, then
 * either passes the end on or posts EC_COMPLETE.
 */
#include "filters/CaptionTextSink.h"

#include <algorithm>

#include "graph/BaseOutputPin.h"

// The output that passes the input's samples on: it offers the input's type and delivers the
// samples it is given (not buffers of its own).
class CCaptionPassOnPin : public CBaseOutputPin {
public:
    explicit CCaptionPassOnPin(CCaptionTextSink* filter) : CBaseOutputPin(filter, filter->FilterLock(), "Video"),
                                                            m_owner(filter)
    {
    }

    HRESULT CheckMediaType(const CMediaType& type) override
    {
        // Only the exact type the input is connected with is accepted, so the input must connect
        // first.
        return m_owner->m_pin->IsConnected() && type == m_owner->m_pin->CurrentMediaType() ? S_OK
                                                                                          : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position < 0)
            return E_INVALIDARG;
        // A single type is offered, and none while the input is unconnected.
        if (position > 0 || !m_owner->m_pin->IsConnected())
            return VFW_S_NO_MORE_ITEMS;
        *type = m_owner->m_pin->CurrentMediaType();
        return S_OK;
    }
    // The samples delivered are the upstream's; the allocator only has to exist.
    HRESULT DecideBufferSize(IMemAllocator* allocator, AllocatorProperties* request) override
    {
        AllocatorProperties asked = *request;
        // A request of 0 buffers or 0 bytes is raised to 1, e.g. {0, 0} becomes {1, 1}; larger
        // requests pass unchanged.
        asked.cBuffers = std::max(asked.cBuffers, 1);
        asked.cbBuffer = std::max(asked.cbBuffer, 1);
        return SetBufferProperties(allocator, asked);
    }

private:
    CCaptionTextSink* m_owner;
};

CCaptionTextSink::CCaptionTextSink(CaptionChannel channel, bool passOn)
    : CBaseFilter("Captions", CLSID_CaptionTextSink), m_channel(channel)
{
    // The output is created before the input so that its pointer can be listed in the input's
    // outputs.
    if (passOn)
        m_output = std::make_unique<CCaptionPassOnPin>(this);
    std::vector<CBaseOutputPin*> outputs;
    if (m_output)
        outputs.push_back(m_output.get());
    m_pin = std::make_unique<CForwardingInputPin>(
        this, FilterLock(), "Captions",
        CForwardingInputPin::Calls{.check =
                                       [](const CMediaType& type) {
                                           // Only MPEG-2 video or MPEG-1 payload subtypes of a
                                           // video major type connect.
                                           return type.majortype == MEDIATYPE_Video &&
                                                          (type.subtype == MEDIASUBTYPE_MPEG2_VIDEO ||
                                                           type.subtype == MEDIASUBTYPE_MPEG1Payload)
                                                      ? S_OK
                                                      : VFW_E_TYPE_NOT_ACCEPTED;
                                       },
                                   .receive = [this](IMediaSample* sample) { return Receive(sample); },
                                   .endOfStream = [this] { return EndOfStream(); },
                                   .reset = {},
                                   .outputs = outputs});
}

CCaptionTextSink::~CCaptionTextSink() = default;

CBasePin* CCaptionTextSink::GetPin(int n)
{
    // Pin 0 is always the input; pin 1 is the output, which is null without passOn, matching
    // GetPinCount.
    return n == 0 ? static_cast<CBasePin*>(m_pin.get()) : n == 1 ? m_output.get() : nullptr;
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
    // Only a start from stopped begins a new run, so pausing while running keeps the extractor,
    // decoder and cues; the shared part is cleared under m_cueLock because Cues and SawCaptions
    // may be read on other threads.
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
    // A sample without a buffer is skipped but accepted, so the stream keeps going.
    if (Failed(sample->GetPointer(&data)) || !data)
        return S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    // An untimed payload leaves the extractor to time its pictures from their GOP's start.
    const bool timed = Succeeded(sample->GetTime(&start, &stop));
    std::vector<CaptionPair> pairs;
    m_extractor.Add(data, size_t(sample->GetActualDataLength()), timed, start, &pairs);
    Decode(pairs);
    return m_output && m_output->IsConnected() ? m_output->Deliver(sample) : S_OK;
}

HRESULT CCaptionTextSink::EndOfStream()
{
    std::vector<CaptionPair> pairs;
    m_extractor.Finish(&pairs);
    Decode(pairs);
    // The caption still shown is closed one frame at 30 fps after the latest pair: 10000000 / 30 =
    // 333333, so a last pair at 5000000 ends its cue at 5333333.
    m_decoder.Finish(m_lastTime + 10000000 / 30);
    Keep(m_decoder.TakeCues());
    // With a connected output, the end is passed downstream and no EC_COMPLETE is posted here.
    if (m_output && m_output->IsConnected())
        return m_output->DeliverEndOfStream();  // the video goes on to its own end
    NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<intptr_t>(static_cast<IBaseFilter*>(this)));
    return S_OK;
}

void CCaptionTextSink::Decode(const std::vector<CaptionPair>& pairs)
{
    // CC1 travels in field 1 and CC3 in field 2; pairs of the other field are dropped.
    const uint8_t field = m_channel == CaptionChannel::CC1 ? 1 : 2;
    for (const CaptionPair& p : pairs) {
        if (p.field != field)
            continue;
        m_decoder.Add(p.first, p.second, p.time);
        // The largest pair time is kept, for EndOfStream to close the final caption.
        m_lastTime = std::max(m_lastTime, p.time);
    }
    Keep(m_decoder.TakeCues());
    // The extractor's flag stays set once raised, so this one is only ever set here and cleared
    // only by Pause.
    if (m_extractor.SawCaptions()) {
        std::lock_guard guard(m_cueLock);
        m_sawCaptions = true;
    }
}

void CCaptionTextSink::Keep(std::vector<TextCue> cues)
{
    std::lock_guard guard(m_cueLock);
    for (TextCue& cue : cues) {
        // A cue is clipped to the trim window, dropped if nothing is left, then shifted so that
        // the trim start lands on origin: with a trim of 10 s to 20 s and an origin of 100 s, a
        // cue from 8 s to 12 s becomes 10 s to 12 s, then 100 s to 102 s.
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
    // A copy is returned, so callers get a snapshot while streaming keeps adding.
    return m_cues;
}

bool CCaptionTextSink::SawCaptions() const
{
    std::lock_guard guard(m_cueLock);
    return m_sawCaptions;
}
