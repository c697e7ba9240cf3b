// CSubtitleTextSink: the end of a DVD subpicture stream whose subtitles become text. Its one
// input ("Text") takes the splitter's subpicture payloads, gathers whole units, times each by
// its control sequences (shown from its start command to its stop command, or until the next
// unit; the last such unit at most 5 s) and hands it to a SubtitleTextReader, which reads it on threads of its own. A unit
// whose control sequences are damaged is skipped with a warning.
//
// The entry's title times map onto the output's time line: `origin` + (time - trim start);
// what lies outside the trim window is left out, and a subtitle across its edge is cut there.
// At the end of the stream EC_COMPLETE is posted (the reader may still be reading: its
// Finish waits for that).
//
// Threads: SetWindow on the control thread while stopped; the pin receives on the splitter's
// delivery thread, which alone touches the unit state (reset while stopped).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "filters/SubpictureUnits.h"
#include "graph/BaseFilter.h"
#include "graph/ForwardingInputPin.h"

class SubtitleTextReader;

constexpr Guid CLSID_SubtitleTextSink = MakeGuid(0x3E0D9A71, 0x58C2, 0x4B1F, 0x8D47, 0x1A6C2E9F0B35ull);

class CSubtitleTextSink : public CBaseFilter {
public:
    // `reader` is borrowed; it outlives the filter's streaming.
    explicit CSubtitleTextSink(SubtitleTextReader* reader);
    ~CSubtitleTextSink() override;

    void SetWindow(int64_t origin, int64_t trimStart, int64_t trimStop);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    HRESULT Pause() override;

    // Units seen with control sequences that could not be read (delivery thread; for checks
    // once the stream has ended).
    int64_t DamagedUnits() const { return m_damaged; }

private:
    HRESULT Receive(IMediaSample* sample);
    HRESULT EndOfStream();
    // The unit shown from `start` to `stop` on the title's time line, into the reader.
    void Pass(std::vector<uint8_t> unit, int64_t start, int64_t stop);

    SubtitleTextReader* m_reader;
    std::unique_ptr<CForwardingInputPin> m_pin;
    int64_t m_origin = 0;  // changed only while stopped
    int64_t m_trimStart = 0;
    int64_t m_trimStop = INT64_MAX;

    // -- The delivery thread's (reset while stopped).
    SubpictureUnitAssembler m_assembler;
    bool m_pending = false;  // a unit without a stop command, shown until the next one
    std::vector<uint8_t> m_pendingUnit;
    int64_t m_pendingStart = 0;
    int64_t m_damaged = 0;
};
