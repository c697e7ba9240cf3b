// Where the program finds its data files (skin pictures, Format.xml, Set.xml, the help page):
// the current directory first, then the folder of the executable, then the installed share
// folder beside it. A desktop launcher starts the program in the home folder, where none of
// them is.
#pragma once

#include <string>
#include <vector>

// The folders in search order: currentDir, executableFolder, executableFolder + "/../share/zaderoza".
// Empty arguments and repeats are left out.
std::vector<std::string> DataFolderList(const std::string& currentDir, const std::string& executableFolder);

// The first folder + "/" + relative that exists; when none does, the path in the first folder
// (so that a failure names the place the program looked first). Empty list: relative itself.
std::string FindDataPath(const std::vector<std::string>& folders, const std::string& relative);

// The first folder that holds the sub-folder `name` (for "skin"); empty when none does.
std::string FindDataFolder(const std::vector<std::string>& folders, const std::string& name);
