// TitleAnalysis: what a title's pictures are, judged from pictures decoded at places spread
// over the whole title, before a conversion is set up (and for the windows: the clip editor's
// automatic crop, the settings dialog's field choices).
//
//  - Field structure: progressive (film or video), film with repeat-field flags (soft
//    telecine), interlaced video, or film telecined into the fields (hard telecine). The
//    stream's flags are counted, but the pictures decide: FFmpeg's interlace detector (idet)
//    looks for combing and for fields repeated from the picture before (DecideFieldKind gives
//    the rules and thresholds).
//  - Automatic crop: black bands that stay on every picture looked at (MeasureBlackBands,
//    CombineBlackBands).
//
// The title is read through the disc layer (seek and read of the open handle) and decoded with
// libavcodec here; no pipeline is involved.
//
// Threads: the caller's. Both analyses read through the disc handle, so no pipeline may be
// reading that handle at the same time; they leave the handle's area at the title's start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dvd/DvdAccess.h"
#include "graph/FormatBlocks.h"

enum class TitleFieldKind {
    Unknown,       // nothing could be decoded
    Progressive,   // whole frames, shown as they are stored
    SoftTelecine,  // film frames stored whole, shown at 29.97 by repeat-first-field flags
    Interlaced,    // camera video: the two fields of a frame are from different moments
    HardTelecine,  // film spread over the fields of 29.97 frames (3:2 pulldown in the pictures)
};

// "progressive", "soft telecine", "interlaced", "hard telecine", "unknown".
const char* FieldKindName(TitleFieldKind kind);

// What the sampled pictures showed.
struct FieldCounts {
    int32_t codedFrameRate = 0;  // thousandths of a frame per second, from the stream
    int pictures = 0;            // decoded pictures looked at
    // The stream's flags.
    int flaggedProgressive = 0;  // progressive_frame set
    int flaggedRepeat = 0;       // repeat_first_field set
    int flaggedTopFirst = 0;     // top_field_first set
    // idet's multi-frame decision per picture.
    int topFirst = 0, bottomFirst = 0, progressive = 0, undetermined = 0;
    // idet: pictures whose top or bottom field repeats the picture before's.
    int repeatedTop = 0, repeatedBottom = 0;
    // Places with at least kMinJudgedAtPlace judged pictures, and of those the places where
    // most judged pictures were combed.
    int judgedPlaces = 0, combedPlaces = 0;
};

// The rules, in order:
//  1. The pictures count only when at least kMinJudgedPictures of them show motion that idet
//     could judge (top first, bottom first or progressive), and when at least 90% of the combed
//     ones agree on the field order (a title is coded with one order; a progressive picture
//     that idet mistakes for combed has no steady order). Otherwise rule 4 decides by the
//     flags: a still picture has no combing to remove, and filtering it would only cost.
//  2. Pictures flagged progressive (90% or more) are overruled only by combing seen at two
//     places or more, at least half of the places judged; else rule 4.
//  3. Hard telecine: a 29.97 stream where at least 15% of the pictures repeat a field (3:2
//     pulldown repeats one field in every five pictures, 40% counting top and bottom) and at
//     least 10% of the judged pictures are combed (two in five). Interlaced: at least 30% of
//     the judged pictures are combed.
//  4. Otherwise progressive; soft telecine when a 29.97 stream has at least 90% of its pictures
//     flagged progressive and 30% to 60% flagged to repeat a field (3:2 pulldown flags one in
//     two).
// `topFieldFirst` gets the field order: idet's when it saw at least 8 combed pictures, else
// the flags' majority.
constexpr int kMinJudgedPictures = 24;
constexpr int kMinJudgedAtPlace = 8;
TitleFieldKind DecideFieldKind(const FieldCounts& counts, bool* topFieldFirst);

struct TitleFieldAnalysis {
    bool ok = false;  // pictures were decoded
    TitleFieldKind kind = TitleFieldKind::Unknown;
    bool topFieldFirst = true;
    FieldCounts counts;
    int places = 0;        // places of the title read
    double seconds = 0;    // time the analysis took
    // The rate the pictures are meant to be shown at, thousandths: 23976 for film (soft or
    // hard telecine), else the coded rate; 0 when unknown.
    int32_t FilmOrCodedFrameRate() const;
};

// Looks at pictures from several places spread over title `titleIndex` (from 0) of the open
// disc. False (ok false) when nothing could be read or decoded.
bool AnalyzeTitleFields(DvdHandle disc, int titleIndex, const DvdTitleInfo& title, TitleFieldAnalysis* out);

// The black bands of one picture: rows (top, bottom) and columns (left, right) from each edge
// that hold no picture: mean luma at most kBandMeanLuma and at most one pixel in 64 brighter
// than kBandPeakLuma. `dark` when the whole picture is such (a dark scene, a fade).
constexpr int kBandMeanLuma = 24;
constexpr int kBandPeakLuma = 40;
struct PictureBands {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool dark = false;
};
PictureBands MeasureBlackBands(const uint8_t* luma, int pitch, int32_t width, int32_t height);

// The crop rectangle that removes the bands every picture has: for each edge the narrowest
// band among the pictures that tell something about that edge, rounded down to an even
// number. A dark picture tells nothing, nor does a band wider than a third of the picture on
// that side (a dark scene, not a band). An edge needs kMinInformativePictures such pictures
// (and a quarter of those given), else it keeps its whole band of 0; an axis that would keep
// less than a third of the picture is not cropped. The whole picture when nothing is found.
constexpr int kMinInformativePictures = 3;
ZRect CombineBlackBands(const std::vector<PictureBands>& pictures, int32_t width, int32_t height);

struct AutoCropResult {
    bool ok = false;                // pictures were decoded
    int32_t width = 0, height = 0;  // the title's stored picture size
    ZRect crop{};                   // what to keep; the whole picture when there are no bands
    int pictures = 0;               // pictures looked at
    double seconds = 0;             // time the scan took
    bool Found() const { return ok && (crop.left > 0 || crop.top > 0 || crop.right < width || crop.bottom < height); }
};

// Reads one picture at each of kCropPlaces places spread over the title (key pictures only) and
// combines their bands. False (ok false) when nothing could be decoded.
constexpr int kCropPlaces = 24;
bool FindAutoCrop(DvdHandle disc, int titleIndex, const DvdTitleInfo& title, AutoCropResult* out);
