// The preview's streams as the main window uses them: which of them a chosen track line
// means, and what the properties window shows of them.
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/StreamList.h"
#include "graph/MediaInformation.h"

// The indexes of the streams, from the last to the first, that a track line's stream id
// ((PES id << 8) | sub-stream id, as the disc record gives it) names: both numbers must
// match, since MPEG audio tracks 0xC000 and 0xC100 share the sub-stream id 0. None for a
// negative id.
std::vector<int32_t> MatchingAudioStreams(const StreamList& list, int32_t streamId);
std::vector<int32_t> MatchingSubtitleStreams(const StreamList& list, int32_t streamId);

// The first video stream and the audio stream at `audioIndex` (a StreamList index; -1: the
// first audio stream) as the properties window's record. Empty (no video, no audio) when the
// list has neither.
MediaInformation InformationFromStreams(const StreamList& list, int32_t audioIndex);
