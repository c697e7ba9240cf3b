// TitleListView: draws the disc session's title list in the column tree and its track lines in
// the "Audio Track" and "SubTitle" lists, and turns the user's clicks, check boxes and track
// choices into calls on the session. The session is the model; this holds no state of its own
// beyond which tree item stands for which entry, the container the text subtitles go into
// (for the tooltips), and the finding out of a title's closed captions.
//
// Closed captions: when the lists show a title whose captions are not known yet, a
// CaptionProbe looks at the start of its video on a thread of its own (through a handle of
// its own: the preview keeps reading the session's); the answer comes back to this thread and
// adds the "Closed captions" line to the list if the title has them.
// Threads: user-interface thread only.
#pragma once

#include <QObject>
#include <QString>

#include <set>
#include <string>
#include <vector>

#include "titles/DiscSession.h"

class CaptionProbe;
class CColumnTreeCtrl;
class QComboBox;
struct ColumnTreeNode;

class TitleListView : public QObject {
    Q_OBJECT

public:
    TitleListView(DiscSession& session, CColumnTreeCtrl* tree, QComboBox* audio, QComboBox* subtitle,
                  QObject* parent = nullptr);
    ~TitleListView() override;

    // The columns, the check pictures and the tree's look (once). The three right columns are
    // as wide as their header texts need in the header's font; "Source file" takes the rest
    // of `width` (the list's width).
    void SetUp(const QString& checkPicture, int width);
    // Rebuilds the tree and both track lists from the session (after a load). The entry of
    // title 0, when listed, is selected and the root expanded.
    void Rebuild();
    // Rewrites every entry's "Output Format" text for a new extension (which the tooltips of
    // the subtitle lines read into text then speak of).
    void RenameEntries(const std::string& extension);
    // The extension of the files converted (".mkv"), for those tooltips, before a Rebuild.
    void SetOutputExtension(const std::string& extension);
    // Shows an entry's columns again (its trimmed length after a trim).
    void RefreshEntry(int entry);
    // "Show all titles": decoys drawn like any title, or greyed out with their reason as the
    // tooltip (after a load).
    void ShowAllTitles(bool all);
    bool ShowsAllTitles() const { return m_session.ShowsAllTitles(); }
    // Check All / Uncheck All.
    void CheckAll(bool checked);
    // Clear All: the items and the track lists go; the disc stays open.
    void ClearAll();

    // The selected item; when none is selected, the first child of the root; else null.
    ColumnTreeNode* SelectedItem() const;
    // The entry of an item (its ClipItem's row), -1 for the root or no item.
    int EntryOf(const ColumnTreeNode* node) const;
    ClipItem* ClipOf(const ColumnTreeNode* node) const;
    // The selected item's "Source file" text; empty when there is no item.
    QString SelectedSourceText() const;
    // Selects the previous (-1) or next (+1) sibling of the selected item. False when there
    // is none (nothing changes).
    bool SelectSibling(int direction);
    bool IsEmpty() const;

    // The stream id of the chosen line of each track list; -1 when the list has none.
    int32_t ChosenAudioStreamId() const;
    int32_t ChosenSubtitleStreamId() const;
    // Whether the chosen subtitle line reads the subtitle into text.
    bool ChosenSubtitleAsText() const;
    // What a subtitle line's tooltip says of it for the current extension.
    QString SubtitleLineTip(const TrackLine& line) const;
    // The closed-caption finder (tests wait on its answers).
    CaptionProbe* Captions() const { return m_captions; }

    // Refills both track lists from the session's lines, choosing the lines of the selected
    // entry's streams.
    void ShowTrackLines();

signals:
    // The user picked a line of a track list (its stream id).
    void AudioLineChosen(int32_t streamId);
    void SubtitleLineChosen(int32_t streamId, bool asText);

private:
    // Asks for the captions of the title the lists show when they are not known yet.
    void AskCaptions();
    void OnCaptionsFound(int generation, int title, bool cc1, bool cc3);
    void OnSelectionChanged(ColumnTreeNode* node);
    void OnCheckToggled();
    // An entry's item drawn as the session says: greyed decoys, the main feature in bold.
    void ShowLook(size_t entry);

    DiscSession& m_session;
    CColumnTreeCtrl* m_tree;
    QComboBox* m_audio;
    QComboBox* m_subtitle;
    ColumnTreeNode* m_root = nullptr;
    std::vector<ColumnTreeNode*> m_items;   // m_items[i] shows m_session.Entries()[i]
    std::string m_extension;                // of the files converted
    CaptionProbe* m_captions = nullptr;     // a child of this object
    int m_generation = 0;                   // the list built last: answers for older ones are dropped
    std::set<int> m_askedCaptions;          // titles of that list asked about
};
