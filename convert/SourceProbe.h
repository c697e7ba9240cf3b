// SourceProbe: what the first seconds of a title's MPEG video say about its pictures, read
// before a conversion is set up: the stored size, the display aspect, the coded frame rate and,
// picture by picture, the repeat-first-field and progressive-frame flags that tell film with
// pulldown flags from video.
//
// It reads the program stream itself (pack, system and PES headers, ISO/IEC 13818-1 2.5.3)
// and the video headers (ISO/IEC 13818-2 6.2.2.1 sequence header, 6.2.2.3 sequence
// extension, 6.2.3.1 picture coding extension); no decoder runs.
//
// Threads: runs on the caller's thread. ProbeTitleVideo reads through the disc handle, so no
// pipeline may be reading that handle at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dvd/DvdAccess.h"
#include "graph/DisplayAspect.h"

struct SourceVideoProbe {
    bool found = false;              // a sequence header was seen
    bool mpeg2 = false;              // a sequence extension followed it
    int32_t width = 0, height = 0;
    AspectRatio display;             // of the whole frame; 0:0 when the header gives none
    int32_t codedFrameRate = 0;      // thousandths of a frame per second, from the header
    bool progressiveSequence = false;
    int pictures = 0;                // picture coding extensions looked at
    int repeatFirstField = 0;        // of those, with repeat_first_field set
    int progressiveFrames = 0;       // with progressive_frame set
    int topFieldFirst = 0;           // with top_field_first set

    // Film carried at 29.97 with repeat-field flags: most pictures progressive and about
    // two in five repeating a field.
    bool SoftTelecine() const;
    // The rate the pictures are meant to be shown at: 23976 for soft telecine, else the coded
    // rate.
    int32_t DisplayFrameRate() const;
};

// Appends to `video` the payload of video stream 0xE0 in `size` bytes of an MPEG program
// stream that start at a pack (at most 16 MiB per call).
void AppendProgramStreamVideo(const uint8_t* data, size_t size, std::vector<uint8_t>* video);

// Looks at the video of `size` bytes of an MPEG program stream (video stream 0xE0 only).
void ProbeProgramStream(const uint8_t* data, size_t size, SourceVideoProbe* out);

// Reads up to `maxBytes` from the start of title `titleIndex` (from 0) of the open disc into
// `bytes`, and leaves the disc's area at the title's start. False when nothing could be read.
bool ReadTitleStart(DvdHandle disc, int titleIndex, int64_t maxBytes, std::vector<uint8_t>* bytes);

// Reads up to `maxBytes` from the start of title `titleIndex` (from 0) of the open disc and
// probes them. False when nothing could be read or no sequence header was found.
bool ProbeTitleVideo(DvdHandle disc, int titleIndex, int64_t maxBytes, SourceVideoProbe* out);
