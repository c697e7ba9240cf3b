/*
 * Keeps the filters of a graph and drives them: adding and removing filters under unique names,
 * connecting pins directly or through filters taken from a registry, and moving all filters
 * through stop, pause and run in downstream-first order. Most changes to filters and connections
 * are refused unless the graph is stopped. Stream time comes from the shared reference clock with
 * m_runStart and m_pausedAt, and a seek restarts it through m_started and m_seekBase. Events go to
 * a queue read by GetEvent and to an optional callback; renderers' EC_COMPLETE reports are merged
 * into one. Seek calls go to the seeking renderers.
 */
#include "graph/FilterGraph.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "graph/SystemClock.h"

namespace {

// A filter that offers the misc flags is judged by its renderer flag alone. Otherwise, a filter
// with an input pin and no output pin counts as a renderer.
bool IsRenderer(IBaseFilter* filter)
{
    if (ComPtr<IAMFilterMiscFlags> flags = QueryInterface<IAMFilterMiscFlags>(filter))
        return (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER) != 0;
    return GetPin(filter, PinDirection::Input, 0) && !GetPin(filter, PinDirection::Output, 0);
}

IBaseFilter* PeerFilter(IPin* pin)
{
    ComPtr<IPin> peer;
    // Null when the pin is unconnected or reports no peer.
    if (pin->ConnectedTo(&peer) != S_OK || !peer)
        return nullptr;
    return peer->Filter();
}

}  // namespace

// Every graph starts with its own system clock, which AddFilter hands to each filter until
// SetSyncSource replaces it.
CFilterGraph::CFilterGraph(const FilterRegistry* registry)
    : m_registry(registry), m_clock(ComPtr<IReferenceClock>(new CSystemClock()))
{
}

CFilterGraph::~CFilterGraph()
{
    // Teardown runs in order: stop the filters, drop the callback (waiting for any call in
    // progress), break every connection on both sides, then detach each filter before the list is
    // cleared.
    Stop();
    SetNotifyCallback(nullptr);
    for (const Entry& e : m_filters) {
        for (int i = 0; i < e.filter->GetPinCount(); ++i) {
            if (IPin* pin = e.filter->GetPin(i))
                Disconnect(pin);
        }
    }
    for (const Entry& e : m_filters)
        e.filter->JoinFilterGraph(nullptr, "");
    m_filters.clear();
}

// ---- Filters

bool CFilterGraph::HasFilter(IBaseFilter* filter) const
{
    return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.filter.Get() == filter; });
}

std::string CFilterGraph::UniqueName(const std::string& wanted) const
{
    const std::string base = wanted.empty() ? "Filter" : wanted;
    auto used = [&](const std::string& n) {
        return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.name == n; });
    };
    if (!used(base))
        return base;
    // Suffixes are tried in order. E.g. with "Decoder" taken, "Decoder 0001" comes next, then
    // "Decoder 0002". After 99999 tries the base name is returned.
    for (int i = 1; i < 100000; ++i) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, " %04d", i);
        if (!used(base + suffix))
            return base + suffix;
    }
    return base;
}

