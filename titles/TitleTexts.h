// The texts a title list shows for a disc's titles: play times, entry names and the lines of
// the audio and subtitle lists.
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>

#include "dvd/DvdDiscInfo.h"
#include "titles/ClipItem.h"

// Titles shorter than this are not listed.
constexpr double kMinListedTitleMs = kDvdMinListedTitleMs;

// "%02d:%02d:%02d" of the whole seconds of ms (hours are not wrapped: 100:00:00).
std::string LengthText(double ms);
// "Title_%02d" or "Chapter_%02d_%02d" followed by the extension (".mp4").
std::string EntryName(const ClipItem& clip, const std::string& extension);
// "AC3", "MP2", "LPCM", "DTS" or "" for the record's coding codes.
std::string CodingText(int32_t coding);
// 6 for channel code 5, 2 for every other code.
int ChannelCount(int32_t channelCode);
// "%s(%s %dch)": language name, coding text, channel count.
std::string AudioTrackText(const DvdTitleInfo& title, int stream);
// The language name of a subpicture stream.
std::string SubtitleTrackText(const DvdTitleInfo& title, int stream);
// The subtitle line of a title's closed captions: "Closed captions (CC1)" for channel 1, 3 ...
std::string ClosedCaptionText(int channel);
