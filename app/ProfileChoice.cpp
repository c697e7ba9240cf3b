#include "app/ProfileChoice.h"

#include <algorithm>

#include "profiles/ProfileCatalogue.h"
#include "profiles/SettingIni.h"
#include "ui/BeautyCombobox.h"
#include "ui/MessageBoxes.h"
#include "ui/SkinFiles.h"

ProfileChoice::ProfileChoice(MessageBoxes& messages, QWidget* window, BeautyCombobox* selector)
    : QObject(window), m_messages(messages), m_window(window), m_selector(selector)
{
    if (m_selector)
        connect(m_selector, &BeautyCombobox::CommandChosen, this, &ProfileChoice::Choose);
}

bool ProfileChoice::Load(const std::string& formatXml)
{
    if (!LoadProfiles(formatXml, m_profiles))
        return false;
    m_profiles.FindProfile(1, m_current);
    return true;
}

void ProfileChoice::FillSelector(const SkinFiles& skin)
{
    if (!m_selector)
        return;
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
    for (const CatalogueEntry& entry : HardwareEntries())
        if (Offered(entry.commandId))
            m_selector->AddItem(kHardwareCategory, entry.commandId, QString::fromUtf8(entry.text),
                                skin.PanePath(QString::fromUtf8(entry.picture)));
}

bool ProfileChoice::Offered(int command) const
{
    for (const CatalogueEntry& entry : HardwareEntries()) {
        if (entry.commandId != command)
            continue;
        FormatProfile profile{};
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
    const bool shown = m_selector && m_selector->Select(saved.categoryId, saved.subId);
    Choose(saved.subId);
    if (shown || !m_selector)
        return;
    // Nothing saved (or an entry the catalogue lacks): the selector shows the first entry of
    // the current profile, so that its face names the profile the output names carry.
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
    if (index == m_current.Index)
        return;
    if (!m_profiles.FindProfile(index, m_current))
        m_messages.Show(m_window, QStringLiteral("Conn`t get format"));
    emit ProfileChanged();
}

void ProfileChoice::ChooseEntry(int command)
{
    if (m_selector) {
        for (const CatalogueCategory& category : PaneCategories())
            for (const CatalogueEntry& entry : category.entries)
                if (entry.commandId == command)
                    m_selector->Select(category.number, command);
    }
    Choose(command);
}

std::string ProfileChoice::Extension() const
{
    return FieldText(m_current.FormatExt);
}
