// Byte sources for the tests, the fuzzers and the benchmarks (header only, so that a fuzzer
// compiles them with its own instrumentation):
//   - MemoryReader and FileReader: the pull reader a splitter's parser reads (IAsyncReader)
//     over bytes in memory or a file, counting what they serve; the memory one can also act
//     as a growing (streaming) source;
//   - MemorySourceFilter: a source filter serving bytes in memory through CAsyncReader, as
//     the DVD source serves a title.
// Threads: SyncRead from any one thread at a time (the counters are plain); the source
// filter's stream takes its own lock.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "graph/AsyncReader.h"
#include "graph/AsyncReaderInterface.h"

class MemoryReader : public CUnknown, public IAsyncReader {
public:
    explicit MemoryReader(std::vector<uint8_t> data) : m_data(std::move(data)) {}

    HRESULT Length(int64_t* total, int64_t* available) override
    {
        ++lengthCalls;
        *total = m_streaming ? 0 : int64_t(m_data.size());
        *available = int64_t(m_data.size());
        return S_OK;
    }
    HRESULT SyncRead(int64_t position, int32_t length, uint8_t* buffer) override
    {
        ++readCalls;
        if (position < 0 || length < 0)
            return E_INVALIDARG;
        const int64_t size = int64_t(m_data.size());
        const int64_t n = std::clamp<int64_t>(size - position, 0, length);
        if (n > 0)
            std::memcpy(buffer, m_data.data() + position, size_t(n));
        bytesRead += n;
        return n == length ? S_OK : S_FALSE;
    }

    void SetStreaming(bool streaming) { m_streaming = streaming; }
    std::vector<uint8_t>& Data() { return m_data; }

    int64_t bytesRead = 0;
    int readCalls = 0;
    int lengthCalls = 0;

private:
    std::vector<uint8_t> m_data;
    bool m_streaming = false;
};

class FileReader : public CUnknown, public IAsyncReader {
public:
    explicit FileReader(const std::string& path) : m_fd(open(path.c_str(), O_RDONLY))
    {
        if (m_fd >= 0)
            m_size = lseek(m_fd, 0, SEEK_END);
    }
    ~FileReader() override
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool IsOpen() const { return m_fd >= 0; }

    HRESULT Length(int64_t* total, int64_t* available) override
    {
        if (m_fd < 0)
            return E_FAIL;
        *total = *available = m_size;
        return S_OK;
    }
    HRESULT SyncRead(int64_t position, int32_t length, uint8_t* buffer) override
    {
        if (m_fd < 0 || position < 0 || length < 0)
            return E_INVALIDARG;
        int64_t done = 0;
        while (done < length) {
            const ssize_t n = pread(m_fd, buffer + done, size_t(length - done), off_t(position + done));
            if (n < 0)
                return E_FAIL;
            if (n == 0)
                break;
            done += n;
        }
        bytesRead += done;
        return done == length ? S_OK : S_FALSE;
    }

    int64_t bytesRead = 0;

private:
    int m_fd = -1;
    int64_t m_size = 0;
};

inline std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::vector<uint8_t> data;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            data.insert(data.end(), buf, buf + n);
        std::fclose(f);
    }
    return data;
}

// A byte stream in memory behind CAsyncReader.
class MemoryStream : public CAsyncStream {
public:
    explicit MemoryStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    HRESULT SetPointer(int64_t position) override
    {
        if (position < 0 || position > int64_t(m_bytes.size()))
            return E_FAIL;
        m_position = position;
        return S_OK;
    }
    HRESULT Read(uint8_t* buffer, int32_t count, bool, int32_t* bytesRead) override
    {
        const int64_t left = int64_t(m_bytes.size()) - m_position;
        const int32_t n = int32_t(std::min<int64_t>(count, left));
        if (n > 0)
            std::memcpy(buffer, m_bytes.data() + m_position, size_t(n));
        m_position += n;
        if (bytesRead)
            *bytesRead = n;
        return n > 0 ? S_OK : E_FAIL;
    }
    int64_t Size(int64_t* available) override
    {
        if (available)
            *available = int64_t(m_bytes.size());
        return int64_t(m_bytes.size());
    }
    int32_t Alignment() override { return 1; }
    void Lock() override { m_lock.lock(); }
    void Unlock() override { m_lock.unlock(); }

private:
    std::mutex m_lock;  // held by CAsyncReader around SetPointer and Read
    std::vector<uint8_t> m_bytes;
    int64_t m_position = 0;
};

// A source filter with one output serving the bytes, as a file source does.
class MemorySourceFilter : public CAsyncReader {
public:
    explicit MemorySourceFilter(std::vector<uint8_t> bytes)
        : CAsyncReader("Memory Source", GUID_NULL, &m_memory), m_memory(std::move(bytes))
    {
    }

private:
    MemoryStream m_memory;
};
