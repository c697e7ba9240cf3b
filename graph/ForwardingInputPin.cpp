/*
 * Each call runs the base pin's handling first, then the filter's calls, then the connected
 * outputs. A refused sample or end of stream stops there, but flushes and segments reach
 * downstream whatever the base pin returned.
 */
#include "graph/ForwardingInputPin.h"

CForwardingInputPin::CForwardingInputPin(CBaseFilter* filter, std::recursive_mutex& lock, std::string name,
                                         Calls calls)
    : CBaseInputPin(filter, lock, std::move(name)), m_calls(std::move(calls))
{
}

HRESULT CForwardingInputPin::CheckMediaType(const CMediaType& type)
{
    return m_calls.check(type);
}

HRESULT CForwardingInputPin::Receive(IMediaSample* sample)
{
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // S_FALSE returns here as well as failures, so the filter sees only samples the base pin
    // accepted.
    if (hr != S_OK)
        return hr;
    return m_calls.receive(sample);
}

HRESULT CForwardingInputPin::EndOfStream()
{
    const HRESULT hr = CBaseInputPin::EndOfStream();
    if (hr != S_OK)
        return hr;
    // A filter that takes the end of stream passes it on itself; the outputs are not touched here.
    if (m_calls.endOfStream)
        return m_calls.endOfStream();
    for (CBaseOutputPin* out : m_calls.outputs)
        if (out->GetConnected())
            out->DeliverEndOfStream();
    return S_OK;
}

HRESULT CForwardingInputPin::BeginFlush()
{
    const HRESULT hr = CBaseInputPin::BeginFlush();
    for (CBaseOutputPin* out : m_calls.outputs)
        if (out->GetConnected())
            out->DeliverBeginFlush();
    return hr;
}

HRESULT CForwardingInputPin::EndFlush()
{
    if (m_calls.reset)
        m_calls.reset();
    for (CBaseOutputPin* out : m_calls.outputs)
        if (out->GetConnected())
            out->DeliverEndFlush();
    return CBaseInputPin::EndFlush();
}

HRESULT CForwardingInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    HRESULT hr = CBaseInputPin::NewSegment(start, stop, rate);
    if (m_calls.reset)
        m_calls.reset();
    for (CBaseOutputPin* out : m_calls.outputs)
        if (out->GetConnected())
            if (const HRESULT passed = out->DeliverNewSegment(start, stop, rate); Failed(passed))
                hr = passed;
    return hr;
}
