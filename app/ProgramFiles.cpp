/*
 * Gathers the program's file locations from the environment in one pass: the current and
 * executable folders give the data folder list, the user's configuration home gives the preference
 * store, setting.ini and the profiles of one's own, and the queue file comes from the queue's
 * default.
 */
#include "app/ProgramFiles.h"

#include <unistd.h>

#include "convert/ConversionQueue.h"
#include "profiles/AppPaths.h"
#include "profiles/DataFolders.h"
#include "profiles/Preferences.h"
#include "profiles/SettingIni.h"
#include "profiles/UserProfiles.h"

ProgramFiles ProgramFiles::ForThisProgram()
{
    ProgramFiles files;
    char buffer[4096];
    // getcwd fails when the path does not fit the 4096-byte buffer or the directory is gone; an
    // empty current folder is then passed to DataFolderList.
    const std::string current = getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
    files.dataFolders = DataFolderList(current, ExecutableFolder());
    const UserFolders user = UserFolders::FromEnvironment();
    files.preferenceStore = PreferenceStoreFile(user.configHome);
    files.settingIni = SettingIniPath(ExecutableFolder(), user.configHome);
    files.userProfiles = UserProfilesFile(user.configHome);
    files.queueFile = ConversionQueue::DefaultFile();
    return files;
}

std::string ProgramFiles::DataPath(const std::string& name) const
{
    return FindDataPath(dataFolders, name);
}
