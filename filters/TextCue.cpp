/*
 * Writes cues as SubRip text; each time is rounded to the nearest millisecond.
 */
#include "filters/TextCue.h"

#include <algorithm>
#include <cstdio>

std::string SrtTime(int64_t time)
{
    // Adding 5000 rounds half up: 12,345,678 gives 1,235 ms, which prints as "00:00:01,235".
    const int64_t ms = std::max<int64_t>(0, (time + 5000) / 10000);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", (long long)(ms / 3600000),
                  (long long)(ms / 60000 % 60), (long long)(ms / 1000 % 60), (long long)(ms % 1000));
    return text;
}

std::string FormatSrt(const std::vector<TextCue>& cues)
{
    std::string out;
    int number = 0;
    for (const TextCue& cue : cues) {
        // A cue with no text is skipped without using a number, so the numbers run on without
        // gaps.
        if (cue.text.empty())
            continue;
        out += std::to_string(++number) + "\n" + SrtTime(cue.start) + " --> " + SrtTime(cue.stop) + "\n" + cue.text +
               "\n\n";
    }
    return out;
}
