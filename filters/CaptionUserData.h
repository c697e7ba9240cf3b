// CaptionExtractor: the closed-caption byte pairs that an MPEG-2 video stream carries in its
// user data, each with the time its picture is shown. Two carriages are read:
//   - DVD captions: user data "CC" 0x01 0xF8 after a GOP header, holding the pairs of both
//     fields for the GOP's pictures in display order;
//   - ATSC A/53 captions: user data "GA94" 0x03 after a picture header, holding the pairs
//     (cc_type 0: field 1, 1: field 2) of that picture.
// A picture is shown at its GOP's start plus its temporal reference in frames; the GOP's start
// comes from the first picture in it that carries a time stamp (ISO/IEC 13818-2 6.2.2.6,
// 6.2.3). The pairs of a GOP are given out in display order once the next GOP begins.
//
// Only the stream's headers are looked at: no picture is decoded.
//
// Threads: a plain value; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct CaptionPair {
    int64_t time = 0;  // 100 ns, when the pair's picture is shown
    uint8_t field = 1; // 1 (CC1, CC2) or 2 (CC3, CC4)
    uint8_t first = 0, second = 0;  // with their parity bits
};

class CaptionExtractor {
public:
    // One payload of the video stream; `timed`: `time` (100 ns) stamps the first picture that
    // starts in it. Pairs of finished GOPs are appended to `out`.
    void Add(const uint8_t* data, size_t size, bool timed, int64_t time, std::vector<CaptionPair>* out);
    // The stream ended: the last GOP's pairs.
    void Finish(std::vector<CaptionPair>* out);
    // Forgets everything (a new stream, a seek).
    void Clear() { *this = CaptionExtractor{}; }
    // Whether caption user data was met at all.
    bool SawCaptions() const { return m_sawCaptions; }

private:
    void StartUnit(uint8_t code);
    void EndUnit();
    void Picture();
    void UserData();
    void FlushGop(std::vector<CaptionPair>* out);

    // Start-code scanning across payloads.
    uint32_t m_shift = 0xFFFFFF;
    bool m_expectCode = false;
    bool m_collecting = false;
    uint8_t m_code = 0;
    std::vector<uint8_t> m_unit;  // the header being gathered (at most kMaxUnit bytes)

    // Timing.
    int64_t m_frame = 333667;        // one picture, 100 ns (from the sequence header)
    bool m_pendingTimed = false;     // a time stamp waiting for the next picture
    int64_t m_pendingTime = 0;
    bool m_pictureTimed = false;     // the picture being gathered carries m_pictureStamp
    int64_t m_pictureStamp = 0;
    bool m_gopBaseKnown = false;
    int64_t m_gopBase = 0;           // when the GOP's first picture is shown
    int64_t m_nextShown = 0;         // after the latest picture shown so far
    bool m_anyPicture = false;
    int64_t m_pictureTime = 0;       // when the current picture is shown

    std::vector<uint8_t> m_dvdWords;  // a GOP's DVD caption words (3 bytes each) until its base is known
    bool m_dvdOddFirst = true;
    std::vector<CaptionPair> m_gop;   // the GOP's pairs
    bool m_sawCaptions = false;
    std::vector<CaptionPair>* m_out = nullptr;  // during Add
};
