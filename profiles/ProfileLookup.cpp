/*
 * Finds a profile from user text: a plain digit string is taken as an Index; any other text is
 * matched against the profile names and then the catalogue entry titles, letter case ignored.
 */
#include "profiles/ProfileLookup.h"

#include <cstdlib>

#include "profiles/ProfileCatalogue.h"
#include "profiles/TextCase.h"

namespace {

bool IsIndex(const std::string& text)
{
    // At most nine digits, so the value strtol gives always fits int32_t; "-1" or "1a" go on to
    // the name search.
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

bool FindProfileByIndexOrName(const ProfileList& list, const std::string& text, FormatProfile& out)
{
    if (IsIndex(text))
        return list.FindProfile(static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)), out);
    {
        // Held across the scan so Count and At stay consistent; it is released before the
        // catalogue search, whose FindProfile takes the lock itself.
        ProfileListLock hold(list);
        for (size_t i = 0; i < list.Count(); ++i) {
            if (SameTextIgnoringCase(FieldText(list.At(i).ProfileName), text)) {
                out = list.At(i);
                return true;
            }
        }
    }
    for (const CatalogueCategory& category : PaneCategories()) {
        for (const CatalogueEntry& entry : category.entries) {
            if (SameTextIgnoringCase(EntryTitle(entry), text))
                return list.FindProfile(entry.profileIndex, out);
        }
    }
    return false;
}
