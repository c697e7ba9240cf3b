// StreamChoice: which of a title graph's streams a track's stream id means. The one rule for
// every caller: the main window's track choice and preview, the clip editor's preview and the
// conversion run.
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <vector>

#include "titlegraph/StreamList.h"

// The indexes (for EnableStream), from the last listed to the first, of the streams that a
// stream id names: (PES id << 8) | sub-stream id, as the disc's title record gives it. Both
// numbers must match, since MPEG audio tracks 0xC000 and 0xC100 share the sub-stream id 0
// and AC-3 0xBD80 and MPEG 0xC080 the sub-stream id 0x80. None for a negative id (no choice).
std::vector<int32_t> MatchingAudioStreams(const StreamList& list, int32_t streamId);
std::vector<int32_t> MatchingSubtitleStreams(const StreamList& list, int32_t streamId);
