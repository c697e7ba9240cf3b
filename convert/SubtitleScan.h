// What a title's subtitles hold, for the scan: whether its video carries closed captions (and
// in which fields), and how many of each subpicture stream's units are forced.
//
//   - Captions are looked for in the first bytes of the title (the user data of its first
//     GOPs; a disc with captions carries caption data in every GOP, empty or not).
//   - Forced units are counted over the whole title, from its program stream as it is read
//     (private stream 1, sub-streams 0x20 - 0x3F; ISO/IEC 13818-1 2.5.3 and the DVD
//     subpicture unit's control sequences).
//
// Threads: plain values and functions on the caller's thread; ProbeTitleCaptions reads
// through the disc handle, so nothing else may read it at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "dvd/DvdAccess.h"
#include "filters/SubpictureUnits.h"

struct TitleCaptions {
    bool present = false;     // caption user data in the video
    bool field1Text = false;  // CC1 wrote characters in the bytes looked at
    bool field2Text = false;  // CC3 did
    // The channels to offer: CC1 whenever captions are present, CC3 when field 2 has text.
    bool HasCC1() const { return present; }
    bool HasCC3() const { return present && field2Text; }
};

// Looks at up to `maxBytes` from the start of title `titleIndex` (from 0). False when nothing
// could be read.
bool ProbeTitleCaptions(DvdHandle disc, int titleIndex, int64_t maxBytes, TitleCaptions* out);
// The same over `size` bytes of a program stream.
void ProbeProgramStreamCaptions(const uint8_t* data, size_t size, TitleCaptions* out);

struct SubpictureStreamCount {
    uint32_t streamId = 0;  // 0xBD20 + n
    int64_t units = 0;      // units that show something
    int64_t forced = 0;     // of those, started by the forced-display command
    // Every unit forced: the "foreign parts only" stream.
    bool OnlyForced() const { return units > 0 && forced == units; }
};

class SubpictureCounter {
public:
    // Bytes of the title's program stream in order, from a pack on (any block size; a packet
    // that runs past the block's end is cut there, as DVD packets never do).
    void Add(const uint8_t* data, size_t size);
    // The streams seen, by id.
    std::vector<SubpictureStreamCount> Counts() const;

private:
    struct Stream {
        SubpictureUnitAssembler assembler;
        SubpictureStreamCount count;
    };
    std::map<uint32_t, Stream> m_streams;
};
