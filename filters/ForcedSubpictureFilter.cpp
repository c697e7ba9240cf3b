/*
 * Filters a DVD subpicture stream down to its forced units. Receive feeds each sample's bytes to
 * the unit assembler, which hands back whole units with their timing. Each timed unit whose
 * control sequence parses as forced is copied into its own output sample. The media type passes
 * through unchanged. The assembler is cleared when streaming starts and after each flush, so a
 * partial unit never joins bytes from before a seek, and every use of it happens under the receive
 * lock.
 */
#include "filters/ForcedSubpictureFilter.h"

#include <cstring>
#include <vector>

CForcedSubpictureFilter::CForcedSubpictureFilter() : CTransformFilter("Forced Subpictures", CLSID_ForcedSubpictureFilter) {}

HRESULT CForcedSubpictureFilter::CheckInputType(const CMediaType& in)
{
    return in.subtype == MEDIASUBTYPE_DVD_SUBPICTURE ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CForcedSubpictureFilter::CheckTransform(const CMediaType& in, const CMediaType& out)
{
    return in.subtype == out.subtype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CForcedSubpictureFilter::DecideBufferSize(IMemAllocator* allocator, AllocatorProperties*)
{
    AllocatorProperties asked;
    asked.cBuffers = 4;
    asked.cbBuffer = kBufferBytes;
    asked.cbAlign = 1;
    asked.cbPrefix = 0;
    AllocatorProperties actual;
    const HRESULT hr = allocator->SetProperties(asked, &actual);
    if (Failed(hr))
        return hr;
    // Buffers smaller than one whole unit are refused, because Receive copies each unit into a
    // single sample and skips any unit that does not fit.
    return actual.cbBuffer < kBufferBytes ? E_FAIL : S_OK;
}

HRESULT CForcedSubpictureFilter::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    // Only the input's own type is offered, and nothing is offered until the input is connected.
    if (position > 0 || !m_input->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    *type = m_input->CurrentMediaType();
    return S_OK;
}

HRESULT CForcedSubpictureFilter::Transform(IMediaSample*, IMediaSample*)
{
    return S_FALSE;  // Receive delivers whole units itself
}

HRESULT CForcedSubpictureFilter::StartStreaming()
{
    std::lock_guard receive(m_receiveLock);
    m_assembler.Clear();
    return S_OK;
}

HRESULT CForcedSubpictureFilter::EndFlush()
{
    {
        std::lock_guard receive(m_receiveLock);
        m_assembler.Clear();
    }
    return CTransformFilter::EndFlush();
}

HRESULT CForcedSubpictureFilter::Receive(IMediaSample* sample)
{
    std::lock_guard receive(m_receiveLock);
    uint8_t* data = nullptr;
    // With no connected output or no data, the sample is dropped and S_OK is returned, so upstream
    // keeps streaming.
    if (!m_output->GetConnected() || Failed(sample->GetPointer(&data)) || !data)
        return S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = Succeeded(sample->GetTime(&start, &stop));
    std::vector<SubpictureUnitAssembler::Unit> units;
    m_assembler.Add(data, size_t(sample->GetActualDataLength()), timed, start, &units);
    for (const SubpictureUnitAssembler::Unit& u : units) {
        SubpictureControl control;
        // Untimed units, units whose control sequence does not parse and units that are not forced
        // are all dropped.
        if (!u.timed || !ParseSubpictureControl(u.data.data(), u.data.size(), &control) || !control.forced)
            continue;
        ComPtr<IMediaSample> out;
        if (m_output->GetDeliveryBuffer(&out) != S_OK || !out)
            return S_OK;  // stopping
        uint8_t* buffer = nullptr;
        out->GetPointer(&buffer);
        if (!buffer || out->GetSize() < int32_t(u.data.size()))
            continue;
        std::memcpy(buffer, u.data.data(), u.data.size());
        out->SetActualDataLength(int32_t(u.data.size()));
        // The stop is one tick after the start, so the sample marks only where the unit begins.
        const REFERENCE_TIME unitStart = u.time, unitStop = u.time + 1;
        out->SetTime(&unitStart, &unitStop);
        out->SetSyncPoint(true);
        const HRESULT hr = m_output->Deliver(out.Get());
        // A failed delivery ends the loop, and the later units assembled from this sample are not
        // delivered.
        if (Failed(hr))
            return hr;
    }
    return S_OK;
}
