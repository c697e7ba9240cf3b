// zaderoza-cli profiles [--json] [--data DIR]: the profile catalogue by category, with each
// entry's profile index and encoding values, so that a profile can be picked by index or name;
// then the profiles of one's own under "My Profiles" when there are any.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/OwnProfiles.h"
#include "encode/HardwareEncoders.h"
#include "profiles/AppPaths.h"
#include "profiles/DataFolders.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/ProfileList.h"

namespace {

// "29.97" for 29970, "25" for 25000.
std::string FrameRateText(int32_t thousandths)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", thousandths / 1000.0);
    std::string out = text;
    // With %.3f the text always holds a point, so stripping stops there: 29970 gives "29.970" then
    // "29.97"; 25000 gives "25.000" then "25.", and the point goes below, leaving "25".
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    return out;
}

std::string VideoText(const FormatProfile& p)
{
    if (!p.VideoEnabled)
        return "no video";
    char text[128];
    std::snprintf(text, sizeof text, "%s %dx%d %s fps %d kbps", FieldText(p.VideoCodecName).c_str(), p.Width,
                  p.Height, FrameRateText(p.FrameRate).c_str(), p.VideoBitRate / 1000);
    return text;
}

std::string AudioText(const FormatProfile& p)
{
    if (!p.AudioEnabled)
        return "no audio";
    char text[128];
    std::snprintf(text, sizeof text, "%s %d Hz %d ch %d kbps", FieldText(p.AudioCodecName).c_str(), p.SampleRate,
                  p.Channel, p.AudioBitRate / 1000);
    return text;
}

// The category's entries, and in the High Efficiency category the "(GPU)" entries whose
// encoder works on this machine.
std::vector<CatalogueEntry> Entries(const CatalogueCategory& category, const ProfileList& list)
{
    std::vector<CatalogueEntry> entries(category.entries.begin(), category.entries.end());
    // Only the hardware category gets extra entries; every other category comes back as copied
    // from the catalogue, entries without a profile included.
    if (category.number != kHardwareCategory)
        return entries;
    const std::vector<std::string>& working = WorkingHardwareEncoders();
    for (const CatalogueEntry& entry : HardwareEntries()) {
        FormatProfile p {};
        // A hardware entry is kept only when its profile exists and its video encoder's name is
        // among those WorkingHardwareEncoders returns, so hardware entries with no profile are
        // dropped here rather than shown as missing.
        if (list.FindProfile(entry.profileIndex, p)
            && std::find(working.begin(), working.end(), FieldText(p.VideoCodecName)) != working.end())
            entries.push_back(entry);
    }
    return entries;
}

std::string ProfileJson(const FormatProfile& p)
{
    char numbers[256];
    std::string out = "{\"index\":" + std::to_string(p.Index);
    out += ",\"name\":" + JsonString(FieldText(p.ProfileName));
    out += ",\"extension\":" + JsonString(FieldText(p.FormatExt));
    // The JSON carries the stored numbers unscaled (frame rate and bit rates as held in the
    // profile), unlike the text listing, which reformats them.
    std::snprintf(numbers, sizeof numbers,
                  ",\"video\":{\"enabled\":%s,\"encoder\":%s,\"width\":%d,\"height\":%d,\"frameRate\":%d,"
                  "\"bitRate\":%d}",
                  p.VideoEnabled ? "true" : "false", JsonString(FieldText(p.VideoCodecName)).c_str(), p.Width,
                  p.Height, p.FrameRate, p.VideoBitRate);
    out += numbers;
    // The trailing "}}" closes both the audio object and the profile object opened with the index
    // field.
    std::snprintf(numbers, sizeof numbers,
                  ",\"audio\":{\"enabled\":%s,\"encoder\":%s,\"sampleRate\":%d,\"channels\":%d,\"bitRate\":%d}}",
                  p.AudioEnabled ? "true" : "false", JsonString(FieldText(p.AudioCodecName)).c_str(), p.SampleRate,
                  p.Channel, p.AudioBitRate);
    out += numbers;
    return out;
}

