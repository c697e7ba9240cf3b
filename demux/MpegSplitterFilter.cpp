/*
 * Splits an MPEG program stream, transport stream or PVA source into one output pin per stream
 * kind, and exposes stream selection over the streams the scanner found. BuildOutputs must run
 * first: it creates the scanner (m_scanner) over the reader, builds a cell time line when the
 * upstream filter supplies one, registers the pins and estimates the duration from byte length and
 * rate. The demux hooks then run in order: PrepareDemux reconciles the playback window with the
 * duration, SeekDemux turns a time into a byte position, and RunDemux reads packets for the
 * container kind and hands each payload to RoutePayload. Times are in 100 ns units throughout, and
 * m_timeBase, when nonzero, is the offset subtracted from transport and PVA time stamps. Count,
 * Info and Enable address all streams by one flat index, taken kind by kind under m_lock.
 */
#include "demux/MpegSplitterFilter.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "demux/MpegSplitterOutputPin.h"

namespace {

// Trace lines for troubleshooting, written only when ZDR_TRACE is set.
void Trace(const char* line)
{
    // The static local is set once, on the first call, so setting ZDR_TRACE later in the process
    // has no effect.
    static const bool on = std::getenv("ZDR_TRACE") != nullptr;
    if (on)
        std::fputs(line, stderr);
}

// 10,000,000 units of 100 ns make one second, the same unit SetTimeWindow converts milliseconds
// into.
constexpr int64_t kPreroll = 10000000;  // 1 s

// Pack (0xBA) and system (0xBB) headers are handled before this test, so any other code below 0xBD
// or above 0xEF is skipped as not carrying a stream.
bool IsPesId(uint8_t code) { return code >= 0xBD && code <= 0xEF; }

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Output longer than the 255 characters the buffer holds is cut off by vsnprintf, which still
// terminates the string.
std::string Format(const char* fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Takes the lowest byte first, so a code packed with its first character in the low byte reads
// back in order; the result always has four characters, zero bytes included.
std::string FourCCText(uint32_t code)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += char((code >> (8 * i)) & 0xFF);
    return s;
}

std::string BitrateText(int64_t bits)
{
    if (bits > 20000000)
        return Format("%.2f mbit/s", double(bits) / 1000000.0);
    return Format("%.1f kbit/s", double(bits) / 1000.0);
}

// A null result makes StreamDescription return an empty string, so other major types get no
// description.
const char* GroupWord(const Guid& major)
{
    if (major == MEDIATYPE_Video)
        return "Video";
    if (major == MEDIATYPE_Audio)
        return "Audio";
    if (major == MEDIATYPE_Subtitle)
        return "Subtitle";
    return nullptr;
}

const char* KindWord(int kind)
{
    switch (kind) {
    case kVideoStream: return "Video";
    case kAudioStream: return "Audio";
    case kSubpictureStream: return "Subtitle";
    default: return "Unknown";
    }
}

}  // namespace

CMpegSplitterFilter::CMpegSplitterFilter() : CBaseSplitterFilter("MPEG Splitter", CLSID_MpegSplitter) {}

CMpegSplitterFilter::~CMpegSplitterFilter()
{
    // The worker uses the scanner: it must end before the scanner goes.
    if (WorkerRunning())
        Stop();
}

// The flag decides which of the two class ids is reported; the filter is otherwise unchanged.
HRESULT CMpegSplitterFilter::GetClassID(Guid* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = m_reportAsAsfReader.load() ? CLSID_WMAsfReader : CLSID_MpegSplitter;
    return S_OK;
}

// The raw bytes are copied, and they are read only by the next BuildOutputs; pins already built
// are not affected.
HRESULT CMpegSplitterFilter::SetTitleStreams(const DvdTitleInfo* record)
{
    if (!record)
        return E_POINTER;
    std::memcpy(&m_title, record, sizeof m_title);
    return S_OK;
}

// Milliseconds become 100 ns units by multiplying by 10,000, so 1,500 ms is stored as 15,000,000.
// A zero length or duration is filled from the stream's duration by PrepareDemux, and a zero start
// makes RunDemux skip its seek.
HRESULT CMpegSplitterFilter::SetTimeWindow(int64_t startMs, int64_t lengthMs, int64_t durationMs)
{
    m_windowStart.store(startMs * 10000);
    m_windowLength.store(lengthMs * 10000);
    m_windowDuration.store(durationMs * 10000);
    return S_OK;
}

