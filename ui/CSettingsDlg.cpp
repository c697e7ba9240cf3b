/*
 * Shows and edits one format profile and its SettingsWishes. Video, audio and picture rows are
 * always present; an Encoding group appears only when ShowSettings offers quality or speed
 * choices. ShowValues fills every control from ShowSettings(profile, wishes). StoreShown reads the
 * controls back as their shown text and passes them to StoreSettings, which checks them and writes
 * the profile. OK stores into the dialog's own copies and accepts. Save as stores into temporary
 * copies and hands them, under a name, to the SaveAs callback. Default reloads the profile from
 * the ProfileList by its index and resets the wishes. An application-wide focus connection swaps
 * the help text to the focused control's entry until the destructor disconnects it.
 */
#include "ui/CSettingsDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

#include "convert/OutputPlan.h"
#include "ui/CMyButton.h"
#include "ui/CMyCheckBox.h"
#include "ui/CMyStatic.h"
#include "ui/CNameDlg.h"
#include "ui/MessageBoxes.h"
#include "ui/SkinForms.h"
#include "ui/model/SkinLayout.h"

namespace {

QRect Q(const skin::Rect& r)
{
    return QRect(r.x, r.y, r.width, r.height);
}

QPoint P(const skin::Point& p)
{
    return QPoint(p.x, p.y);
}

// Clearing first keeps a repeated ShowValues (after Default) from piling entries onto the old
// ones.
void Put(QComboBox* box, const ChoiceBox& choice)
{
    box->clear();
    for (const std::string& entry : choice.entries)
        box->addItem(QString::fromStdString(entry));
    box->setCurrentIndex(choice.selected);
}

// The label as shown is what is stored, not the index; StoreSettings interprets the text.
std::string Shown(const QComboBox* box)
{
    return box->currentText().toStdString();
}

} // namespace

