// The disc information record filled by MyDVDGetInfo. Its byte layout is a contract with
// every caller (title list, DVD title stream, splitter), so each offset is checked below.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kDvdMaxTitles = 32;       // titles the record holds
constexpr int kDvdMaxDiscTitles = 99;   // titles a disc can carry (DvdGetTitleInfo has them all)
constexpr int kDvdMaxChapters = 64;
constexpr int kDvdMaxStreams = 32;
// Titles shorter than this are too short to be listed (menus' backgrounds, logos, gaps).
constexpr double kDvdMinListedTitleMs = 3000.0;

// Audio coding codes of DvdTitleInfo::audioCoding.
enum DvdAudioCoding : int32_t {
    kDvdAudioAc3 = 0,
    kDvdAudioMpeg1 = 2,
    kDvdAudioMpeg2 = 3,
    kDvdAudioLpcm = 4,
    kDvdAudioDts = 5,
};

// What the title set's video attributes say of the title's pictures (kept in the record's
// reserved area). Zero throughout when the disc did not say.
struct DvdVideoAttributes {
    uint8_t valid;          // 1 when the fields below come from the disc
    uint8_t system;         // 0 NTSC (525 lines, 29.97 frames/s), 1 PAL (625 lines, 25 frames/s)
    uint8_t displayAspect;  // 0 4:3, 3 16:9 (other codes are reserved)
    uint8_t pictureSize;    // 0 720, 1 704, 2 352 columns, 3 352 columns at half height
    uint8_t mpegVersion;    // 0 MPEG-1, 1 MPEG-2
    uint8_t filmMode;       // 1 when a PAL title says it holds film
    uint8_t letterboxed;    // 1 when a 4:3 title says its picture is letterboxed
    uint8_t reserved;
};
static_assert(sizeof(DvdVideoAttributes) == 8);

// Why a title is taken for a decoy (DvdTitleNavigation::decoy): what a player would not play as
// one film. Titles with the same cells as the main feature in a scrambled order are the usual
// kind ("structure protection").
enum DvdDecoyReason : uint8_t {
    kDvdNotDecoy = 0,
    kDvdDecoyCellExit = 1,       // a command of one of its cells (not the last) leaves it
    kDvdDecoyRepeatedCell = 2,   // it plays a cell more than once
    kDvdDecoySameCells = 3,      // it plays the cells of another title (decoyOf) in another order
    kDvdDecoyCellsBack = 4,      // its cells jump back on the disc
};

// How the main feature was decided (DvdTitleNavigation::mainFeatureBy).
enum DvdMainFeatureBy : uint8_t {
    kDvdMainFeatureNone = 0,     // the disc has no title to choose
    kDvdMainFeatureByMenu = 1,   // the disc's first-play and menu programs start it
    kDvdMainFeatureByCells = 2,  // the longest title left when the decoys are set aside
    kDvdMainFeatureByLongest = 3,  // the longest title (no decoys, no menu choice)
};

// What the disc's navigation says of a title (kept in the record's reserved area).
struct DvdTitleNavigation {
    uint8_t mainFeature;    // 1 on the disc's main feature, 0 on every other title
    uint8_t decoy;          // DvdDecoyReason
    uint8_t angles;         // number of camera angles (1 for most titles; 0 unknown)
    uint8_t mainFeatureBy;  // DvdMainFeatureBy, the same on every title of the disc
    int16_t decoyOf;        // with kDvdDecoySameCells: the title (from 0) whose cells it plays
    uint16_t reserved;
};
static_assert(sizeof(DvdTitleNavigation) == 8);

// Channel codes of DvdTitleInfo::audioChannels: the number of channels minus one as the
// disc's audio attributes store it (1 = stereo, 5 = 5.1).

