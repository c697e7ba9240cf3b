/*
 * Joins the user's own profiles to the catalogue for the command-line tools, and lets a chosen own
 * profile's saved wishes fill the video options the command line left unset. The store that
 * LoadCatalogueAndOwnProfiles fills is the one ApplyOwnWishes later looks indexes up in.
 */
#include "cli/OwnProfiles.h"

#include <algorithm>
#include <cstdio>

#include "profiles/AppPaths.h"

bool LoadCatalogueAndOwnProfiles(const std::string& data, const char* command, ProfileList& list,
                                 UserProfileStore& own)
{
    if (!LoadProfiles(data, list))
        return false;
    own = UserProfileStore(UserProfilesFile(UserFolders::FromEnvironment().configHome));
    std::string why;
    std::vector<std::string> skipped;
    // A store that cannot be read only warns; its profiles, if any, are still added below, and
    // true is returned.
    if (!own.Load(&why, &skipped))
        std::fprintf(stderr, "%s: your profiles in %s cannot be read (%s); the program's profiles work as before\n",
                     command, own.File().c_str(), why.c_str());
    for (const std::string& line : skipped)
        std::fprintf(stderr, "%s: one of your profiles cannot be used: %s\n", command, line.c_str());
    AddUserProfiles(own.Profiles(), list);
    return true;
}

void ApplyOwnWishes(const UserProfileStore& own, int32_t index, const std::set<std::string>& given,
                    OutputVideoOptions& video)
{
    const UserProfile* user = own.Find(index);
    if (!user)
        return;
    const FieldChoice choices[] = {FieldChoice::Auto, FieldChoice::On, FieldChoice::Off};
    if (!given.count("--anamorphic"))
        video.anamorphic = user->wishes.anamorphic;
    if (!given.count("--frame-rate"))
        video.sourceFrameRate = user->wishes.sourceFrameRate;
    if (!given.count("--deinterlace"))
        video.deinterlace = choices[std::clamp(user->wishes.deinterlace, 0, 2)];
    if (!given.count("--detelecine"))
        video.detelecine = choices[std::clamp(user->wishes.detelecine, 0, 2)];
}
