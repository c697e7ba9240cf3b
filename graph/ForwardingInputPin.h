// CForwardingInputPin: an input pin with nothing of its own but the push transport's checks
// and flags (CBaseInputPin). It hands the type check, each sample and the end of the stream to
// its filter, and passes flushes, new segments and (unless the filter takes it) the end of the
// stream on to the filter's outputs, after the filter has forgotten what it holds. A filter
// writes only its own part: what a sample means to it.
//
//   BeginFlush:  flag set (samples refused), then each output passes it on (freeing a
//                delivery that waits downstream)
//   EndFlush:    reset, then each output passes it on, then the flag is cleared
//   NewSegment:  recorded, reset, then each output passes it on
//   EndOfStream: checked and marked, then endOfStream, or each output passes it on
//
// Threads: check on the control thread (under the filter lock, as connecting holds it);
// receive and endOfStream on the upstream's streaming thread; reset and the passing on of
// flushes and segments on the thread that drives the upstream. The calls must not wait for
// a streaming thread that waits downstream (BeginFlush frees those only after the outputs
// have passed it on).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "graph/BaseInputPin.h"
#include "graph/BaseOutputPin.h"

class CForwardingInputPin : public CBaseInputPin {
public:
    struct Calls {
        // Whether the pin takes the type: S_OK, else VFW_E_TYPE_NOT_ACCEPTED. Required.
        std::function<HRESULT(const CMediaType& type)> check;
        // A sample that passed the pin's checks (streaming, flushing, end of stream, a type
        // change it carries). Required.
        std::function<HRESULT(IMediaSample* sample)> receive;
        // The end of the stream once marked; empty: each connected output passes it on.
        std::function<HRESULT()> endOfStream;
        // The filter forgets what it holds of the stream (at EndFlush and NewSegment); may be
        // empty.
        std::function<void()> reset;
        // Where flushes, segments and the end of the stream go on (borrowed, owned by the
        // same filter); an unconnected one is passed over.
        std::vector<CBaseOutputPin*> outputs;
    };

    CForwardingInputPin(CBaseFilter* filter, std::recursive_mutex& lock, std::string name, Calls calls);

    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    const Calls m_calls;
};