CSettingsDlg::CSettingsDlg(const SkinFiles& skin, const ProfileList& profiles, MessageBoxes& messages,
                           const FormatProfile& profile, const SettingsWishes& wishes, QWidget* owner)
    : CSkinDialog(skin, owner), m_profiles(profiles), m_messages(messages), m_profile(profile), m_wishes(wishes)
{
    using namespace skin::settings;
    setWindowTitle(QStringLiteral("Settings"));
    setAccessibleName(QStringLiteral("Settings"));
    // A profile at constant quality gets the Encoding group; the help and the buttons move down.
    const SettingsView shown = ShowSettings(m_profile, m_wishes);
    // Either choice being offered brings in the whole group; kEncodingShift then moves the help
    // group and the bottom buttons down, while Close keeps its place.
    const bool encoding = shown.HasQuality() || shown.HasSpeed();
    const int shift = encoding ? kEncodingShift : 0;
    SetBackground(encoding ? QStringLiteral("setdlgbk-quality.png") : QStringLiteral("setdlgbk.png"));
    AddTitle(QStringLiteral("Settings"), Q(kTitleText));

    auto header = [this](const skin::Rect& group, const QString& text) {
        auto* label = AddText(text, QRect(group.x + kLabelInset, group.y, group.width - 60, kGroupHeaderHeight));
        label->setFont(SkinFont(skin::kFontPixelSize, QFont::DemiBold));
    };
    // The label is the box's buddy, so its shortcut focuses the box. The object name equals the
    // accessible name, so DropDown(name) finds the box.
    auto row = [this, &skin](const skin::Rect& group, int index, const QString& label, const QString& name,
                             bool editable = false) {
        CMyStatic* text = AddText(label, Q(RowLabel(group, index)), true);
        auto* box = new QComboBox(this);
        box->setEditable(editable);
        box->setGeometry(Q(RowControl(group, index)));
        box->setAccessibleName(name);
        box->setObjectName(name);
        box->setMaxVisibleItems(12);
        StyleDropDown(box, skin);
        text->setBuddy(box);
        return box;
    };

    header(kVideoGroup, QStringLiteral("Video"));
    m_resolution = row(kVideoGroup, 0, QStringLiteral("Resolution:"), QStringLiteral("Resolution"), true);
    m_videoCodec = row(kVideoGroup, 1, QStringLiteral("Encoder:"), QStringLiteral("Video Encoder"));
    m_frameRate = row(kVideoGroup, 2, QStringLiteral("Frame Rate:"), QStringLiteral("Frame Rate"));
    m_videoBitRate = row(kVideoGroup, 3, QStringLiteral("Bitrate:"), QStringLiteral("Video Bitrate"));
    m_resolution->lineEdit()->setPlaceholderText(QStringLiteral("width*height"));
    // Typed text is read from the edit and never added to the list.
    m_resolution->setInsertPolicy(QComboBox::NoInsert);
    // What is typed is what is read: no completion from the list's labels.
    m_resolution->setCompleter(nullptr);

    header(kAudioGroup, QStringLiteral("Audio"));
    m_sampleRate = row(kAudioGroup, 0, QStringLiteral("Sample Rate:"), QStringLiteral("Sample Rate"));
    m_audioCodec = row(kAudioGroup, 1, QStringLiteral("Encoder:"), QStringLiteral("Audio Encoder"));
    m_channels = row(kAudioGroup, 2, QStringLiteral("Channels:"), QStringLiteral("Channels"));
    m_audioBitRate = row(kAudioGroup, 3, QStringLiteral("Bitrate:"), QStringLiteral("Audio Bitrate"));

    header(kPictureGroup, QStringLiteral("Picture"));
    m_anamorphic = new CMyCheckBox(QStringLiteral("Keep the picture's own shape (anamorphic)"), this);
    m_anamorphic->SetImage(skin.Path(QStringLiteral("checkstates.png")));
    m_anamorphic->setGeometry(Q(RowWide(kPictureGroup, 0)));
    m_anamorphic->setAccessibleName(m_anamorphic->text());
    // The check box is offered only for a profile that can keep the sample aspect and has video on
    // (VideoEnabled == 1). While it is checked the size is the stored one, so Resolution turns
    // off.
    const bool offered = KeepsSampleAspect(m_profile) && m_profile.VideoEnabled == 1;
    m_anamorphic->setEnabled(offered);
    m_anamorphic->setToolTip(offered ? QStringLiteral("The cropped picture keeps its stored size, and the file says how "
                                                      "wide its pixels are; players show it in its shape.")
                                     : QStringLiteral("Only MKV, MP4 and MOV files can keep the picture's own shape."));
    connect(m_anamorphic, &QAbstractButton::toggled, this, [this](bool on) { m_resolution->setEnabled(!on); });
    m_deinterlace = row(HalfGroup(kPictureGroup, false), 1, QStringLiteral("Deinterlace:"), QStringLiteral("Deinterlace"));
    m_detelecine = row(HalfGroup(kPictureGroup, true), 1, QStringLiteral("Detelecine:"), QStringLiteral("Detelecine"));
    // Both boxes get the same labels in the same order; a wish's deinterlace or detelecine value
    // is the index into them.
    for (QComboBox* box : {m_deinterlace, m_detelecine})
        for (const char* label : kFieldChoiceLabels)
            box->addItem(QString::fromLatin1(label));
    m_deinterlace->setToolTip(QStringLiteral("Interlaced camera video is deinterlaced; Automatic looks at pictures "
                                             "spread over the title"));
    m_detelecine->setToolTip(QStringLiteral("Film telecined into the fields gets its frames back; Automatic looks at "
                                            "pictures spread over the title"));

    if (encoding) {
        header(kEncodingGroup, QStringLiteral("Encoding"));
        m_quality = row(HalfGroup(kEncodingGroup, false), 0, QStringLiteral("Quality:"), QStringLiteral("Quality"));
        m_speed = row(HalfGroup(kEncodingGroup, true), 0, QStringLiteral("Speed:"), QStringLiteral("Speed"));
        m_quality->setToolTip(QStringLiteral("Constant quality: every picture as good as this, whatever it takes; a "
                                             "lower RF is better and larger. \"Bitrate instead\" uses the bit rate."));
        m_speed->setToolTip(QStringLiteral("The encoder's speed: a slower preset gives a smaller file of the same "
                                           "quality."));
        m_quality->setEnabled(shown.HasQuality());
        m_speed->setEnabled(shown.HasSpeed());
        // At a constant quality the bit rate plays no part.
        connect(m_quality, &QComboBox::currentTextChanged, this, [this](const QString& text) {
            // The bit rate is editable only with video on and the quality set to the "Bitrate
            // instead" entry.
            m_videoBitRate->setEnabled(m_profile.VideoEnabled == 1 && text == QLatin1String(kBitRateInsteadLabel));
        });
    }

    // The help group moves down by the same shift as the buttons.
    skin::Rect helpGroup = kHelpGroup;
    helpGroup.y += shift;
    header(helpGroup, QStringLiteral("Help"));
    auto* help = AddText(QStringLiteral("The \"Encoder\" stands for video codec,force the video codec to convert media "
                                        "files to that format"),
                         QRect(helpGroup.x + kLabelInset, helpGroup.y + kGroupHeaderHeight + 8,
                               helpGroup.width - 2 * kLabelInset, helpGroup.height - kGroupHeaderHeight - 12),
                         true);
    help->setWordWrap(true);
    help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    help->setObjectName(QStringLiteral("help"));
    // The help says what the control with the focus does; the general text otherwise.
    const QString general = help->text();
    // Quality and Speed are null without the Encoding group; the null check below skips them.
    const std::pair<QWidget*, QString> helps[] = {
        {m_resolution, QStringLiteral("Resolution: the picture's size in the file. Pick one, or type width*height.")},
        {m_videoCodec, QStringLiteral("Encoder: the video codec the pictures are written with.")},
        {m_frameRate, QStringLiteral("Frame Rate: pictures a second in the file.")},
        {m_videoBitRate, QStringLiteral("Bitrate: what a second of video may take; more gives a better picture and a "
                                        "larger file.")},
        {m_sampleRate, QStringLiteral("Sample Rate: sound samples a second.")},
        {m_audioCodec, QStringLiteral("Encoder: the audio codec the sound is written with.")},
        {m_channels, QStringLiteral("Channels: mono, stereo or surround sound.")},
        {m_audioBitRate, QStringLiteral("Bitrate: what a second of sound may take; more sounds better.")},
        {m_anamorphic, m_anamorphic->toolTip()},
        {m_deinterlace, m_deinterlace->toolTip()},
        {m_detelecine, m_detelecine->toolTip()},
        {m_quality, m_quality ? m_quality->toolTip() : QString()},
        {m_speed, m_speed ? m_speed->toolTip() : QString()},
    };
    for (const auto& [control, text] : helps)
        if (control)
            m_helpTexts.insert(control, text);
    // The connection is on the application and fires for every focus change in the program. Any
    // widget not in the table, or no widget, shows the general text.
    m_focusFollower = connect(qApp, &QApplication::focusChanged, help, [this, help, general](QWidget*, QWidget* now) {
        // The resolution's edit box stands for its drop-down.
        QWidget* control = now && now->parentWidget() == m_resolution ? m_resolution : now;
        help->setText(m_helpTexts.value(control, general));
    });
    // A chosen size shows from its start ("1280*720 (720p)" is wider than the box).
    connect(m_resolution, &QComboBox::currentIndexChanged, this, [this] { m_resolution->lineEdit()->setCursorPosition(0); });

    // Default, OK, Cancel and Save as move down with the help; Close stays at kClose.
    const QPoint down(0, shift);
    m_default = AddButton(QStringLiteral("default.png"), P(kDefault) + down, QStringLiteral("Default"));
    m_ok = AddButton(QStringLiteral("ok2.png"), P(kOk) + down, QStringLiteral("OK"));
    m_cancel = AddButton(QStringLiteral("cancel.png"), P(kCancel) + down, QStringLiteral("Cancel"));
    m_saveAsButton = AddButton(QStringLiteral("save as.png"), P(kSaveAs) + down, QStringLiteral("Save as..."));
    m_saveAsButton->setToolTip(QStringLiteral("Keeps these settings as a profile of your own, in My Profiles"));
    // Hidden until SetSaveAs gives a save function.
    m_saveAsButton->hide();
    connect(m_saveAsButton, &QAbstractButton::clicked, this, &CSettingsDlg::OnSaveAs);
    auto* close = AddButton(QStringLiteral("close.png"), P(kClose), QStringLiteral("Close"));
    close->setFocusPolicy(Qt::NoFocus);
    connect(m_ok, &QAbstractButton::clicked, this, &CSettingsDlg::OnOk);
    connect(m_default, &QAbstractButton::clicked, this, &CSettingsDlg::OnDefault);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    SetDefaultButton(m_ok);

    // The tab order follows the rows top to bottom. Quality and Speed are put into the chain only
    // when they exist, and it ends at Cancel.
    setTabOrder(m_resolution, m_videoCodec);
    setTabOrder(m_videoCodec, m_frameRate);
    setTabOrder(m_frameRate, m_videoBitRate);
    setTabOrder(m_videoBitRate, m_sampleRate);
    setTabOrder(m_sampleRate, m_audioCodec);
    setTabOrder(m_audioCodec, m_channels);
    setTabOrder(m_channels, m_audioBitRate);
    setTabOrder(m_audioBitRate, m_anamorphic);
    setTabOrder(m_anamorphic, m_deinterlace);
    setTabOrder(m_deinterlace, m_detelecine);
    QWidget* last = m_detelecine;
    for (QWidget* next : {static_cast<QWidget*>(m_quality), static_cast<QWidget*>(m_speed)}) {
        if (next) {
            setTabOrder(last, next);
            last = next;
        }
    }
    setTabOrder(last, m_default);
    setTabOrder(m_default, m_saveAsButton);
    setTabOrder(m_saveAsButton, m_ok);
    setTabOrder(m_ok, m_cancel);

    // Runs once every control exists, because it both fills and enables them.
    ShowValues();
    m_resolution->setFocus();
}

