/*
 * Builds the ordered list of data folders and looks up a file or sub-folder in it. DataFolderList
 * fixes the order once. FindDataPath and FindDataFolder walk the list front to back and return the
 * first hit, checked with stat on every call.
 */
#include "profiles/DataFolders.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

// With folder false, any existing entry counts, a folder included.
bool Exists(const std::string& path, bool folder)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return false;
    return folder ? S_ISDIR(st.st_mode) : true;
}

std::string Join(const std::string& folder, const std::string& relative)
{
    if (folder.empty())
        return relative;
    // A trailing slash is not doubled: "/opt/" and "x" give "/opt/x".
    return folder.back() == '/' ? folder + relative : folder + "/" + relative;
}

} // namespace

std::vector<std::string> DataFolderList(const std::string& currentDir, const std::string& executableFolder)
{
    std::vector<std::string> folders;
    auto add = [&folders](const std::string& folder) {
        // Repeats are compared as text only, so "/a" and "/a/" are both kept.
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    add(currentDir);
    add(executableFolder);
    if (!executableFolder.empty())
        add(executableFolder + "/../share/zaderoza");
    return folders;
}

std::string FindDataPath(const std::vector<std::string>& folders, const std::string& relative)
{
    for (const auto& folder : folders) {
        const std::string path = Join(folder, relative);
        if (Exists(path, false))
            return path;
    }
    // Falling back to the first folder means a later open error names the place searched first.
    return folders.empty() ? relative : Join(folders.front(), relative);
}

std::string FindDataFolder(const std::vector<std::string>& folders, const std::string& name)
{
    for (const auto& folder : folders) {
        const std::string path = Join(folder, name);
        if (Exists(path, true))
            return path;
    }
    return {};
}
