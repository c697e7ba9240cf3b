// What a preview player can tell about the stream it plays: picture size, video bit rate and
// frame duration, audio bit rate, sample rate and channels. The properties window shows it.
#pragma once

#include <cstdint>

struct MediaInformation {
    bool hasVideo = false;
    uint16_t width = 0;
    uint16_t height = 0;
    int64_t videoBitRate = 0;      // bits per second
    int64_t frameDuration = 0;     // 100 ns units (333667 for 30000/1001 fps)
    bool hasAudio = false;
    int64_t audioBitRate = 0;      // bits per second
    int32_t sampleRate = 0;        // Hz
    int32_t channels = 0;
};
