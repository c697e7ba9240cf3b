// The main window's commands around a conversion: Start, Browse, Open Folder, Settings and
// Preferences, and the size the checked titles will take beside the room in the output folder.
// The main window routes its buttons here and shows what comes back (the output folder, the
// estimate); the windows these commands open are ui/CConverDlg, ui/CSettingsDlg and
// ui/CPreferencesDlg.
//
// Threads: user-interface thread only.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "convert/ConversionRun.h"
#include "convert/OutputEstimate.h"
#include "profiles/FormatProfile.h"
#include "profiles/Preferences.h"
#include "profiles/ProfileList.h"
#include "profiles/SettingsChoices.h"
#include "ui/CConverDlg.h"
#include "ui/CPreferencesDlg.h"
#include "ui/CSettingsDlg.h"

class DiscSession;
class FilterRegistry;
class IDesktopNotifier;
class ITaskProgress;
class MessageBoxes;
class QWidget;
class SkinFiles;

// `name` ("Title_01.mp4") numbered so that no file in `folder` has it: "Title_01 (2).mp4",
// "Title_01 (3).mp4", ...
std::string FreeFileName(const std::string& folder, const std::string& name);

class ConversionCommands {
public:
    // What the commands use of the desktop; every pointer is borrowed. `messages` and `shell` are
    // needed; the others may be null (the service is then not used).
    struct Services {
        MessageBoxes* messages = nullptr;
        IShellOpen* shell = nullptr;
        ISystemShutdown* shutdown = nullptr;
        IDesktopNotifier* notifier = nullptr;
        ITaskProgress* taskProgress = nullptr;
        FolderChooser chooseFolder;          // default: the platform's folder browser
        int countdownSeconds = 30;           // before a shut-down
        int countdownTickMs = 1000;
    };

    // Everything given is borrowed and must outlive the commands: `window` (the owner of the
    // dialogs), the decoders' registry, the title list, the profiles, the current profile and the
    // preference values (both changed by the commands), the store file and the program's title
    // (the store key's name).
    ConversionCommands(QWidget* window, const SkinFiles& skin, const FilterRegistry& registry, DiscSession& session,
                       const ProfileList& profiles, FormatProfile& profile, PreferenceValues& preferences,
                       std::string storeFile, std::string appTitle, Services services);

    enum class StartResult {
        InvalidFolder,   // "Invalid output directory" was shown (no folder, or not writable)
        NoTitles,        // the list is empty
        NothingChecked,  // "No title is checked" was shown
        Declined,        // the user did not want to fill the disc, or to replace files
        Converted,       // the conversion window ran to its end
        Cancelled,       // the conversion window was cancelled or closed
    };
    // Start: the text of the output-folder box must be an existing folder that can be written
    // to ("Invalid output directory" and why); a different folder becomes the output folder
    // and is stored; with titles in the list and at least one checked, a run that would not
    // fit the folder's free room is asked about, and so are files of the same names in the
    // folder (once: Replace, Keep both, which writes "Title_01 (2).mp4", or Cancel); then the
    // preview is stopped (`stopPreview`) and the conversion window runs modally with the
    // checked titles.
    StartResult Start(const QString& outputBoxText, bool merge, const std::function<void()>& stopPreview);
    // The first step of Start (and of Add to Queue): the text of the output-folder box must be
    // an existing folder that can be written to ("Invalid output directory" and why, false); a
    // different folder becomes the output folder and is stored.
    bool UseOutputFolder(const QString& outputBoxText);

    // Browse: the folder browser titled "Browser"; a chosen folder becomes the output folder, is
    // stored and returned ("" when none was chosen).
    QString Browse();
    // Open Folder: the folder of the output-folder box in the file manager.
    void OpenFolder(const QString& outputBoxText);
    // Settings: the settings dialog on a copy of the current profile; after OK the copy becomes
    // the current profile ("get format error" when the list has no profile of its Index).
    // True after OK. With a SaveAs given, the dialog offers "Save as..." through it.
    bool Settings();
    void SetSaveAs(CSettingsDlg::SaveAs saveAs) { m_saveAs = std::move(saveAs); }
    // Preferences: the preferences dialog; true after OK (the main window then shows the output
    // folder again).
    bool Preferences();

    // The wishes of the settings dialog beyond the profile; they go with the current profile, so
    // the main window forgets them when another profile is chosen.
    const SettingsWishes& Wishes() const { return m_wishes; }
    void ForgetWishes() { m_wishes = SettingsWishes{}; }
    // The wishes a profile of one's own was saved with.
    void SetWishes(const SettingsWishes& wishes) { m_wishes = wishes; }
    // The wishes as a conversion takes them.
    OutputVideoOptions VideoOptions() const;

    // The estimate of the checked titles with the current profile, and the room in `folder`.
    struct Space {
        OutputEstimate estimate;
        int64_t freeBytes = -1;   // -1: unknown
        bool fits = true;
        // "3 files, about 1.2 GB · 35 GB free" ("only 300 MB free" when it does not fit; no
        // free part when unknown); "" without a checked title.
        QString text;
    };
    Space OutputSpace(const QString& folder, bool merge) const;

    // A checked entry whose output file is in the folder already.
    struct FileInTheWay {
        int entry = 0;        // index into DiscSession::Entries()
        std::string name;     // its output name
    };
    // Those of a run into `folder` (merging: the first entry's file only).
    std::vector<FileInTheWay> FilesInTheWay(const std::string& folder, bool merge) const;

    // The desktop's services (tests put doubles in).
    void SetServices(Services services);
    // Those the conversion window uses (also over the queue).
    ConversionServices WindowServices() const;

private:
    QWidget* m_window;
    const SkinFiles& m_skin;
    const FilterRegistry& m_registry;
    DiscSession& m_session;
    const ProfileList& m_profiles;
    FormatProfile& m_profile;
    PreferenceValues& m_preferences;
    std::string m_storeFile;
    std::string m_appTitle;
    Services m_services;
    SettingsWishes m_wishes;
    CSettingsDlg::SaveAs m_saveAs;
};
