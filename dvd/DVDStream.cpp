/*
 * Serves one area of a disc as a byte stream through the DvdLibrary table. SelectAreaLocked resets
 * the buffer and sets the length, and ReadLocked refills the 10240-byte buffer from the library
 * and copies out of it. SetPointer moves within the buffered bytes, or else seeks the library and
 * reads forward to the exact byte. Every public member takes the recursive m_lock, so the reader's
 * Lock can hold it across SetPointer and Read.
 */
#include "dvd/DVDStream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Trace lines for troubleshooting, written only when ZDR_TRACE is set.
void Trace(const char* line)
{
    // Read once, at the first trace, so setting the variable later in the run has no effect.
    static const bool on = std::getenv("ZDR_TRACE") != nullptr;
    if (on)
        std::fputs(line, stderr);
}

}  // namespace

const DvdLibrary& DvdLibrary::Real()
{
    // Positional: the entries must follow the order of DvdLibrary's pointer members.
    static const DvdLibrary lib{MyDVDOpen, MyDVDGetInfo, MyDVDSetArea, MyDvdSetStopPos, MyDVDSeek,
                                MyDVDRead, MyDVDClose,   DvdReadError, DvdAreaCells,    DvdAreaFindTime,
                                DvdGetTitleInfo, DvdSetAngle};
    return lib;
}

CDVDStream::CDVDStream(const DvdLibrary& library) : m_lib(library) {}

CDVDStream::~CDVDStream()
{
    if (m_ownsHandle && m_handle)
        m_lib.close(m_handle);
}

bool CDVDStream::EnsureBuffer()
{
    if (m_buffer.empty())
        m_buffer.assign(kBufferSize, 0);
    return !m_buffer.empty();
}

void CDVDStream::RefillInfo()
{
    std::memset(&m_info, 0, sizeof m_info);
    m_lib.getInfo(m_handle, &m_info);
}

bool CDVDStream::OpenFromPath(const std::string& path)
{
    std::lock_guard guard(m_lock);
    if (!EnsureBuffer())
        return false;
    // The new disc opens before the owned handle is closed, so a failed open leaves the current
    // disc selected and readable.
    const DvdHandle handle = m_lib.open(path.c_str());
    if (!handle)
        return false;
    if (m_ownsHandle && m_handle)
        m_lib.close(m_handle);
    m_handle = handle;
    RefillInfo();
    m_angle = 1;
    // Every open starts at angle 1 on title 0, whole, whatever the previous disc used.
    SelectAreaLocked(0, -1);
    m_ownsHandle = true;
    return true;
}

HRESULT CDVDStream::AttachHandle(DvdHandle handle)
{
    std::lock_guard guard(m_lock);
    if (!EnsureBuffer())
        return E_FAIL;
    // A handle this stream opened itself is released before another one is attached.
    if (m_ownsHandle && m_handle && m_handle != handle)
        m_lib.close(m_handle);
    m_handle = handle;
    RefillInfo();
    m_angle = 1;
    SelectAreaLocked(0, -1);
    m_ownsHandle = false;
    return S_OK;
}

HRESULT CDVDStream::SelectArea(int title, int chapter)
{
    std::lock_guard guard(m_lock);
    SelectAreaLocked(title, chapter);
    return S_OK;
}

void CDVDStream::SetAngle(int angle)
{
    std::lock_guard guard(m_lock);
    // Zero and negative angles become 1; the value takes effect at the next area selection.
    m_angle = angle < 1 ? 1 : angle;
}

void CDVDStream::SelectAreaLocked(int title, int chapter)
{
    // Drops the previous area's bytes and clears a failed read's negative count, so reads work
    // again.
    std::fill(m_buffer.begin(), m_buffer.end(), 0);
    m_readOffset = 0;
    m_available = 0;
    m_title = title;
    m_chapter = chapter;
    if (m_lib.setAngle)
        m_lib.setAngle(m_handle, m_angle);
    // A negative chapter reads from chapter 0 up to the next title's start; chapter 2 of title 3
    // stops at title 3, chapter 3.
    if (chapter < 0) {
        m_lib.setArea(m_handle, title, 0);
        m_lib.setStopPos(m_handle, title + 1, 0);
    } else {
        m_lib.setArea(m_handle, title, chapter);
        m_lib.setStopPos(m_handle, title, chapter + 1);
    }
    m_position = 0;
    m_titleInfo = DvdTitleInfo{};
    // Later titles are asked of the library; a negative title, or no getTitle, leaves the entry
    // zero.
    if (title >= 0 && title < kDvdMaxTitles)
        m_titleInfo = m_info.titles[title];
    else if (title >= 0 && m_lib.getTitle)
        m_lib.getTitle(m_handle, title, &m_titleInfo);
    m_length = DvdTitleLengthBytes(m_titleInfo);
}

int64_t CDVDStream::Length()
{
    std::lock_guard guard(m_lock);
    return m_length;
}

int64_t CDVDStream::DurationMs()
{
    std::lock_guard guard(m_lock);
    return static_cast<int64_t>(m_titleInfo.durationMs);
}

DvdHandle CDVDStream::Handle()
{
    std::lock_guard guard(m_lock);
    return m_handle;
}