HRESULT CFilterGraph::AddFilter(IBaseFilter* filter, const std::string& name)
{
    if (!filter)
        return E_POINTER;
    // The same filter object may be in the graph only once.
    if (HasFilter(filter))
        return E_INVALIDARG;
    if (m_state != FilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    const std::string unique = UniqueName(name);
    // The filter learns the graph and its unique name before it is recorded; a failure here leaves
    // the graph as it was.
    const HRESULT hr = filter->JoinFilterGraph(this, unique);
    if (Failed(hr))
        return hr;
    filter->SetSyncSource(m_clock.Get());
    m_filters.push_back(Entry{ComPtr<IBaseFilter>(filter), unique});
    return S_OK;
}

HRESULT CFilterGraph::RemoveFilter(IBaseFilter* filter)
{
    if (!filter)
        return E_POINTER;
    auto it = std::find_if(m_filters.begin(), m_filters.end(),
                           [&](const Entry& e) { return e.filter.Get() == filter; });
    if (it == m_filters.end())
        return VFW_E_NOT_FOUND;
    if (m_state != FilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    ComPtr<IBaseFilter> keep = it->filter;
    filter->Stop();
    // Each pin is disconnected on both sides before the filter leaves the graph.
    for (int i = 0; i < filter->GetPinCount(); ++i) {
        if (IPin* pin = filter->GetPin(i))
            Disconnect(pin);
    }
    filter->JoinFilterGraph(nullptr, "");
    filter->SetSyncSource(nullptr);
    m_filters.erase(it);
    return S_OK;
}

HRESULT CFilterGraph::FindFilterByName(const std::string& name, ComPtr<IBaseFilter>* filter)
{
    if (!filter)
        return E_POINTER;
    *filter = nullptr;
    for (const Entry& e : m_filters) {
        if (e.name == name) {
            *filter = e.filter;
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CFilterGraph::EnumFilters(std::vector<ComPtr<IBaseFilter>>* filters)
{
    if (!filters)
        return E_POINTER;
    filters->clear();
    for (const Entry& e : m_filters)
        filters->push_back(e.filter);
    return S_OK;
}

// ---- Connections

HRESULT CFilterGraph::ConnectDirect(IPin* output, IPin* input, const CMediaType* type)
{
    if (!output || !input)
        return E_POINTER;
    // Both pins must belong to filters in this graph and face the right way before the output pin
    // is asked to connect.
    if (!HasFilter(output->Filter()) || !HasFilter(input->Filter()))
        return VFW_E_NOT_FOUND;
    if (output->QueryDirection() != PinDirection::Output || input->QueryDirection() != PinDirection::Input)
        return VFW_E_INVALID_DIRECTION;
    if (m_state != FilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    return output->Connect(input, type);
}

HRESULT CFilterGraph::Disconnect(IPin* pin)
{
    if (!pin)
        return E_POINTER;
    ComPtr<IPin> peer;
    if (pin->ConnectedTo(&peer) != S_OK || !peer)
        return S_FALSE;
    // The given pin is disconnected first, and its peer only when that succeeds. An unconnected
    // pin gives S_FALSE.
    const HRESULT hr = pin->Disconnect();
    if (Failed(hr))
        return hr;
    peer->Disconnect();
    return S_OK;
}

HRESULT CFilterGraph::Connect(IPin* output, IPin* input)
{
    const HRESULT direct = ConnectDirect(output, input, nullptr);
    if (Succeeded(direct))
        return direct;
    // Errors about the arguments or the graph state are returned as they are. Any other failure
    // falls through to a search for intermediate filters.
    if (direct == E_POINTER || direct == VFW_E_NOT_FOUND || direct == VFW_E_INVALID_DIRECTION ||
        direct == VFW_E_NOT_STOPPED || direct == VFW_E_ALREADY_CONNECTED)
        return direct;
    ComPtr<IPin> peer;
    // A connected input can't take an intermediate filter, so the search is skipped.
    if (input->ConnectedTo(&peer) == S_OK)
        return VFW_E_ALREADY_CONNECTED;
    return Succeeded(ConnectVia(output, input, 0)) ? S_OK : VFW_E_CANNOT_CONNECT;
}

HRESULT CFilterGraph::TryRegistry(IPin* output, int depth, const std::function<HRESULT(IBaseFilter*)>& finish)
{
    // Depth counts the intermediate filters already in the chain; depths 0 to kMaxDepth - 1 are
    // allowed, so at most kMaxDepth filters sit between the two pins.
    if (!m_registry || depth >= kMaxDepth)
        return VFW_E_CANNOT_CONNECT;
    std::vector<CMediaType> types;
    output->EnumMediaTypes(&types);
    // Each candidate for the output's media types is created, added under its registry name, and
    // tried on its input pins in turn. `finish` decides whether the chain beyond it completes. A
    // candidate that joins nowhere, or whose finish fails, is removed again, which also
    // disconnects it.
    for (const FilterRegistration& r : m_registry->Candidates(types)) {
        ComPtr<IBaseFilter> filter;
        if (Failed(m_registry->CreateInstance(r.clsid, &filter)))
            continue;
        if (Failed(AddFilter(filter.Get(), r.name)))
            continue;
        bool joined = false;
        for (int i = 0;; ++i) {
            ComPtr<IPin> in = GetPin(filter.Get(), PinDirection::Input, i);
            if (!in)
                break;
            if (Succeeded(ConnectDirect(output, in.Get(), nullptr))) {
                joined = true;
                break;
            }
        }
        if (joined && Succeeded(finish(filter.Get())))
            return S_OK;
        RemoveFilter(filter.Get());
    }
    return VFW_E_CANNOT_CONNECT;
}

HRESULT CFilterGraph::ConnectVia(IPin* output, IPin* input, int depth)
{
    // The middle filter succeeds when any of its outputs reaches `input` directly or through a
    // further chain one level deeper.
    return TryRegistry(output, depth, [&](IBaseFilter* middle) -> HRESULT {
        for (int i = 0;; ++i) {
            ComPtr<IPin> out = GetPin(middle, PinDirection::Output, i);
            if (!out)
                break;
            if (Succeeded(ConnectDirect(out.Get(), input, nullptr)) ||
                Succeeded(ConnectVia(out.Get(), input, depth + 1)))
                return S_OK;
        }
        return VFW_E_CANNOT_CONNECT;
    });
}

bool CFilterGraph::IsUpstreamOf(IBaseFilter* filter, IBaseFilter* of) const
{
    // Walks upstream from `of` through connected input pins, depth-first, with a seen set so a
    // cycle can't loop. Returns true as soon as `filter` is met.
    std::vector<IBaseFilter*> todo{of};
    std::set<IBaseFilter*> seen;
    while (!todo.empty()) {
        IBaseFilter* f = todo.back();
        todo.pop_back();
        if (!seen.insert(f).second)
            continue;
        for (int i = 0;; ++i) {
            ComPtr<IPin> in = GetPin(f, PinDirection::Input, i);
            if (!in)
                break;
            if (IBaseFilter* up = PeerFilter(in.Get())) {
                if (up == filter)
                    return true;
                todo.push_back(up);
            }
        }
    }
    return false;
}

HRESULT CFilterGraph::RenderOutputs(IBaseFilter* filter, int depth)
{
    bool any = false, rendered = false;
    for (int i = 0;; ++i) {
        ComPtr<IPin> out = GetPin(filter, PinDirection::Output, i);
        if (!out)
            break;
        ComPtr<IPin> peer;
        if (out->ConnectedTo(&peer) == S_OK)
            continue;
        any = true;
        if (Succeeded(RenderVia(out.Get(), depth)))
            rendered = true;
    }
    // Succeeds when the filter has no unconnected output, or when at least one was rendered. E.g.
    // a filter whose first output fails but whose second renders still counts as rendered.
    return !any || rendered ? S_OK : VFW_E_CANNOT_RENDER;
}

HRESULT CFilterGraph::RenderVia(IPin* output, int depth)
{
    if (depth >= kMaxDepth)
        return VFW_E_CANNOT_RENDER;
    IBaseFilter* owner = output->Filter();
    // Filters already in the graph first (a converter put there on purpose), then the registry.
    std::vector<ComPtr<IBaseFilter>> present;
    for (const Entry& e : m_filters)
        present.push_back(e.filter);
    for (const ComPtr<IBaseFilter>& f : present) {
        // Skips the pin's own filter and anything upstream of it, so rendering can't feed a filter
        // back into its own chain.
        if (f.Get() == owner || IsUpstreamOf(f.Get(), owner))
            continue;
        for (int i = 0;; ++i) {
            ComPtr<IPin> in = GetPin(f.Get(), PinDirection::Input, i);
            if (!in)
                break;
            ComPtr<IPin> peer;
            if (in->ConnectedTo(&peer) == S_OK)
                continue;
            if (Failed(ConnectDirect(output, in.Get(), nullptr)))
                continue;
            if (Succeeded(RenderOutputs(f.Get(), depth + 1)))
                return S_OK;
            // Undoes the connection when nothing downstream of it renders, then tries the next
            // input pin.
            Disconnect(output);
        }
    }
    const HRESULT hr =
        TryRegistry(output, depth, [&](IBaseFilter* middle) { return RenderOutputs(middle, depth + 1); });
    return Succeeded(hr) ? S_OK : VFW_E_CANNOT_RENDER;
}

HRESULT CFilterGraph::Render(IPin* output)
{
    if (!output)
        return E_POINTER;
    if (!HasFilter(output->Filter()))
        return VFW_E_NOT_FOUND;
    if (output->QueryDirection() != PinDirection::Output)
        return VFW_E_INVALID_DIRECTION;
    if (m_state != FilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    ComPtr<IPin> peer;
    // Only unconnected outputs are rendered.
    if (output->ConnectedTo(&peer) == S_OK)
        return VFW_E_ALREADY_CONNECTED;
    return RenderVia(output, 0);
}

// ---- State

std::vector<IBaseFilter*> CFilterGraph::DownstreamFirst() const
{
    std::vector<IBaseFilter*> order;
    std::set<IBaseFilter*> seen;
    // A depth-first visit in post-order: a filter is appended only after every filter downstream
    // of it, so renderers come before sources. The seen set visits each filter once, and peers
    // outside the graph are not followed.
    std::function<void(IBaseFilter*)> visit = [&](IBaseFilter* f) {
        if (!seen.insert(f).second)
            return;
        for (int i = 0;; ++i) {
            ComPtr<IPin> out = GetPin(f, PinDirection::Output, i);
            if (!out)
                break;
            IBaseFilter* down = PeerFilter(out.Get());
            if (down && HasFilter(down))
                visit(down);
        }
        order.push_back(f);
    };
    for (const Entry& e : m_filters)
        visit(e.filter.Get());
    return order;
}

int CFilterGraph::CountRenderers() const
{
    int n = 0;
    for (const Entry& e : m_filters)
        n += IsRenderer(e.filter.Get()) ? 1 : 0;
    return n;
}

void CFilterGraph::ResetCompletion()
{
    const int renderers = CountRenderers();
    std::lock_guard lock(m_eventLock);
    m_renderers = renderers;
    // Completion counting restarts with the current number of renderers. This runs on each stop,
    // on leaving stopped and after a successful seek.
    m_completed.clear();
    m_anonymousCompletions = 0;
    m_completionPassed = false;
}

HRESULT CFilterGraph::Pause()
{
    const FilterState from = m_state;
    // Leaving stopped begins a new run, so EC_COMPLETE reports from a previous run are forgotten.
    if (from == FilterState::Stopped)
        ResetCompletion();
    for (IBaseFilter* f : DownstreamFirst()) {
        const HRESULT hr = f->Pause();
        if (Failed(hr)) {
            // A filter that fails to pause stops the whole graph, and its error is returned.
            Stop();
            return hr;
        }
    }
    // Records when running ended, so Run can leave the paused span out of stream time.
    if (from == FilterState::Running)
        m_clock->GetTime(&m_pausedAt);
    if (from == FilterState::Stopped)
        m_started = false;  // the next Run starts the stream clock afresh
    m_state = FilterState::Paused;
    return S_OK;
}

HRESULT CFilterGraph::Run()
{
    if (m_state == FilterState::Running)
        return S_OK;
    if (m_state == FilterState::Stopped) {
        const HRESULT hr = Pause();
        if (Failed(hr))
            return hr;
    }
    REFERENCE_TIME now = 0;
    m_clock->GetTime(&now);
    // Paused time does not count as stream time.
    m_runStart = m_started ? m_runStart + (now - m_pausedAt) : now;
    m_started = true;
    // Each filter gets the same start time, downstream filters first.
    for (IBaseFilter* f : DownstreamFirst()) {
        const HRESULT hr = f->Run(m_runStart);
        if (Failed(hr)) {
            Stop();
            return hr;
        }
    }
    m_state = FilterState::Running;
    return S_OK;
}

HRESULT CFilterGraph::Stop()
{
    HRESULT result = S_OK;
    // Every filter is asked to stop even after a failure. The first failure is returned, and the
    // graph counts as stopped regardless.
    for (IBaseFilter* f : DownstreamFirst()) {
        const HRESULT hr = f->Stop();
        if (Failed(hr) && Succeeded(result))
            result = hr;
    }
    m_state = FilterState::Stopped;
    ResetCompletion();
    return result;
}

HRESULT CFilterGraph::GetState(int32_t timeoutMs, FilterState* state)
{
    if (!state)
        return E_POINTER;
    *state = m_state;
    // One deadline covers all filters, so each gets only what is left; a negative timeout does not
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    HRESULT result = S_OK;
    for (const Entry& e : m_filters) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        FilterState fs;
        const HRESULT hr = e.filter->GetState(uint32_t(std::max<int64_t>(0, left.count())), &fs);
        if (Failed(hr))
            return hr;
        // A filter still in transition makes the answer VFW_S_STATE_INTERMEDIATE, while a failure
        // returns at once. *state already holds the graph's own state.
        if (hr == VFW_S_STATE_INTERMEDIATE)
            result = hr;
    }
    return result;
}

HRESULT CFilterGraph::SetSyncSource(IReferenceClock* clock)
{
    if (!clock)
        return E_POINTER;
    if (m_state != FilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    // The new clock is set on the graph and on each filter present; AddFilter gives it to later
    // ones.
    m_clock = ComPtr<IReferenceClock>(clock);
    for (const Entry& e : m_filters)
        e.filter->SetSyncSource(clock);
    return S_OK;
}

REFERENCE_TIME CFilterGraph::StreamTimeNow()
{
    // Zero until the first Run after a stop or seek. While paused, time is frozen at the moment of
    // pausing.
    if (m_state == FilterState::Stopped || !m_started)
        return 0;
    REFERENCE_TIME now = 0;
    if (m_state == FilterState::Paused)
        now = m_pausedAt;
    else
        m_clock->GetTime(&now);
    return now - m_runStart;
}

// ---- Events

HRESULT CFilterGraph::NotifyEvent(int32_t code, intptr_t param1, intptr_t param2)
{
    Event event{code, param1, param2};
    {
        std::lock_guard lock(m_eventLock);
        // With default handling, EC_COMPLETE reports are counted: a repeat with the same nonzero
        // param2 counts once, and each report with param2 of 0 counts. Only when the count reaches
        // the renderer count (at least 1) is one EC_COMPLETE with S_OK queued, once per run. E.g.
        // with two renderers the first report is swallowed and the second is queued.
        if (code == EC_COMPLETE && m_defaultCompletion) {
            if (param2)
                m_completed.insert(param2);
            else
                ++m_anonymousCompletions;
            if (m_completionPassed)
                return S_OK;
            const int done = int(m_completed.size()) + m_anonymousCompletions;
            if (done < std::max(1, m_renderers))
                return S_OK;
            m_completionPassed = true;
            event = Event{EC_COMPLETE, S_OK, 0};
        }
        m_events.push_back(event);
    }
    // Waiters are woken and the callback run after the event lock is released, so the callback can
    // call GetEvent without blocking on that lock.
    m_eventArrived.notify_all();
    PostEvent(event);
    return S_OK;
}

void CFilterGraph::PostEvent(const Event& event)
{
    (void)event;
    // The callback is copied under the lock and called outside it. m_notifyCalls counts the calls
    // in progress so that SetNotifyCallback can wait for them.
    std::function<void()> notify;
    {
        std::lock_guard lock(m_notifyLock);
        if (!m_notify)
            return;
        notify = m_notify;
        ++m_notifyCalls;
    }
    notify();
    {
        std::lock_guard lock(m_notifyLock);
        --m_notifyCalls;
    }
    m_notifyDone.notify_all();
}

HRESULT CFilterGraph::SetNotifyCallback(std::function<void()> callback)
{
    std::unique_lock lock(m_notifyLock);
    // Waits for every call in progress to return before replacing the callback, so after
    // SetNotifyCallback(nullptr) the old callback is no longer running.
    m_notifyDone.wait(lock, [&] { return m_notifyCalls == 0; });
    m_notify = std::move(callback);
    return S_OK;
}

HRESULT CFilterGraph::GetEvent(int32_t* code, intptr_t* param1, intptr_t* param2, int32_t timeoutMs)
{
    if (!code || !param1 || !param2)
        return E_POINTER;
    std::unique_lock lock(m_eventLock);
    // A negative timeout waits without limit. Otherwise the call gives E_ABORT if the queue is
    // still empty when the wait ends.
    if (timeoutMs < 0)
        m_eventArrived.wait(lock, [&] { return !m_events.empty(); });
    else
        m_eventArrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !m_events.empty(); });
    if (m_events.empty())
        return E_ABORT;
    const Event e = m_events.front();
    m_events.pop_front();
    *code = e.code;
    *param1 = e.param1;
    *param2 = e.param2;
    return S_OK;
}

HRESULT CFilterGraph::FreeEventParams(int32_t code, intptr_t param1, intptr_t param2)
{
    (void)code;
    (void)param1;
    (void)param2;
    return S_OK;
}

HRESULT CFilterGraph::CancelDefaultHandling(int32_t code)
{
    if (code != EC_COMPLETE)
        return E_INVALIDARG;
    std::lock_guard lock(m_eventLock);
    // With default handling off, every EC_COMPLETE goes to the queue unchanged.
    m_defaultCompletion = false;
    return S_OK;
}

HRESULT CFilterGraph::RestoreDefaultHandling(int32_t code)
{
    if (code != EC_COMPLETE)
        return E_INVALIDARG;
    std::lock_guard lock(m_eventLock);
    m_defaultCompletion = true;
    return S_OK;
}

// ---- Seeking

std::vector<ComPtr<IMediaSeeking>> CFilterGraph::Seekers() const
{
    std::vector<ComPtr<IMediaSeeking>> seekers;
    std::vector<IBaseFilter*> order = DownstreamFirst();
    std::reverse(order.begin(), order.end());  // upstream-first
    // Seeking renderers are taken upstream-first. If no renderer seeks, the first seeking filter
    // from upstream is used alone.
    for (IBaseFilter* f : order) {
        if (!IsRenderer(f))
            continue;
        if (ComPtr<IMediaSeeking> s = QueryInterface<IMediaSeeking>(f))
            seekers.push_back(s);
    }
    if (seekers.empty()) {
        for (IBaseFilter* f : order) {
            if (ComPtr<IMediaSeeking> s = QueryInterface<IMediaSeeking>(f)) {
                seekers.push_back(s);
                break;
            }
        }
    }
    return seekers;
}

template <class F>
HRESULT CFilterGraph::FirstSeeker(F&& call) const
{
    // Tries each seeker in turn until one succeeds. Gives E_NOTIMPL when there are none, else the
    // last failure.
    HRESULT last = E_NOTIMPL;
    for (const ComPtr<IMediaSeeking>& s : Seekers()) {
        last = call(s.Get());
        if (Succeeded(last))
            return last;
    }
    return last;
}

namespace {

template <class F>
HRESULT AllSeekers(const std::vector<ComPtr<IMediaSeeking>>& seekers, F&& call)
{
    // Calls every seeker: S_OK if any one succeeds, else the last failure, and E_NOTIMPL when
    // there are none.
    if (seekers.empty())
        return E_NOTIMPL;
    HRESULT failure = S_OK;
    bool any = false;
    for (const ComPtr<IMediaSeeking>& s : seekers) {
        const HRESULT hr = call(s.Get());
        if (Succeeded(hr))
            any = true;
        else
            failure = hr;
    }
    return any ? S_OK : failure;
}

}  // namespace

HRESULT CFilterGraph::GetCapabilities(uint32_t* c)
{
    return FirstSeeker([&](IMediaSeeking* s) { return s->GetCapabilities(c); });
}
HRESULT CFilterGraph::CheckCapabilities(uint32_t* c)
{
    return FirstSeeker([&](IMediaSeeking* s) { return s->CheckCapabilities(c); });
}
HRESULT CFilterGraph::IsFormatSupported(const Guid& f)
{
    return FirstSeeker([&](IMediaSeeking* s) { return s->IsFormatSupported(f); });
}
HRESULT CFilterGraph::QueryPreferredFormat(Guid* f)
{
    return FirstSeeker([&](IMediaSeeking* s) { return s->QueryPreferredFormat(f); });
}
HRESULT CFilterGraph::GetTimeFormat(Guid* f)
{
    return FirstSeeker([&](IMediaSeeking* s) { return s->GetTimeFormat(f); });
}
HRESULT CFilterGraph::IsUsingTimeFormat(const Guid& f)
{
    return FirstSeeker([&](IMediaSeeking* s) { return s->IsUsingTimeFormat(f); });
}
HRESULT CFilterGraph::SetTimeFormat(const Guid& f)
{
    return AllSeekers(Seekers(), [&](IMediaSeeking* s) { return s->SetTimeFormat(f); });
}
HRESULT CFilterGraph::GetDuration(int64_t* d)
{
    return FirstSeeker([&](IMediaSeeking* s) { return s->GetDuration(d); });
}
HRESULT CFilterGraph::GetStopPosition(int64_t* p)
{
    return FirstSeeker([&](IMediaSeeking* s) { return s->GetStopPosition(p); });
}
HRESULT CFilterGraph::GetCurrentPosition(int64_t* p)
{
    // A paused or running graph plays from its last seek: the position is that plus the
    // stream time played since (the sources read ahead of what is shown).
    if (m_state != FilterState::Stopped && p) {
        *p = m_seekBase + StreamTimeNow();
        return S_OK;
    }
    // A stopped graph, or a null p, asks the seekers instead.
    return FirstSeeker([&](IMediaSeeking* s) { return s->GetCurrentPosition(p); });
}
HRESULT CFilterGraph::ConvertTimeFormat(int64_t* target, const Guid* targetFormat, int64_t source,
                                        const Guid* sourceFormat)
{
    return FirstSeeker(
        [&](IMediaSeeking* s) { return s->ConvertTimeFormat(target, targetFormat, source, sourceFormat); });
}
HRESULT CFilterGraph::SetPositions(int64_t* current, uint32_t currentFlags, int64_t* stop, uint32_t stopFlags)
{
    // The current position moves only when it is given and its positioning bits are not
    // AM_SEEKING_NoPositioning.
    const bool moving = current && (currentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
    // A running graph is paused for the seek and run again: the samples after a seek start a
    // new stream time at 0, so the stream clock starts afresh.
    const bool wasRunning = moving && m_state == FilterState::Running;
    if (wasRunning)
        Pause();
    int64_t from = 0;
    // Any positioning other than absolute is taken relative to the position before the seek, which
    // is read after pausing so it no longer advances.
    if (moving && (currentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_AbsolutePositioning)
        GetCurrentPosition(&from);
    const HRESULT hr = AllSeekers(Seekers(), [&](IMediaSeeking* s) {
        return s->SetPositions(current, currentFlags, stop, stopFlags);
    });
    if (Succeeded(hr)) {
        ResetCompletion();
        if (moving) {
            // E.g. a relative seek of +50000000 from position 120000000 sets m_seekBase to
            // 170000000. m_started false makes the next Run restart stream time at 0.
            m_seekBase = (currentFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning
                             ? *current
                             : from + *current;
            m_started = false;
        }
    }
    // A graph that was running is run again whether or not the seek succeeded.
    if (wasRunning)
        Run();
    return hr;
}
HRESULT CFilterGraph::GetPositions(int64_t* current, int64_t* stop)
{
    return FirstSeeker([&](IMediaSeeking* s) { return s->GetPositions(current, stop); });
}
HRESULT CFilterGraph::GetAvailable(int64_t* earliest, int64_t* latest)
{
    return FirstSeeker([&](IMediaSeeking* s) { return s->GetAvailable(earliest, latest); });
}
HRESULT CFilterGraph::SetRate(double rate)
{
    // The rate is given to every seeker, like SetTimeFormat.
    return AllSeekers(Seekers(), [&](IMediaSeeking* s) { return s->SetRate(rate); });
}
HRESULT CFilterGraph::GetRate(double* rate)
{
    return FirstSeeker([&](IMediaSeeking* s) { return s->GetRate(rate); });
}
HRESULT CFilterGraph::GetPreroll(int64_t* preroll)
{
    return FirstSeeker([&](IMediaSeeking* s) { return s->GetPreroll(preroll); });
}
