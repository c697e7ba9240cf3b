// The disc title list without its window: which titles of a disc become entries, the per-entry
// records, the track lines of the selected entry's title and its chosen streams. The Qt window
// only draws a DiscSession and forwards the user's actions to it.
//
// Every entry keeps its own choices: the sound, the subtitle ("None" unless the user picks
// one), the picture settings. The track lists show the selected entry's title with that
// entry's choices, and a choice made in them goes into that entry.
//
// The subtitle list offers each subpicture stream twice, burnt in ("English") and read into
// text ("English (as text)"), and a title's closed captions once what its video carries is
// known (SetTitleCaptions: finding out reads the disc, which the window does elsewhere).
//
// Threads: a DiscSession belongs to the user-interface thread; nothing here locks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dvd/DvdAccess.h"
#include "dvd/DvdDiscInfo.h"
#include "titles/ClipItem.h"
#include "titles/TitleTexts.h"

// One row under the root: the texts of the four columns, the check box and the record.
struct TitleEntry {
    std::string sourceText;       // "Source file": "Title_%02d"
    std::string originalLength;   // "%02d:%02d:%02d"
    std::string trimmedLength;    // the length converted: the play time until a trim shortens it
    std::string outputName;       // "Output Format": EntryName
    bool checked = true;
    ClipItem clip;
    bool mainFeature = false;     // the disc's main feature (DvdMainFeature)
    std::string decoyReason;      // why the title is taken for a decoy; "" for a plain title
    bool greyed = false;          // a decoy shown greyed out (until "Show all titles")
};

// One line of the "Audio Track" or "SubTitle" list and the stream id it carries (kNoStream
// for the subtitle list's "None").
struct TrackLine {
    std::string text;
    int32_t streamId = kNoStream;
    bool asText = false;  // a subtitle read into text (closed captions always are)
};

// The first line of the subtitle list: no subtitle burnt in.
inline constexpr const char* kNoSubtitleText = "None";
// What the subtitle list adds to a subpicture stream's line that is read into text.
inline constexpr const char* kAsTextSuffix = " (as text)";

// The process-wide state of the title list, owned by the main window and passed to whoever
// needs it: the open disc, its record, the entries, the track lists and the chosen streams.
class DiscSession {
public:
    DiscSession() = default;
    ~DiscSession();
    DiscSession(const DiscSession&) = delete;
    DiscSession& operator=(const DiscSession&) = delete;

    // Closes the disc shown (if any) and opens path. False when it cannot be opened: the
    // handle is then 0, error says why, and the entries are left as they were.
    bool OpenDisc(const std::string& path, std::string* error);
    // Rebuilds the list from the record of the open disc (after the preview has opened it).
    void RebuildList(const std::string& extension);
    // OpenDisc + RebuildList, for callers without a preview.
    bool LoadDisc(const std::string& path, const std::string& extension, std::string* error);
    // Rebuilds the list from a given record (the listing rule; tests), or from every title of
    // a disc (up to 99; RebuildList).
    void BuildEntries(const DvdDiscInfo& info, const std::string& extension);
    void BuildEntries(const std::vector<DvdTitleInfo>& titles, const std::string& extension);

    // "Show all titles": decoys are shown like any title (true) or greyed out (false, the
    // default after a load). Their check boxes stay as they are.
    void ShowAllTitles(bool all);
    bool ShowsAllTitles() const { return m_showAllTitles; }
    // Whether the listed titles hold a decoy: only the main feature was checked at the load.
    bool DecoysFound() const { return m_decoysFound; }

