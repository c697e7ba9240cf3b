// TrackPlan: which audio tracks, subtitle streams and chapter marks an output file keeps,
// beyond the one audio track and the one burnt-in subtitle of the plain conversion.
//
// A TrackChoice is what the user asks for once for a whole run (ids or languages in order,
// or all; tracks kept unchanged; subtitles kept as streams, burnt in, or only the forced ones
// burnt in; chapters). PlanOutputTracks turns it, for the title whose entry starts a file,
// into an OutputTrackPlan: the tracks in file order with the way each is written, or a clear
// error when the file's container cannot hold the choice.
//
// Containers: MKV, MP4 (M4V), MOV, MPEG-TS, MPEG-PS (MPG, VOB) and WebM hold several audio
// tracks; MKV and MP4 hold DVD subpictures as subtitle streams; MKV, MP4, MOV and WebM hold
// chapters. WebM takes no audio unchanged.
// Unchanged audio: AC-3, DTS and MPEG audio go into each of these; LPCM goes in as PCM into
// MKV, MOV and MPEG-PS; where a coding does not fit, that track is encoded with the profile's
// audio settings instead (and a note says so).
//
// Threads: plain values and functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/SubtitleText.h"
#include "dvd/DvdDiscInfo.h"
#include "profiles/FormatProfile.h"

enum class SubtitleMode {
    Soft,    // kept as subtitle streams
    Burn,    // the first chosen stream burnt into the pictures
    Forced,  // only the forced subpictures of the first chosen stream burnt in
    Text,    // read into text (SubRip or mov_text tracks, or SubRip files beside the output)
};

// The names of the closed captions in a subtitle list ("cc" is CC1).
bool IsCaptionName(const std::string& item);

struct TrackChoice {
    // Audio: ids ("0xbd80", "0x81") or languages ("en", "fra", "German"), in file order;
    // "all" anywhere means every track of the title. Empty: the title's first track.
    std::vector<std::string> audio;
    bool audioCopy = false;  // keep the disc's audio frames unchanged where the container takes them
    std::vector<std::string> subtitles;  // as audio, and "cc", "cc3" for closed captions; empty: none
    SubtitleMode subtitleMode = SubtitleMode::Soft;
    bool textFiles = false;  // text subtitles as SubRip files beside the output, not as tracks
    bool chapters = true;
};

struct PlannedAudioTrack {
    uint32_t streamId = 0;   // (PES id << 8) | sub-stream id
    int coding = 0;          // DvdAudioCoding
    int channels = 2;        // of the disc's track
    std::string language;    // ISO 639-2, "" when the disc does not say
    std::string title;       // "English (AC3 5.1)"
    bool copy = false;       // the disc's frames unchanged (LPCM: as PCM)
    std::string copyCoding;  // FFmpeg codec of the frames ("ac3", "dts", "mp2"); "" for PCM
    std::string pcmCoding;   // LPCM kept as PCM: "pcm_s16le" or "pcm_s16be"
    bool mainPath = false;   // carried by the encoder's own audio stream (the plain audio branch)
    bool byDefault = false;  // nothing was chosen: the splitter's own first track (not enabled)
};

struct PlannedSubtitleTrack {
    uint32_t streamId = 0;   // kClosedCaptionsCC1/CC3 for captions
    std::string language;
    std::string title;       // "English", "Closed captions (CC1)"
    std::string alpha2;      // the two letters of the language ("" unknown)
    bool text = false;       // read into text
};

struct OutputTrackPlan {
    FormatProfile profile{};            // what the encoder opens with (no audio of its own when
                                        // the first track is kept unchanged)
    FormatProfile audioProfile{};       // the profile's audio settings, for encoded extra tracks
    std::vector<PlannedAudioTrack> audio;        // file order; the first is the default
    std::vector<PlannedSubtitleTrack> subtitles; // kept as streams (DVD subpictures)
    std::vector<PlannedSubtitleTrack> textSubtitles; // read into text, in file order
    bool textFiles = false;             // textSubtitles go into SubRip files beside the output
    int32_t burnSubtitleId = -1;        // burnt in; -1: none
    bool forcedOnly = false;            // of the burnt-in stream, only forced subpictures
    bool chapters = false;
    int pictureWidth = 720, pictureHeight = 480;
    uint32_t palette[16] = {};
    bool paletteValid = false;
    // A stream-copy profile: the title's video goes into the file unchanged (the encoder has
    // no streams of its own then), at this frame rate (thousandths of a frame per second)
    // with pixels of this shape (0:0 when the disc does not say).
    bool copyVideo = false;
    int32_t videoFrameRate = 0;
    int videoSampleNum = 0, videoSampleDen = 0;
    std::vector<std::string> notes;     // what was changed from the choice, for the log
    // The title has no sound at all while the profile has: the file gets its pictures only
    // (no sound track; every container we write plays so). A profile without pictures has
    // nothing to write then: the plan is refused.
    bool noSound = false;

    // The main path's audio stream id, -1 when the encoder has no audio of its own.
    int32_t MainAudioId() const;
    // Tracks written beside the plain streams (extra audio, subtitle streams).
    bool HasExtraStreams() const;
};

// The container word of a profile for messages ("AVI", "MKV", "MPEG-TS").
std::string ContainerName(const FormatProfile& profile);
bool HoldsSeveralAudioTracks(const FormatProfile& profile);
bool HoldsSubtitleStreams(const FormatProfile& profile);
bool HoldsChapters(const FormatProfile& profile);

// The stream id of the `count` streams (ids, packed languages) that `item` names: an id
// (0xbd81; the sub-stream id alone, 0x81; the PES id alone for MPEG audio, 0xc0) or a language (two or three letters, or its name);
// `skip` lists ids already taken (a language names its first track not yet taken). -1: none.
int32_t FindTitleStream(const std::string& item, const uint32_t* ids, const uint32_t* languages, int count,
                        const std::vector<uint32_t>& skip = {});

// The track a title's audio output starts on when none is chosen: the best one (LPCM, then
// DTS, AC-3, MPEG audio; more channels first; the smaller id first), as the splitter orders
// them. -1 without audio.
int32_t DefaultAudioTrack(const DvdTitleInfo& title);

// "English (AC3 5.1)", "AC3 2.0" without a language.
std::string AudioTrackTitle(uint32_t packedLanguage, int coding, int channels);

enum class TrackPlanError {
    None,
    NoSuchStream,  // an id or language the title does not have
    Container,     // the container cannot hold the choice
};

// The SubRip file beside `outputFile` for text track `track` of `plan`: the output's name
// without its extension, the language's two letters and ".srt" ("Title_01.en.srt"); captions
// add "cc" or "cc3" ("Title_01.en.cc.srt"); a second track of the same name adds its number.
std::string SubRipFileName(const std::string& outputFile, const OutputTrackPlan& plan, size_t track);

// A profile with AllTracks keeps every audio track and, where the container takes them, every
// subtitle stream as a stream, unless the choice names some. A stream-copy profile
// (IsStreamCopy) keeps the title's video and audio unchanged and its subtitles as streams.
//
// Plans the file whose first entry is title `title` (its record). An empty string on
// success, else the reason the choice cannot be written (for the user), with its kind.
std::string PlanOutputTracks(const FormatProfile& profile, const TrackChoice& choice, const DvdTitleInfo& title,
                             OutputTrackPlan* plan, TrackPlanError* kind = nullptr);
