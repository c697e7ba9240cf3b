#include "convert/OutputEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// What a container adds to its streams, as a share of their bytes: packet headers, index,
// padding; typical shares for streams of one to a few Mbit/s.
double ContainerShare(const std::string& extension)
{
    const struct {
        const char* ext;
        double share;
    } shares[] = {
        {".ts", 0.09}, {".mpg", 0.03}, {".vob", 0.03}, {".avi", 0.02}, {".asf", 0.03}, {".wmv", 0.03},
        {".wma", 0.03}, {".flv", 0.02}, {".swf", 0.02}, {".dv", 0.0},  {".mp4", 0.01}, {".mov", 0.01},
        {".m4a", 0.01}, {".3gp", 0.01}, {".mkv", 0.01}, {".ogg", 0.01},
    };
    for (const auto& s : shares) {
        if (extension == s.ext)
            return s.share;
    }
    return 0.0;
}

// Headers and the index that do not grow with the length, per file.
constexpr int64_t kFileHeaderBytes = 64 * 1024;
// DV at standard definition: 25 Mbit/s of video whatever the profile says.
constexpr double kDvVideoBits = 25000000.0;

bool IsPcm(const char* codec)
{
    return std::strncmp(codec, "pcm_", 4) == 0;
}

} // namespace

double OutputBytesPerSecond(const FormatProfile& profile)
{
    double bits = 0;
    if (profile.VideoEnabled == 1)
        bits += std::strcmp(profile.VideoCodecName, "dvvideo") == 0 ? kDvVideoBits : std::max(0, profile.VideoBitRate);
    if (profile.AudioEnabled == 1) {
        const double pcm = static_cast<double>(std::max(0, profile.SampleRate)) * std::max(0, profile.Channel) * 16.0;
        if (IsPcm(profile.AudioCodecName))
            bits += pcm;
        else if (std::strcmp(profile.AudioCodecName, "flac") == 0)
            bits += pcm * 0.6;  // lossless on film sound: about three fifths
        else
            bits += std::max(0, profile.AudioBitRate);
    }
    return bits / 8.0 * (1.0 + ContainerShare(FieldText(profile.FormatExt)));
}

OutputEstimate EstimateOutput(const FormatProfile& profile, const std::vector<TitleEntry>& entries, bool merge)
{
    OutputEstimate estimate;
    for (const TitleEntry& entry : entries) {
        if (!entry.checked)
            continue;
        estimate.lengthMs += std::max<int64_t>(0, entry.clip.trimLengthMs);
        ++estimate.files;
    }
    if (merge && estimate.files > 1)
        estimate.files = 1;
    const double streams = OutputBytesPerSecond(profile) * static_cast<double>(estimate.lengthMs) / 1000.0;
    estimate.bytes = static_cast<int64_t>(std::llround(streams)) + estimate.files * kFileHeaderBytes;
    estimate.dependsOnPicture = IsConstantQuality(profile);
    return estimate;
}

int64_t FreeSpaceBytes(const std::string& folder)
{
    std::error_code ec;
    const std::filesystem::space_info info = std::filesystem::space(folder, ec);
    if (ec || info.available == static_cast<std::uintmax_t>(-1))
        return -1;
    return static_cast<int64_t>(info.available);
}

