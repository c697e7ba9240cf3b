/*
 * Shows a DiscSession as a column tree plus audio and subtitle combo boxes, and writes the user's
 * changes back to the session. Rebuild and ClearAll recreate the rows and increase a generation
 * counter. m_items maps entry indices to tree nodes, so row i under the root is session entry i.
 * Selecting a title refills the track lists and asks CaptionProbe whether the title has captions,
 * once per title and generation; answers from an older generation are dropped. Subtitle lines
 * carry a stream id, an as-text flag in a second role, and tooltips that depend on the output
 * extension.
 */
#include "app/TitleListView.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>

#include <algorithm>
#include <iterator>

#include "app/CaptionProbe.h"
#include "convert/TrackPlan.h"
#include "ui/CColumnTreeCtrl.h"

namespace {

// The combo box role that holds whether a subtitle line is read into text.
constexpr int kAsTextRole = Qt::UserRole + 1;

}  // namespace

// The caption probe is a child QObject and goes with this view. Subtitle items keep the stream id
// and the as-text flag in separate roles, so two lines with one stream id can differ in the flag.
TitleListView::TitleListView(DiscSession& session, CColumnTreeCtrl* tree, QComboBox* audio, QComboBox* subtitle,
                             QObject* parent)
    : QObject(parent), m_session(session), m_tree(tree), m_audio(audio), m_subtitle(subtitle),
      m_captions(new CaptionProbe(this))
{
    connect(m_captions, &CaptionProbe::Found, this, &TitleListView::OnCaptionsFound);
    connect(m_tree, &CColumnTreeCtrl::SelectionChanged, this, &TitleListView::OnSelectionChanged);
    connect(m_tree, &CColumnTreeCtrl::CheckToggled, this, &TitleListView::OnCheckToggled);
    connect(m_audio, &QComboBox::activated, this, [this](int row) {
        // activated fires only on a user's choice, not on setCurrentIndex, so the refills in
        // ShowTrackLines emit no choice.
        if (row >= 0)
            emit AudioLineChosen(m_audio->itemData(row).toInt());
    });
    connect(m_subtitle, &QComboBox::activated, this, [this](int row) {
        if (row >= 0)
            emit SubtitleLineChosen(m_subtitle->itemData(row).toInt(), m_subtitle->itemData(row, kAsTextRole).toBool());
    });
    // The list itself tells what its chosen line does (the lines tell it in their tooltips).
    connect(m_subtitle, &QComboBox::currentIndexChanged, this, [this](int row) {
        // currentIndexChanged also fires on programmatic changes, so the box's tooltip follows
        // refills as well.
        m_subtitle->setToolTip(row >= 0 ? m_subtitle->itemData(row, Qt::ToolTipRole).toString() : QString());
    });
}

TitleListView::~TitleListView() = default;

void TitleListView::SetUp(const QString& checkPicture, int width)
{
    m_tree->SetCheckImages(checkPicture);
    m_tree->Initialize();
    const QFontMetrics metrics(m_tree->Header()->font());
    const QString titles[] = {QStringLiteral("Source file"), QStringLiteral("Original Length"),
                              QStringLiteral("Trimmed Length"), QStringLiteral("Output Format")};
    int widths[4] = {};
    // Columns 1 to 3 get their heading's width plus margins and 4 pixels, and column 0 takes what
    // is left, but never less than kMinFirstColumnWidth, so the total can exceed `width`; e.g.
    // width 600 with 120, 130 and 110 gives column 0 a width of 240.
    int rest = width;
    for (int column = 1; column < 4; ++column) {
        widths[column] = metrics.horizontalAdvance(titles[column]) + 2 * CColumnTreeCtrl::kTextMargin + 4;
        rest -= widths[column];
    }
    widths[0] = std::max(rest, CColumnTreeCtrl::kMinFirstColumnWidth);
    for (int column = 0; column < 4; ++column)
        m_tree->InsertColumn(column, titles[column], 0, widths[column]);
    m_tree->setAccessibleName(QStringLiteral("Titles"));
}

