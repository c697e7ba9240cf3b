// DiscLoader: the three load commands and the load itself. It asks the user for a source
// (an optical drive or mounted disc, a VIDEO_TS folder, an ISO image; also a folder or image
// dropped on the window), opens it in the disc session, opens the preview on it and has the
// title list rebuilt. A busy cursor shows while the disc opens.
// Threads: user-interface thread only.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class DiscSession;
class MessageBoxes;
class PreviewPane;
class QMimeData;
class QWidget;
class TitleListView;
class ProfileChoice;

class DiscLoader : public QObject {
    Q_OBJECT

public:
    enum class Source { Drive, Folder, IsoFile };
    // Asks the user for a path of that kind; empty when cancelled. Tests replace it.
    using Chooser = std::function<QString(Source)>;

    DiscLoader(DiscSession& session, PreviewPane& preview, TitleListView& list, ProfileChoice& profiles,
               MessageBoxes& messages, QWidget* window);

    // "Load DVD", "Load DVD Folder", "Load ISO File": ask, then LoadDisc (nothing when the
    // user cancels).
    void LoadDvd() { Load(Source::Drive); }
    void LoadDvdFolder() { Load(Source::Folder); }
    void LoadIsoFile() { Load(Source::IsoFile); }

    // Closes the disc shown and opens `path`: "Open DVD error" and the reason when it cannot
    // be opened (the list keeps what it showed), "Load DVD error" when the preview cannot open it. On
    // success the list shows the disc's titles. Returns whether the list was rebuilt.
    bool LoadDisc(const QString& path);

    void SetChooser(Chooser chooser) { m_chooser = std::move(chooser); }

    // The local folder or file a drag carries, when it carries exactly one; else empty.
    static QString DroppedPath(const QMimeData* data);

signals:
    // The list shows a newly loaded disc.
    void Loaded();

private:
    void Load(Source source);
    QString Choose(Source source);

    DiscSession& m_session;
    PreviewPane& m_preview;
    TitleListView& m_list;
    ProfileChoice& m_profiles;
    MessageBoxes& m_messages;
    QWidget* m_window;
    Chooser m_chooser;
};
