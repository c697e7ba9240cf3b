// OutputPlan: the size, frame rate and pixel shape an output file is opened with, when the user
// asks for more than the profile gives: the cropped picture kept at its stored size with the
// source's pixel shape written into the file ("anamorphic"), or the title's own frame rate.
// Without such a wish the profile stands as it is and the disc is not read for it.
//
// Before that, PrepareEntryVideo decides what each entry's title needs (TitleAnalysis.h): the
// field processing by the user's deinterlace and detelecine choices, and the automatic crop.
//
// Threads: the caller's. Probing reads through the disc handle: no pipeline may be reading it.
#pragma once

#include <string>

#include "convert/TitleAnalysis.h"
#include "dvd/DvdAccess.h"
#include "encode/OutputEncoder.h"
#include "filters/VideoFilterChain.h"
#include "graph/FormatBlocks.h"
#include "profiles/FormatProfile.h"
#include "titles/ClipItem.h"

// A field processing choice: decided by the title's pictures, always, or never.
enum class FieldChoice { Auto, On, Off };

// "auto", "on", "off" into `choice`; false for any other text.
bool ParseFieldChoice(const std::string& text, FieldChoice* choice);

struct OutputVideoOptions {
    // Keep the stored width and height after cropping (no scaling) and write the source's
    // sample aspect; only for containers that carry one (see KeepsSampleAspect).
    bool anamorphic = false;
    // The title's own frame rate (25, 29.97, or 23.976 for film with pulldown flags) instead of
    // re-timing to the profile's.
    bool sourceFrameRate = false;
    // Interlaced video deinterlaced; film telecined into the fields recovered (23.976).
    FieldChoice deinterlace = FieldChoice::Auto;
    FieldChoice detelecine = FieldChoice::Auto;
    // The crop rectangle found from the title's black bands replaces the entry's.
    bool autoCrop = false;
};

// What an entry's title needs before its pipeline is built.
struct EntryVideoSetup {
    TitleFieldAnalysis analysis;  // ok false when the options asked for none
    FieldProcessing fields;       // what the video conversion does with the fields
    AutoCropResult crop;          // ok false unless automatic crop was asked for
};

// The field processing for `analysis` under the user's choices:
//  - detelecine on, or auto on hard telecine: field matching and decimation (not for soft
//    telecine, whose stored frames are the film's already);
//  - else deinterlace on, or auto on interlaced video or on hard telecine left as it is:
//    deinterlacing;
//  - else, for soft telecine, the film frames evenly timed at 23.976 (no filter);
//  - else none.
// The field order is the analysis's.
FieldProcessing ChooseFieldProcessing(const OutputVideoOptions& options, const TitleFieldAnalysis& analysis);

// Analyses the entry's title as the options ask (field structure unless both choices are
// off; black bands with autoCrop) and, when bands were found, sets the entry's crop rectangle
// to them. Nothing is read for a profile without video. `note` gets a line for the log
// saying what was found and done.
EntryVideoSetup PrepareEntryVideo(const FormatProfile& profile, const OutputVideoOptions& options, DvdHandle disc,
                                  const DvdTitleInfo& title, ClipItem* entry, std::string* note = nullptr);

struct OutputVideoPlan {
    FormatProfile profile{};           // what the encoder is opened with
    EncoderRational sampleAspect{};    // 0:0: the encoder's own choice
};

// True when the profile's container and video coding keep a non-square sample aspect: MKV,
// MP4 (M4V), MOV and WebM.
bool KeepsSampleAspect(const FormatProfile& profile);

// The crop rectangle of `picture` for pictures of width x height: the editor's untouched
// default (0, 0, 720, 480) stands for the whole picture of any size.
ZRect EffectiveCrop(const PictureSettings& picture, int32_t width, int32_t height);

// The plan for an output file whose first entry is `entry` of title `entry.titleIndex`. `title`
// is the title's record; the disc is probed only when the options ask for it. `setup`, the
// entry's PrepareEntryVideo, decides the source frame rate when it analysed the fields (23.976
// for soft telecine and for recovered film, else the coded rate); without it the probe's flags
// do. `note` gets a line for the log when a wish could not be met (the profile's value is kept
// then).
OutputVideoPlan PlanOutputVideo(const FormatProfile& profile, const OutputVideoOptions& options, DvdHandle disc,
                                const DvdTitleInfo& title, const ClipItem& entry, std::string* note = nullptr,
                                const EntryVideoSetup* setup = nullptr);