std::string CDVDStream::ReadError()
{
    std::lock_guard guard(m_lock);
    // Only a failed read (negative m_available) has a reason; reaching the area's end gives an
    // empty string.
    return m_available < 0 && m_handle && m_lib.readError ? m_lib.readError(m_handle) : std::string();
}

namespace {

// 90 kHz ticks to 100 ns: 90 ticks (one millisecond) become 10000; the division truncates.
int64_t TicksTo100ns(int64_t ticks) { return ticks * 10000 / 90; }

}  // namespace

bool CDVDStream::Cells(std::vector<TitleCellTime>* cells)
{
    std::lock_guard guard(m_lock);
    cells->clear();
    if (!m_handle || !m_lib.areaCells)
        return false;
    for (const DvdAreaCell& c : m_lib.areaCells(m_handle)) {
        TitleCellTime t;
        t.firstByte = c.firstByte;
        t.endByte = c.endByte;
        t.start = TicksTo100ns(c.start);
        // Taking the length as the difference of converted ends keeps truncation from adding up
        // along the time line.
        t.length = TicksTo100ns(c.start + c.length) - t.start;
        t.origin = c.firstPtm;
        t.chapter = c.chapter;
        cells->push_back(t);
    }
    return !cells->empty();
}

bool CDVDStream::FindTime(int64_t time, int64_t* byteOffset, int64_t* unitStart)
{
    std::lock_guard guard(m_lock);
    if (!m_handle || !m_lib.findTime)
        return false;
    // 100 ns to 90 kHz, rounded up so that the unit found holds the time itself.
    const int64_t ticks = time <= 0 ? 0 : (time * 90 + 9999) / 10000;
    int64_t start = 0;
    // A negative result means no unit was found; the outputs are then left untouched.
    const int64_t byte = m_lib.findTime(m_handle, ticks, &start);
    if (byte < 0)
        return false;
    *byteOffset = byte;
    if (unitStart)
        *unitStart = TicksTo100ns(start);
    return true;
}

HRESULT CDVDStream::SetPointer(int64_t p)
{
    std::lock_guard guard(m_lock);
    // A target inside the buffered bytes costs no library call.
    if (m_available >= 0 && p >= m_position && p <= m_position + m_available) {
        // Example: position 1000, 500 buffered, p 1200 moves 200 bytes in and leaves 300
        // available.
        const int64_t d = p - m_position;
        m_readOffset += static_cast<size_t>(d);
        m_available -= static_cast<int32_t>(d);
        m_position = p;
        return S_OK;
    }
    const int64_t reached = m_lib.seek(m_handle, p, 0);
    if (reached < 0)
        return E_FAIL;
    m_position = reached;
    // The buffer is emptied and an earlier failure's negative count is cleared.
    m_available = 0;
    m_readOffset = 0;
    if (reached == p)
        return S_OK;
    // A library that lands after the target cannot give the bytes before it.
    if (reached > p)
        return E_FAIL;
    // The library lands on a sector start before the target: read the difference and drop it.
    uint8_t scratch[kScratchSize];
    int64_t left = p - reached;
    while (left > 0) {
        // A short step means the target lies beyond what the area can give.
        const int32_t step = static_cast<int32_t>(std::min<int64_t>(left, kScratchSize));
        int32_t got = 0;
        const HRESULT hr = ReadLocked(scratch, step, &got);
        if (Failed(hr) || got < step)
            return E_FAIL;
        left -= got;
    }
    return S_OK;
}

HRESULT CDVDStream::Read(uint8_t* buffer, int32_t count, bool /*aligned*/, int32_t* bytesRead)
{
    std::lock_guard guard(m_lock);
    return ReadLocked(buffer, count, bytesRead);
}

HRESULT CDVDStream::ReadLocked(uint8_t* buffer, int32_t count, int32_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (m_available < 0 || m_buffer.empty())
        return E_FAIL;
    int32_t done = 0;
    while (done < count) {
        if (m_available > 0) {
            const int32_t k = std::min(m_available, count - done);
            std::memcpy(buffer + done, m_buffer.data() + m_readOffset, static_cast<size_t>(k));
            m_readOffset += static_cast<size_t>(k);
            m_position += k;
            m_available -= k;
            done += k;
            continue;
        }
        m_readOffset = 0;
        m_available = m_lib.read(m_handle, m_buffer.data(), kBufferSize);
        if (m_available <= 0) {
            // The end of the area (or an error): from now on Size reports the end here.
            // A negative result stays in m_available, so every further read fails until a
            // seek goes through the library or an area is selected.
            m_length = m_position;
            Trace("MyDVDRead error\n");
            break;
        }
        // Caps the count so that copies stay inside m_buffer.
        if (m_available > kBufferSize)
            m_available = kBufferSize;
    }
    if (bytesRead)
        *bytesRead = done;
    // A partial read succeeds with bytesRead below count; only zero bytes, as for count 0, fails.
    return done > 0 ? S_OK : E_FAIL;
}

int64_t CDVDStream::Size(int64_t* available)
{
    std::lock_guard guard(m_lock);
    if (available)
        *available = m_length;
    return m_length;
}
