// The profiles of one's own on the command line: read from the user's configuration folder
// ($XDG_CONFIG_HOME/ZaDeroza/MyProfiles.xml) after Format.xml, so that --profile takes their
// index (1000, 1001 ...) or name, and `profiles` lists them under "My Profiles".
#pragma once

#include <set>
#include <string>

#include "convert/OutputPlan.h"
#include "profiles/ProfileList.h"
#include "profiles/UserProfiles.h"

// Format.xml (a file or the folder holding it) into list, then the profiles of one's own into
// list and own. False only when Format.xml cannot be read; a file of one's own that cannot be
// read is said on stderr with `command` ("zaderoza-cli convert") and leaves them out.
bool LoadCatalogueAndOwnProfiles(const std::string& data, const char* command, ProfileList& list,
                                 UserProfileStore& own);

// The settings dialog's wishes the profile of one's own with that index was saved with, into
// the conversion's options, except for those the command line gave (`given`: the options
// named, such as "--frame-rate"). Nothing for a profile of the catalogue.
void ApplyOwnWishes(const UserProfileStore& own, int32_t index, const std::set<std::string>& given,
                    OutputVideoOptions& video);