#pragma pack(push, 4)
struct DvdTitleInfo {
    int32_t chapterCount;                   // only the first chapterCount chapterSectors count
    int32_t reserved0;
    double durationMs;                      // play time of the whole title
    // Reserved area; the layer keeps extras here that the record's readers never need:
    // the title's subpicture palette (16 entries 0x00YYCrCb) and its first-cell sector.
    uint32_t palette[16];                   // offset 16
    uint32_t paletteValid;                  // offset 80
    uint32_t firstCellSector;               // offset 84: in the title set's VOB addresses
    DvdVideoAttributes video;               // offset 88
    DvdTitleNavigation navigation;          // offset 96
    uint32_t reserved1[42];                 // offset 104 .. 271
    uint32_t chapterSectors[kDvdMaxChapters];   // 272: length of chapter i in 2048-byte sectors
    int32_t audioCount;                     // 528
    uint32_t audioStreamId[kDvdMaxStreams]; // 532: (PES id << 8) | sub-stream id
    uint32_t audioLanguage[kDvdMaxStreams]; // 660: two ISO 639 letters, first in bits 8-15
    int32_t audioCoding[kDvdMaxStreams];    // 788: DvdAudioCoding
    int32_t audioChannels[kDvdMaxStreams];  // 916: channel code
    int32_t subtitleCount;                  // 1044
    uint32_t subtitleStreamId[kDvdMaxStreams];  // 1048: 0xBD20 + n
    uint32_t subtitleLanguage[kDvdMaxStreams];  // 1176
};

struct DvdDiscInfo {
    int32_t titleCount;                     // valid entries of titles, at most 32
    int32_t reserved;
    DvdTitleInfo titles[kDvdMaxTitles];
};
#pragma pack(pop)

static_assert(sizeof(DvdTitleInfo) == 1304);
static_assert(sizeof(DvdDiscInfo) == 41736);
static_assert(offsetof(DvdTitleInfo, chapterCount) == 0);
static_assert(offsetof(DvdTitleInfo, durationMs) == 8);
static_assert(offsetof(DvdTitleInfo, palette) == 16);
static_assert(offsetof(DvdTitleInfo, paletteValid) == 80);
static_assert(offsetof(DvdTitleInfo, firstCellSector) == 84);
static_assert(offsetof(DvdTitleInfo, video) == 88);
static_assert(offsetof(DvdTitleInfo, navigation) == 96);
static_assert(offsetof(DvdTitleInfo, chapterSectors) == 272);
static_assert(offsetof(DvdTitleInfo, audioCount) == 528);
static_assert(offsetof(DvdTitleInfo, audioStreamId) == 532);
static_assert(offsetof(DvdTitleInfo, audioLanguage) == 660);
static_assert(offsetof(DvdTitleInfo, audioCoding) == 788);
static_assert(offsetof(DvdTitleInfo, audioChannels) == 916);
static_assert(offsetof(DvdTitleInfo, subtitleCount) == 1044);
static_assert(offsetof(DvdTitleInfo, subtitleStreamId) == 1048);
static_assert(offsetof(DvdTitleInfo, subtitleLanguage) == 1176);
static_assert(offsetof(DvdDiscInfo, titleCount) == 0);
static_assert(offsetof(DvdDiscInfo, titles) == 8);

// Length of a title in bytes: 2048 times the sum of its first chapterCount chapter sizes.
inline int64_t DvdTitleLengthBytes(const DvdTitleInfo& t)
{
    int64_t sectors = 0;
    const int n = t.chapterCount < 0 ? 0 : (t.chapterCount > kDvdMaxChapters ? kDvdMaxChapters : t.chapterCount);
    for (int i = 0; i < n; ++i)
        sectors += t.chapterSectors[i];
    return sectors * 2048;
}

// The stored picture size of a title from its video attributes (0 x 0 when unknown).
inline void DvdTitlePictureSize(const DvdTitleInfo& t, int32_t* width, int32_t* height)
{
    *width = 0;
    *height = 0;
    if (!t.video.valid)
        return;
    const int32_t lines = t.video.system == 1 ? 576 : 480;
    switch (t.video.pictureSize) {
    case 0: *width = 720; *height = lines; break;
    case 1: *width = 704; *height = lines; break;
    case 2: *width = 352; *height = lines; break;
    case 3: *width = 352; *height = lines / 2; break;
    default: break;
    }
}

// The title's frame rate in thousandths of a frame per second (29970 or 25000; 0 unknown).
inline int32_t DvdTitleFrameRate(const DvdTitleInfo& t)
{
    if (!t.video.valid)
        return 0;
    return t.video.system == 1 ? 25000 : 29970;
}