// Reports the window length, not the duration estimated from the file, so a caller-set window
// changes what players see as the length.
HRESULT CMpegSplitterFilter::GetDuration(int64_t* duration)
{
    if (!duration)
        return E_POINTER;
    *duration = m_windowLength.load();
    return S_OK;
}

HRESULT CMpegSplitterFilter::GetCurrentPosition(int64_t* current)
{
    if (!current)
        return E_POINTER;
    *current = m_currentTime.load();
    char line[64];
    std::snprintf(line, sizeof line, "curpos:%" PRId64 "\n", *current);
    Trace(line);
    return S_OK;
}

// -- Outputs --------------------------------------------------------------------------------

HRESULT CMpegSplitterFilter::BuildOutputs(IAsyncReader* reader)
{
    if (!reader)
        return E_POINTER;
    // The old scanner is dropped before the new one is built; if building fails, m_scanner stays
    // empty and PrepareDemux then refuses to run.
    m_scanner.reset();
    // Clip information comes only with a named source (HDMV); the DVD source has no name.
    (void)SourceName(reader);

    const TitleStreams title = TitleStreams::FromTitle(m_title);
    HRESULT hr = S_OK;
    // The scanner reports failure through hr, not by throwing; on failure the new object is
    // destroyed here.
    auto scanner = std::make_unique<CMpegSplitterFile>(reader, hr, &title, m_clipInfo.hdmv, &m_clipInfo);
    if (Failed(hr))
        return hr;
    m_scanner = std::move(scanner);

    // A title of cells whose clocks restart: the source's navigation places every cell on
    // the title's time line, and the times delivered follow it.
    m_timeLine = StreamTimeLine();
    // Both time lines are cleared so a rebuilt connection never keeps the cells of a previous
    // source.
    m_sourceTimeLine.Reset();
    if (m_scanner->kind() == kProgramStream) {
        if (ComPtr<IMyTitleTimeLine> source = SourceTimeLine()) {
            std::vector<TitleCellTime> cells;
            // Cells are taken only on exactly S_OK with at least one cell, and m_sourceTimeLine is
            // kept only then; SeekDemux relies on it being empty otherwise.
            if (source->GetCells(&cells) == S_OK && !cells.empty()) {
                m_timeLine.SetCells(cells, m_scanner->PtsOffset());
                m_sourceTimeLine = source;
            }
        }
    }

    // All times restart at zero; duration and stop stay zero unless the byte-rate estimate below
    // succeeds.
    m_currentTime.store(0);
    m_requestedStart.store(0);
    m_duration.store(0);
    m_stopTime.store(0);
    m_requestedStop.store(0);

    static const char* const kNames[kStreamKindCount] = {"Video", "Audio", "Subtitle"};
    // For each kind the streams are tried in order until one registers with S_OK, so each kind
    // gets at most one pin; a pin that fails to construct or register lets the next stream of that
    // kind try.
    for (int kind = 0; kind < kStreamKindCount; ++kind) {
        for (const SplitterStream& s : m_scanner->Streams(kind)) {
            HRESULT pinResult = S_OK;
            // On a time line the source placed, a jump of one stream is a real gap (no sound
            // for a while) and stays; only other sources have their pins mend jumps.
            const bool mended = kind != kSubpictureStream && !m_timeLine.HasCells();
            // INT64_MAX as the limit means no jump is ever large enough to be mended.
            const int64_t limit = mended ? CMpegSplitterOutputPin::kJumpLimit : INT64_MAX;
            auto pin = std::make_unique<CMpegSplitterOutputPin>(std::vector<CMediaType>{s.mediaType}, kNames[kind],
                                                                this, &pinResult, limit);
            if (Failed(pinResult))
                continue;
            if (RegisterOutput(s.Key(), std::move(pin)) == S_OK)
                break;
        }
    }

    const int32_t rate = m_scanner->rate();
    if (m_scanner->IsRandomAccess() && rate != 0) {
        // Length divided by rate, times 10,000,000: a length of 100,000,000 with a rate of
        // 1,000,000 gives 1,000,000,000, which is 100 s in 100 ns units.
        const int64_t duration = int64_t(10000000.0 * double(m_scanner->Length()) / double(rate));
        m_duration.store(duration);
        m_stopTime.store(duration);
        m_requestedStop.store(duration);
    }
    // Fails when no stream of any kind obtained a pin.
    return Outputs().empty() ? E_FAIL : S_OK;
}

ComPtr<IMyTitleTimeLine> CMpegSplitterFilter::SourceTimeLine()
{
    // Empty when the input is unconnected or when the filter at the other end lacks the interface.
    IPin* peer = m_input.GetConnected();
    return peer ? QueryInterface<IMyTitleTimeLine>(peer->Filter()) : ComPtr<IMyTitleTimeLine>();
}

