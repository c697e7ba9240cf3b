/*
 * Turns raw numbers into display strings: a progress percentage and its rounded text, the profile
 * selector's short title, and the properties window's video and audio values.
 */
#include "ui/model/ControlTexts.h"

#include <cmath>
#include <cstdio>

double ProgressPercent(int minimum, int maximum, int position)
{
    // An empty range would divide by zero.
    if (maximum == minimum)
        return 0.0;
    // Not clamped: a position outside the range gives below 0 or above 100; 1 in 0..3 gives 33.33.
    return static_cast<double>(position - minimum) * 100.0 / (maximum - minimum);
}

std::string ProgressText(int minimum, int maximum, int position)
{
    char text[16];
    // lround rounds halves away from zero, so 50.5 shows as "51%".
    std::snprintf(text, sizeof text, "%d%%",
                  static_cast<int>(std::lround(ProgressPercent(minimum, maximum, position))));
    return text;
}

std::string SelectorText(const std::string& entryText)
{
    // Never past the title line, even when only the description holds a ")".
    const std::string title = entryText.substr(0, entryText.find("/n"));
    // "/n" is the two characters slash and n; without them, find gives npos and the whole text is
    // the title line.
    const size_t close = title.find(')');
    // Keeps the ")" itself: "DVD (High)/nFor TV" gives "DVD (High)".
    return close == std::string::npos ? title : title.substr(0, close + 1);
}

PropertiesTexts FormatProperties(const MediaInformation& info)
{
    PropertiesTexts texts;
    char buffer[64];
    if (info.hasVideo) {
        std::snprintf(buffer, sizeof buffer, "%dx%d", info.width, info.height);
        texts.resolution = buffer;
        // Divided by 1000, so 1500000 shows as "1500.00 kbps".
        std::snprintf(buffer, sizeof buffer, "%.2f kbps", static_cast<double>(info.videoBitRate) / 1000.0);
        texts.videoBitRate = buffer;
        // A stream that does not know its frame duration shows no rate rather than "inf".
        if (info.frameDuration > 0) {
            // Ten million divided by the duration: 400000 gives "25.000 fps".
            std::snprintf(buffer, sizeof buffer, "%.3f fps", 10000000.0 / static_cast<double>(info.frameDuration));
            texts.frameRate = buffer;
        }
    }
    if (info.hasAudio) {
        std::snprintf(buffer, sizeof buffer, "%.3f kbps", static_cast<double>(info.audioBitRate) / 1000.0);
        texts.audioBitRate = buffer;
        std::snprintf(buffer, sizeof buffer, "%d Hz", info.sampleRate);
        texts.sampleRate = buffer;
        switch (info.channels) {
        case 1:
            texts.channels = "Channel Mono";
            break;
        case 2:
            texts.channels = "Channels Stereo";
            break;
        case 6:
            texts.channels = "5.1";
            break;
        default:
            // Zero or negative channel counts leave the field empty.
            if (info.channels > 0) {
                std::snprintf(buffer, sizeof buffer, "%d Channels", info.channels);
                texts.channels = buffer;
            }
            break;
        }
    }
    return texts;
}
