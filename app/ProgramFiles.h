// Where the windowed program keeps and finds its files: the data folders (skin, Format.xml,
// Set.xml, the help page), the preference store and setting.ini.
#pragma once

#include <string>
#include <vector>

struct ProgramFiles {
    std::vector<std::string> dataFolders;   // current directory, executable's folder, share folder
    std::string preferenceStore;            // the preference key/value file
    std::string settingIni;                 // the profile selector's last choice
    std::string userProfiles;               // the profiles of one's own ("": kept in memory only)
    std::string queueFile;                  // the conversion queue ("": kept in memory only)

    // The files of this program as the environment gives them ($XDG_CONFIG_HOME, $HOME).
    static ProgramFiles ForThisProgram();
    // The first data folder that holds `name`; the path in the first folder when none does.
    std::string DataPath(const std::string& name) const;
};
