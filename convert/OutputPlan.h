// OutputPlan: the size, frame rate and pixel shape an output file is opened with, when the user
// asks for more than the profile gives: the cropped picture kept at its stored size with the
// source's pixel shape written into the file ("anamorphic"), or the title's own frame rate.
// Without such a wish the profile stands as it is and the disc is not read.
//
// Threads: the caller's. Probing reads through the disc handle: no pipeline may be reading it.
#pragma once

#include <string>

#include "app/TitleList.h"
#include "dvd/DvdAccess.h"
#include "encode/OutputEncoder.h"
#include "graph/FormatBlocks.h"
#include "profiles/FormatProfile.h"

struct OutputVideoOptions {
    // Keep the stored width and height after cropping (no scaling) and write the source's
    // sample aspect; only for containers that carry one (see KeepsSampleAspect).
    bool anamorphic = false;
    // The title's own frame rate (25, 29.97, or 23.976 for film with pulldown flags) instead of
    // re-timing to the profile's.
    bool sourceFrameRate = false;
};

struct OutputVideoPlan {
    FormatProfile profile{};           // what the encoder is opened with
    EncoderRational sampleAspect{};    // 0:0: the encoder's own choice
};

// True when the profile's container and video coding keep a non-square sample aspect: MKV,
// MP4 (M4V) and MOV.
bool KeepsSampleAspect(const FormatProfile& profile);

// The crop rectangle of `picture` for pictures of width x height: the editor's untouched
// default (0, 0, 720, 480) stands for the whole picture of any size.
ZRect EffectiveCrop(const PictureSettings& picture, int32_t width, int32_t height);

// The plan for an output file whose first entry is `entry` of title `entry.titleIndex`. `title`
// is the title's record; the disc is probed only when the options ask for it. `note` gets a
// line for the log when a wish could not be met (the profile's value is kept then).
OutputVideoPlan PlanOutputVideo(const FormatProfile& profile, const OutputVideoOptions& options, DvdHandle disc,
                                const DvdTitleInfo& title, const ClipItem& entry, std::string* note = nullptr);
