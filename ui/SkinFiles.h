// Where a window finds its pictures: "skin/NAME" for the window pictures and "Skin/NAME" for the
// profile pane's bitmaps, looked up in the program's data folders (the current directory, then
// the executable's folder, then the installed share folder). One object is made at start-up
// and passed to every window that needs it.
#pragma once

#include <QString>

#include <string>
#include <vector>

class SkinFiles {
public:
    // Searches the given folders in order.
    explicit SkinFiles(std::vector<std::string> folders);
    // The folders of a running program: current directory, executable's folder, share folder.
    static SkinFiles ForThisProgram();

    // The path of a window picture ("play.png" -> ".../skin/play.png").
    QString Path(const QString& name) const;
    // The path of a pane bitmap: "ASF.bmp" or "/Skin/General Video Title.bmp" -> ".../Skin/...".
    QString PanePath(const QString& name) const;

    const std::vector<std::string>& Folders() const { return m_folders; }

private:
    std::vector<std::string> m_folders;
};
