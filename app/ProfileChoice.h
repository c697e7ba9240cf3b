// ProfileChoice: the output profiles and the current one. It loads Format.xml, fills the
// profile selector with the catalogue, restores and saves the selector's choice in
// setting.ini, and makes a chosen catalogue entry the current profile.
// Threads: user-interface thread only.
#pragma once

#include <QObject>

#include <string>
#include <vector>

#include "profiles/FormatProfile.h"
#include "profiles/ProfileList.h"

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
    // The hardware encoders that work on this machine (WorkingHardwareEncoders); set before
    // FillSelector. The "(GPU)" entries of profiles using other hardware encoders are not
    // offered.
    void OfferHardwareEncoders(std::vector<std::string> working) { m_hardware = std::move(working); }
    // The catalogue's categories, then its entries (the "(GPU)" ones that are offered), and the
    // selector's pictures.
    void FillSelector(const SkinFiles& skin);
    // Shows the category and entry saved in setting.ini and applies the entry as if the user
    // had chosen it (no file: entry 0, which selects profile 0). When the saved entry is not in
    // the catalogue the selector shows the first entry of the current profile.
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
    // False for a "(GPU)" entry whose profile's encoder is not among the working ones.
    bool Offered(int command) const;

    MessageBoxes& m_messages;
    QWidget* m_window;
    BeautyCombobox* m_selector;
    ProfileList m_profiles;
    FormatProfile m_current{};
    std::vector<std::string> m_hardware;
};
