/*
 * Turns the subpicture samples that reach the one input pin into timed units for a
 * SubtitleTextReader. Receive gives each sample's bytes to the assembler and reads the control
 * sequences of each whole unit it gets back. A unit with a stop command goes to Pass at once; one
 * without is held as pending until the next timed unit, or the end of the stream, closes it. Pass
 * clips each span to the trim window and shifts it onto the output time line before the reader
 * gets it. The assembler and the pending unit are cleared only by a Pause that starts from
 * Stopped.
 */
#include "filters/SubtitleTextSink.h"

#include <algorithm>
#include <cstdio>

#include "filters/SubtitleTextReader.h"

namespace {

// Truncates to the millisecond, and a negative time prints as zero: 36,612,345,678 gives 3,661,234
// ms, which prints as "01:01:01.234".
std::string ClockText(int64_t time)
{
    const int64_t ms = std::max<int64_t>(0, time / 10000);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", (long long)(ms / 3600000),
                  (long long)(ms / 60000 % 60), (long long)(ms / 1000 % 60), (long long)(ms % 1000));
    return text;
}

// A unit without a stop command that no other unit follows shows this long at most.
constexpr int64_t kLastUnitLength = 5 * 10000000LL;

}  // namespace

CSubtitleTextSink::CSubtitleTextSink(SubtitleTextReader* reader)
    : CBaseFilter("Text", CLSID_SubtitleTextSink), m_reader(reader)
{
    // Only the DVD subpicture subtype connects; samples and the end of the stream come to this
    // filter, and the pin has no reset call and no outputs.
    m_pin = std::make_unique<CForwardingInputPin>(
        this, FilterLock(), "Text",
        CForwardingInputPin::Calls{.check =
                                       [](const CMediaType& type) {
                                           return type.subtype == MEDIASUBTYPE_DVD_SUBPICTURE ? S_OK
                                                                                              : VFW_E_TYPE_NOT_ACCEPTED;
                                       },
                                   .receive = [this](IMediaSample* sample) { return Receive(sample); },
                                   .endOfStream = [this] { return EndOfStream(); },
                                   .reset = {},
                                   .outputs = {}});
}

CSubtitleTextSink::~CSubtitleTextSink() = default;

CBasePin* CSubtitleTextSink::GetPin(int n)
{
    return n == 0 ? m_pin.get() : nullptr;
}

void CSubtitleTextSink::SetWindow(int64_t origin, int64_t trimStart, int64_t trimStop)
{
    m_origin = origin;
    m_trimStart = trimStart;
    m_trimStop = trimStop;
}

HRESULT CSubtitleTextSink::Pause()
{
    std::lock_guard guard(FilterLock());
    if (IsStopped()) {
        // Only a move out of Stopped drops the partial units and the pending unit, so a Pause
        // coming from running keeps them.
        m_assembler.Clear();
        m_pending = false;
        m_pendingUnit.clear();
    }
    return CBaseFilter::Pause();
}

HRESULT CSubtitleTextSink::Receive(IMediaSample* sample)
{
    uint8_t* data = nullptr;
    // A sample without data is passed over with S_OK, so delivery goes on.
    if (Failed(sample->GetPointer(&data)) || !data)
        return S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = Succeeded(sample->GetTime(&start, &stop));
    std::vector<SubpictureUnitAssembler::Unit> units;
    // One sample can complete none, one or several units; each unit carries whether its sample was
    // timed and its time.
    m_assembler.Add(data, size_t(sample->GetActualDataLength()), timed, start, &units);
    for (SubpictureUnitAssembler::Unit& u : units) {
        SubpictureControl control;
        if (!ParseSubpictureControl(u.data.data(), u.data.size(), &control)) {
            ++m_damaged;
            m_reader->Warn("the subtitle at " + ClockText(u.time) + " is damaged; skipped");
            continue;
        }
        // An untimed unit cannot be placed on the time line, so it is dropped without a warning.
        if (!u.timed)
            continue;
        const int64_t shown = u.time + control.startDelay;
        // A new unit ends the one still showing.
        if (m_pending) {
            m_pending = false;
            Pass(std::move(m_pendingUnit), m_pendingStart, shown);
        }
        if (!control.shows)
            continue;
        // A negative stop delay means the unit has no stop command.
        if (control.stopDelay >= 0) {
            Pass(std::move(u.data), shown, u.time + control.stopDelay);
        } else {
            m_pending = true;
            m_pendingUnit = std::move(u.data);
            m_pendingStart = shown;
        }
    }
    return S_OK;
}

HRESULT CSubtitleTextSink::EndOfStream()
{
    if (m_pending) {
        m_pending = false;
        Pass(std::move(m_pendingUnit), m_pendingStart, m_pendingStart + kLastUnitLength);
    }
    NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<intptr_t>(static_cast<IBaseFilter*>(this)));
    return S_OK;
}

void CSubtitleTextSink::Pass(std::vector<uint8_t> unit, int64_t start, int64_t stop)
{
    // With trim 60 s to 120 s and origin 0, a unit from 55 s to 65 s becomes 60 s to 65 s and
    // reaches the reader as 0 s to 5 s; a unit that lies wholly before 60 s ends up with stop <=
    // start and is dropped.
    start = std::max(start, m_trimStart);
    stop = std::min(stop, m_trimStop);
    if (stop <= start)
        return;
    m_reader->Add(std::move(unit), m_origin + (start - m_trimStart), m_origin + (stop - m_trimStart));
}
