// The size estimate of a run's files and the free room of a folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "convert/OutputEstimate.h"

namespace {

// Builds a profile from plain strings: at most 7 characters of the extension are widened into
// FormatExt, and video or audio is enabled only when a codec name is given. strncpy stops one byte
// short of each name field, so the last byte keeps the zero from the value-initialised profile.
// Sample rate and channels are fixed at 48000 and 2.
FormatProfile Profile(const char* ext, const char* video, int videoRate, const char* audio, int audioRate)
{
    FormatProfile p{};
    for (size_t i = 0; ext[i] && i < 7; ++i)
        p.FormatExt[i] = static_cast<char16_t>(ext[i]);
    p.VideoEnabled = video ? 1 : 0;
    if (video)
        std::strncpy(p.VideoCodecName, video, sizeof p.VideoCodecName - 1);
    p.VideoBitRate = videoRate;
    p.AudioEnabled = audio ? 1 : 0;
    if (audio)
        std::strncpy(p.AudioCodecName, audio, sizeof p.AudioCodecName - 1);
    p.AudioBitRate = audioRate;
    p.SampleRate = 48000;
    p.Channel = 2;
    return p;
}

// Sets only the checked flag and the trim length, which are all the estimate reads in these cases.
TitleEntry Entry(int64_t trimMs, bool checked)
{
    TitleEntry e;
    e.checked = checked;
    e.clip.trimLengthMs = trimMs;
    return e;
}

TEST(OutputEstimate, BitRatesOverTheCheckedLengthsWithTheContainersShare)
{
    const FormatProfile mp4 = Profile(".mp4", "libx264", 1500000, "aac", 128000);
    // Video plus audio bit rate in bytes with a 1% container share: (1500000 + 128000) / 8 =
    // 203500, times 1.01 = 205535 bytes a second.
    EXPECT_DOUBLE_EQ(OutputBytesPerSecond(mp4), (1500000 + 128000) / 8.0 * 1.01);
    // PCM by its sample rate and channels, not the profile's audio bit rate; DV at its fixed rate.
    EXPECT_DOUBLE_EQ(OutputBytesPerSecond(Profile(".wav", nullptr, 0, "pcm_s16le", 1)), 48000 * 2 * 2.0);
    EXPECT_DOUBLE_EQ(OutputBytesPerSecond(Profile(".dv", "dvvideo", 1, nullptr, 0)), 25000000 / 8.0);
    // 8000000 / 8 = 1000000 bytes a second, with a 9% container share for this profile instead of
    // the mp4's 1%.
    EXPECT_DOUBLE_EQ(OutputBytesPerSecond(Profile(".ts", "mpeg2video", 8000000, nullptr, 0)), 1000000 * 1.09);

    // Only checked entries count: 60000 + 120000 = 180000 ms, and the unchecked 30000 ms entry is
    // skipped.
    const std::vector<TitleEntry> entries{Entry(60000, true), Entry(30000, false), Entry(120000, true)};
    const OutputEstimate apart = EstimateOutput(mp4, entries, false);
    EXPECT_EQ(apart.files, 2);
    EXPECT_EQ(apart.lengthMs, 180000);
    // Each separate file adds 64 KiB on top of the stream bytes, so two files add 131072.
    EXPECT_NEAR(static_cast<double>(apart.bytes), OutputBytesPerSecond(mp4) * 180 + 2 * 64 * 1024, 1.0);
    const OutputEstimate merged = EstimateOutput(mp4, entries, true);
    EXPECT_EQ(merged.files, 1);
    // Merging writes one file, which saves exactly one 64 KiB share.
    EXPECT_EQ(merged.bytes, apart.bytes - 64 * 1024);
    EXPECT_EQ(EstimateOutput(mp4, {Entry(1000, false)}, false).bytes, 0);
}

TEST(OutputEstimate, FreeSpaceAndSizeTexts)
{
    EXPECT_GT(FreeSpaceBytes(std::filesystem::temp_directory_path().string()), 0);
    // A folder that cannot be queried reports -1, not zero.
    EXPECT_EQ(FreeSpaceBytes("/no/such/folder/here"), -1);
    EXPECT_EQ(ByteSizeText(0), "0 bytes");
    EXPECT_EQ(ByteSizeText(999), "999 bytes");
    // Units step by 1000 with one decimal, so 1500 becomes 1.5 KB and 1234000000 becomes 1.2 GB.
    EXPECT_EQ(ByteSizeText(1500), "1.5 KB");
    EXPECT_EQ(ByteSizeText(350000000), "350 MB");
    EXPECT_EQ(ByteSizeText(1234000000), "1.2 GB");
}

} // namespace
