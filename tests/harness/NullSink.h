// NullSinkFilter: a renderer for the tests, the fuzzers and the benchmarks that drops what it
// gets. It counts the samples and their bytes, notes the end of the stream (a flush forgets
// it) and lets the caller wait for that end. Checking, it also reads every byte of each
// sample (so that the sanitizers see a sample's bounds) and aborts on a sample that claims
// more than its buffer or carries a type its pin refuses: the faults a fuzzer looks for.
// Header only, so that a fuzzer compiles it with its own instrumentation.
//
// Threads: the pin's calls on the upstream's streaming thread; the counters and the end flag
// are guarded by one lock and may be read from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "graph/BaseFilter.h"
#include "graph/BaseInputPin.h"

class NullSinkFilter : public CBaseFilter {
public:
    // `accepts`: the types its pin takes (empty: every type). `checking`: read every byte and
    // abort on a broken sample (see above).
    explicit NullSinkFilter(std::function<bool(const CMediaType&)> accepts = {}, bool checking = false)
        : CBaseFilter("Null Sink", GUID_NULL), m_pin(this, std::move(accepts), checking)
    {
    }

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
    CBaseInputPin* Pin() { return &m_pin; }

    int64_t Samples()
    {
        std::lock_guard lock(m_countLock);
        return m_samples;
    }
    int64_t Bytes()
    {
        std::lock_guard lock(m_countLock);
        return m_bytes;
    }
    // Until the end of the stream has arrived; false when `timeout` passed first.
    bool WaitForEnd(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_countLock);
        return m_changed.wait_for(lock, timeout, [this] { return m_ended; });
    }
    // Unbounded: for a fuzzer, whose own time limit ends a hang.
    void WaitForEnd()
    {
        std::unique_lock lock(m_countLock);
        m_changed.wait(lock, [this] { return m_ended; });
    }

private:
    class InputPin : public CBaseInputPin {
    public:
        InputPin(NullSinkFilter* filter, std::function<bool(const CMediaType&)> accepts, bool checking)
            : CBaseInputPin(filter, filter->FilterLock(), "In"),
              m_sink(filter),
              m_accepts(std::move(accepts)),
              m_checking(checking)
        {
        }
        HRESULT CheckMediaType(const CMediaType& type) override
        {
            return !m_accepts || m_accepts(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
        }
        HRESULT Receive(IMediaSample* sample) override
        {
            const HRESULT hr = CBaseInputPin::Receive(sample);
            if (hr != S_OK)
                return hr;
            const int32_t length = sample->GetActualDataLength();
            if (m_checking)
                Check(sample, length);
            std::lock_guard lock(m_sink->m_countLock);
            ++m_sink->m_samples;
            m_sink->m_bytes += length;
            return S_OK;
        }
        HRESULT EndOfStream() override
        {
            const HRESULT hr = CBaseInputPin::EndOfStream();
            m_sink->SetEnded(true);
            return hr;
        }
        HRESULT BeginFlush() override
        {
            m_sink->SetEnded(false);
            return CBaseInputPin::BeginFlush();
        }

    private:
        void Check(IMediaSample* sample, int32_t length)
        {
            uint8_t* p = nullptr;
            if (sample->GetPointer(&p) != S_OK)
                std::abort();
            if (length < 0 || length > sample->GetSize())
                std::abort();  // a sample claiming more than its buffer
            uint8_t sum = 0;
            for (int32_t i = 0; i < length; ++i)
                sum = uint8_t(sum + p[i]);
            m_sum = sum;
            CMediaType type;
            if (sample->GetMediaType(&type) == S_OK && CheckMediaType(type) != S_OK)
                std::abort();
        }

        NullSinkFilter* m_sink;
        const std::function<bool(const CMediaType&)> m_accepts;
        const bool m_checking;
        volatile uint8_t m_sum = 0;  // keeps the reads of the sample bytes
    };

    void SetEnded(bool ended)
    {
        {
            std::lock_guard lock(m_countLock);
            m_ended = ended;
        }
        m_changed.notify_all();
    }

    InputPin m_pin;
    std::mutex m_countLock;  // guards the three fields below
    std::condition_variable m_changed;
    int64_t m_samples = 0;
    int64_t m_bytes = 0;
    bool m_ended = false;
};
