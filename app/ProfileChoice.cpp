/*
 * Keeps the profile in use in step with the profile selector. m_profiles is the catalogue: the
 * program's profiles plus the user's own. m_own holds the own profiles as read from and written to
 * their file, and m_current is the profile in use, whose extension the output names carry.
 * Choosing a selector entry maps its command to a profile index and emits ProfileChanged. Saving,
 * renaming and deleting an own profile update m_own and m_profiles together and refill the
 * selector's own category, which takes its pictures from the skin FillSelector stored.
 */
#include "app/ProfileChoice.h"

#include <algorithm>

#include "profiles/ProfileCatalogue.h"
#include "profiles/SettingIni.h"
#include "ui/BeautyCombobox.h"
#include "ui/CNameDlg.h"
#include "ui/MessageBoxes.h"
#include "ui/SkinFiles.h"

namespace {

// "libx265 RF 22, libopus 160 kbps": what a profile of one's own does, under its name.
std::string OwnProfileSummary(const FormatProfile& p)
{
    // Example: a 1280x720 profile at 2500000 bit/s with audio at 160000 bit/s reads "<video codec>
    // 1280x720, 2500 kbps; <audio codec> 160 kbps". Bit rates are cut to whole kbps, a stream copy
    // names no audio part, and with neither part the text ends "Your own: .".
    std::string video;
    if (IsStreamCopy(p))
        video = "the disc's streams unchanged";
    else if (p.VideoEnabled)
        video = FieldText(p.VideoCodecName) + (p.KeepSource ? std::string(" DVD picture")
                                                             : " " + std::to_string(p.Width) + "x" + std::to_string(p.Height)) +
                (IsConstantQuality(p) ? " RF " + std::to_string(p.Quality) : ", " + std::to_string(p.VideoBitRate / 1000) + " kbps");
    std::string audio;
    if (p.AudioEnabled && !IsStreamCopy(p))
        audio = FieldText(p.AudioCodecName) + " " + std::to_string(p.AudioBitRate / 1000) + " kbps";
    const std::string both = video.empty() ? audio : audio.empty() ? video : video + "; " + audio;
    return "Your own: " + both + ".";
}

QString OwnEntryText(const UserProfile& user)
{
    return QString::fromStdString(FieldText(user.profile.ProfileName) + "(*" + FieldText(user.profile.FormatExt) + ")/n" +
                                  OwnProfileSummary(user.profile));
}

} // namespace

ProfileChoice::ProfileChoice(MessageBoxes& messages, QWidget* window, BeautyCombobox* selector)
    : QObject(window), m_messages(messages), m_window(window), m_selector(selector)
{
    if (m_selector)
        connect(m_selector, &BeautyCombobox::CommandChosen, this, &ProfileChoice::Choose);
}

bool ProfileChoice::Load(const std::string& formatXml)
{
    // On failure, m_current is left untouched.
    if (!LoadProfiles(formatXml, m_profiles))
        return false;
    // Profile index 1 becomes current when the catalogue has it.
    m_profiles.FindProfile(1, m_current);
    return true;
}

void ProfileChoice::LoadOwnProfiles(const std::string& file)
{
    // A new store for `file` replaces any earlier one before it is read.
    m_own = UserProfileStore(file);
    std::string why;
    std::vector<std::string> skipped;
    if (!m_own.Load(&why, &skipped)) {
        m_messages.Show(m_window, QStringLiteral("Your profiles cannot be read\n%1: %2. The program's profiles work as "
                                                 "before; the next profile you save starts the file again and keeps "
                                                 "this one as MyProfiles.xml.bad.")
                                      .arg(QString::fromStdString(file), QString::fromStdString(why)));
    } else if (!skipped.empty()) {
        QString list;
        // At most four names are listed: six skipped profiles show four names and then "and 2
        // more".
        for (size_t i = 0; i < skipped.size() && i < 4; ++i)
            list += QStringLiteral("\n") + QString::fromStdString(skipped[i]);
        if (skipped.size() > 4)
            list += QStringLiteral("\nand %1 more").arg(skipped.size() - 4);
        m_messages.Show(m_window, QStringLiteral("Some of your profiles cannot be used") + list);
    }
    // This also runs after a failed read; the catalogue then gets whatever the store holds.
    AddUserProfiles(m_own.Profiles(), m_profiles);
}

