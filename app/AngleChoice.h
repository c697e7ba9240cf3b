// AngleChoice: the "Angle" drop-down beside the track lists, shown while the selected entry's
// title has several camera angles ("Angle 1", "Angle 2", ...) and hidden otherwise. A line
// picked is that entry's angle (ClipItem::angle), which its conversion reads; every entry
// keeps its own, as it keeps its tracks.
// Threads: user-interface thread only.
#pragma once

#include <QObject>

#include "titles/DiscSession.h"

class CColumnTreeCtrl;
class QComboBox;

class AngleChoice : public QObject {
    Q_OBJECT

public:
    // Follows the tree's selection; construct it after the TitleListView of the same tree, so
    // that the session has selected the entry when it looks.
    AngleChoice(DiscSession& session, CColumnTreeCtrl* tree, QComboBox* box, QObject* parent = nullptr);

    // Shows the selected entry's angles (or hides the list).
    void Refresh();

private:
    DiscSession& m_session;
    QComboBox* m_box;
    int m_entry = -1;  // the entry whose angles the list shows
};
