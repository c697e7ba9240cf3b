// The profile catalogue shown by the main window's profile selector: 17 categories, each with
// a name and a title picture, and their entries, each with a command identifier, a
// "Title/nDescription" text, a picture and the index of the profile it selects.
// The tables are constant; any thread may read them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct CatalogueEntry {
    int32_t commandId;          // 32801 .. 32927
    int32_t profileIndex;       // Index of the profile in Format.xml
    const char* text;           // "Title/nDescription" (UTF-8)
    const char* picture;        // bitmap file name inside the Skin folder
};

struct CatalogueCategory {
    int32_t number;             // 1 .. 17
    const char* name;
    const char* titlePicture;   // path below the executable's folder, "/Skin/... Title.bmp"
    std::span<const CatalogueEntry> entries;
};

// The categories in display order.
std::span<const CatalogueCategory> ProfileCategories();

// Command identifiers routed to the profile choice handler.
constexpr int32_t kFirstProfileCommand = 32801;
constexpr int32_t kLastProfileCommand = 32927;

// Categories added after the delivered ones, shown after them: 18 "High Efficiency" (a copy of
// the disc's streams, HEVC, AV1, VP9 and H.264 at constant quality, keeping the title's own
// picture and every track). Their entries' command identifiers lie in their own range.
std::span<const CatalogueCategory> AddedCategories();
// Every category the profile selector shows: the delivered ones, then the added ones.
std::vector<CatalogueCategory> PaneCategories();
// Entries of the High Efficiency category whose profiles use a hardware encoder ("(GPU)"): the
// profile selector adds them only when that encoder works on the machine.
constexpr int32_t kHardwareCategory = 18;
std::span<const CatalogueEntry> HardwareEntries();
constexpr int32_t kFirstAddedCommand = 32940;
constexpr int32_t kLastAddedCommand = 32979;

// Profiles of one's own (profiles/UserProfiles.h), in the category "My Profiles" after the
// others, shown only while there is one: the profile numbered n has the profile index
// kFirstUserProfileIndex + n and the command kFirstUserCommand + n.
constexpr int32_t kUserCategory = 19;
constexpr const char* kUserCategoryName = "My Profiles";
constexpr const char* kUserCategoryPicture = "/Skin/My Title.bmp";
constexpr const char* kUserEntryPicture = "MY.bmp";
constexpr int32_t kMaxUserProfiles = 1000;
constexpr int32_t kFirstUserProfileIndex = 1000;
constexpr int32_t kFirstUserCommand = 33000;
constexpr int32_t kLastUserCommand = kFirstUserCommand + kMaxUserProfiles - 1;
constexpr bool IsUserProfileCommand(int32_t id)
{
    return id >= kFirstUserCommand && id <= kLastUserCommand;
}
constexpr bool IsUserProfileIndex(int32_t index)
{
    return index >= kFirstUserProfileIndex && index < kFirstUserProfileIndex + kMaxUserProfiles;
}
constexpr int32_t UserProfileCommand(int32_t index)
{
    return kFirstUserCommand + (index - kFirstUserProfileIndex);
}

// True for an identifier routed to the profile choice handler (any of the ranges).
constexpr bool IsProfileCommand(int32_t id)
{
    return (id >= kFirstProfileCommand && id <= kLastProfileCommand) ||
           (id >= kFirstAddedCommand && id <= kLastAddedCommand) || IsUserProfileCommand(id);
}

// The profile index the command selects; an identifier without a table row selects 0.
// 32851 and 32853 have rows (profile 46) but no catalogue entry. A command of a profile of one's
// own gives its index, whether or not that profile exists.
int32_t ProfileIndexForCommand(int32_t commandId);

// The entry with that command identifier (also a hardware entry), or nullptr.
const CatalogueEntry* FindCatalogueEntry(int32_t commandId);

// The two lines of an entry's text, split at "/n".
std::string_view EntryTitle(const CatalogueEntry& entry);
std::string_view EntryDescription(const CatalogueEntry& entry);