// -- Demux hooks ----------------------------------------------------------------------------

bool CMpegSplitterFilter::PrepareDemux()
{
    if (!m_scanner)
        return false;
    m_timeBase.store(0);
    // A window duration set by the caller overrides the estimated duration; otherwise the window
    // takes the estimate. A zero window length means the whole duration.
    if (m_windowDuration.load() != 0)
        m_duration.store(m_windowDuration.load());
    else
        m_windowDuration.store(m_duration.load());
    if (m_windowLength.load() == 0)
        m_windowLength.store(m_duration.load());
    m_lastError.store(S_OK);
    return true;
}

void CMpegSplitterFilter::SeekDemux(int64_t rt)
{
    CMpegSplitterFile* s = m_scanner.get();
    // The first kind that has any stream supplies the master stream, whose time stamps anchor
    // streaming and fallback seeks.
    int master = -1;
    for (int kind = 0; kind < kStreamKindCount && master < 0; ++kind)
        if (s->StreamCount(kind) > 0)
            master = kind;
    if (master < 0)
        return;
    const StreamKey masterKey = s->Streams(master).front().Key();

    // A growing source ignores rt: it jumps to 102,400 bytes before the current end (or 0) and
    // takes the time base from the next master time stamp there.
    if (s->IsStreaming()) {
        s->Seek(std::max<int64_t>(0, s->Length() - 102400));
        m_timeBase.store(s->firstPts() + s->FindNextPts(masterKey));
        return;
    }

    if (m_timeLine.HasCells()) {
        // The navigation finds the unit a second before the asked time (so that every stream
        // has started by then); its time stamps say nothing about the title's time.
        if (rt <= kPreroll) {
            s->Seek(0);
            return;
        }
        int64_t byte = -1;
        // The source's navigation is preferred; without it, or when it does not answer S_OK, the
        // start of the cell holding the time is used, then clamped into the file.
        if (!m_sourceTimeLine || m_sourceTimeLine->FindTime(rt - kPreroll, &byte, nullptr) != S_OK)
            byte = m_timeLine.CellStartFor(rt - kPreroll);
        s->Seek(std::clamp<int64_t>(byte, 0, s->Length()));
        return;
    }

    const int64_t duration = m_duration.load();
    if (rt <= kPreroll || duration <= 0) {
        s->Seek(0);
        return;
    }

    const int64_t len = s->Length();
    // First guess by proportion: 60 s into 120 s of a 1,000,000,000 byte file is byte 500,000,000.
    int64_t seekPos = int64_t(double(rt) / double(duration) * double(len));
    const int64_t rtMax = rt - kPreroll;
    // The accepted band is half a second wide, ending one second before the asked time.
    const int64_t rtMin = rtMax - 5000000;
    int64_t minPos = INT64_MAX;

    // This search runs only while no time base is set, and only for connected video and audio
    // pins; minPos keeps the earliest position any of them found.
    if (m_timeBase.load() == 0) {
        for (int kind : {int(kVideoStream), int(kAudioStream)}) {
            for (const SplitterStream& stream : s->Streams(kind)) {
                CBaseSplitterOutputPin* pin = FindOutput(stream.Key());
                if (!pin || !pin->Connected())
                    continue;
                s->Seek(seekPos);
                int64_t prevDt = NoTime;
                // At most 10 correction steps per stream; a stream that never lands in the band
                // contributes nothing.
                for (int i = 0; i < 10; ++i) {
                    int64_t t = s->FindNextPts(stream.Key());
                    if (t < 0)
                        break;
                    // Clock restarts met before on the way count (the time line's offsets).
                    t += m_timeLine.ShiftAt(s->Position());
                    int64_t dt = t - rtMax;
                    // An unchanged positive error means the last step did not move the read point
                    // usefully, so one second's worth of bytes is stepped back instead.
                    if (dt > 0 && dt == prevDt)
                        dt = 10000000;
                    // Accepted either inside the band or when the stamps cross from after the
                    // target to before it.
                    if ((rtMin <= t && t <= rtMax) || (prevDt != NoTime && prevDt > 0 && dt < 0)) {
                        minPos = std::min(minPos, s->Position());
                        break;
                    }
                    // Moves by the error's share of the file: 2 s late in a 100 s, 1,000,000,000
                    // byte file steps back 20,000,000 bytes; an early stamp moves forward.
                    s->Seek(s->Position() - int64_t(double(dt) / double(duration) * double(len)));
                    prevDt = dt;
                }
            }
        }
    }

    if (minPos != INT64_MAX) {
        seekPos = minPos;
    } else {
        // The time stamps do not follow the byte positions: estimate from the byte rate and
        // shift the time line so that the packets there count from rt.
        rt -= kPreroll;
        seekPos = int64_t(double(rt) / double(duration) * double(len));
        s->Seek(seekPos);
        const int64_t next = s->FindNextPts(masterKey);
        // The time base makes the first master stamp at this position count as rt; the shift adds
        // clock restarts met before it on the time line.
        m_timeBase.store(s->firstPts() + next + m_timeLine.ShiftAt(s->Position()) - rt);
    }
    s->Seek(seekPos);
}

