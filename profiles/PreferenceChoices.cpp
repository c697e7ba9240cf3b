/*
 * Keeps the fixed drop-down entries in static vectors, built on first use and returned by
 * reference. Converts between stored preference values and the texts the dialog shows.
 * SelectPreferences maps values to entry positions through SelectByPrefix. EditedPreferences maps
 * the shown texts back and keeps the current value wherever a control shows nothing.
 */
#include "profiles/PreferenceChoices.h"

#include "profiles/SettingsChoices.h"

const std::vector<std::string>& ImageTypeChoices()
{
    static const std::vector<std::string> choices{"BMP", "JPEG", "GIF"};
    return choices;
}

const std::vector<std::string>& ActionChoices()
{
    static const std::vector<std::string> choices{"No Action", "Shut Down"};
    return choices;
}

const std::vector<std::string>& CpuUsageChoices()
{
    static const std::vector<std::string> choices{"50%", "60%", "70%", "80%", "90%", "100%"};
    return choices;
}

std::string CpuUsageText(int32_t percent)
{
    // 50 gives "50%", the same spelling as the CpuUsageChoices entries, so the value can be
    // matched against them.
    return std::to_string(percent) + "%";
}

bool CpuUsageFromText(const std::string& text, int32_t& percent)
{
    size_t at = 0;
    int value = 0;
    // The number is scanned from the text's start: "75%" gives 75. No range is checked here;
    // whatever ScanInt reads is stored.
    if (!ScanInt(text, at, value))
        return false;
    percent = value;
    return true;
}

PreferenceSelection SelectPreferences(const PreferenceValues& current)
{
    PreferenceSelection s;
    s.imageType = SelectByPrefix(ImageTypeChoices(), current.ImageType);
    s.action = SelectByPrefix(ActionChoices(), current.Action);
    // The CPU value is matched as text. A stored 55 gives "55%", which no entry begins with, so
    // cpuUsage stays -1.
    s.cpuUsage = SelectByPrefix(CpuUsageChoices(), CpuUsageText(current.CpuUsage));
    return s;
}

PreferenceValues EditedPreferences(const PreferenceValues& current, const std::string& outFolder,
                                   const std::string& snapFolder, const std::string& imageTypeShown,
                                   const std::string& actionShown, const std::string& cpuUsageShown)
{
    // Starting from a copy keeps every field the dialog does not show.
    PreferenceValues edited = current;
    edited.OutFolder = outFolder;
    edited.SnapFolder = snapFolder;
    if (!imageTypeShown.empty())
        edited.ImageType = imageTypeShown;
    if (!actionShown.empty())
        edited.Action = actionShown;
    int32_t cpu = 0;
    if (CpuUsageFromText(cpuUsageShown, cpu))
        edited.CpuUsage = cpu;
    return edited;
}