void ProfileChoice::FillOwnCategory()
{
    if (!m_selector)
        return;
    // The category is removed first, so a refill after a save, rename or delete does not add
    // entries twice. With no own profiles, the category stays away.
    m_selector->RemoveCategory(kUserCategory);
    if (m_own.Profiles().empty())
        return;
    // Pictures come from the skin only after FillSelector has stored it; before that, the entries
    // have none.
    const QString title = m_skin ? m_skin->PanePath(QString::fromUtf8(kUserCategoryPicture)) : QString();
    const QString picture = m_skin ? m_skin->PanePath(QString::fromUtf8(kUserEntryPicture)) : QString();
    m_selector->AddCategory(kUserCategory, QString::fromUtf8(kUserCategoryName), title, true);
    for (const UserProfile& user : m_own.Profiles())
        m_selector->AddItem(kUserCategory, UserProfileCommand(user.profile.Index), OwnEntryText(user), picture);
    // Only an own profile in use is selected here; any other selection is left as it is.
    if (IsUserProfileIndex(m_current.Index))
        m_selector->Select(kUserCategory, UserProfileCommand(m_current.Index));
}

void ProfileChoice::FillSelector(const SkinFiles& skin)
{
    if (!m_selector)
        return;
    // Only a pointer is kept: `skin` must outlive this object, because FillOwnCategory and Rename
    // use it later.
    m_skin = &skin;
    m_selector->SetFace(skin.PanePath(QStringLiteral("button.bmp")));
    m_selector->SetPaneBitmaps(skin.PanePath(QStringLiteral("Bottom.bmp")), skin.PanePath(QStringLiteral("Bottom_L.bmp")),
                               skin.PanePath(QStringLiteral("Bottom_R.bmp")), skin.PanePath(QStringLiteral("Bottom_B.bmp")));
    for (const CatalogueCategory& category : PaneCategories())
        m_selector->AddCategory(category.number, QString::fromUtf8(category.name),
                                skin.PanePath(QString::fromUtf8(category.titlePicture)));
    for (const CatalogueCategory& category : PaneCategories())
        for (const CatalogueEntry& entry : category.entries)
            m_selector->AddItem(category.number, entry.commandId, QString::fromUtf8(entry.text),
                                skin.PanePath(QString::fromUtf8(entry.picture)));
    // A hardware entry is added only when Offered accepts it.
    for (const CatalogueEntry& entry : HardwareEntries())
        if (Offered(entry.commandId))
            m_selector->AddItem(kHardwareCategory, entry.commandId, QString::fromUtf8(entry.text),
                                skin.PanePath(QString::fromUtf8(entry.picture)));
    FillOwnCategory();
    // UniqueConnection keeps a second FillSelector from connecting Rename and Delete twice.
    connect(m_selector, &BeautyCombobox::RenameAsked, this, &ProfileChoice::Rename, Qt::UniqueConnection);
    connect(m_selector, &BeautyCombobox::DeleteAsked, this, &ProfileChoice::Delete, Qt::UniqueConnection);
}

bool ProfileChoice::Offered(int command) const
{
    if (IsUserProfileCommand(command))
        return m_own.Find(ProfileIndexForCommand(command)) != nullptr;
    for (const CatalogueEntry& entry : HardwareEntries()) {
        if (entry.commandId != command)
            continue;
        FormatProfile profile{};
        // A hardware entry is offered only when its profile exists and that profile's video codec
        // name is in m_hardware. A command that is neither an own profile nor a hardware entry is
        // always offered.
        return m_profiles.FindProfile(entry.profileIndex, profile)
            && std::find(m_hardware.begin(), m_hardware.end(), FieldText(profile.VideoCodecName)) != m_hardware.end();
    }
    return true;
}

void ProfileChoice::Restore(const std::string& settingIni)
{
    ProfileSelection saved = ReadSettingIni(settingIni);
    // A "(GPU)" entry saved on a machine (or with a card) that no longer encodes: as nothing saved.
    if (!Offered(saved.subId))
        saved = ProfileSelection{};
    // Select is false when the selector lacks the saved entry, and Choose still runs with the
    // saved command.
    const bool shown = m_selector && m_selector->Select(saved.categoryId, saved.subId);
    Choose(saved.subId);
    if (shown || !m_selector)
        return;
    // Nothing saved (or an entry the catalogue lacks): the selector shows the first entry of
    // the current profile, so that its face names the profile the output names carry.
    ShowFirstEntryOfCurrent();
}

void ProfileChoice::ShowFirstEntryOfCurrent()
{
    if (!m_selector)
        return;
    for (const CatalogueCategory& category : PaneCategories())
        for (const CatalogueEntry& entry : category.entries)
            if (entry.profileIndex == m_current.Index && m_selector->Select(category.number, entry.commandId))
                return;
}

bool ProfileChoice::Save(const std::string& settingIni) const
{
    if (!m_selector)
        return false;
    return WriteSettingIni(settingIni, ProfileSelection{m_selector->ChosenCategory(), m_selector->ChosenCommand()});
}

