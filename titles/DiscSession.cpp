#include "titles/DiscSession.h"

#include "dvd/DvdMainFeature.h"

#include <algorithm>

DiscSession::~DiscSession()
{
    CloseDisc();
}

void DiscSession::CloseDisc()
{
    if (m_handle != 0)
        MyDVDClose(m_handle);
    m_handle = 0;
    m_path.clear();
}

bool DiscSession::OpenDisc(const std::string& path, std::string* error)
{
    CloseDisc();
    m_handle = MyDVDOpen(path.c_str());
    if (m_handle == 0) {
        if (error)
            *error = DvdLastError();
        return false;
    }
    m_path = path;
    MyDVDGetInfo(m_handle, &m_info);
    m_titles.assign(static_cast<size_t>(std::clamp(DvdTitleCount(m_handle), 0, kDvdMaxDiscTitles)), DvdTitleInfo{});
    for (size_t t = 0; t < m_titles.size(); ++t)
        DvdGetTitleInfo(m_handle, static_cast<int>(t), &m_titles[t]);
    return true;
}

void DiscSession::RebuildList(const std::string& extension)
{
    BuildEntries(std::vector<DvdTitleInfo>(m_titles), extension);
}

bool DiscSession::LoadDisc(const std::string& path, const std::string& extension, std::string* error)
{
    if (!OpenDisc(path, error))
        return false;
    RebuildList(extension);
    return true;
}

void DiscSession::BuildEntries(const DvdDiscInfo& info, const std::string& extension)
{
    if (&info != &m_info)
        m_info = info;
    const int count = std::clamp(m_info.titleCount, 0, kDvdMaxTitles);
    BuildEntries(std::vector<DvdTitleInfo>(m_info.titles, m_info.titles + count), extension);
}

void DiscSession::BuildEntries(const std::vector<DvdTitleInfo>& titles, const std::string& extension)
{
    m_titles = titles;
    if (m_titles.size() > static_cast<size_t>(kDvdMaxDiscTitles))
        m_titles.resize(kDvdMaxDiscTitles);
    m_entries.clear();
    m_selectedEntry = -1;
    m_shownEntry = -1;
    m_hasRoot = true;
    m_rootChecked = true;
    m_showAllTitles = false;
    const int count = TitleCount();
    // On a disc with decoys only the main feature is checked (and selected); on any other the
    // titles are checked as they are listed (a disc of episodes wants them all).
    m_decoysFound = false;
    int mainFeature = -1;
    for (int t = 0; t < count; ++t) {
        const DvdTitleInfo& title = m_titles[static_cast<size_t>(t)];
        if (!(title.durationMs >= kMinListedTitleMs))
            continue;
        if (title.navigation.decoy != kDvdNotDecoy)
            m_decoysFound = true;
        if (title.navigation.mainFeature)
            mainFeature = t;
    }
    for (int t = 0; t < count; ++t) {
        const DvdTitleInfo& title = m_titles[static_cast<size_t>(t)];
        if (!(title.durationMs >= kMinListedTitleMs))
            continue;
        TitleEntry entry;
        entry.clip.titleIndex = t;
        entry.clip.chapterIndex = -1;
        entry.clip.lengthMs = static_cast<int64_t>(title.durationMs);
        entry.clip.trimStartMs = 0;
        entry.clip.trimLengthMs = entry.clip.lengthMs;
        entry.clip.audioStreamId = title.audioCount > 0 ? static_cast<int32_t>(title.audioStreamId[0]) : kNoStream;
        entry.clip.subtitleStreamId = kNoStream;
        entry.sourceText = EntryName(entry.clip, "");
        entry.originalLength = LengthText(title.durationMs);
        entry.trimmedLength = entry.originalLength;
        entry.outputName = EntryName(entry.clip, extension);
        entry.mainFeature = t == mainFeature;
        entry.decoyReason = DvdDecoyText(title);
        entry.greyed = !entry.decoyReason.empty();
        if (m_decoysFound)
            entry.checked = entry.mainFeature;
        if (mainFeature >= 0 ? t == mainFeature : t == 0)
            m_selectedEntry = static_cast<int>(m_entries.size());
        m_entries.push_back(std::move(entry));
    }
    m_sharedPicture.reset();
    m_audioLines.clear();
    m_subtitleLines.clear();
    m_shownTitle = -1;
    m_titleCaptions.assign(m_titles.size(), 0);
    // The lists show the selected entry's title, the first entry's when the first title is not
    // listed (choices made in them go into that entry).
    if (!m_entries.empty())
        SelectEntry(m_selectedEntry);
    else if (count > 0)
        RefreshTrackLists(0);
}

void DiscSession::ShowAllTitles(bool all)
{
    m_showAllTitles = all;
    for (TitleEntry& entry : m_entries)
        entry.greyed = !all && !entry.decoyReason.empty();
}

void DiscSession::RenameEntries(const std::string& extension)
{
    for (TitleEntry& entry : m_entries)
        entry.outputName = EntryName(entry.clip, extension);
}