    // Rewrites every entry's output name for a new profile extension.
    void RenameEntries(const std::string& extension);
    // Refills both track lists from title t: the selected audio id becomes its first audio
    // stream's (an empty list leaves it unchanged), the subtitle "None".
    void RefreshTrackLists(int title);
    // What title t's video carries of closed captions (channel 1; channel 3 when field 2 has
    // text), once found out; forgotten when the list is rebuilt. When the subtitle list shows
    // title t its caption lines follow at once (the choice stays). True when they changed.
    bool SetTitleCaptions(int title, bool cc1, bool cc3);
    bool TitleCaptionsKnown(int title) const;
    // The title the track lists show (-1: none).
    int ShownTitle() const { return m_shownTitle; }
    // Selects entry index (-1: the root or nothing). The track lists then show the selected
    // entry's title (SelectedEntry()) with that entry's choices.
    void SelectEntry(int index);
    // The selected entry; the first entry when none is selected; -1 when the list is empty.
    int SelectedEntry() const;
    // A line picked in a track list: the selected entry converts that stream from now on
    // (kNoStream: no subtitle), a subtitle burnt in or, with asText, read into text.
    void ChooseAudio(int32_t streamId);
    void ChooseSubtitle(int32_t streamId, bool asText = false);

    void CheckAll(bool checked);
    // Empties the list and both track lists; the disc stays open.
    void ClearAll();
    // Closes the disc (window destruction).
    void CloseDisc();

    DvdHandle OpenDvdHandle() const { return m_handle; }
    // The path the open disc was opened from ("" with none open).
    const std::string& SourcePath() const { return m_path; }
    // The disc's record: its first 32 titles.
    const DvdDiscInfo& DiscInfo() const { return m_info; }
    // Every title of the disc (up to 99): how many, and title t's entry (null when the disc has
    // no such title).
    int TitleCount() const { return static_cast<int>(m_titles.size()); }
    const DvdTitleInfo* TitleInfo(int t) const
    {
        return t >= 0 && t < TitleCount() ? &m_titles[static_cast<size_t>(t)] : nullptr;
    }
    bool HasRoot() const { return m_hasRoot; }
    bool RootChecked() const { return m_rootChecked; }
    const std::vector<TitleEntry>& Entries() const { return m_entries; }
    std::vector<TitleEntry>& Entries() { return m_entries; }
    const std::vector<TrackLine>& AudioLines() const { return m_audioLines; }
    const std::vector<TrackLine>& SubtitleLines() const { return m_subtitleLines; }
    // The streams chosen in the track lists as they stand: the selected entry's, or what the
    // command line set for a run (kSessionStream in an entry stands for these).
    int32_t SelectedAudioStreamId() const { return m_selectedAudioStreamId; }
    int32_t SelectedSubtitleStreamId() const { return m_selectedSubtitleStreamId; }
    bool SelectedSubtitleAsText() const { return m_selectedSubtitleAsText; }
    void SetSelectedAudioStreamId(int32_t id) { m_selectedAudioStreamId = id; }
    void SetSelectedSubtitleStreamId(int32_t id) { m_selectedSubtitleStreamId = id; }
    // Picture settings that every entry of a run takes (the command line gives one set for all
    // its titles). Empty: each entry converts with its own, as the window keeps them.
    std::optional<PictureSettings>& SharedPictureSettings() { return m_sharedPicture; }
    const std::optional<PictureSettings>& SharedPictureSettings() const { return m_sharedPicture; }

private:
    DvdHandle m_handle = 0;
    std::string m_path;
    DvdDiscInfo m_info{};
    std::vector<DvdTitleInfo> m_titles;
    bool m_showAllTitles = false;
    bool m_decoysFound = false;
    bool m_hasRoot = false;
    bool m_rootChecked = false;
    std::vector<TitleEntry> m_entries;
    int m_selectedEntry = -1;
    int m_shownEntry = -1;   // the entry whose title the track lists show
    std::vector<TrackLine> m_audioLines;
    std::vector<TrackLine> m_subtitleLines;
    int m_shownTitle = -1;   // the title whose lines they are
    // Per title: bit 0 known, bit 1 CC1, bit 2 CC3 (SetTitleCaptions).
    std::vector<uint8_t> m_titleCaptions;
    int32_t m_selectedAudioStreamId = -1;
    int32_t m_selectedSubtitleStreamId = -1;
    bool m_selectedSubtitleAsText = false;

    void FillSubtitleLines();
    std::optional<PictureSettings> m_sharedPicture;
};
