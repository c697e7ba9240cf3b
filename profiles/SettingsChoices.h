// What the settings dialog shows of a profile and how it stores the user's choices back, without
// a window: the eight choice lists with the entry each one selects, the resolution text, and the
// checks of the dialog's OK. The dialog only puts these into its drop-downs and reads them back.
//
// Beyond the profile's own values the dialog offers two wishes of the conversion: the title's
// own frame rate ("Same as source", an extra last entry of the frame-rate list) and, for
// containers that carry a pixel shape, keeping the picture's stored size and shape.
//
// Threads: the caller's; nothing is shared.
#pragma once

#include <string>
#include <vector>

#include "profiles/FormatProfile.h"

// Messages of the dialog's OK.
inline constexpr const char* kResolutionErrorText = "Resolution Error\r\n";
inline constexpr const char* kErrorParamText = "error param";
// The frame-rate entry that keeps the title's own rate.
inline constexpr const char* kSameAsSourceLabel = "Same as source";
// The last entry of the Quality list: the profile's bit rate instead of a constant quality.
inline constexpr const char* kBitRateInsteadLabel = "Bitrate instead";
// The largest width or height the dialog takes.
inline constexpr int kMaxOutputSide = 4096;

// The entry a drop-down selects for `label`: searched from the second entry onwards, wrapping
// round to the first, the first whose text begins with `label`, letter case ignored (ASCII).
// An empty label therefore selects the second entry (the first when there is only one);
// -1 when no entry begins with the label or the list is empty.
int SelectByPrefix(const std::vector<std::string>& entries, const std::string& label);

// One "%d" of scanf from `at`: white space, an optional sign, at least one digit; `at` moves past
// them. False on no digits or a number beyond int.
bool ScanInt(const std::string& text, size_t& at, int& value);

// The beyond-the-profile wishes the dialog edits.
struct SettingsWishes {
    bool sourceFrameRate = false;   // "Same as source" frame rate
    bool anamorphic = false;        // keep the picture's own size and shape
    // Deinterlacing and the recovery of telecined film: kFieldAutomatic (the title's pictures
    // decide), kFieldAlways or kFieldNever; the command line's auto, on and off.
    int deinterlace = 0;
    int detelecine = 0;
};
inline constexpr int kFieldAutomatic = 0, kFieldAlways = 1, kFieldNever = 2;
// The labels of the two field choices, in the order of the values above.
inline constexpr const char* kFieldChoiceLabels[] = {"Automatic", "Always", "Never"};

// One drop-down: its entries in order and the one selected (-1: none).
struct ChoiceBox {
    std::vector<std::string> entries;
    int selected = -1;
    // The text the drop-down shows: the selected entry, or "" without a selection.
    std::string Shown() const;
};

// Everything the dialog shows for a profile.
struct SettingsView {
    std::string resolutionText;     // "%d*%d" of Width and Height; "" when video is off
    ChoiceBox resolutions;          // its list (the editable box's drop-down); nothing selected
    ChoiceBox videoCodecs, frameRates, videoBitRates;
    ChoiceBox sampleRates, audioCodecs, channels, audioBitRates;
    bool videoEnabled = false;
    bool audioEnabled = false;
    // Constant quality and the speed preset, for profiles that offer them (Qualities, Presets):
    // the Quality list ends with "Bitrate instead". Empty lists otherwise: no such rows.
    ChoiceBox qualities, speeds;
    bool HasQuality() const { return !qualities.entries.empty(); }
    bool HasSpeed() const { return !speeds.entries.empty(); }
};

// The lists filled from the profile's choice lists (the frame-rate list ends with "Same as
// source") and the profile's values selected in them. A group whose enabled flag is 0 has its
// lists filled and nothing selected.
SettingsView ShowSettings(const FormatProfile& profile, const SettingsWishes& wishes);

// What the user left in the dialog: the resolution box's text and the text each drop-down shows.
struct SettingsShown {
    std::string resolution;
    std::string videoCodec, frameRate, videoBitRate;
    std::string sampleRate, audioCodec, channels, audioBitRate;
    std::string quality, speed;  // "" where the dialog has no such row
};

enum class SettingsError { None, Resolution, Param };

// The dialog's OK: with video on, the resolution ("%d*%d"; positive, even, at most
// kMaxOutputSide) into Width and Height, then frame rate, video encoder and video bit rate by
// their lists' keys; with audio on, sample rate, channels, audio encoder and audio bit rate.
// The first text without a key ends with Param (values stored before it stay in `profile`);
// "Same as source" sets wishes.sourceFrameRate and leaves FrameRate as it was. A profile with
// a Quality list then takes its quality ("Bitrate instead": 0) and one with a Presets list its
// speed preset. An encoder name
// longer than its field is refused (Param) rather than cut. With wishes.anamorphic set (the
// picture keeps its own size) the resolution text is not read and Width and Height stay.
SettingsError StoreSettings(FormatProfile& profile, SettingsWishes& wishes, const SettingsShown& shown);

// The message of an error ("" for None).
const char* SettingsErrorText(SettingsError error);

// Width and height from a resolution text by the pattern "%d*%d"; false when it does not
// give two numbers.
bool ParseResolution(const std::string& text, int& width, int& height);