void ProfileChoice::Choose(int command)
{
    const int32_t index = ProfileIndexForCommand(command);
    // Choosing the current index again changes nothing and emits no signal.
    if (index == m_current.Index)
        return;
    if (!m_profiles.FindProfile(index, m_current))
        m_messages.Show(m_window, QStringLiteral("Conn`t get format"));
    emit ProfileChanged();
}

void ProfileChoice::ChooseEntry(int command)
{
    if (m_selector) {
        // Every category that lists the command has it selected, then the own category for an
        // own-profile command. Choose runs even with no selector.
        for (const CatalogueCategory& category : PaneCategories())
            for (const CatalogueEntry& entry : category.entries)
                if (entry.commandId == command)
                    m_selector->Select(category.number, command);
        if (IsUserProfileCommand(command))
            m_selector->Select(kUserCategory, command);
    }
    Choose(command);
}

QString ProfileChoice::NameProblem(const QString& name, int32_t except) const
{
    // `except` is the index whose name does not count as taken, so a profile can keep its own name
    // on rename.
    return QString::fromStdString(m_own.NameProblem(name.toStdString(), m_profiles, except));
}

bool ProfileChoice::SaveAs(const QString& name, FormatProfile& profile, const SettingsWishes& wishes, QString* why)
{
    std::string problem;
    const UserProfile* saved = m_own.Add(name.toStdString(), profile, wishes, m_profiles, &problem);
    if (!saved) {
        if (why)
            *why = QString::fromStdString(problem);
        return false;
    }
    // The store's copy is written back to the caller before it enters the catalogue and becomes
    // current.
    profile = saved->profile;
    m_profiles.AddProfile(profile);
    // m_current is set directly, not through Choose, so ProfileChanged is emitted whatever the
    // previous index was.
    m_current = profile;
    FillOwnCategory();
    emit ProfileChanged();
    return true;
}

bool ProfileChoice::Rename(int command)
{
    const int32_t index = ProfileIndexForCommand(command);
    const UserProfile* user = m_own.Find(index);
    // Without a skin (FillSelector not run), no dialog can be built, so nothing happens.
    if (!user || !m_skin)
        return false;
    CNameDlg prompt(*m_skin, m_messages, QStringLiteral("Rename"), QStringLiteral("New name of the profile:"),
                    QString::fromStdString(FieldText(user->profile.ProfileName)),
                    [this, index](const QString& name) { return NameProblem(name, index); }, m_window);
    if (prompt.exec() != QDialog::Accepted)
        return false;
    std::string why;
    if (!m_own.Rename(index, prompt.Name().toStdString(), m_profiles, &why)) {
        m_messages.Show(m_window, QStringLiteral("Cannot rename the profile\n") + QString::fromStdString(why));
        return false;
    }
    // The profile is looked up again after the rename, because the store's entry now carries the
    // new name.
    const FormatProfile& renamed = m_own.Find(index)->profile;
    m_profiles.ReplaceProfile(renamed);
    // Only the name array is copied into the profile in use; no ProfileChanged is emitted.
    if (m_current.Index == index)
        std::copy(std::begin(renamed.ProfileName), std::end(renamed.ProfileName), std::begin(m_current.ProfileName));
    FillOwnCategory();
    return true;
}

bool ProfileChoice::Delete(int command)
{
    const int32_t index = ProfileIndexForCommand(command);
    const UserProfile* user = m_own.Find(index);
    if (!user)
        return false;
    const QString name = QString::fromStdString(FieldText(user->profile.ProfileName));
    if (!m_messages.Ask(m_window,
                        QStringLiteral("Delete the profile \"%1\"?\nIt goes from My Profiles for good; files converted "
                                       "with it stay.")
                            .arg(name),
                        QStringLiteral("Delete"), QStringLiteral("Cancel")))
        return false;
    std::string why;
    if (!m_own.Remove(index, &why)) {
        m_messages.Show(m_window, QStringLiteral("Cannot delete the profile\n") + QString::fromStdString(why));
        return false;
    }
    // The catalogue loses the profile only after the store has removed it, so a failed removal
    // leaves the catalogue as it was.
    m_profiles.RemoveProfile(index);
    FillOwnCategory();
    if (m_current.Index == index) {
        // As when nothing was saved: profile 0, shown by its first entry.
        Choose(0);
        ShowFirstEntryOfCurrent();
    }
    return true;
}

SettingsWishes ProfileChoice::CurrentWishes() const
{
    const UserProfile* user = m_own.Find(m_current.Index);
    // Only own profiles carry wishes; any other profile gives the defaults.
    return user ? user->wishes : SettingsWishes{};
}

std::string ProfileChoice::Extension() const
{
    return FieldText(m_current.FormatExt);
}
