/*
 * Formats the texts a title list shows: a play time as hours, minutes and seconds, a file name for
 * a title or chapter entry, and the lines for audio, subtitle and closed-caption tracks, read from
 * a title's per-stream arrays. Each function builds its text in a local buffer or string and
 * returns it by value.
 */
#include "titles/TitleTexts.h"

#include <cstdio>
#include <cstring>

#include "dvd/Language.h"

std::string LengthText(double ms)
{
    // Fractions of a second are dropped and zero or negative times give "00:00:00"; for example
    // 3,725,900 ms gives 3725 s and "01:02:05".
    const long long s = ms > 0 ? static_cast<long long>(ms / 1000.0) : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return text;
}

std::string EntryName(const ClipItem& clip, const std::string& extension)
{
    char text[48];
    // A chapter index of -1 names the whole title; both indices count from 0 and are shown from 1,
    // so title 2, chapter 0 gives "Chapter_03_01".
    if (clip.chapterIndex == -1)
        std::snprintf(text, sizeof text, "Title_%02d", clip.titleIndex + 1);
    else
        std::snprintf(text, sizeof text, "Chapter_%02d_%02d", clip.titleIndex + 1, clip.chapterIndex + 1);
    return text + extension;
}

std::string CodingText(int32_t coding)
{
    switch (coding) {
    case kDvdAudioAc3: return "AC3";
    // DVD-Video's MPEG audio is layer II.
    case kDvdAudioMpeg1:
    case kDvdAudioMpeg2: return "MP2";
    case kDvdAudioLpcm: return "LPCM";
    case kDvdAudioDts: return "DTS";
    // With an unknown coding the audio line has nothing before the channel count, as in "(name)(
    // 2ch)".
    default: return "";
    }
}

int ChannelCount(int32_t channelCode)
{
    return channelCode == 5 ? 6 : 2;
}

std::string AudioTrackText(const DvdTitleInfo& title, int stream)
{
    const std::string language = LanguageNameFromPacked(title.audioLanguage[stream]);
    const std::string coding = CodingText(title.audioCoding[stream]);
    char text[256];
    std::snprintf(text, sizeof text, "%s(%s %dch)", language.c_str(), coding.c_str(),
                  ChannelCount(title.audioChannels[stream]));
    return text;
}

std::string SubtitleTrackText(const DvdTitleInfo& title, int stream)
{
    return LanguageNameFromPacked(title.subtitleLanguage[stream]);
}

std::string ClosedCaptionText(int channel)
{
    return "Closed captions (CC" + std::to_string(channel) + ")";
}
