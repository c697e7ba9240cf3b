// The profile files as the program reads them from disk: arbitrary bytes written as
// Format.xml, Set.xml and MyProfiles.xml (the profiles of one's own) and loaded through the
// profile code (on top of the XML reader),
// then every loaded profile used the way the windows and the command line use it: its text
// fields read back, its choice lists split and looked up, profiles found by index and name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fuzz/FuzzFiles.h"
#include "profiles/ProfileList.h"
#include "profiles/ProfileLookup.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/UserProfiles.h"

namespace {

// A text field (char or char16_t) must end within its room.
template <typename Char, size_t N>
std::string Checked(const Char (&field)[N])
{
    size_t n = 0;
    while (n < N && field[n])
        ++n;
    if (n == N)
        std::abort();
    return FieldText(field);
}

void UseChoiceList(const std::string& list)
{
    const std::vector<ChoiceItem> items = ChoiceItems(list);
    if (!items.empty()) {
        // Lookups give the first item that matches, so the first item finds itself.
        if (LabelForKey(list, items[0].key) != items[0].label || KeyForLabel(list, items[0].label) != items[0].key)
            std::abort();
    }
    for (const ChoiceItem& item : items) {
        LabelForKey(list, item.key);
        KeyForLabel(list, item.label);
    }
    FillChoiceList(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFolder folder;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::string formatXml = folder.Write("Format.xml", bytes);
    ProfileList list;
    std::vector<std::string> truncations;
    if (LoadProfiles(formatXml, list, &truncations)) {
        ProfileListLock hold(list);
        for (size_t i = 0; i < list.Count(); ++i) {
            const FormatProfile& p = list.At(i);
            if (p.Index != int32_t(i))
                std::abort();  // numbered in file order from 0
            const std::string name = Checked(p.ProfileName);
            Checked(p.FormatExt);
            Checked(p.VideoCodecName);
            Checked(p.AudioCodecName);
            for (const std::string& choices :
                 {Checked(p.Resolutions), Checked(p.FrameRates), Checked(p.VideoBitRates), Checked(p.AudioBitRates),
                  Checked(p.SampleRates), Checked(p.Channels), Checked(p.VideoCodecs), Checked(p.AudioCodecs)})
                UseChoiceList(choices);
            FormatProfile found{};
            if (!list.FindProfile(p.Index, found))
                std::abort();
            FindProfileByIndexOrName(list, name, found);
        }
        FormatProfile found{};
        FindProfileByIndexOrName(list, std::to_string(size % 128), found);
    } else if (!truncations.empty()) {
        std::abort();  // nothing is loaded from a file that does not load
    }

    // The profiles of one's own: every profile kept has a number of its own in range and values a
    // conversion can take; written out and read again, none is gained.
    std::vector<UserProfile> own;
    std::vector<std::string> skipped;
    int32_t next = 0;
    if (ReadUserProfiles(bytes, own, nullptr, &skipped, &next)) {
        std::set<int32_t> indexes;
        for (const UserProfile& user : own) {
            if (!IsUserProfileIndex(user.profile.Index) || !indexes.insert(user.profile.Index).second ||
                !ProfileValuesProblem(user.profile).empty() || user.wishes.deinterlace < 0 || user.wishes.deinterlace > 2)
                std::abort();
            Checked(user.profile.ProfileName);
            Checked(user.profile.Preset);
        }
        std::vector<UserProfile> again;
        if (!ReadUserProfiles(UserProfilesText(own, next), again, nullptr, nullptr) || again.size() > own.size())
            std::abort();
        ProfileList withOwn;
        AddUserProfiles(own, withOwn);
        UserProfileStore store;
        FormatProfile found{};
        for (const UserProfile& user : own)
            FindProfileByIndexOrName(withOwn, FieldText(user.profile.ProfileName), found);
        store.NameProblem(bytes.substr(0, 200), withOwn);
    }

    const std::string setXml = folder.Write("Set.xml", bytes);
    SiteSettings site;
    if (!LoadSiteSettings(setXml, site) && (!site.AppTitle.empty() || !site.AppUrl.empty()))
        std::abort();  // a file that does not load leaves both strings empty
    return 0;
}