bool CMpegSplitterFilter::RunDemux()
{
    CMpegSplitterFile* s = m_scanner.get();
    // A zero time base falls back to the scanner's first time stamp as the offset subtracted from
    // transport and PVA stamps.
    const int64_t offset = m_timeBase.load() != 0 ? m_timeBase.load() : s->firstPts();
    if (m_windowStart.load() != 0)
        SeekDemux(m_windowStart.load());
    // The time line restarts at the position the seek left, so Place counts program stream stamps
    // from here.
    m_timeLine.SetOrigin(offset);
    m_timeLine.Restart(s->Position());

    // The loop ends when the current time reaches the window's end, a command is pending, or a
    // step returns a failure.
    const int64_t windowEnd = m_windowStart.load() + m_windowLength.load();
    HRESULT hr = S_OK;
    while (Succeeded(hr) && !CommandPending()) {
        if (m_currentTime.load() >= windowEnd)
            break;
        // Any result other than S_OK skips this round; S_FALSE keeps the loop going, while a
        // failure ends it through the loop test.
        hr = s->WaitForData(512000, 1);
        if (hr != S_OK)
            continue;
        // Transport and PVA packets subtract the offset themselves; program stream packets are
        // placed by the time line.
        switch (s->kind()) {
        case kTransportStream: hr = DemuxTransportPacket(offset); break;
        case kPvaStream: hr = DemuxPvaPacket(offset); break;
        default: hr = DemuxProgramPacket(); break;
        }
        // Nothing usable yet: a growing source may still deliver it. A complete source has
        // nothing to wait for; the next call resynchronises at the next start code.
        if (hr == S_FALSE && s->IsStreaming())
            WaitForCommand(200);
    }
    // Scrambled content stops demuxing and is reported; the hook still returns true.
    if (hr == VFW_E_ENCRYPTED) {
        m_lastError.store(hr);
        NotifyEvent(EC_ERRORABORT, intptr_t(hr), 0);
    }
    return true;
}

HRESULT CMpegSplitterFilter::RoutePayload(StreamKey key, int64_t end, int64_t start)
{
    CMpegSplitterFile* s = m_scanner.get();
    auto p = std::make_unique<Packet>();
    // A timed packet is a sync point lasting one unit; an untimed one is marked appendable.
    const bool timed = start != NoTime;
    p->trackNumber = key;
    p->syncPoint = timed;
    p->appendable = !timed;
    if (timed) {
        p->startTime = start;
        p->endTime = start + 1;
    }
    // The payload runs from the current position to end, cut at the source length; a zero or
    // negative count routes an empty packet.
    end = std::min(end, s->Length());
    const int64_t n = end - s->Position();
    if (n > 0) {
        p->data.resize(size_t(n));
        if (s->ReadBytes(p->data.data(), n) != S_OK)
            return S_OK;  // the end of the source came first
    }
    // Only failures pass through; S_FALSE and other success codes become S_OK, so they do not stop
    // RunDemux.
    const HRESULT hr = RoutePacket(std::move(p));
    return Failed(hr) ? hr : S_OK;
}

