/*
 * Builds the properties window's record from a StreamList. The first video stream fills the
 * picture fields. One audio stream, picked by its StreamList index, fills the sound fields.
 */
#include "preview/PreviewStreams.h"

#include <algorithm>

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
    // Only the first 32 audio entries are searched. When none carries audioIndex, the first entry
    // is used. This is how -1, or any index no entry has, falls back to the first audio stream.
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
