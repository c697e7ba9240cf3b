#include "app/DiscLoader.h"

#include <algorithm>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMimeData>
#include <QUrl>

#include "app/MainCommands.h"
#include "app/PreviewPane.h"
#include "app/ProfileChoice.h"
#include "app/TitleListView.h"
#include "titles/DiscSession.h"
#include "ui/MessageBoxes.h"

namespace {

// Restores the cursor however the load ends.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { Done(); }
    void Done()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = true;
};

} // namespace

DiscLoader::DiscLoader(DiscSession& session, PreviewPane& preview, TitleListView& list, ProfileChoice& profiles,
                       MessageBoxes& messages, QWidget* window)
    : QObject(window),
      m_session(session),
      m_preview(preview),
      m_list(list),
      m_profiles(profiles),
      m_messages(messages),
      m_window(window)
{
}

void DiscLoader::Load(Source source)
{
    const QString path = m_chooser ? m_chooser(source) : Choose(source);
    if (!path.isEmpty())
        LoadDisc(path);
}

QString DiscLoader::Choose(Source source)
{
    const QString folderTitle = QStringLiteral("Please Select DVD Folder");
    switch (source) {
    case Source::Drive: {
        const std::vector<DiscSource> sources = FindDiscSourcesHere();
        if (sources.empty())
            return QFileDialog::getExistingDirectory(nullptr, folderTitle);
        QStringList items;
        for (const DiscSource& s : sources)
            items << QString::fromStdString(s.label);
        const QString other = QStringLiteral("Another folder...");
        items << other;
        bool ok = false;
        const QString item = QInputDialog::getItem(m_window, QStringLiteral("Load DVD"), QStringLiteral("Disc:"), items, 0,
                                                   false, &ok);
        if (!ok)
            return {};
        if (item == other)
            return QFileDialog::getExistingDirectory(nullptr, folderTitle);
        return QString::fromStdString(sources[static_cast<size_t>(items.indexOf(item))].path);
    }
    case Source::Folder:
        return QFileDialog::getExistingDirectory(nullptr, folderTitle);
    case Source::IsoFile:
        return QFileDialog::getOpenFileName(nullptr, QStringLiteral("Load ISO File"), QString(),
                                            QStringLiteral("All Files (*);;DVD images (*.iso *.ISO)"));
    }
    return {};
}

bool DiscLoader::LoadDisc(const QString& path)
{
    BusyCursor busy;
    // The preview reads the disc shown: it lets go of it before that disc is closed.
    m_preview.Stop();
    m_preview.Release();
    std::string why;
    if (!m_session.OpenDisc(path.toStdString(), &why)) {
        busy.Done();
        // The reason comes from the DVD layer, which knows it (a cut image, no VIDEO_TS).
        m_messages.Show(m_window, QStringLiteral("Open DVD error\n") + QString::fromStdString(why));
        return false;
    }
    if (!m_preview.Open(m_session.OpenDvdHandle())) {
        busy.Done();
        m_messages.Show(m_window, QStringLiteral("Load DVD error"));
        return false;
    }
    // The preview shows the disc's main feature, the title selected in the list.
    m_preview.LoadTitle(std::max(DvdMainFeature(m_session.OpenDvdHandle(), nullptr), 0));
    m_session.RebuildList(m_profiles.Extension());
    m_list.SetOutputExtension(m_profiles.Extension());
    m_list.Rebuild();
    busy.Done();
    emit Loaded();
    // An image that stops early still opens (what it holds can be converted); the user learns
    // at once why titles past its end come out with losses.
    if (const std::string cut = DvdCutShortText(m_session.OpenDvdHandle()); !cut.empty())
        m_messages.Show(m_window, QStringLiteral("The DVD image is cut short\n") + QString::fromStdString(cut) +
                                      QStringLiteral(": titles that reach past its end lose what is missing"));
    return true;
}

QString DiscLoader::DroppedPath(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().front();
    if (!url.isLocalFile())
        return {};
    const QFileInfo info(url.toLocalFile());
    return info.exists() ? info.absoluteFilePath() : QString();
}
