// CCaptionTextSink: an MPEG-2 video stream whose closed captions become text. Its input
// ("Captions") takes the splitter's video payloads and reads only their headers and user data
// (CaptionExtractor); the caption pairs of the chosen channel go through an Eia608Decoder into
// cues. No picture is decoded. Built with `passOn`, it also has an output ("Video") that
// passes every sample on unchanged (the same sample, no copy) to the video decoder, so that a
// conversion reads the captions on the way; without, it ends the stream.
//
// The entry's title times map onto the output's time line as for CSubtitleTextSink:
// `origin` + (time - trim start), cut to the trim window. At the end of the stream the caption
// still shown ends and EC_COMPLETE is posted.
//
// Threads: SetWindow on the control thread while stopped; the input receives (and the output
// delivers) on the splitter's delivery thread, which alone touches the extractor and decoder
// (reset while stopped); Cues and SawCaptions on any thread, under m_cueLock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "filters/CaptionUserData.h"
#include "filters/Eia608Decoder.h"
#include "graph/BaseFilter.h"
#include "graph/ForwardingInputPin.h"

constexpr Guid CLSID_CaptionTextSink = MakeGuid(0x9B27E4C0, 0x6A13, 0x4D85, 0xB2F6, 0x0C4E81D73A59ull);

// The caption channels a title may carry, by the field they travel in.
enum class CaptionChannel {
    CC1,  // field 1
    CC3,  // field 2
};

class CCaptionPassOnPin;

class CCaptionTextSink : public CBaseFilter {
public:
    CCaptionTextSink(CaptionChannel channel, bool passOn = false);
    ~CCaptionTextSink() override;

    void SetWindow(int64_t origin, int64_t trimStart, int64_t trimStop);

    int GetPinCount() override { return m_output ? 2 : 1; }
    CBasePin* GetPin(int n) override;
    HRESULT Pause() override;

    // The cues so far, on the output's time line, in order.
    std::vector<TextCue> Cues() const;
    // Whether the stream carried caption user data at all.
    bool SawCaptions() const;

private:
    HRESULT Receive(IMediaSample* sample);
    HRESULT EndOfStream();
    void Decode(const std::vector<CaptionPair>& pairs);
    void Keep(std::vector<TextCue> cues);

    friend class CCaptionPassOnPin;

    const CaptionChannel m_channel;
    std::unique_ptr<CForwardingInputPin> m_pin;
    std::unique_ptr<CCaptionPassOnPin> m_output;  // with passOn
    int64_t m_origin = 0;  // changed only while stopped
    int64_t m_trimStart = 0;
    int64_t m_trimStop = INT64_MAX;

    // -- The delivery thread's (reset while stopped).
    CaptionExtractor m_extractor;
    Eia608Decoder m_decoder;
    int64_t m_lastTime = 0;  // the latest pair's time

    mutable std::mutex m_cueLock;
    // -- Guarded by m_cueLock.
    std::vector<TextCue> m_cues;
    bool m_sawCaptions = false;
};
