/*
 * Implements the input side of the push transport. The pin hands out an allocator or accepts one
 * from its peer, checks each sample against its connection and streaming state, and tracks a
 * flushing flag and an end-of-stream flag. Receive and EndOfStream both go through CheckStreaming,
 * so the order of its tests decides which state wins. EndFlush, Inactive and BreakConnect clear
 * the flags that CheckStreaming reads.
 */
#include "graph/BaseInputPin.h"

#include "graph/BaseFilter.h"
#include "graph/MemAllocator.h"

CBaseInputPin::CBaseInputPin(CBaseFilter* filter, std::recursive_mutex& lock, std::string name)
    : CBasePin(filter, lock, std::move(name), PinDirection::Input)
{
}

CBaseInputPin::~CBaseInputPin() = default;

HRESULT CBaseInputPin::GetAllocator(ComPtr<IMemAllocator>* allocator)
{
    if (!allocator)
        return E_POINTER;
    std::lock_guard lock(m_lock);
    // The allocator is created on the first request and kept, so later calls return the same one
    // until NotifyAllocator replaces it or BreakConnect resets it.
    if (!m_allocator)
        m_allocator = ComPtr<IMemAllocator>(new CMemAllocator());
    *allocator = m_allocator;
    return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, bool readOnly)
{
    if (!allocator)
        return E_POINTER;
    std::lock_guard lock(m_lock);
    m_allocator = ComPtr<IMemAllocator>(allocator);
    m_readOnly = readOnly;
    return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(AllocatorProperties* props)
{
    (void)props;
    return E_NOTIMPL;
}

// Order matters: an unconnected pin reports VFW_E_NOT_CONNECTED even when stopped, and a flushing
// pin returns S_FALSE before end of stream is checked, so samples that arrive during a flush are
// turned away quietly rather than rejected.
HRESULT CBaseInputPin::CheckStreaming()
{
    if (!GetConnected())
        return VFW_E_NOT_CONNECTED;
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    if (IsFlushing())
        return S_FALSE;
    if (IsAtEndOfStream())
        return VFW_E_SAMPLE_REJECTED_EOS;
    return S_OK;
}

HRESULT CBaseInputPin::Receive(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    CMediaType changed;
    // Only a sample that carries a media type changes the pin's type. Any result from
    // CheckMediaType other than S_OK rejects the sample.
    if (sample->GetMediaType(&changed) == S_OK) {
        if (CheckMediaType(changed) != S_OK)
            return VFW_E_INVALIDMEDIATYPE;
        const HRESULT set = SetMediaType(changed);
        if (Failed(set))
            return set;
    }
    return S_OK;
}

HRESULT CBaseInputPin::ReceiveMultiple(IMediaSample* const* samples, int32_t count, int32_t* processed)
{
    if (!samples || !processed)
        return E_POINTER;
    *processed = 0;
    HRESULT hr = S_OK;
    // Stops at the first sample whose Receive is not S_OK, including S_FALSE during a flush.
    // *processed counts only the samples accepted before it, e.g. 3 of 5 when the fourth is
    // refused.
    for (int32_t i = 0; i < count; ++i) {
        hr = Receive(samples[i]);
        if (hr != S_OK)
            break;
        ++*processed;
    }
    return hr;
}

HRESULT CBaseInputPin::ReceiveCanBlock() { return S_OK; }

HRESULT CBaseInputPin::EndOfStream()
{
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    m_atEndOfStream.store(true, std::memory_order_release);
    return S_OK;
}

HRESULT CBaseInputPin::BeginFlush()
{
    m_flushing.store(true, std::memory_order_release);
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush()
{
    // Clearing end of stream here lets a pin that reached its end accept samples again once the
    // flush is over.
    m_atEndOfStream.store(false, std::memory_order_release);
    m_flushing.store(false, std::memory_order_release);
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect()
{
    // The allocator is decommitted and dropped, so the next connection gets one again from
    // GetAllocator or NotifyAllocator.
    if (m_allocator) {
        m_allocator->Decommit();
        m_allocator.Reset();
    }
    m_readOnly = false;
    // A disconnected pin is neither flushing nor at its end.
    m_flushing.store(false, std::memory_order_release);
    m_atEndOfStream.store(false, std::memory_order_release);
    return S_OK;
}

HRESULT CBaseInputPin::Inactive()
{
    m_atEndOfStream.store(false, std::memory_order_release);
    m_flushing.store(false, std::memory_order_release);
    if (m_allocator)
        m_allocator->Decommit();
    return S_OK;
}
