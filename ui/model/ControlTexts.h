// Texts the skinned controls and the secondary windows show, computed without a window.
#pragma once

#include <string>

#include "graph/MediaInformation.h"

// (position - minimum) x 100 / (maximum - minimum), as a real number; 0 for an empty range.
double ProgressPercent(int minimum, int maximum, int position);
// "%d%%" of the percent rounded to the nearest integer: "33%" at 1 of 0 ... 3.
std::string ProgressText(int minimum, int maximum, int position);

// What the profile selector button shows of an entry: its text up to and including the first
// ")" of its title line; without one, the title line (the text before "/n").
std::string SelectorText(const std::string& entryText);

// The values of the properties window; a field stays empty when the record lacks it.
struct PropertiesTexts {
    std::string resolution;      // "%dx%d"
    std::string videoBitRate;    // "%.2f kbps"
    std::string frameRate;       // "%.3f fps"
    std::string audioBitRate;    // "%.3f kbps"
    std::string sampleRate;      // "%d Hz"
    std::string channels;        // "Channel Mono", "Channels Stereo", "5.1", "%d Channels"
};
PropertiesTexts FormatProperties(const MediaInformation& info);
