// What the preferences dialog offers and how it turns its controls back into preference values,
// without a window: the choices of the three drop-downs, the entry selected for a value, and
// the CPU usage read from its "%d%%" text.
//
// Threads: the caller's; nothing is shared.
#pragma once

#include <string>
#include <vector>

#include "profiles/Preferences.h"

// The drop-downs' entries, in order.
const std::vector<std::string>& ImageTypeChoices();    // "BMP", "JPEG", "GIF"
const std::vector<std::string>& ActionChoices();       // "No Action", "Shut Down"
const std::vector<std::string>& CpuUsageChoices();     // "50%" ... "100%"
// The language and skin pages' single entries.
inline constexpr const char* kLanguageChoice = "English";
inline constexpr const char* kSkinChoice = "Default";

// "%d%%" of a CPU usage value ("50%").
std::string CpuUsageText(int32_t percent);
// The number in front of "%" (pattern "%d%%"); false when the text does not begin with one.
bool CpuUsageFromText(const std::string& text, int32_t& percent);

// The selections of the three drop-downs for the current values (SelectByPrefix; -1: none).
struct PreferenceSelection {
    int imageType = -1;
    int action = -1;
    int cpuUsage = -1;
};
PreferenceSelection SelectPreferences(const PreferenceValues& current);

// What the dialog's controls hold, turned into the values OK stores: the two folders as typed
// (an empty path too), the image type and action as shown, and the CPU usage from its text. A
// drop-down that shows nothing (a stored value none of its entries begins with) leaves that
// value as it is rather than storing an empty one; so does a CPU usage text without a number.
PreferenceValues EditedPreferences(const PreferenceValues& current, const std::string& outFolder,
                                   const std::string& snapFolder, const std::string& imageTypeShown,
                                   const std::string& actionShown, const std::string& cpuUsageShown);