void TitleListView::Rebuild()
{
    // Answers about the list before are of no use now.
    ++m_generation;
    // Emptying the asked set lets every title be asked again under the new generation.
    m_askedCaptions.clear();
    m_captions->Forget();
    m_tree->DeleteAllItems();
    m_items.clear();
    m_root = nullptr;
    if (m_session.HasRoot()) {
        auto& entries = m_session.Entries();
        // The root shows whether its titles agree (a disc with decoys checks only one).
        int rootCheck = m_session.RootChecked() ? kChecked : kUnchecked;
        // Example: a checked root whose entries are partly checked shows partly checked; with none
        // checked it shows unchecked.
        if (rootCheck == kChecked && std::any_of(entries.begin(), entries.end(), [](const TitleEntry& e) { return !e.checked; }))
            rootCheck = std::any_of(entries.begin(), entries.end(), [](const TitleEntry& e) { return e.checked; })
                            ? kPartlyChecked : kUnchecked;
        m_root = m_tree->InsertItem(nullptr, QStringLiteral("VIDEO_TS"), rootCheck);
        ColumnTreeNode* selected = nullptr;
        const int selectedEntry = m_session.SelectedEntry();
        for (size_t i = 0; i < entries.size(); ++i) {
            TitleEntry& entry = entries[i];
            ColumnTreeNode* item = m_tree->InsertItem(m_root, QString::fromStdString(entry.sourceText),
                                                      entry.checked ? kChecked : kUnchecked);
            m_tree->SetItemText(item, 1, QString::fromStdString(entry.originalLength));
            m_tree->SetItemText(item, 2, QString::fromStdString(entry.trimmedLength));
            m_tree->SetItemText(item, 3, QString::fromStdString(entry.outputName));
            // The tree keeps a pointer into the session's entry vector, which ClipOf casts back;
            // it stays valid only while that vector is not reallocated.
            m_tree->SetItemData(item, &entry.clip);
            m_items.push_back(item);
            ShowLook(i);
            // The session's selected entry is selected only when it is the main feature or its
            // clip has title index 0; otherwise `selected` stays null.
            if (int(i) == selectedEntry && (entry.mainFeature || entry.clip.titleIndex == 0))
                selected = item;
        }
        m_tree->Expand(m_root);
        m_tree->Select(selected);
    }
    // Runs with or without a root, so the lists follow the session either way.
    ShowTrackLines();
}

void TitleListView::ShowLook(size_t entry)
{
    const auto& entries = m_session.Entries();
    // An index past the end of either the entries or the rows is ignored.
    if (entry >= entries.size() || entry >= m_items.size())
        return;
    const TitleEntry& e = entries[entry];
    QString tip;
    // A decoy reason takes priority, so an entry that is both decoy and main feature shows only
    // the decoy tip.
    if (!e.decoyReason.empty())
        tip = QStringLiteral("Possible decoy: %1").arg(QString::fromStdString(e.decoyReason));
    else if (e.mainFeature)
        tip = QStringLiteral("Main feature");
    m_tree->SetItemLook(m_items[entry], e.greyed, e.mainFeature, tip);
}

void TitleListView::ShowAllTitles(bool all)
{
    m_session.ShowAllTitles(all);
    for (size_t i = 0; i < m_items.size(); ++i)
        ShowLook(i);
}

void TitleListView::SetOutputExtension(const std::string& extension)
{
    // Only records the extension, without touching tooltips; RenameEntries compares against this
    // value to decide whether tips need redoing.
    m_extension = extension;
}

void TitleListView::RenameEntries(const std::string& extension)
{
    // Subtitle tips name the container, so they are redone only when the extension changed; output
    // names are redone on every call.
    if (extension != m_extension) {
        m_extension = extension;
        for (int row = 0; row < m_subtitle->count() && row < int(m_session.SubtitleLines().size()); ++row)
            m_subtitle->setItemData(row, SubtitleLineTip(m_session.SubtitleLines()[size_t(row)]), Qt::ToolTipRole);
        m_subtitle->setToolTip(m_subtitle->currentData(Qt::ToolTipRole).toString());
    }
    m_session.RenameEntries(extension);
    const auto& entries = m_session.Entries();
    for (size_t i = 0; i < m_items.size() && i < entries.size(); ++i)
        m_tree->SetItemText(m_items[i], 3, QString::fromStdString(entries[i].outputName));
}