QComboBox* CSettingsDlg::DropDown(const QString& name) const
{
    // A name not given to a box in the row helper finds nothing and returns null.
    return findChild<QComboBox*>(name);
}

CSettingsDlg::~CSettingsDlg()
{
    // The focus moves while the controls go: the help is not followed any more by then.
    disconnect(m_focusFollower);
}

void CSettingsDlg::ShowValues()
{
    // A profile that keeps the title's own picture has its size, shape and frame rate fixed:
    // they show as chosen and cannot be changed.
    const bool ownPicture = m_profile.KeepSource && m_profile.VideoEnabled == 1;
    // Set before ShowSettings, so the view shows the fixed shape and the source frame rate as the
    // choices.
    if (ownPicture) {
        m_wishes.anamorphic = KeepsSampleAspect(m_profile);
        m_wishes.sourceFrameRate = true;
    }
    const SettingsView view = ShowSettings(m_profile, m_wishes);
    Put(m_resolution, view.resolutions);
    m_resolution->setEditText(QString::fromStdString(view.resolutionText));
    m_resolution->lineEdit()->setCursorPosition(0);
    Put(m_videoCodec, view.videoCodecs);
    Put(m_frameRate, view.frameRates);
    Put(m_videoBitRate, view.videoBitRates);
    Put(m_sampleRate, view.sampleRates);
    Put(m_audioCodec, view.audioCodecs);
    Put(m_channels, view.channels);
    Put(m_audioBitRate, view.audioBitRates);
    // The box is checked only while it is enabled, so a wish the check box cannot offer shows
    // unchecked.
    m_anamorphic->setChecked(m_anamorphic->isEnabled() && m_wishes.anamorphic);
    m_resolution->setEnabled(!m_anamorphic->isChecked());
    if (ownPicture) {
        // Disabled after the values are put in, so the fixed choices still show.
        for (QWidget* fixed : {static_cast<QWidget*>(m_anamorphic), static_cast<QWidget*>(m_resolution),
                               static_cast<QWidget*>(m_frameRate)})
            fixed->setEnabled(false);
        m_anamorphic->setToolTip(QStringLiteral("This profile keeps the title's own picture size, shape and frame rate."));
    }
    // Out-of-range wishes land on a valid index; for example 5 shows as 2 and -1 as 0.
    m_deinterlace->setCurrentIndex(std::clamp(m_wishes.deinterlace, 0, 2));
    m_detelecine->setCurrentIndex(std::clamp(m_wishes.detelecine, 0, 2));
    if (m_quality) {
        Put(m_quality, view.qualities);
        Put(m_speed, view.speeds);
        // The bit rate stays editable with video on when no quality is offered or the profile's
        // Quality is 0 or less. A Quality of 20 turns it off.
        m_videoBitRate->setEnabled(view.videoEnabled && (!view.HasQuality() || m_profile.Quality <= 0));
    }
}

