/*
 * Picks a title graph's audio or subtitle streams whose PES id and sub-stream id both match a
 * track's stream id, walking each list from last to first.
 */
#include "titlegraph/StreamChoice.h"

#include <algorithm>

namespace {

template <typename Stream>
std::vector<int32_t> Matching(const Stream* streams, int32_t count, int32_t streamId)
{
    std::vector<int32_t> indexes;
    if (streamId < 0)
        return indexes;
    // For example, 0xC080 splits into PES 0xC0 and sub-stream 0x80.
    const unsigned pes = (static_cast<unsigned>(streamId) >> 8) & 0xFF;
    const unsigned sub = static_cast<unsigned>(streamId) & 0xFF;
    for (int32_t i = count - 1; i >= 0; --i)
        if (streams[i].pesId == pes && (static_cast<unsigned>(streams[i].id) & 0xFF) == sub)
            indexes.push_back(streams[i].index);
    return indexes;
}

}  // namespace

std::vector<int32_t> MatchingAudioStreams(const StreamList& list, int32_t streamId)
{
    // Clamping turns a negative count into an empty result.
    return Matching(list.audio, std::clamp<int32_t>(list.audioCount, 0, 32), streamId);
}

std::vector<int32_t> MatchingSubtitleStreams(const StreamList& list, int32_t streamId)
{
    return Matching(list.subtitle, std::clamp<int32_t>(list.subtitleCount, 0, 64), streamId);
}
