#include "preview/PreviewStreams.h"

#include <algorithm>

namespace {

template <typename Stream>
std::vector<int32_t> Matching(const Stream* streams, int32_t count, int32_t streamId)
{
    std::vector<int32_t> indexes;
    if (streamId < 0)
        return indexes;
    const unsigned pes = (static_cast<unsigned>(streamId) >> 8) & 0xFF;
    const unsigned sub = static_cast<unsigned>(streamId) & 0xFF;
    for (int32_t i = count - 1; i >= 0; --i)
        if (streams[i].pesId == pes && (static_cast<unsigned>(streams[i].id) & 0xFF) == sub)
            indexes.push_back(streams[i].index);
    return indexes;
}

} // namespace

std::vector<int32_t> MatchingAudioStreams(const StreamList& list, int32_t streamId)
{
    return Matching(list.audio, std::min<int32_t>(list.audioCount, 32), streamId);
}

std::vector<int32_t> MatchingSubtitleStreams(const StreamList& list, int32_t streamId)
{
    return Matching(list.subtitle, std::min<int32_t>(list.subtitleCount, 64), streamId);
}

MediaInformation InformationFromStreams(const StreamList& list, int32_t audioIndex)
{
    MediaInformation info;
    if (list.videoCount > 0) {
        const StreamList::Video& v = list.video[0];
        info.hasVideo = true;
        info.width = static_cast<uint16_t>(v.width);
        info.height = static_cast<uint16_t>(v.height);
        info.videoBitRate = v.bitRate;
        info.frameDuration = v.frameDuration;
    }
    const int32_t audioCount = std::min<int32_t>(list.audioCount, 32);
    const StreamList::Audio* audio = audioCount > 0 ? &list.audio[0] : nullptr;
    for (int32_t i = 0; i < audioCount; ++i)
        if (list.audio[i].index == audioIndex)
            audio = &list.audio[i];
    if (audio) {
        info.hasAudio = true;
        info.audioBitRate = audio->bitRate;
        info.sampleRate = audio->sampleRate;
        info.channels = audio->channels;
    }
    return info;
}