void DiscSession::RefreshTrackLists(int t)
{
    m_audioLines.clear();
    m_shownTitle = TitleInfo(t) ? t : -1;
    FillSubtitleLines();
    m_selectedSubtitleStreamId = kNoStream;
    m_selectedSubtitleAsText = false;
    const DvdTitleInfo* found = TitleInfo(t);
    if (!found)
        return;
    const DvdTitleInfo& title = *found;
    const int audio = title.audioCount < 0 ? 0 : (title.audioCount > kDvdMaxStreams ? kDvdMaxStreams : title.audioCount);
    for (int i = 0; i < audio; ++i)
        m_audioLines.push_back({AudioTrackText(title, i), static_cast<int32_t>(title.audioStreamId[i])});
    if (!m_audioLines.empty())
        m_selectedAudioStreamId = m_audioLines.front().streamId;
}

void DiscSession::FillSubtitleLines()
{
    m_subtitleLines.clear();
    // Every subtitle list starts with "None", also for a title without subtitles.
    m_subtitleLines.push_back({kNoSubtitleText, kNoStream});
    const DvdTitleInfo* found = TitleInfo(m_shownTitle);
    if (!found)
        return;
    const DvdTitleInfo& title = *found;
    const int subs = title.subtitleCount < 0 ? 0 : (title.subtitleCount > kDvdMaxStreams ? kDvdMaxStreams : title.subtitleCount);
    for (int i = 0; i < subs; ++i) {
        const std::string text = SubtitleTrackText(title, i);
        const auto id = static_cast<int32_t>(title.subtitleStreamId[i]);
        m_subtitleLines.push_back({text, id});
        m_subtitleLines.push_back({text + kAsTextSuffix, id, true});
    }
    const uint8_t captions =
        m_shownTitle < static_cast<int>(m_titleCaptions.size()) ? m_titleCaptions[static_cast<size_t>(m_shownTitle)] : 0;
    if (captions & 2)
        m_subtitleLines.push_back({ClosedCaptionText(1), kClosedCaptionsCC1, true});
    if (captions & 4)
        m_subtitleLines.push_back({ClosedCaptionText(3), kClosedCaptionsCC3, true});
}

bool DiscSession::SetTitleCaptions(int t, bool cc1, bool cc3)
{
    if (t < 0 || t >= static_cast<int>(m_titleCaptions.size()))
        return false;
    const auto known = static_cast<uint8_t>(1 | (cc1 ? 2 : 0) | (cc3 ? 4 : 0));
    const bool changed = (m_titleCaptions[static_cast<size_t>(t)] | 1) != known;
    m_titleCaptions[static_cast<size_t>(t)] = known;
    if (!changed || t != m_shownTitle)
        return false;
    FillSubtitleLines();
    return true;
}

bool DiscSession::TitleCaptionsKnown(int t) const
{
    return t >= 0 && t < static_cast<int>(m_titleCaptions.size()) && (m_titleCaptions[static_cast<size_t>(t)] & 1);
}

void DiscSession::SelectEntry(int index)
{
    m_selectedEntry = index;
    const int shown = SelectedEntry();
    if (shown < 0)
        return;
    const ClipItem& clip = m_entries[static_cast<size_t>(shown)].clip;
    if (shown != m_shownEntry)
        RefreshTrackLists(clip.titleIndex);
    m_shownEntry = shown;
    if (clip.audioStreamId != kSessionStream)
        m_selectedAudioStreamId = clip.audioStreamId;
    if (clip.subtitleStreamId != kSessionStream) {
        m_selectedSubtitleStreamId = clip.subtitleStreamId;
        m_selectedSubtitleAsText = clip.subtitleAsText;
    }
}

void DiscSession::ChooseAudio(int32_t streamId)
{
    m_selectedAudioStreamId = streamId;
    if (const int entry = SelectedEntry(); entry >= 0)
        m_entries[static_cast<size_t>(entry)].clip.audioStreamId = streamId;
}

void DiscSession::ChooseSubtitle(int32_t streamId, bool asText)
{
    asText = streamId >= 0 && (asText || IsClosedCaptions(streamId));
    m_selectedSubtitleStreamId = streamId;
    m_selectedSubtitleAsText = asText;
    if (const int entry = SelectedEntry(); entry >= 0) {
        m_entries[static_cast<size_t>(entry)].clip.subtitleStreamId = streamId;
        m_entries[static_cast<size_t>(entry)].clip.subtitleAsText = asText;
    }
}

int DiscSession::SelectedEntry() const
{
    if (m_selectedEntry >= 0 && m_selectedEntry < static_cast<int>(m_entries.size()))
        return m_selectedEntry;
    return m_entries.empty() ? -1 : 0;
}

void DiscSession::CheckAll(bool checked)
{
    if (m_hasRoot)
        m_rootChecked = checked;
    for (TitleEntry& entry : m_entries)
        entry.checked = checked;
}

void DiscSession::ClearAll()
{
    m_entries.clear();
    m_hasRoot = false;
    m_rootChecked = false;
    m_selectedEntry = -1;
    m_shownEntry = -1;
    m_shownTitle = -1;
    m_audioLines.clear();
    m_subtitleLines.clear();
}
