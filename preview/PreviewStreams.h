// What the properties window shows of the preview's streams.
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>

#include "graph/MediaInformation.h"
#include "titlegraph/StreamList.h"

// The first video stream and the audio stream at `audioIndex` (a StreamList index; -1: the
// first audio stream) as the properties window's record. Empty (no video, no audio) when the
// list has neither.
MediaInformation InformationFromStreams(const StreamList& list, int32_t audioIndex);
