// ProfileChoice: the output profiles and the current one. It loads Format.xml and the profiles
// of one's own (MyProfiles.xml), fills the profile selector with the catalogue and the "My
// Profiles" category (only while there is a profile of one's own), restores and saves the
// selector's choice in setting.ini, and makes a chosen entry the current profile. It saves a
// profile of one's own from the settings dialog, and renames and deletes them when the pane
// asks.
// Threads: user-interface thread only.
#pragma once

#include <QObject>

#include <string>
#include <vector>

#include "profiles/FormatProfile.h"
#include "profiles/ProfileList.h"
#include "profiles/UserProfiles.h"

class BeautyCombobox;
class MessageBoxes;
class QWidget;
class SkinFiles;

class ProfileChoice : public QObject {
    Q_OBJECT

public:
    ProfileChoice(MessageBoxes& messages, QWidget* window, BeautyCombobox* selector);

    // Loads the profiles from Format.xml (file or folder); the current profile becomes a copy
    // of the profile whose Index is 1. False when the file is missing or ill-formed (no
    // message here: the window says "Load Format.xml error").
    bool Load(const std::string& formatXml);
    // Reads the profiles of one's own from `file` ("": kept in memory only) after the
    // catalogue's; a file that cannot be read, and profiles in it that cannot be used, are told
    // in a message (the catalogue works as before). Call before FillSelector.
    void LoadOwnProfiles(const std::string& file);
    // The hardware encoders that work on this machine (WorkingHardwareEncoders); set before
    // FillSelector. The "(GPU)" entries of profiles using other hardware encoders are not
    // offered.
    void OfferHardwareEncoders(std::vector<std::string> working) { m_hardware = std::move(working); }
    // The catalogue's categories, then its entries (the "(GPU)" ones that are offered), and the
    // selector's pictures.
    void FillSelector(const SkinFiles& skin);
    // Shows the category and entry saved in setting.ini and applies the entry as if the user
    // had chosen it (no file: entry 0, which selects profile 0). When the saved entry is not in
    // the catalogue the selector shows the first entry of the current profile. A saved profile
    // of one's own that is not there any more restores as nothing saved.
    void Restore(const std::string& settingIni);
    // Writes the selector's category and entry to setting.ini. False when it cannot.
    bool Save(const std::string& settingIni) const;

    // A catalogue command (32801 ... 32927): nothing when it selects the current profile;
    // otherwise its profile becomes current ("Conn`t get format" when there is none) and
    // ProfileChanged is emitted in both cases.
    void Choose(int command);
    // The same for a command that did not come from the selector: the selector shows the
    // entry first (when the catalogue has it).
    void ChooseEntry(int command);

    // -- Profiles of one's own.
    // Why `name` cannot name one ("": it can); `except` the profile index being renamed.
    QString NameProblem(const QString& name, int32_t except = -1) const;
    // Stores `profile` with `wishes` under `name` and makes it the current profile, shown in My
    // Profiles; `profile` becomes the stored one. False with `why` (nothing changes).
    bool SaveAs(const QString& name, FormatProfile& profile, const SettingsWishes& wishes, QString* why);
    // The name prompt for the profile of that command, then the new name. False when nothing
    // was renamed (cancelled, or the file could not be written: said in a message).
    bool Rename(int command);
    // Asks first; then the profile of that command goes. The current one going, the current
    // profile becomes what nothing saved gives. False when nothing was deleted.
    bool Delete(int command);
    const UserProfileStore& OwnProfiles() const { return m_own; }
    // The settings dialog's wishes stored with the current profile (none for the catalogue's).
    SettingsWishes CurrentWishes() const;

    FormatProfile& Current() { return m_current; }
    const FormatProfile& Current() const { return m_current; }
    ProfileList& Profiles() { return m_profiles; }
    // The current profile's extension (".mp4"), UTF-8.
    std::string Extension() const;
    BeautyCombobox* Selector() const { return m_selector; }

signals:
    // The current profile changed (or was asked to and could not): output names follow it.
    void ProfileChanged();

private:
    // False for a "(GPU)" entry whose profile's encoder is not among the working ones, and for a
    // profile of one's own that is not there.
    bool Offered(int command) const;
    // The My Profiles category again from the store; the selector keeps showing the current one.
    void FillOwnCategory();
    // The selector shows the first catalogue entry of the current profile.
    void ShowFirstEntryOfCurrent();

    MessageBoxes& m_messages;
    QWidget* m_window;
    BeautyCombobox* m_selector;
    ProfileList m_profiles;
    FormatProfile m_current{};
    std::vector<std::string> m_hardware;
    UserProfileStore m_own;
    const SkinFiles* m_skin = nullptr;   // from FillSelector, for the name prompt
};
