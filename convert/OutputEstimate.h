// OutputEstimate: about how large the files of a run will be and how much room the output folder
// has, so the main window can show both and Start can warn before a run that would not fit.
// The estimate is the profile's bit rates over the checked entries' trimmed lengths plus what
// the container adds; rate control lands near the asked rates, so it is good to some percent.
//
// Threads: the caller's; nothing is shared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dvd/SizeText.h"  // ByteSizeText

#include "profiles/FormatProfile.h"
#include "titles/DiscSession.h"

struct OutputEstimate {
    int64_t bytes = 0;       // all files of the run
    int files = 0;           // how many files the run writes
    int64_t lengthMs = 0;    // summed trimmed length of the checked entries
    // The profile encodes at a constant quality: `bytes` is what its bit rate would give, and
    // the files' size depends on the pictures.
    bool dependsOnPicture = false;
};

// Bytes one second of output takes in the file: the video and audio streams the profile
// enables (PCM and FLAC by their sample rate and channels, DV at its fixed rate) and the
// container's share on top.
double OutputBytesPerSecond(const FormatProfile& profile);

// The checked entries converted with `profile`, into one file each or one merged file.
OutputEstimate EstimateOutput(const FormatProfile& profile, const std::vector<TitleEntry>& entries, bool merge);

// Bytes an ordinary user may still write in `folder`; -1 when it cannot be told.
int64_t FreeSpaceBytes(const std::string& folder);