void TitleListView::RefreshEntry(int index)
{
    auto& entries = m_session.Entries();
    if (index < 0 || index >= static_cast<int>(entries.size()) || index >= static_cast<int>(m_items.size()))
        return;
    TitleEntry& entry = entries[static_cast<size_t>(index)];
    // The trimmed length is rebuilt from the clip's trimLengthMs, then shown in column 2.
    entry.trimmedLength = LengthText(static_cast<double>(entry.clip.trimLengthMs));
    m_tree->SetItemText(m_items[static_cast<size_t>(index)], 2, QString::fromStdString(entry.trimmedLength));
}

void TitleListView::CheckAll(bool checked)
{
    m_session.CheckAll(checked);
    const int state = checked ? kChecked : kUnchecked;
    // The session is changed first, then the tree is made to agree, with top items that have a
    // check box set directly.
    for (ColumnTreeNode* top : m_tree->RootItems()) {
        if (top->check != kNoCheckBox)
            m_tree->SetCheck(top, state);
        m_tree->SetSubtreeState(top, state);
    }
}

void TitleListView::ClearAll()
{
    ++m_generation;
    m_askedCaptions.clear();
    m_captions->Forget();
    m_session.ClearAll();
    m_tree->DeleteAllItems();
    m_items.clear();
    m_root = nullptr;
    ShowTrackLines();
}

ColumnTreeNode* TitleListView::SelectedItem() const
{
    if (ColumnTreeNode* node = m_tree->SelectedItem())
        return node;
    // With nothing selected the first entry counts as selected; null only when there are no
    // entries.
    return m_items.empty() ? nullptr : m_items.front();
}

int TitleListView::EntryOf(const ColumnTreeNode* node) const
{
    const auto at = std::find(m_items.begin(), m_items.end(), node);
    // The root is not in m_items, so it gives -1, as does a null node.
    return node && at != m_items.end() ? static_cast<int>(at - m_items.begin()) : -1;
}

ClipItem* TitleListView::ClipOf(const ColumnTreeNode* node) const
{
    // The pointer stored by SetItemData in Rebuild, cast back to its clip.
    return static_cast<ClipItem*>(m_tree->GetItemData(node));
}

QString TitleListView::SelectedSourceText() const
{
    const ColumnTreeNode* node = SelectedItem();
    return node ? m_tree->GetItemText(node, 0) : QString();
}

bool TitleListView::SelectSibling(int direction)
{
    ColumnTreeNode* node = SelectedItem();
    // Top-level items have no parent, so they have no siblings to move to.
    if (!node || !node->parent)
        return false;
    const auto& siblings = node->parent->children;
    // `direction` is a row offset; e.g. -1 from row 0 gives row -1, so the selection stays and the
    // result is false.
    const int row = node->Row() + direction;
    if (row < 0 || row >= static_cast<int>(siblings.size()))
        return false;
    m_tree->Select(siblings[static_cast<size_t>(row)].get());
    return true;
}

bool TitleListView::IsEmpty() const
{
    return m_tree->RootItems().empty();
}

int32_t TitleListView::ChosenAudioStreamId() const
{
    // -1 when the box has no current line; otherwise the stream id stored as item data.
    return m_audio->currentIndex() >= 0 ? m_audio->currentData().toInt() : -1;
}

int32_t TitleListView::ChosenSubtitleStreamId() const
{
    return m_subtitle->currentIndex() >= 0 ? m_subtitle->currentData().toInt() : -1;
}

bool TitleListView::ChosenSubtitleAsText() const
{
    return m_subtitle->currentIndex() >= 0 && m_subtitle->currentData(kAsTextRole).toBool();
}

