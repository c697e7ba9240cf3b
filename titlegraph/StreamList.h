// StreamList: the video, audio and subtitle streams of a built pipeline's splitter with their
// indexes for stream selection and their ids, as every pipeline (conversion, preview, clip
// editor) lists them.
#pragma once

#include <cstdint>
#include <string>

class CMpegSplitterFilter;

// The streams of a built pipeline's splitter, with their indexes for EnableStream.
struct StreamList {
    struct Video {
        int32_t index;
        int16_t width, height;
        int32_t bitRate;
        int32_t frameDuration;  // low 32 bits of the 100 ns value
    };
    struct Audio {
        int32_t index;
        uint16_t id;            // sub-stream id: the third number of the name's tail
        uint16_t sampleRate;    // low 16 bits of the rate
        int16_t channels;
        int32_t bitRate;        // average bytes per second x 8
        uint16_t pesId;         // PES stream id: the second number of the name's tail
    };
    struct Subtitle {
        int32_t index;
        int16_t id;
        uint16_t pesId;
    };
    int32_t videoCount = 0;
    Video video[8] = {};
    int32_t audioCount = 0;
    Audio audio[32] = {};
    int32_t subtitleCount = 0;
    Subtitle subtitle[64] = {};
};

// Reads "(%04x,%02x,%02x)" from the first "(" of a stream name: PES id and sub-stream id.
bool ParseStreamNameTail(const std::string& name, unsigned* pid, unsigned* pesId, unsigned* subId);

// Lists the splitter's streams (zeroing the list first); streams beyond an array's capacity
// are left out. False without a splitter. Control thread.
bool ListSplitterStreams(CMpegSplitterFilter* splitter, StreamList* list);
