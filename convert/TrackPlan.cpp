/*
 * Turns a track choice and a DVD title's stream tables into an OutputTrackPlan for one output
 * profile: which audio streams are written and whether each is copied or encoded, which subtitles
 * become streams, text tracks or burnt-in pictures, and the picture size, palette and chapter
 * setting. The container is known by the profile's lowercased file extension, and the Holds*
 * predicates decide what it may carry. Items name streams by "all", by number or by language
 * through Resolve and FindTitleStream. PlanOutputTracks returns an empty string on success, or a
 * message with the error kind set; lesser adjustments are collected as notes in the plan.
 * SubRipFileName then names the side files for the text tracks.
 */
#include "convert/TrackPlan.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "dvd/Language.h"
#include "graph/DisplayAspect.h"
#include "titles/TitleTexts.h"

namespace {

// Lowercased so that a profile giving ".MKV" is recognized the same as ".mkv".
std::string Extension(const FormatProfile& profile)
{
    std::string ext = FieldText(profile.FormatExt);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

bool IsMkv(const std::string& ext) { return ext == ".mkv"; }
bool IsMp4(const std::string& ext) { return ext == ".mp4" || ext == ".m4v"; }
bool IsMov(const std::string& ext) { return ext == ".mov"; }
bool IsTs(const std::string& ext) { return ext == ".ts" || ext == ".m2ts"; }
bool IsPs(const std::string& ext) { return ext == ".mpg" || ext == ".mpeg" || ext == ".vob"; }
bool IsWebm(const std::string& ext) { return ext == ".webm"; }

const char* CodingWord(int coding)
{
    switch (coding) {
    case kDvdAudioAc3: return "AC3";
    case kDvdAudioDts: return "DTS";
    case kDvdAudioLpcm: return "LPCM";
    case kDvdAudioMpeg1:
    case kDvdAudioMpeg2: return "MPEG";
    default: return "Audio";
    }
}

// The caller passes the real channel count. Example: 6 gives "5.1", 8 gives "8 ch".
std::string ChannelWord(int channels)
{
    switch (channels) {
    case 1: return "1.0";
    case 2: return "2.0";
    case 6: return "5.1";
    default: return std::to_string(channels) + " ch";
    }
}

bool IsAll(const std::string& item)
{
    return strcasecmp(item.c_str(), "all") == 0;
}

// The ids the items name, in order, each once; an empty string or the item no stream matches.
std::string Resolve(const std::vector<std::string>& items, const uint32_t* ids, const uint32_t* languages, int count,
                    std::vector<uint32_t>* chosen)
{
    chosen->clear();
    for (const std::string& item : items) {
        // "all" (any case) adds every stream not chosen yet, so "all" after a named item does not
        // repeat it.
        if (IsAll(item)) {
            for (int i = 0; i < count; ++i)
                if (std::find(chosen->begin(), chosen->end(), ids[i]) == chosen->end())
                    chosen->push_back(ids[i]);
            continue;
        }
        // The streams already chosen are skipped, so "en" given twice with two English tracks
        // picks both.
        const int32_t id = FindTitleStream(item, ids, languages, count, *chosen);
        if (id < 0) {
            // Already taken (an id or language given twice) is not an error.
            if (FindTitleStream(item, ids, languages, count) >= 0)
                continue;
            return item;
        }
        chosen->push_back(uint32_t(id));
    }
    return {};
}

// -1 when the id is not in the first `count` entries.
int IndexOf(const uint32_t* ids, int count, uint32_t id)
{
    for (int i = 0; i < count; ++i)
        if (ids[i] == id)
            return i;
    return -1;
}

// At least four hex digits: 0x20 becomes "0x0020".
std::string HexId(uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", id);
    return text;
}

}  // namespace

// Compared case-insensitively: "CC", "cc1" and "Cc3" all count.
bool IsCaptionName(const std::string& item)
{
    std::string lower;
    for (char c : item)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower == "cc" || lower == "cc1" || lower == "cc3";
}

// The output path without its extension, then the track's two-letter language, a caption suffix
// and a counter when an earlier track gave the same suffix. Example: "/out/movie.mkv" with two
// English text tracks gives "/out/movie.en.srt" and "/out/movie.en.2.srt".
std::string SubRipFileName(const std::string& outputFile, const OutputTrackPlan& plan, size_t track)
{
    auto nameOf = [&](size_t k) {
        const PlannedSubtitleTrack& t = plan.textSubtitles[k];
        std::string name = t.alpha2.empty() ? "" : "." + t.alpha2;
        if (int32_t(t.streamId) == kClosedCaptionsCC1)
            name += ".cc";
        else if (int32_t(t.streamId) == kClosedCaptionsCC3)
            name += ".cc3";
        return name;
    };
    const std::string own = nameOf(track);
    int same = 1;
    // Only tracks before this one are counted, so the first of a kind gets no number and the
    // second gets ".2".
    for (size_t k = 0; k < track; ++k)
        same += nameOf(k) == own ? 1 : 0;
    const size_t slash = outputFile.find_last_of('/');
    const size_t dot = outputFile.find_last_of('.');
    // A dot counts as the extension only after the last slash, so "/a.b/movie" keeps its whole
    // name as the stem.
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? outputFile.substr(0, dot)
                                 : outputFile;
    return stem + own + (same > 1 ? "." + std::to_string(same) : "") + ".srt";
}

// The first track that goes through the encoder and was chosen explicitly; -1 when the audio came
// from the default pick or none is on the main path.
int32_t OutputTrackPlan::MainAudioId() const
{
    for (const PlannedAudioTrack& t : audio)
        if (t.mainPath && !t.byDefault)
            return int32_t(t.streamId);
    return -1;
}

// Ranks by coding (LPCM 12, DTS 9, AC3 8, MPEG 5, others 0), then by the stored channel value,
// then by the lower stream id. Example: LPCM 2.0 beats AC3 5.1 because 12 > 8. Returns -1 when the
// title has no audio.
int32_t DefaultAudioTrack(const DvdTitleInfo& title)
{
    auto priority = [](int coding) {
        switch (coding) {
        case kDvdAudioLpcm: return 12;
        case kDvdAudioDts: return 9;
        case kDvdAudioAc3: return 8;
        case kDvdAudioMpeg1:
        case kDvdAudioMpeg2: return 5;
        default: return 0;
        }
    };
    int best = -1;
    // The count is clamped to the table size, so a bad count never reads past the arrays.
    const int count = std::clamp(title.audioCount, 0, kDvdMaxStreams);
    for (int i = 0; i < count; ++i) {
        if (best < 0) {
            best = i;
            continue;
        }
        const int p = priority(title.audioCoding[i]), bp = priority(title.audioCoding[best]);
        const int c = title.audioChannels[i], bc = title.audioChannels[best];
        if (p > bp || (p == bp && (c > bc || (c == bc && title.audioStreamId[i] < title.audioStreamId[best]))))
            best = i;
    }
    return best < 0 ? -1 : int32_t(title.audioStreamId[best]);
}

bool OutputTrackPlan::HasExtraStreams() const
{
    // True for any subpicture stream, any text track, or any audio track that does not go through
    // the encoder's own audio path.
    return !subtitles.empty() || !textSubtitles.empty() || std::any_of(audio.begin(), audio.end(), [](const PlannedAudioTrack& t) {
               return !t.mainPath;
           });
}

// Other containers are named by their extension without the dot, uppercased: ".mkv" gives "MKV",
// no extension gives "OUTPUT".
std::string ContainerName(const FormatProfile& profile)
{
    const std::string ext = Extension(profile);
    if (IsTs(ext))
        return "MPEG-TS";
    if (IsPs(ext))
        return "MPEG-PS";
    std::string word = ext.empty() ? std::string("output") : ext.substr(1);
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return word;
}

bool HoldsSeveralAudioTracks(const FormatProfile& profile)
{
    const std::string ext = Extension(profile);
    return IsMkv(ext) || IsMp4(ext) || IsMov(ext) || IsTs(ext) || IsPs(ext) || IsWebm(ext);
}

bool HoldsSubtitleStreams(const FormatProfile& profile)
{
    const std::string ext = Extension(profile);
    return IsMkv(ext) || IsMp4(ext);
}

bool HoldsChapters(const FormatProfile& profile)
{
    const std::string ext = Extension(profile);
    return IsMkv(ext) || IsMp4(ext) || IsMov(ext) || IsWebm(ext);
}

// The item is a number when strtol (base 0, so "0x80" and "128" both work) consumes all of it; it
// then matches a full id, an id's low byte, or the high byte of an id whose low byte is 0.
// Otherwise it is a language: three letters are first turned into two, and either the packed two
// letters or the language's name must match, ignoring case. The first stream not in `skip` wins;
// -1 when none does.
int32_t FindTitleStream(const std::string& item, const uint32_t* ids, const uint32_t* languages, int count,
                        const std::vector<uint32_t>& skip)
{
    auto free = [&](int i) { return std::find(skip.begin(), skip.end(), ids[i]) == skip.end(); };
    char* end = nullptr;
    const long id = std::strtol(item.c_str(), &end, 0);
    if (!item.empty() && !*end) {
        for (int i = 0; i < count; ++i)
            if (free(i) && (ids[i] == static_cast<uint32_t>(id) || (ids[i] & 0xFF) == static_cast<uint32_t>(id) ||
                            ((ids[i] & 0xFF) == 0 && (ids[i] >> 8) == static_cast<uint32_t>(id))))
                return static_cast<int32_t>(ids[i]);
        return -1;
    }
    std::string two = item;
    if (item.size() == 3)
        two = LanguageAlpha2FromAlpha3(item);
    for (int i = 0; i < count; ++i) {
        // Streams without a language code are never found by language, and taken ones are skipped.
        if (!languages[i] || !free(i))
            continue;
        // The packed language holds the first letter in the high byte and the second in the low
        // byte.
        const std::string code{char(languages[i] >> 8), char(languages[i] & 0xFF)};
        const std::string name = LanguageNameFromPacked(languages[i]);
        if (strcasecmp(code.c_str(), two.c_str()) == 0 || strcasecmp(name.c_str(), item.c_str()) == 0)
            return static_cast<int32_t>(ids[i]);
    }
    return -1;
}

std::string AudioTrackTitle(uint32_t packedLanguage, int coding, int channels)
{
    const std::string what = std::string(CodingWord(coding)) + " " + ChannelWord(channels);
    const std::string name = LanguageNameFromPacked(packedLanguage);
    // Without a language name the title is just coding and channels, such as "AC3 5.1"; with one,
    // the name comes first and they follow in parentheses.
    return name.empty() ? what : name + " (" + what + ")";
}

std::string PlanOutputTracks(const FormatProfile& profile, const TrackChoice& given, const DvdTitleInfo& title,
                             OutputTrackPlan* plan, TrackPlanError* kind)
{
    // A working copy, since profile defaults and stream copy rewrite the choice below.
    TrackChoice choice = given;
    const bool copy = IsStreamCopy(profile);
    // An all-tracks profile fills in only what was left empty; subtitles are added only for soft
    // mode in a container that holds subtitle streams.
    if (profile.AllTracks) {
        if (choice.audio.empty())
            choice.audio = {"all"};
        if (choice.subtitles.empty() && choice.subtitleMode == SubtitleMode::Soft && HoldsSubtitleStreams(profile))
            choice.subtitles = {"all"};
    }
    std::vector<std::string> copyNotes;
    // Copying the video forces copied audio and soft subtitles; a note says what was asked for and
    // could not be done.
    if (copy) {
        choice.audioCopy = true;
        if (choice.subtitleMode != SubtitleMode::Soft && !choice.subtitles.empty())
            copyNotes.push_back("subtitles cannot be burnt into pictures that are copied; they are kept as streams");
        if (choice.subtitleMode == SubtitleMode::Forced && choice.subtitles.empty())
            copyNotes.push_back("forced subpictures cannot be burnt into pictures that are copied; none is");
        choice.subtitleMode = SubtitleMode::Soft;
    }
    TrackPlanError ignored;
    // The caller may pass no kind; errors are then written to a local.
    if (!kind)
        kind = &ignored;
    *kind = TrackPlanError::None;
    // Every refusal for what the container cannot hold sets the Container kind.
    auto refuse = [&](std::string text) {
        *kind = TrackPlanError::Container;
        return text;
    };
    *plan = OutputTrackPlan{};
    plan->profile = profile;
    plan->audioProfile = profile;
    const std::string ext = Extension(profile);
    const std::string container = ContainerName(profile);
    const bool several = HoldsSeveralAudioTracks(profile);
    plan->chapters = choice.chapters && HoldsChapters(profile);
    DvdTitlePictureSize(title, &plan->pictureWidth, &plan->pictureHeight);
    // When the title gives no usable size, 720×480 is assumed.
    if (plan->pictureWidth <= 0 || plan->pictureHeight <= 0) {
        plan->pictureWidth = 720;
        plan->pictureHeight = 480;
    }
    plan->paletteValid = title.paletteValid != 0;
    std::copy(title.palette, title.palette + 16, plan->palette);
    if (copy) {
        plan->copyVideo = true;
        plan->profile.VideoEnabled = 0;  // the video goes beside the encoder, which has none
        plan->videoFrameRate = DvdTitleFrameRate(title) > 0 ? DvdTitleFrameRate(title) : 29970;
        // Only display aspect codes 0 (4:3) and 3 (16:9) set a sample aspect, derived from the
        // picture size; other codes leave it unset.
        if (title.video.valid && (title.video.displayAspect == 0 || title.video.displayAspect == 3)) {
            const AspectRatio sample = SampleAspect(plan->pictureWidth, plan->pictureHeight,
                                                    title.video.displayAspect == 3 ? AspectRatio{16, 9} : AspectRatio{4, 3});
            plan->videoSampleNum = int(sample.x);
            plan->videoSampleDen = int(sample.y);
        }
        plan->notes = copyNotes;
    }

    // -- Audio.
    const int audioCount = std::clamp(title.audioCount, 0, kDvdMaxStreams);
    const bool hasAudio = profile.AudioEnabled && !FieldText(profile.AudioCodecName).empty();
    std::vector<uint32_t> audioIds;
    if (const std::string missing = Resolve(choice.audio, title.audioStreamId, title.audioLanguage, audioCount, &audioIds);
        !missing.empty())
    {
        *kind = TrackPlanError::NoSuchStream;
        return "the title has no audio track '" + missing + "'";
    }
    // With no audio chosen the title's best track is taken; audioCount > 0 guarantees
    // DefaultAudioTrack finds one.
    const bool byDefault = choice.audio.empty() && audioCount > 0;
    if (byDefault)
        audioIds.push_back(uint32_t(DefaultAudioTrack(title)));
    // A profile without sound drops every track; the note appears only when tracks were asked for.
    if (!hasAudio) {
        if (!choice.audio.empty() || choice.audioCopy)
            plan->notes.push_back("the profile has no sound; no audio track is written");
        audioIds.clear();
    }
    // Several tracks, whether listed or from "all", need a container that holds several.
    if (audioIds.size() > 1 && !several)
        return refuse(container + " files hold only one audio track (MKV, MP4, MOV, MPEG-TS and MPEG-PS files hold several)");
    if (choice.audioCopy && hasAudio && !several)
        return refuse(container + " files cannot take the disc's audio unchanged (MKV, MP4, MOV, MPEG-TS and MPEG-PS files can)");
    for (uint32_t id : audioIds) {
        // Every id here came from the title's own table, through Resolve or the default pick, so
        // it is always found.
        const int i = IndexOf(title.audioStreamId, audioCount, id);
        PlannedAudioTrack t;
        t.streamId = id;
        t.coding = title.audioCoding[i];
        // The title stores channels minus one: a stored 5 becomes 6, shown as "5.1".
        t.channels = title.audioChannels[i] + 1;
        t.language = LanguageAlpha3FromPacked(title.audioLanguage[i]);
        t.title = AudioTrackTitle(title.audioLanguage[i], t.coding, t.channels);
        t.byDefault = byDefault;
        if (choice.audioCopy) {
            switch (t.coding) {
            case kDvdAudioAc3: t.copyCoding = "ac3"; break;
            case kDvdAudioDts: t.copyCoding = "dts"; break;
            case kDvdAudioMpeg1:
            case kDvdAudioMpeg2: t.copyCoding = "mp2"; break;
            // LPCM can only be copied as PCM: little-endian into MKV or MOV, big-endian into
            // MPEG-PS; in other containers it stays uncopied and is encoded.
            case kDvdAudioLpcm:
                if (IsMkv(ext) || IsMov(ext))
                    t.pcmCoding = "pcm_s16le";
                else if (IsPs(ext))
                    t.pcmCoding = "pcm_s16be";
                break;
            default: break;
            }
            if (IsWebm(ext))
                t.copyCoding.clear();  // WebM takes Opus and Vorbis only
            t.copy = !t.copyCoding.empty() || !t.pcmCoding.empty();
            if (!t.copy)
                plan->notes.push_back(container + " files cannot take " + t.title + " unchanged; it is encoded");
        }
        plan->audio.push_back(std::move(t));
    }
    // When the first track is copied, the encoder makes no audio of its own and every track goes
    // beside it; otherwise the first track is the one the encoder makes.
    if (!plan->audio.empty()) {
        if (plan->audio.front().copy)
            plan->profile.AudioEnabled = 0;  // every track goes beside the encoder's own streams
        else
            plan->audio.front().mainPath = true;
    }
    // A title with no audio is an error only when the profile would then keep nothing, neither
    // pictures nor copied video.
    if ((hasAudio || choice.audioCopy) && audioCount == 0) {
        if (!profile.VideoEnabled && !copy) {
            *kind = TrackPlanError::NoSuchStream;
            return "the title has no sound, and the profile keeps nothing else";
        }
        plan->noSound = true;
        plan->profile.AudioEnabled = 0;
    }

    // -- Subtitles. Closed captions are always text.
    const int subCount = std::clamp(title.subtitleCount, 0, kDvdMaxStreams);
    std::vector<uint32_t> subIds;
    std::vector<std::string> subpictureItems;
    std::vector<int32_t> captionIds;
    // Caption items are split off; "cc" and "cc1" both mean CC1, "cc3" means CC3, each kept once.
    for (const std::string& item : choice.subtitles) {
        if (!IsCaptionName(item)) {
            subpictureItems.push_back(item);
            continue;
        }
        const int32_t id = item.back() == '3' ? kClosedCaptionsCC3 : kClosedCaptionsCC1;
        if (std::find(captionIds.begin(), captionIds.end(), id) == captionIds.end())
            captionIds.push_back(id);
    }
    if (const std::string missing = Resolve(subpictureItems, title.subtitleStreamId, title.subtitleLanguage, subCount,
                                            &subIds);
        !missing.empty())
    {
        *kind = TrackPlanError::NoSuchStream;
        return "the title has no subtitle '" + missing + "'";
    }
    // Without a language name a subtitle is called by its 1-based position, such as "Subtitle 3".
    auto subTitle = [&](int i) {
        const std::string name = LanguageNameFromPacked(title.subtitleLanguage[i]);
        return name.empty() ? "Subtitle " + std::to_string(i + 1) : name;
    };
    // Captions take the language of the first planned audio track; subpictures take their own.
    auto textTrack = [&](uint32_t id) {
        PlannedSubtitleTrack t;
        t.streamId = id;
        t.text = true;
        if (int32_t(id) == kClosedCaptionsCC1 || int32_t(id) == kClosedCaptionsCC3) {
            // Captions speak the language of the sound.
            const int a = plan->audio.empty() ? -1 : IndexOf(title.audioStreamId, audioCount, plan->audio.front().streamId);
            const uint32_t packed = a >= 0 ? title.audioLanguage[a] : 0;
            t.language = LanguageAlpha3FromPacked(packed);
            if (packed)
                t.alpha2 = {char((packed >> 8) & 0xFF), char(packed & 0xFF)};
            t.title = ClosedCaptionText(int32_t(id) == kClosedCaptionsCC1 ? 1 : 3);
        } else {
            const int i = IndexOf(title.subtitleStreamId, subCount, id);
            t.language = LanguageAlpha3FromPacked(title.subtitleLanguage[i]);
            if (const uint32_t packed = title.subtitleLanguage[i])
                t.alpha2 = {char((packed >> 8) & 0xFF), char(packed & 0xFF)};
            t.title = subTitle(i);
        }
        plan->textSubtitles.push_back(std::move(t));
    };
    plan->textFiles = choice.textFiles;
    // Captions are always text; subpictures only in text mode. They need a container with subtitle
    // streams unless they go to .srt files beside it.
    const bool anyText = !captionIds.empty() || (choice.subtitleMode == SubtitleMode::Text && !subIds.empty());
    if (anyText && !choice.textFiles && !HoldsSubtitleStreams(profile))
        return refuse(container + " files cannot hold subtitles as text (MKV and MP4 files can); --srt writes them "
                                  "beside the file");
    switch (choice.subtitleMode) {
    case SubtitleMode::Text:
        for (uint32_t id : subIds)
            textTrack(id);
        // Cleared so that the burn handling below finds no subpicture chosen.
        subIds.clear();
        break;
    case SubtitleMode::Soft:
        if (!subIds.empty() && !HoldsSubtitleStreams(profile))
            return refuse(container + " files cannot keep subtitles as streams (MKV and MP4 files can); burn one in instead");
        for (uint32_t id : subIds) {
            const int i = IndexOf(title.subtitleStreamId, subCount, id);
            PlannedSubtitleTrack t;
            t.streamId = id;
            t.language = LanguageAlpha3FromPacked(title.subtitleLanguage[i]);
            t.title = subTitle(i);
            plan->subtitles.push_back(std::move(t));
        }
        break;
    case SubtitleMode::Burn:
        if (!subIds.empty())
            plan->burnSubtitleId = int32_t(subIds.front());
        if (subIds.size() > 1)
            plan->notes.push_back("only the first chosen subtitle (" + HexId(subIds.front()) + ") is burnt in");
        break;
    case SubtitleMode::Forced:
        // With nothing chosen, the subtitle in the first audio track's language is picked, else
        // the first one; `a >= 0` keeps a missing audio index from being used.
        if (subIds.empty() && subCount > 0) {
            // The stream in the language of the sound carries the forced subpictures of a
            // dubbed film; else the first one.
            int pick = 0;
            if (!plan->audio.empty()) {
                const int a = IndexOf(title.audioStreamId, audioCount, plan->audio.front().streamId);
                for (int i = 0; i < subCount && a >= 0; ++i) {
                    if (title.subtitleLanguage[i] && title.subtitleLanguage[i] == title.audioLanguage[a]) {
                        pick = i;
                        break;
                    }
                }
            }
            subIds.push_back(title.subtitleStreamId[pick]);
        }
        if (!subIds.empty()) {
            plan->burnSubtitleId = int32_t(subIds.front());
            plan->forcedOnly = true;
        }
        if (subIds.size() > 1)
            plan->notes.push_back("the forced subpictures of the first chosen subtitle (" + HexId(subIds.front()) +
                                  ") are burnt in");
        break;
    }
    // Captions are added after the subpicture text tracks, so SubRipFileName numbers them in that
    // order.
    for (int32_t id : captionIds)
        textTrack(uint32_t(id));
    // Burning needs pictures; a profile without video drops the burn and keeps only the note.
    if (plan->burnSubtitleId >= 0 && !profile.VideoEnabled) {
        plan->notes.push_back("the profile has no pictures; no subtitle is burnt in");
        plan->burnSubtitleId = -1;
        plan->forcedOnly = false;
    }
    // An empty string means the plan was built.
    return {};
}