QString TitleListView::SubtitleLineTip(const TrackLine& line) const
{
    // A negative stream id marks the no-subtitle line.
    if (line.streamId < 0)
        return QStringLiteral("No subtitle");
    if (!line.asText)
        return QStringLiteral("Burnt into the pictures");
    // A blank profile carrying only the output extension lets ContainerName and
    // HoldsSubtitleStreams judge the container.
    FormatProfile profile{};
    AssignUtf16Field(profile.FormatExt, std::size(profile.FormatExt), QString::fromStdString(m_extension).toStdU16String());
    const QString what = IsClosedCaptions(line.streamId) ? QStringLiteral("The captions of the video as text")
                                                         : QStringLiteral("Recognised into text");
    const QString container = QString::fromStdString(ContainerName(profile));
    // While no extension is known, the tip only says what kind of line it is.
    if (m_extension.empty())
        return what;
    if (HoldsSubtitleStreams(profile))
        return QStringLiteral("%1: a text track of the %2 file").arg(what, container);
    return QStringLiteral("%1: %2 files hold no text, so it goes into a SubRip file (.srt) beside the output")
        .arg(what, container);
}

void TitleListView::ShowTrackLines()
{
    // The lines of the selected entry's title, on that entry's choices.
    auto fill = [this](QComboBox* box, const std::vector<TrackLine>& lines, int32_t chosen, bool chosenAsText,
                       bool tips) {
        box->clear();
        // The first line is current unless a line matches both the chosen stream id and the
        // as-text flag, and the last match wins; an empty list leaves the index at -1.
        int current = lines.empty() ? -1 : 0;
        for (const TrackLine& line : lines) {
            if (line.streamId == chosen && line.asText == chosenAsText)
                current = box->count();
            box->addItem(QString::fromStdString(line.text), static_cast<int>(line.streamId));
            box->setItemData(box->count() - 1, line.asText, kAsTextRole);
            if (tips)
                box->setItemData(box->count() - 1, SubtitleLineTip(line), Qt::ToolTipRole);
        }
        box->setCurrentIndex(current);
        box->setToolTip(tips && current >= 0 ? box->itemData(current, Qt::ToolTipRole).toString() : QString());
    };
    // Audio lines are matched with the as-text flag false and get no tooltips.
    fill(m_audio, m_session.AudioLines(), m_session.SelectedAudioStreamId(), false, false);
    fill(m_subtitle, m_session.SubtitleLines(), m_session.SelectedSubtitleStreamId(),
         m_session.SelectedSubtitleAsText(), true);
    // Every refill asks about the shown title's captions; AskCaptions drops repeats.
    AskCaptions();
}

void TitleListView::AskCaptions()
{
    const int title = m_session.ShownTitle();
    // No probe is made without a shown title or a source path, when the session already knows the
    // captions, or when this generation already asked; insert() returns false in .second for a
    // repeat.
    if (title < 0 || m_session.SourcePath().empty() || m_session.TitleCaptionsKnown(title) ||
        !m_askedCaptions.insert(title).second)
        return;
    m_captions->Ask(m_session.SourcePath(), m_generation, title);
}

void TitleListView::OnCaptionsFound(int generation, int title, bool cc1, bool cc3)
{
    // An answer from before the last Rebuild or ClearAll belongs to a list no longer shown.
    if (generation != m_generation)
        return;
    // The lists are refilled only when the session reports that the captions changed something.
    if (m_session.SetTitleCaptions(title, cc1, cc3))
        ShowTrackLines();
}

void TitleListView::OnSelectionChanged(ColumnTreeNode* node)
{
    // The root keeps the lists of the entry shown before.
    const int entry = EntryOf(node);
    if (entry < 0)
        return;
    m_session.SelectEntry(entry);
    ShowTrackLines();
}

void TitleListView::OnCheckToggled()
{
    auto& entries = m_session.Entries();
    // Copies each row's check state to its entry; a partly checked row counts as unchecked, and
    // the root's state is not copied.
    for (size_t i = 0; i < m_items.size() && i < entries.size(); ++i)
        entries[i].checked = m_items[i]->check == kChecked;
}