HRESULT CMpegSplitterFilter::DemuxProgramPacket()
{
    CMpegSplitterFile* s = m_scanner.get();
    uint8_t code = 0;
    // Gives up with S_FALSE after 65,536 bytes without a start code.
    if (!s->NextStartCode(code, 65536))
        return S_FALSE;
    // The position is taken back over the four start code bytes, so start is where the pack or PES
    // header begins.
    const int64_t start = s->Position() - 4;
    // Pack clocks go to the time line with the byte rate; an MPEG-1 clock of 90,000 ticks becomes
    // 90,000 × 10,000 / 90 = 10,000,000, one second.
    if (code == 0xBA) {
        PackHeader h;
        if (!s->ReadPackHeader(h))
            return S_FALSE;
        // MPEG-1 packs give the clock in 90 kHz ticks, MPEG-2 packs in 100 ns.
        m_timeLine.OnPack(start, h.kind == 1 ? h.scr * 10000 / 90 : h.scr, h.bitrate / 8);
        return S_OK;
    }
    if (code == 0xBB) {
        SystemHeader h;
        return s->ReadSystemHeader(h) ? S_OK : S_FALSE;
    }
    // Codes that carry no stream return S_OK, and the next call goes on searching from here.
    if (!IsPesId(code))
        return S_OK;
    PesHeader h;
    // An unreadable header or a zero length gives S_FALSE, which on a complete source just
    // continues scanning.
    if (!s->ReadPesHeader(h, code) || h.length == 0)
        return S_FALSE;
    // Only MPEG-2 headers carry the scrambling bits checked here; the error ends RunDemux.
    if (h.kind == 2 && h.scrambling)
        return VFW_E_ENCRYPTED;
    const int64_t payload = s->Position();
    const StreamKey key = s->ClassifyPacket(0, code, h.length);
    HRESULT hr = S_OK;
    if (FindOutput(key))
        hr = RoutePayload(key, payload + h.length, h.hasPts ? m_timeLine.Place(start, h.pts) : NoTime);
    // The payload is skipped whether or not a pin took it, keeping the read point on the next
    // header.
    s->Seek(payload + h.length);
    return hr;
}

HRESULT CMpegSplitterFilter::DemuxTransportPacket(int64_t offset)
{
    CMpegSplitterFile* s = m_scanner.get();
    TsPacketHeader h;
    if (!s->ReadTsHeader(h, true))
        return S_FALSE;
    const int64_t payload = s->Position();
    // Table parsing moves the read point, so it is put back at the payload start afterwards.
    if (h.payload && h.payloadStart) {
        s->ParseProgramTables(h);
        s->Seek(payload);
    }
    HRESULT hr = S_OK;
    // PIDs below 16 and PID 8191 are left out, and scrambled packets carry no readable payload.
    if (h.payload && h.pid >= 16 && h.pid <= 8190 && !h.scrambling) {
        uint8_t pesId = 0;
        uint8_t code = 0;
        PesHeader pes;
        bool hasPts = false;
        // A PES header is looked for only where a payload starts and within four bytes; otherwise
        // the whole payload is data and the read point returns to its start.
        if (h.payloadStart && s->NextStartCode(code, 4) && s->ReadPesHeader(pes, code)) {
            if (pes.kind == 2 && pes.scrambling)
                return VFW_E_ENCRYPTED;
            pesId = code;
            hasPts = pes.hasPts;
        } else {
            s->Seek(payload);
        }
        // Bytes left after any PES header, never below zero; the count helps the scanner classify
        // the packet.
        const int64_t left = std::max<int64_t>(0, h.payloadBytes - (s->Position() - payload));
        const StreamKey key = s->ClassifyPacket(uint16_t(h.pid), pesId, left);
        if (FindOutput(key))
            hr = RoutePayload(key, payload + h.payloadBytes, hasPts ? pes.pts - offset : NoTime);
    }
    // Always continues at the next packet's start, whatever was read or routed.
    s->Seek(h.next);
    return hr;
}

HRESULT CMpegSplitterFilter::DemuxPvaPacket(int64_t offset)
{
    CMpegSplitterFile* s = m_scanner.get();
    PvaHeader h;
    if (!s->ReadPvaHeader(h, true))
        return S_FALSE;
    const int64_t payload = s->Position();
    HRESULT hr = S_OK;
    // PVA stream 1 maps to key 0xE0 and stream 2 to 0xC0; any other id gives key 0 and is skipped.
    const StreamKey key = h.streamId == 1 ? 0xE0 : h.streamId == 2 ? 0xC0 : 0;
    if (key && FindOutput(key))
        hr = RoutePayload(key, payload + h.length, h.hasPts != 0 ? h.pts - offset : NoTime);
    s->Seek(payload + h.length);
    return hr;
}

// -- Stream selection -----------------------------------------------------------------------

HRESULT CMpegSplitterFilter::Count(int32_t* streams)
{
    if (!streams)
        return E_POINTER;
    // Counts every stream the scanner found, not only those with a pin; zero before BuildOutputs.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    *streams = 0;
    if (m_scanner)
        for (int kind = 0; kind < kStreamKindCount; ++kind)
            *streams += int32_t(m_scanner->StreamCount(kind));
    return S_OK;
}

