/*
 * Implements the filter state machine and graph plumbing shared by all filters. The state is an
 * atomic that any thread reads without a lock, while transitions, clock, name and graph changes
 * take the recursive filter lock, which lets Run call Pause while already holding it. Stop and
 * Pause walk the connected pins to deactivate or activate them only when leaving or entering
 * Stopped; Run records the start time that StreamTime subtracts from the clock's reading. A filter
 * that is its own clock is kept as a raw pointer, and GetSyncSource and StreamTime accept either
 * form.
 */
#include "graph/BaseFilter.h"

#include "graph/BasePin.h"

CBaseFilter::CBaseFilter(std::string name, const Guid& clsid) : m_clsid(clsid), m_name(std::move(name)) {}

CBaseFilter::~CBaseFilter() = default;

HRESULT CBaseFilter::GetClassID(Guid* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = m_clsid;
    return S_OK;
}

HRESULT CBaseFilter::Stop()
{
    std::lock_guard lock(m_lock);
    HRESULT result = S_OK;
    const FilterState was = State();
    // Stopped first: a streaming thread woken by the pins' deactivation sees it at once.
    m_state.store(FilterState::Stopped, std::memory_order_release);
    // Pins are deactivated only on an actual transition, so a repeated Stop just keeps the state;
    // every connected pin is still deactivated after a failure, and the first failure is returned.
    if (was != FilterState::Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Inactive();
                if (Failed(hr) && Succeeded(result))
                    result = hr;
            }
        }
    }
    return result;
}

HRESULT CBaseFilter::Pause()
{
    std::lock_guard lock(m_lock);
    // Pins are activated only when leaving Stopped; the first failure returns at once, leaving the
    // state unchanged and pins already activated active.
    if (State() == FilterState::Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Active();
                if (Failed(hr))
                    return hr;
            }
        }
    }
    m_state.store(FilterState::Paused, std::memory_order_release);
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME start)
{
    std::lock_guard lock(m_lock);
    // From Stopped, Run passes through Pause first, re-entering the recursive lock; a failed
    // activation leaves the filter Stopped and unstarted.
    if (State() == FilterState::Stopped) {
        const HRESULT hr = Pause();
        if (Failed(hr))
            return hr;
    }
    // The start is stored before Running, so a thread that reads Running with acquire also sees
    // the new start time.
    m_start.store(start, std::memory_order_release);
    m_state.store(FilterState::Running, std::memory_order_release);
    return S_OK;
}

HRESULT CBaseFilter::GetState(uint32_t timeoutMs, FilterState* state)
{
    (void)timeoutMs;
    if (!state)
        return E_POINTER;
    *state = State();
    return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock)
{
    std::lock_guard lock(m_lock);
    // A filter that is the graph's clock (an audio renderer) must not hold a reference to
    // itself, or it would never be freed.
    if (clock && dynamic_cast<IReferenceClock*>(this) == clock) {
        m_clock.Reset();
        m_selfClock = clock;
    } else {
        m_clock = ComPtr<IReferenceClock>(clock);
        m_selfClock = nullptr;
    }
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(ComPtr<IReferenceClock>* clock)
{
    if (!clock)
        return E_POINTER;
    std::lock_guard lock(m_lock);
    *clock = m_clock ? m_clock : ComPtr<IReferenceClock>(m_selfClock);
    return S_OK;
}

HRESULT CBaseFilter::FindPin(const std::string& name, ComPtr<IPin>* pin)
{
    if (!pin)
        return E_POINTER;
    *pin = nullptr;
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* p = GetPin(i);
        if (p && p->Name() == name) {
            *pin = ComPtr<IPin>(p);
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::JoinFilterGraph(IGraphBuilder* graph, const std::string& name)
{
    std::lock_guard lock(m_lock);
    m_graph.store(graph, std::memory_order_release);
    // The event sink is the graph itself when it implements IMediaEventSink; otherwise NotifyEvent
    // fails with E_UNEXPECTED.
    m_sink.store(graph ? dynamic_cast<IMediaEventSink*>(graph) : nullptr, std::memory_order_release);
    // Leaving a graph (null) keeps the old name.
    if (graph)
        m_name = name;
    return S_OK;
}

FilterInfo CBaseFilter::QueryFilterInfo()
{
    std::lock_guard lock(m_lock);
    return FilterInfo{m_name, m_graph.load(std::memory_order_acquire)};
}

HRESULT CBaseFilter::NotifyEvent(int32_t code, intptr_t param1, intptr_t param2)
{
    IMediaEventSink* sink = m_sink.load(std::memory_order_acquire);
    if (!sink)
        return E_UNEXPECTED;
    return sink->NotifyEvent(code, param1, param2);
}

HRESULT CBaseFilter::StreamTime(REFERENCE_TIME* time)
{
    if (!time)
        return E_POINTER;
    // The clock pointers are read without the lock; they change only while stopped.
    IReferenceClock* clock = m_clock ? m_clock.Get() : m_selfClock;
    if (!clock || State() != FilterState::Running)
        return E_FAIL;
    REFERENCE_TIME now = 0;
    const HRESULT hr = clock->GetTime(&now);
    if (Failed(hr))
        return hr;
    *time = now - StartTime();
    return S_OK;
}

// Counts only pins of the requested direction, so n = 1 is the second such pin whatever its
// overall index; null when there are too few.
ComPtr<IPin> GetPin(IBaseFilter* filter, PinDirection direction, int n)
{
    if (!filter || n < 0)
        return nullptr;
    int seen = 0;
    for (int i = 0; i < filter->GetPinCount(); ++i) {
        IPin* pin = filter->GetPin(i);
        if (pin && pin->QueryDirection() == direction) {
            if (seen == n)
                return ComPtr<IPin>(pin);
            ++seen;
        }
    }
    return nullptr;
}
