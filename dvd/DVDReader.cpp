/*
 * Wraps a CDVDStream as the stream that CAsyncReader serves, and forwards area, angle, duration
 * and time-line calls to it. The file name and media type change under the filter lock only after
 * the stream has accepted the disc.
 */
#include "dvd/DVDReader.h"

CDVDReader::CDVDReader(const DvdLibrary& library)
    : CAsyncReader("DVD Source", CLSID_DVDSource, &m_stream), m_stream(library)
{
}

void CDVDReader::SetStreamType()
{
    std::lock_guard guard(FilterLock());
    // A plain byte stream: major type stream with a null subtype.
    m_type = CMediaType(MEDIATYPE_Stream, GUID_NULL);
}

HRESULT CDVDReader::SetDvdHandle(int32_t handle)
{
    const HRESULT hr = m_stream.AttachHandle(static_cast<DvdHandle>(handle));
    // On failure the previous file name and media type stay as they were.
    if (Failed(hr))
        return hr;
    {
        std::lock_guard guard(FilterLock());
        m_fileName = "DVD";
    }
    SetStreamType();
    return S_OK;
}

HRESULT CDVDReader::SetArea(int32_t title, int32_t chapter)
{
    return m_stream.SelectArea(title, chapter);
}

HRESULT CDVDReader::GetDuration(int64_t* durationMs)
{
    if (!durationMs)
        return E_POINTER;
    *durationMs = m_stream.DurationMs();
    return S_OK;
}

HRESULT CDVDReader::SetAngle(int32_t angle)
{
    m_stream.SetAngle(angle);
    return S_OK;
}

HRESULT CDVDReader::Load(const std::string& fileName, const CMediaType*)
{
    if (!m_stream.OpenFromPath(fileName))
        return E_FAIL;
    {
        std::lock_guard guard(FilterLock());
        m_fileName = fileName;
    }
    SetStreamType();
    return S_OK;
}

HRESULT CDVDReader::GetCurFile(std::string* fileName, CMediaType*)
{
    if (!fileName)
        return E_POINTER;
    std::lock_guard guard(FilterLock());
    *fileName = m_fileName;
    return S_OK;
}

HRESULT CDVDReader::GetCells(std::vector<TitleCellTime>* cells)
{
    if (!cells)
        return E_POINTER;
    // An area with no cells also gives E_FAIL.
    return m_stream.Cells(cells) ? S_OK : E_FAIL;
}

HRESULT CDVDReader::FindTime(int64_t time, int64_t* byteOffset, int64_t* unitStart)
{
    if (!byteOffset)
        return E_POINTER;
    // unitStart may be null; the stream then skips writing it.
    return m_stream.FindTime(time, byteOffset, unitStart) ? S_OK : E_FAIL;
}
