// Profiles of one's own: a profile with the settings dialog's changes, saved under a name the
// user gives, in MyProfiles.xml in the user's configuration folder. The file is shaped like
// Format.xml (every setting a child element with a "value", in Format.xml's order), with the
// settings dialog's wishes after them (SourceFrameRate, Anamorphic, Deinterlace, Detelecine)
// and a number of its own on each Profile element (id="n"). It is read after Format.xml by
// our XML reader; the profile numbered n has the profile index kFirstUserProfileIndex + n and
// the pane command kFirstUserCommand + n (profiles/ProfileCatalogue.h). A number stays with its
// profile through renames and is not given again while the highest one is in use, so a stored
// choice of a deleted profile finds nothing rather than another profile.
//
// The file is rewritten whole after every change, into a temporary file beside it that is then
// renamed over it. A file that cannot be read (not well formed, or not a profile file) is
// reported and left as it is until the next change, which first moves it aside to
// MyProfiles.xml.bad; profiles in it that could not be used are skipped and reported.
//
// Threads: a UserProfileStore belongs to the thread that uses it (the window's, the command
// line's); nothing here locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "profiles/FormatProfile.h"
#include "profiles/ProfileList.h"
#include "profiles/SettingsChoices.h"

struct UserProfile {
    int32_t number = 0;          // 0 .. kMaxUserProfiles - 1, the Profile element's id
    FormatProfile profile{};     // Index kFirstUserProfileIndex + number; ProfileName: the name
    SettingsWishes wishes;       // the settings dialog's wishes beyond the profile
};

// $XDG_CONFIG_HOME/ZaDeroza/MyProfiles.xml for configHome = $XDG_CONFIG_HOME (or ~/.config).
std::string UserProfilesFile(const std::string& configHome);

// The file's text for these profiles (UTF-8); the root's "next" is the larger of `next` and the
// numbers in use plus one.
std::string UserProfilesText(const std::vector<UserProfile>& profiles, int32_t next = 0);

// Reads a file's text into profiles. False with `why` when the text is not a well-formed
// document; profiles that
// cannot be used (no name, values no profile could have, a name taken before) are skipped and
// each is described in `skipped`. Profiles without a usable number get the lowest free ones.
// `next` receives the root's record of the numbers given before (when it has one).
bool ReadUserProfiles(const std::string& text, std::vector<UserProfile>& profiles, std::string* why,
                      std::vector<std::string>* skipped, int32_t* next = nullptr);

// Why a profile's values cannot be converted with ("" when they can): sizes, rates and counts
// outside what the settings dialog and the encoders take.
std::string ProfileValuesProblem(const FormatProfile& profile);

class UserProfileStore {
public:
    // The profiles kept in `file` ("" keeps them in memory only).
    explicit UserProfileStore(std::string file = {}) : m_file(std::move(file)) {}

    const std::string& File() const { return m_file; }
    // Reads the file; a missing file holds no profiles. False with `why` for a file that cannot
    // be read (no profiles then; the file stays as it is). `skipped` as for ReadUserProfiles.
    bool Load(std::string* why = nullptr, std::vector<std::string>* skipped = nullptr);

    const std::vector<UserProfile>& Profiles() const { return m_profiles; }
    // The profile with that profile index, or nullptr.
    const UserProfile* Find(int32_t index) const;

    // Why `name` cannot name a profile of one's own, or "": it is empty (white space only), too
    // long, only digits (the command line would take it for an index), holds a control
    // character or "/n", or is the name of another profile (ours or of `catalogue`, letter
    // case ignored), or of an entry of the profile selector. `except`: the profile index of
    // the profile being renamed (its own name is allowed).
    std::string NameProblem(const std::string& name, const ProfileList& catalogue, int32_t except = -1) const;

    // Stores `profile` with `wishes` under `name` (trimmed) as a new profile, saving the file;
    // the new profile, or nullptr with `why` (the name's problem, no number left, or the file
    // could not be written: nothing is added then).
    const UserProfile* Add(const std::string& name, const FormatProfile& profile, const SettingsWishes& wishes,
                           const ProfileList& catalogue, std::string* why);
    // Renames the profile with that profile index; saves. False with `why` (nothing changes).
    bool Rename(int32_t index, const std::string& name, const ProfileList& catalogue, std::string* why);
    // Removes the profile with that profile index; saves. False with `why` (nothing changes).
    bool Remove(int32_t index, std::string* why);

private:
    bool Save(const std::vector<UserProfile>& profiles, std::string* why);

    std::string m_file;
    std::vector<UserProfile> m_profiles;
    int32_t m_nextNumber = 0;      // above every number in use, and every number given
    bool m_damaged = false;        // the file could not be read: moved aside before writing
};

// The profiles into the list after the catalogue's (what the command line and the windows do).
void AddUserProfiles(const std::vector<UserProfile>& profiles, ProfileList& list);
