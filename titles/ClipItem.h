// One title entry of a disc's title list and the picture and sound settings a conversion
// applies to it: plain values, copied freely.
#pragma once

#include <cstdint>

struct PictureSettings {
    int32_t zoomMode = 0;
    int32_t cropLeft = 0;
    int32_t cropTop = 0;
    int32_t cropRight = 720;
    int32_t cropBottom = 480;
    int32_t volume = 256;       // 1/256 units; 256 leaves the sound unchanged
    int32_t brightness = 128;   // 0..256, 128 neutral
    int32_t saturation = 64;    // 0..128, 64 neutral
    int32_t hue = 0;            // -180..180 degrees
    bool operator==(const PictureSettings&) const = default;
};

// What an entry's audioStreamId and subtitleStreamId hold besides a stream id of the title
// ((PES id << 8) | sub-stream id, as DvdTitleInfo gives them).
inline constexpr int32_t kNoStream = -1;        // no subtitle burnt in; no sound
inline constexpr int32_t kSessionStream = -2;   // the run's choice for all its titles (the command line)
// The "stream ids" of the closed captions a title's video may carry (beyond every real id);
// an entry's subtitle may name them, and they are always read into text.
inline constexpr int32_t kClosedCaptionsCC1 = 0x10CC1;
inline constexpr int32_t kClosedCaptionsCC3 = 0x10CC3;
inline constexpr bool IsClosedCaptions(int32_t id) { return id == kClosedCaptionsCC1 || id == kClosedCaptionsCC3; }

struct ClipItem {
    int32_t titleIndex = 0;     // from 0, index into DvdDiscInfo::titles
    int32_t chapterIndex = -1;  // from 0, or -1 for the whole title
    int64_t lengthMs = 0;
    int64_t trimStartMs = 0;
    int64_t trimLengthMs = 0;   // the part converted ends at trimStartMs + trimLengthMs
    PictureSettings picture;
    // The sound converted and the subtitle burnt in, or read into text when subtitleAsText is
    // set (a text track where the profile's container holds one, else a SubRip file beside it).
    int32_t audioStreamId = kSessionStream;
    int32_t subtitleStreamId = kSessionStream;
    bool subtitleAsText = false;
    int32_t angle = 1;          // the camera angle read (from 1); titles without angles have 1
};
