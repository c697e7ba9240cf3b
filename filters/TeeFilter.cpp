/*
 * Splits one YV12 stream into two branches without copying pictures. The input pin checks the type
 * and hands each sample to ReceiveInput, which gives that same sample to DeliverSample on each
 * connected output pin. Each output pin owns a COutputQueue, made in Active and let go in
 * Inactive. End of stream, flushes and new segments go into that queue behind the samples. An
 * output only ever offers or accepts the input's current type, so the input must be connected
 * before an output can be.
 */
#include "filters/TeeFilter.h"

// ---- Input pin

HRESULT CMyTeeFilter::CheckInputType(const CMediaType& type)
{
    // A YV12 video type with a VideoInfo format is required, and then a bitmap height above zero;
    // any other type is refused.
    if (!(type.majortype == MEDIATYPE_Video) || !(type.subtype == MEDIASUBTYPE_YV12) ||
        !(type.formattype == FORMAT_VideoInfo))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const BitmapInfoHeader* bmi = type.VideoBitmapHeader();
    if (!bmi || bmi->biHeight <= 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CMyTeeFilter::ReceiveInput(IMediaSample* sample)
{
    // An unconnected output is skipped, and the delivery result is not looked at, so a branch that
    // fails holds up neither the other branch nor the upstream.
    for (int i = 0; i < 2; ++i) {
        CMyTeeOutputPin* out = Output(i);
        if (out->GetConnected())
            out->DeliverSample(sample);
    }
    return S_OK;
}

// ---- Output pins

CMyTeeOutputPin::CMyTeeOutputPin(CMyTeeFilter* filter, std::string name)
    : CBaseOutputPin(filter, filter->FilterLock(), std::move(name)), m_tee(filter)
{
}

CMyTeeOutputPin::~CMyTeeOutputPin() = default;

HRESULT CMyTeeOutputPin::QueryInterfaceHook(const std::type_info& iid, IUnknown** object)
{
    // A request for IMediaSeeking on a branch gets E_NOINTERFACE and a null object; every other
    // request goes to the base pin.
    if (iid == typeid(IMediaSeeking)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return CBaseOutputPin::QueryInterfaceHook(iid, object);
}

HRESULT CMyTeeOutputPin::CheckMediaType(const CMediaType& type)
{
    // The input type is invalid until the input is connected, and then only an exact match passes.
    const CMediaType input = m_tee->InputType();
    if (!input.IsValid() || !(type == input))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CMyTeeOutputPin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    const CMediaType input = m_tee->InputType();
    // Position 0 is the one type on offer, and only while the input has a valid type.
    if (position > 0 || !input.IsValid())
        return VFW_S_NO_MORE_ITEMS;
    *type = input;
    return S_OK;
}

HRESULT CMyTeeOutputPin::DecideBufferSize(IMemAllocator* allocator, AllocatorProperties* request)
{
    const CMediaType type = CurrentMediaType();
    const BitmapInfoHeader* bmi = type.VideoBitmapHeader();
    AllocatorProperties asked;
    asked.cBuffers = 5;
    // The buffer size is the image size of the connected type; an alignment of 0 from the
    // downstream becomes 1.
    asked.cbBuffer = bmi ? int32_t(bmi->biSizeImage) : 0;
    asked.cbAlign = request->cbAlign > 0 ? request->cbAlign : 1;
    asked.cbPrefix = request->cbPrefix;
    AllocatorProperties actual;
    const HRESULT hr = allocator->SetProperties(asked, &actual);
    if (Failed(hr))
        return hr;
    // An allocator that settles on buffers smaller than one picture makes the connection fail.
    return actual.cbBuffer < asked.cbBuffer ? E_FAIL : S_OK;
}

HRESULT CMyTeeOutputPin::Active()
{
    IPin* peer = GetConnected();
    if (peer) {
        std::unique_ptr<COutputQueue> queue;
        const HRESULT hr = COutputQueue::Create(peer, 5, 5, &queue);
        if (Failed(hr))
            return hr;
        // A Create that succeeds without giving a queue is taken as running out of memory.
        if (!queue)
            return E_OUTOFMEMORY;
        // The pointer is set under the lock because the streaming thread reads it through Queue.
        std::lock_guard lock(m_queueLock);
        m_queue = std::shared_ptr<COutputQueue>(std::move(queue));
    }
    return CBaseOutputPin::Active();
}

HRESULT CMyTeeOutputPin::Inactive()
{
    std::shared_ptr<COutputQueue> queue;
    {
        std::lock_guard lock(m_queueLock);
        // The queue is swapped out under the lock and released outside it, so a delivery never
        // waits on m_queueLock while the queue is torn down.
        queue.swap(m_queue);
    }
    // The downstream is stopped already, so a delivery waiting in the queue for room is let
    // go by the refused downstream result; the queue goes with the last reference (here, or
    // at the end of that delivery).
    queue.reset();
    return CBaseOutputPin::Inactive();
}

std::shared_ptr<COutputQueue> CMyTeeOutputPin::Queue()
{
    std::lock_guard lock(m_queueLock);
    return m_queue;
}

HRESULT CMyTeeOutputPin::DeliverSample(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    // The local reference keeps the queue alive through Receive even if Inactive takes it out of
    // m_queue at the same time.
    std::shared_ptr<COutputQueue> queue = Queue();
    // Without a queue (stopped, or not connected) the sample is dropped with S_OK.
    if (!queue)
        return S_OK;
    return queue->Receive(ComPtr<IMediaSample>(sample));
}

HRESULT CMyTeeOutputPin::DeliverEndOfStream()
{
    // Without a queue the call does nothing; S_OK is returned either way, as in each of the
    // delivery calls below.
    if (std::shared_ptr<COutputQueue> queue = Queue())
        queue->EndOfStream();
    return S_OK;
}

HRESULT CMyTeeOutputPin::DeliverBeginFlush()
{
    if (std::shared_ptr<COutputQueue> queue = Queue())
        queue->BeginFlush();
    return S_OK;
}

HRESULT CMyTeeOutputPin::DeliverEndFlush()
{
    if (std::shared_ptr<COutputQueue> queue = Queue())
        queue->EndFlush();
    return S_OK;
}

HRESULT CMyTeeOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    if (std::shared_ptr<COutputQueue> queue = Queue())
        queue->NewSegment(start, stop, rate);
    return S_OK;
}

// ---- Filter

CMyTeeFilter::CMyTeeFilter()
    : CBaseFilter("Tee", CLSID_MyTee),
      m_output0(std::make_unique<CMyTeeOutputPin>(this, "Output0")),
      m_output1(std::make_unique<CMyTeeOutputPin>(this, "Output1")),
      m_inputPin(std::make_unique<CForwardingInputPin>(
          this, FilterLock(), "Input",
          CForwardingInputPin::Calls{.check = CheckInputType,
                                     .receive = [this](IMediaSample* sample) { return ReceiveInput(sample); },
                                     .endOfStream = {},
                                     .reset = {},
                                     .outputs = {m_output0.get(), m_output1.get()}}))
{
}

CMyTeeFilter::~CMyTeeFilter() = default;

CBasePin* CMyTeeFilter::GetPin(int n)
{
    switch (n) {
    // The input comes first, then the two outputs in the order Output selects them.
    case 0: return m_inputPin.get();
    case 1: return m_output0.get();
    case 2: return m_output1.get();
    default: return nullptr;
    }
}

CMediaType CMyTeeFilter::InputType()
{
    return m_inputPin->CurrentMediaType();
}
