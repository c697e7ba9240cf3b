/*
 * Turns picture names into paths by handing FindDataPath the stored folder list and a relative
 * name. Path prefixes "skin/"; PanePath first trims leading separators and adds "Skin/" unless it
 * is already there.
 */
#include "ui/SkinFiles.h"

#include <QDir>

#include "profiles/AppPaths.h"
#include "profiles/DataFolders.h"

SkinFiles::SkinFiles(std::vector<std::string> folders) : m_folders(std::move(folders)) {}

SkinFiles SkinFiles::ForThisProgram()
{
    return SkinFiles(DataFolderList(QDir::currentPath().toStdString(), ExecutableFolder()));
}

QString SkinFiles::Path(const QString& name) const
{
    return QString::fromStdString(FindDataPath(m_folders, "skin/" + name.toStdString()));
}

QString SkinFiles::PanePath(const QString& name) const
{
    QString relative = name;
    // Every leading slash or backslash is removed, so "/Skin/a.bmp" and "\Skin/a.bmp" both become
    // "Skin/a.bmp" and get no second prefix.
    while (relative.startsWith(QLatin1Char('/')) || relative.startsWith(QLatin1Char('\\')))
        relative.remove(0, 1);
    if (!relative.startsWith(QLatin1String("Skin/")))
        relative.prepend(QStringLiteral("Skin/"));
    return QString::fromStdString(FindDataPath(m_folders, relative.toStdString()));
}