void PrintText(const ProfileList& list, const UserProfileStore& own)
{
    for (const CatalogueCategory& category : PaneCategories()) {
        std::printf("%d %s\n", category.number, category.name);
        for (const CatalogueEntry& entry : Entries(category, list)) {
            std::string title(EntryTitle(entry));
            FormatProfile p {};
            // A catalogue entry whose index is not in Format.xml is still listed with its index
            // and title, so the gap shows.
            if (!list.FindProfile(entry.profileIndex, p)) {
                std::printf("  %3d  %-52s (no such profile)\n", entry.profileIndex, title.c_str());
                continue;
            }
            std::printf("  %3d  %-52s %-6s %-40s %s\n", entry.profileIndex, title.c_str(),
                        FieldText(p.FormatExt).c_str(), VideoText(p).c_str(), AudioText(p).c_str());
        }
    }
    // The My Profiles heading appears only when at least one own profile was loaded.
    if (own.Profiles().empty())
        return;
    std::printf("%d %s\n", kUserCategory, kUserCategoryName);
    for (const UserProfile& user : own.Profiles()) {
        const FormatProfile& p = user.profile;
        // Own profiles print their stored profile name where catalogue entries print their entry
        // title.
        std::printf("  %3d  %-52s %-6s %-40s %s\n", p.Index, FieldText(p.ProfileName).c_str(),
                    FieldText(p.FormatExt).c_str(), VideoText(p).c_str(), AudioText(p).c_str());
    }
}

void PrintJson(const ProfileList& list, const UserProfileStore& own)
{
    std::string out = "{\"categories\":[";
    bool firstCategory = true;
    for (const CatalogueCategory& category : PaneCategories()) {
        out += firstCategory ? "" : ",";
        firstCategory = false;
        out += "{\"number\":" + std::to_string(category.number) + ",\"name\":" + JsonString(category.name) +
               ",\"entries\":[";
        bool firstEntry = true;
        for (const CatalogueEntry& entry : Entries(category, list)) {
            out += firstEntry ? "" : ",";
            firstEntry = false;
            out += "{\"command\":" + std::to_string(entry.commandId) + ",\"title\":" + JsonString(EntryTitle(entry)) +
                   ",\"description\":" + JsonString(EntryDescription(entry)) +
                   ",\"index\":" + std::to_string(entry.profileIndex);
            FormatProfile p {};
            // An entry with no matching profile gets "profile":null rather than being left out.
            out += ",\"profile\":" + (list.FindProfile(entry.profileIndex, p) ? ProfileJson(p) : std::string("null"));
            out += "}";
        }
        out += "]}";
    }
    // Own profiles become one more category object in the same array, with their command number
    // from UserProfileCommand and an empty description.
    if (!own.Profiles().empty()) {
        out += ",{\"number\":" + std::to_string(kUserCategory) + ",\"name\":" + JsonString(kUserCategoryName) +
               ",\"entries\":[";
        bool firstEntry = true;
        for (const UserProfile& user : own.Profiles()) {
            out += firstEntry ? "" : ",";
            firstEntry = false;
            out += "{\"command\":" + std::to_string(UserProfileCommand(user.profile.Index)) +
                   ",\"title\":" + JsonString(FieldText(user.profile.ProfileName)) +
                   ",\"description\":\"\",\"index\":" + std::to_string(user.profile.Index) +
                   ",\"profile\":" + ProfileJson(user.profile) + "}";
        }
        out += "]}";
    }
    out += "]}\n";
    std::fputs(out.c_str(), stdout);
}

} // namespace

int RunProfiles(const Args& args)
{
    bool json = false;
    // The default data path is looked up from the folders DataFolderList gives for the
    // executable's folder; --data replaces it and is passed on as given, file or folder.
    std::string folder = FindDataPath(DataFolderList("", ExecutableFolder()), "Format.xml");
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--data" && i + 1 < args.size()) {
            folder = args[++i];
        } else {
            std::fprintf(stderr, "zaderoza-cli profiles: unknown argument '%s'\n", args[i].c_str());
            // Exit status 2 marks a usage error, 1 an unreadable Format.xml, 0 success.
            return 2;
        }
    }
    ProfileList list;
    UserProfileStore own;
    // Own profiles that cannot be read only warn inside this call; only a catalogue that fails to
    // load stops the command.
    if (!LoadCatalogueAndOwnProfiles(folder, "zaderoza-cli profiles", list, own)) {
        std::fprintf(stderr, "zaderoza-cli profiles: Load Format.xml error (%s)\n",
                     folder.c_str());
        return 1;
    }
    // Both printers take the same loaded list and store; --json changes only the format.
    if (json)
        PrintJson(list, own);
    else
        PrintText(list, own);
    return 0;
}