bool CMpegSplitterFilter::StreamAt(int32_t index, SplitterStream* stream, int* kind)
{
    if (!m_scanner || index < 0)
        return false;
    // The index runs through the kinds in order: with 2 video and 3 audio streams, index 3 is
    // audio stream 1. Callers hold m_lock.
    for (int k = 0; k < kStreamKindCount; ++k) {
        const std::vector<SplitterStream> list = m_scanner->Streams(k);
        if (size_t(index) < list.size()) {
            *stream = list[size_t(index)];
            *kind = k;
            return true;
        }
        index -= int32_t(list.size());
    }
    return false;
}

HRESULT CMpegSplitterFilter::Info(int32_t index, CMediaType* type, uint32_t* flags, uint32_t* lcid, uint32_t* group,
                                  std::string* name)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    SplitterStream s;
    int kind = 0;
    // An out-of-range index still returns S_OK and leaves every output untouched.
    if (!StreamAt(index, &s, &kind))
        return S_OK;
    if (type)
        *type = s.mediaType;
    // A stream counts as enabled when it currently has a pin.
    if (flags)
        *flags = FindOutput(s.Key()) ? AMSTREAMSELECTINFO_ENABLED | AMSTREAMSELECTINFO_EXCLUSIVE : 0;
    // On HDMV input, subtitle stream pid 1 is the "No subtitles" entry and gets locale -1; every
    // other stream gets 0.
    if (lcid) {
        *lcid = 0;
        if (kind == kSubpictureStream && s.pid == 1 && m_scanner->hdmvInput())
            *lcid = uint32_t(-1);
    }
    if (group)
        *group = uint32_t(kind);
    if (name) {
        if (kind == kSubpictureStream && s.pid == 1 && m_scanner->hdmvInput()) {
            *name = "No subtitles";
        } else {
            const std::string desc = StreamDescription(s.mediaType);
            const char* typeName = nullptr;
            TsProgram program;
            int entry = 0;
            // The program table's stream type is looked up only for streams with a PID, and serves
            // only when the media type gives no description.
            if (s.pid && m_scanner->ProgramOfPid(s.pid, &program, &entry))
                typeName = StreamTypeName(program.entries[size_t(entry)].streamType);
            // Every name ends with PID, PES id and sub id in hex, such as "Audio (1100,bd,00)" for
            // PID 0x1100, id 0xBD, sub id 0.
            if (!desc.empty())
                *name = Format("%s (%04x,%02x,%02x)", desc.c_str(), s.pid, s.pesId, s.subId);
            else if (typeName)
                *name = Format("%s - %s (%04x,%02x,%02x)", KindWord(kind), typeName, s.pid, s.pesId, s.subId);
            else
                *name = Format("%s (%04x,%02x,%02x)", KindWord(kind), s.pid, s.pesId, s.subId);
        }
    }
    return S_OK;
}

HRESULT CMpegSplitterFilter::Enable(int32_t index, uint32_t flags)
{
    // Only enabling is supported; a request to disable returns E_NOTIMPL.
    if (!(flags & AMSTREAMSELECTENABLE_ENABLE))
        return E_NOTIMPL;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    SplitterStream chosen;
    int kind = 0;
    if (!StreamAt(index, &chosen, &kind))
        return S_FALSE;

    // The pin of the chosen kind, found from the first stream that has one, is moved to the chosen
    // stream; no pin of that kind means nothing moves.
    for (const SplitterStream& s : m_scanner->Streams(kind)) {
        if (!FindOutput(s.Key()))
            continue;
        const HRESULT hr = RetargetOutput(s.Key(), chosen.Key(), &chosen.mediaType);
        if (Failed(hr))
            return hr;
        break;
    }

    // A transport program switches as a whole: the other kinds follow to the streams listed
    // first in the chosen stream's program.
    TsProgram program;
    int entry = 0;
    // The follow-up applies only to non-HDMV transport streams whose chosen stream has a PID
    // inside a known program.
    if (m_scanner->kind() == kTransportStream && !m_scanner->hdmvInput() && chosen.pid &&
        m_scanner->ProgramOfPid(chosen.pid, &program, &entry)) {
        for (int other = 0; other < kStreamKindCount; ++other) {
            if (other == kind)
                continue;
            const std::vector<SplitterStream> list = m_scanner->Streams(other);
            const SplitterStream* pinned = nullptr;
            // The last stream of the kind holding a pin is the one moved; the pointer stays valid
            // while list lives.
            for (const SplitterStream& s : list)
                if (FindOutput(s.Key()))
                    pinned = &s;
            if (!pinned)
                continue;
            // The program's entries are walked in order and the first whose PID is a stream of
            // this kind wins; retarget failures here are ignored.
            for (const TsProgram::Entry& e : program.entries) {
                if (!e.pid)
                    continue;
                auto it = std::find_if(list.begin(), list.end(), [&](const SplitterStream& s) { return s.pid == e.pid; });
                if (it != list.end()) {
                    if (it->Key() != pinned->Key())
                        RetargetOutput(pinned->Key(), it->Key(), &it->mediaType);
                    break;
                }
            }
        }
    }
    return S_OK;
}

