#include "titlegraph/StreamList.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "demux/MpegSplitterFilter.h"

bool ParseStreamNameTail(const std::string& name, unsigned* pid, unsigned* pesId, unsigned* subId)
{
    const size_t open = name.find('(');
    if (open == std::string::npos)
        return false;
    unsigned a = 0, b = 0, c = 0;
    if (std::sscanf(name.c_str() + open, "(%04x,%02x,%02x)", &a, &b, &c) != 3)
        return false;
    if (pid)
        *pid = a;
    if (pesId)
        *pesId = b;
    if (subId)
        *subId = c;
    return true;
}

bool ListSplitterStreams(CMpegSplitterFilter* splitter, StreamList* list)
{
    if (!splitter || !list)
        return false;
    *list = StreamList{};
    int32_t count = 0;
    splitter->Count(&count);
    for (int32_t i = 0; i < count; ++i) {
        CMediaType mt;
        std::string name;
        if (Failed(splitter->Info(i, &mt, nullptr, nullptr, nullptr, &name)))
            continue;
        unsigned pid = 0, pes = 0, sub = 0;
        const bool tail = ParseStreamNameTail(name, &pid, &pes, &sub);
        if (mt.majortype == MEDIATYPE_Video && mt.subtype == MEDIASUBTYPE_DVD_SUBPICTURE &&
            !(mt.formattype == FORMAT_VideoInfo) && !(mt.formattype == FORMAT_MPEGVideo) &&
            !(mt.formattype == FORMAT_VideoInfo2) && !(mt.formattype == FORMAT_MPEG2Video)) {
            if (list->subtitleCount < 64 && tail) {
                auto& s = list->subtitle[list->subtitleCount++];
                s.index = i;
                s.id = static_cast<int16_t>(sub);
                s.pesId = static_cast<uint16_t>(pes);
            }
        } else if (mt.majortype == MEDIATYPE_Video) {
            const uint8_t* f = mt.Format();
            const BitmapInfoHeader* bmi = mt.VideoBitmapHeader();
            if (list->videoCount < 8 && bmi && mt.FormatLength() >= 48) {
                // Bit rate and frame duration stand at the same place in every video header.
                auto& v = list->video[list->videoCount++];
                uint32_t bitRate = 0;
                int64_t frameDuration = 0;
                std::memcpy(&bitRate, f + offsetof(VideoInfoHeader, dwBitRate), sizeof bitRate);
                std::memcpy(&frameDuration, f + offsetof(VideoInfoHeader, AvgTimePerFrame), sizeof frameDuration);
                v.index = i;
                v.width = static_cast<int16_t>(bmi->biWidth);
                v.height = static_cast<int16_t>(bmi->biHeight);
                v.bitRate = static_cast<int32_t>(bitRate);
                v.frameDuration = static_cast<int32_t>(frameDuration);
            }
        } else if (mt.majortype == MEDIATYPE_Audio) {
            const auto* wfx = mt.FormatAs<WaveFormatEx>();
            if (list->audioCount < 32 && tail) {
                auto& a = list->audio[list->audioCount++];
                a.index = i;
                a.id = static_cast<uint16_t>(sub);
                a.pesId = static_cast<uint16_t>(pes);
                if (wfx) {
                    a.sampleRate = static_cast<uint16_t>(wfx->nSamplesPerSec);
                    a.channels = static_cast<int16_t>(wfx->nChannels);
                    a.bitRate = static_cast<int32_t>(wfx->nAvgBytesPerSec * 8);
                }
            }
        }
    }
    return true;
}