void CSettingsDlg::SetSaveAs(SaveAs saveAs)
{
    m_saveAs = std::move(saveAs);
    // An empty std::function keeps the button hidden.
    m_saveAsButton->setVisible(static_cast<bool>(m_saveAs.save));
}

bool CSettingsDlg::StoreShown(FormatProfile& profile, SettingsWishes& wishes)
{
    SettingsShown shown;
    // currentText of the editable box is the edit text, so a typed size such as "1280*720" is read
    // even when it is in no entry.
    shown.resolution = m_resolution->currentText().toStdString();
    shown.videoCodec = Shown(m_videoCodec);
    shown.frameRate = Shown(m_frameRate);
    shown.videoBitRate = Shown(m_videoBitRate);
    shown.sampleRate = Shown(m_sampleRate);
    shown.audioCodec = Shown(m_audioCodec);
    shown.channels = Shown(m_channels);
    shown.audioBitRate = Shown(m_audioBitRate);
    if (m_quality) {
        shown.quality = Shown(m_quality);
        shown.speed = Shown(m_speed);
    }
    // A check box the profile fixed (its own picture) counts as shown.
    wishes.anamorphic = (m_anamorphic->isEnabled() || profile.KeepSource) && m_anamorphic->isChecked();
    // An empty selection (-1) is stored as 0.
    wishes.deinterlace = std::max(0, m_deinterlace->currentIndex());
    wishes.detelecine = std::max(0, m_detelecine->currentIndex());
    const SettingsError error = StoreSettings(profile, wishes, shown);
    if (error != SettingsError::None) {
        m_messages.Show(this, QString::fromUtf8(SettingsErrorText(error)));
        // Only the resolution error moves the focus, to the one field that takes typing.
        if (error == SettingsError::Resolution)
            m_resolution->setFocus();
        return false;
    }
    return true;
}