// -- Stream descriptions --------------------------------------------------------------------

const char* CMpegSplitterFilter::StreamTypeName(uint32_t streamType)
{
    // Maps transport stream type codes to names; unknown codes give null, which Info treats as no
    // name.
    switch (streamType) {
    case 1: return "MPEG-1";
    case 2: return "MPEG-2";
    case 3: return "MPEG-1";
    case 4: return "MPEG-2";
    case 27: return "H264";
    case 128: return "LPCM";
    case 129: return "Dolby Digital";
    case 130: return "DTS";
    case 131: return "Dolby TrueHD";
    case 132: return "Dolby Digital Plus";
    case 133: return "DTS-HD High Resolution Audio";
    case 134: return "DTS-HD Master Audio";
    case 144: return "Presentation Graphics Stream";
    case 145: return "Interactive Graphics Stream";
    case 146: return "Subtitle";
    case 161: return "Secondary Dolby Digital Plus";
    case 162: return "Secondary DTS-HD High Resolution Audio";
    case 234: return "VC-1";
    default: return nullptr;
    }
}

// Builds "Group - item, item", e.g. "Audio - Dolby Digital, 48.0 kHz, 6 chn"; returns empty when
// the major type is not video, audio or subtitle or no item is found, so subtitle types always
// yield empty here.
std::string CMpegSplitterFilter::StreamDescription(const CMediaType& mt)
{
    const char* group = GroupWord(mt.majortype);
    if (!group)
        return {};
    std::vector<std::string> items;

    if (mt.majortype == MEDIATYPE_Video) {
        const BitmapInfoHeader* bih = mt.VideoBitmapHeader();
        int32_t width = 0, height = 0;
        int64_t frameDuration = 0;
        uint32_t bitrate = 0;
        if (mt.formattype == FORMAT_MPEGVideo) {
            items.push_back("MPEG");
            if (const auto* vi = mt.FormatAs<VideoInfoHeader>()) {
                frameDuration = vi->AvgTimePerFrame;
                bitrate = vi->dwBitRate;
            }
        } else if (mt.formattype == FORMAT_MPEG2Video) {
            const auto* vi = mt.FormatAs<Mpeg2VideoInfo>();
            const uint32_t fourcc = bih ? bih->biCompression : 0;
            // The four-character code is compared in both cases; another nonzero code is shown as
            // its text, and none means plain MPEG-2.
            const bool avc = fourcc == FourCC('A', 'V', 'C', '1') || fourcc == FourCC('a', 'v', 'c', '1');
            if (avc)
                items.push_back("AVC (H.264)");
            else if (fourcc)
                items.push_back(FourCCText(fourcc));
            else
                items.push_back("MPEG2");
            if (vi) {
                frameDuration = vi->hdr.AvgTimePerFrame;
                bitrate = vi->hdr.dwBitRate;
                const uint32_t profile = vi->dwProfile, level = vi->dwLevel;
                if (avc) {
                    switch (profile) {
                    case 0: break;
                    case 44: items.push_back("CAVLC Profile"); break;
                    case 66: items.push_back("Baseline Profile"); break;
                    case 77: items.push_back("Main Profile"); break;
                    case 88: items.push_back("Extended Profile"); break;
                    case 100: items.push_back("High Profile"); break;
                    case 110: items.push_back("High 10 Profile"); break;
                    case 122: items.push_back("High 4:2:2 Profile"); break;
                    case 244: items.push_back("High 4:4:4 Profile"); break;
                    default: items.push_back(Format("Profile %u", profile)); break;
                    }
                } else {
                    switch (profile) {
                    case 0: break;
                    case 1: items.push_back("Simple Profile"); break;
                    case 2: items.push_back("Main Profile"); break;
                    case 3: items.push_back("SNR Scalable Profile"); break;
                    case 4: items.push_back("Spatially Scalable Profile"); break;
                    case 5: items.push_back("High Profile"); break;
                    default: items.push_back(Format("Profile %u", profile)); break;
                    }
                }
                // Levels 1 to 4 get the named levels for AVC too; other AVC levels are tenths, so
                // 41 becomes "Level 4.1".
                switch (level) {
                case 0: break;
                case 1: items.push_back("Low Level"); break;
                case 2: items.push_back("Main Level"); break;
                case 3: items.push_back("High1440 Level"); break;
                case 4: items.push_back("High Level"); break;
                default:
                    items.push_back(avc ? Format("Level %1.1f", level / 10.0) : Format("Level %u", level));
                    break;
                }
            }
        } else if (mt.formattype == FORMAT_VideoInfo2) {
            const uint32_t fourcc = bih ? bih->biCompression : 0;
            if (fourcc == FourCC('W', 'V', 'C', '1') || fourcc == FourCC('w', 'v', 'c', '1'))
                items.push_back("VC-1");
            else if (fourcc)
                items.push_back(FourCCText(fourcc));
            if (const auto* vi = mt.FormatAs<VideoInfoHeader2>()) {
                frameDuration = vi->AvgTimePerFrame;
                bitrate = vi->dwBitRate;
            }
        } else if (mt.subtype == MEDIASUBTYPE_DVD_SUBPICTURE) {
            items.push_back("DVD Sub Picture");
        } else if (mt.subtype == MEDIASUBTYPE_SVCD_SUBPICTURE) {
            items.push_back("SVCD Sub Picture");
        } else if (mt.subtype == MEDIASUBTYPE_CVD_SUBPICTURE) {
            items.push_back("CVD Sub Picture");
        }
        if (bih) {
            width = bih->biWidth;
            height = bih->biHeight;
        }
        if (width && height)
            items.push_back(Format("%dx%d", width, height));
        // Frame rate is 10,000,000 divided by the frame duration: 400,000 gives "25.000 fps" and
        // 417,083 about "23.976 fps".
        if (frameDuration > 0)
            items.push_back(Format("%.3f fps", 10000000.0 / double(frameDuration)));
        if (bitrate)
            items.push_back(BitrateText(bitrate));
    } else if (mt.majortype == MEDIATYPE_Audio) {
        // Audio is described only with a WaveFormatEx block; any other format leaves no items and
        // so an empty description.
        const auto* wfe = mt.formattype == FORMAT_WaveFormatEx ? mt.FormatAs<WaveFormatEx>() : nullptr;
        if (wfe) {
            if (mt.subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO) {
                items.push_back("DVD LPCM");
            } else if (mt.subtype == MEDIASUBTYPE_HDMV_LPCM_AUDIO) {
                items.push_back("HDMV LPCM");
            } else {
                switch (wfe->wFormatTag) {
                case WAVE_FORMAT_DTS: items.push_back("DTS"); break;
                case WAVE_FORMAT_DOLBY_AC3: items.push_back("Dolby Digital"); break;
                case WAVE_FORMAT_MPEG: {
                    int layer = 0;
                    // The lowest set flag decides the layer: bit 1 is layer 1, bit 2 layer 2, bit
                    // 4 layer 3; none gives 0.
                    if (const auto* mp = mt.FormatAs<Mpeg1WaveFormat>())
                        layer = mp->fwHeadLayer & 1 ? 1 : mp->fwHeadLayer & 2 ? 2 : mp->fwHeadLayer & 4 ? 3 : 0;
                    items.push_back(Format("MPEG1 - Layer %d", layer));
                    break;
                }
                case WAVE_FORMAT_MPEGLAYER3: items.push_back("MP3"); break;
                case WAVE_FORMAT_AAC: items.push_back("AAC"); break;
                case WAVE_FORMAT_PS2_PCM: items.push_back("PS2 PCM"); break;
                case WAVE_FORMAT_PS2_ADPCM: items.push_back("PS2 ADPCM"); break;
                default: break;
                }
            }
            if (wfe->nSamplesPerSec)
                items.push_back(Format("%.1f kHz", wfe->nSamplesPerSec / 1000.0));
            if (wfe->nChannels)
                items.push_back(Format("%d chn", wfe->nChannels));
            if (wfe->wBitsPerSample)
                items.push_back(Format("%d bit", wfe->wBitsPerSample));
            // Bytes per second times eight: 48,000 gives 384,000 bits, shown as "384.0 kbit/s".
            if (wfe->nAvgBytesPerSec)
                items.push_back(BitrateText(int64_t(wfe->nAvgBytesPerSec) * 8));
        }
    }

    if (items.empty())
        return {};
    // Items are joined with commas after the group word.
    std::string desc = std::string(group) + " - ";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            desc += ", ";
        desc += items[i];
    }
    return desc;
}
