// Subtitles as text: one cue, and the SubRip form of a list of them.
//
// Threads: plain values and functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One subtitle as text; times in 100 ns on the caller's time line.
struct TextCue {
    int64_t start = 0;
    int64_t stop = 0;
    std::string text;  // lines joined by "\n"
};

// The cues as a SubRip file (UTF-8, numbered from 1, "HH:MM:SS,mmm --> HH:MM:SS,mmm").
std::string FormatSrt(const std::vector<TextCue>& cues);
// "HH:MM:SS,mmm" of a time in 100 ns (rounded to the millisecond; negative as 0).
std::string SrtTime(int64_t time);