void CSettingsDlg::OnOk()
{
    // On an error the message was already shown and the dialog stays open.
    if (StoreShown(m_profile, m_wishes))
        accept();
}

void CSettingsDlg::OnSaveAs()
{
    if (!m_saveAs.save)
        return;
    // Copies, so a failed check, a cancelled name or a failed save leaves the dialog's own values
    // untouched; they are replaced only on success.
    FormatProfile profile = m_profile;
    SettingsWishes wishes = m_wishes;
    if (!StoreShown(profile, wishes))
        return;
    const QString name = QString::fromStdString(FieldText(m_profile.ProfileName));
    // For example "Phone" suggests "My Phone", and "My Phone" suggests "My Phone 2".
    const QString suggested = name.startsWith(QStringLiteral("My ")) ? name + QStringLiteral(" 2") : QStringLiteral("My ") + name;
    CNameDlg prompt(Skin(), m_messages, QStringLiteral("Save as"), QStringLiteral("Name of the new profile:"), suggested,
                    m_saveAs.check, this);
    if (prompt.exec() != QDialog::Accepted)
        return;
    QString why;
    // On failure the callback explains in why, which is shown under the message.
    if (!m_saveAs.save(prompt.Name(), profile, wishes, &why)) {
        m_messages.Show(this, QStringLiteral("Cannot save the profile\n") + why);
        return;
    }
    m_profile = profile;
    m_wishes = wishes;
    // Marks that this accept came from Save as rather than OK.
    m_savedAs = true;
    accept();
}

void CSettingsDlg::OnDefault()
{
    FormatProfile stored{};
    // The stored profile is found by the edited profile's Index. When it is not found a message
    // shows and nothing changes.
    if (!m_profiles.FindProfile(m_profile.Index, stored)) {
        m_messages.Show(this, QStringLiteral("Conn`t get format"));
        return;
    }
    m_profile = stored;
    // The wishes return to their defaults along with the profile before the controls are refilled.
    m_wishes = SettingsWishes{};
    ShowValues();
}
