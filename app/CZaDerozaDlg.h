// CZaDerozaDlg: the main window. A borderless window drawn from skin/maindlg.png with the
// skinned buttons, the menus opening under their buttons, the preview, the title list, the
// track lists, the profile selector, the output folder and "Merge into one file".
//
// The window routes commands; the work is done by its units: DiscLoader (the load commands),
// PreviewPane (the player, the seek slider and the position), TitleListView (the list and the
// track lists over the DiscSession), ProfileChoice (the profiles) and ConversionCommands
// (Start, Browse, Open Folder, Settings, Preferences and the size the checked titles will take,
// shown under the list). The commands of the other windows are the slots onStart, onSettings,
// onPreferences, onBrowse, onOpenFolder, onTrim, onCrop, onEffect.
//
// Threads: user-interface thread only. Pictures and player events reach it through queued
// calls (see PreviewPane).
#pragma once

#include <QHash>
#include <QPointer>
#include <QUrl>

#include <ctime>
#include <functional>
#include <memory>

#include "app/ProgramFiles.h"
#include "profiles/Preferences.h"
#include "profiles/ProfileList.h"
#include "titles/DiscSession.h"
#include "ui/CSkinDialog.h"

class AngleChoice;
class BeautyCombobox;
class ConversionCommands;
class QueueCommands;
class DesktopShutdown;
class FreedesktopNotifier;
class LauncherProgress;
class LogindShutdown;
class QtShellOpen;
class CColumnTreeCtrl;
class CMyButton;
class CMyCheckBox;
class CMySliderCtrl;
class CMyStatic;
class DiscLoader;
class FilterRegistry;
class IAudioOutput;
class MessageBoxes;
class PreviewPane;
class ProfileChoice;
class QComboBox;
class QLineEdit;
class QMenu;
class QTimer;
class SkinPictureView;
class TitleListView;
class VideoSurfaceWidget;

class CZaDerozaDlg : public CSkinDialog {
    Q_OBJECT

public:
    // Command identifiers: buttons and menu items.
    enum Command : int {
        kAddFile = 1000, kCropButton = 1001, kTrimButton = 1002, kPreferencesButton = 1003, kStartButton = 1005,
        kSettingsButton = 1008, kBrowse = 1009, kOpenFolder = 1011, kEffectButton = 1012,
        kPlay = 1028, kStop = 1029, kMinimize = 1030, kClose = 1031, kPause = 1065, kSnapshot = 1066,
        kPrevious = 1067, kNext = 1068, kOpenSnapshotFolder = 1069,
        kEditMenu = 1122, kFileMenu = 1123, kClipMenu = 1124, kHelpMenu = 1125, kOptionMenu = 1126,
        kExit = 32773, kClearAll = 32778, kCheckAll = 32779, kUnCheckAll = 32780, kTrim = 32781, kCrop = 32782,
        kPreferences = 32783, kHelpContent = 32785, kSupport = 32786, kHomePage = 32787, kAbout = 32788,
        kAddLoadDvd = 32789, kAddLoadFolder = 32790, kAddLoadIso = 32791, kEffect = 32792, kProperties = 32793,
        kLoadDvd = 32794, kLoadFolder = 32795, kLoadIso = 32798, kFileProperties = 32800,
        kShowAllTitles = 32799,
        // The conversion queue: the button beside Start and the File menu's "Queue".
        kAddToQueueButton = 1013, kShowQueue = 32796,
    };

    // Everything the window needs is passed in; all of it must outlive the window.
    CZaDerozaDlg(const SkinFiles& skin, ProgramFiles files, MessageBoxes& messages, const FilterRegistry& registry,
                 std::shared_ptr<IAudioOutput> audio, QWidget* parent = nullptr);
    ~CZaDerozaDlg() override;

    // Routes a command identifier (a button, a menu item or a profile entry).
    void OnCommand(int command);

    // Loads a disc as the load commands do (start-up path, drops).
    bool LoadDisc(const QString& path);

    // -- What the other windows reach.
    DiscSession& Session() { return m_session; }
    ProfileChoice& Profiles() { return *m_profiles; }
    PreviewPane& Preview() { return *m_preview; }
    PreferenceValues& Preferences() { return m_preferences; }
    SiteSettings& Site() { return m_site; }
    const ProgramFiles& Files() const { return m_files; }
    MessageBoxes& Messages() { return m_messages; }
    ConversionCommands& Conversion() { return *m_conversion; }
    QueueCommands& Queue() { return *m_queue; }
    // What a window with a player of its own builds it from (the preview is stopped first).
    const FilterRegistry& Registry() const { return m_registry; }
    const std::shared_ptr<IAudioOutput>& AudioOutput() const { return m_audioOutput; }
    // The output-folder box's text and the merge flag.
    QString OutputFolderText() const;
    void SetOutputFolderText(const QString& folder);
    bool MergeChecked() const;

    // -- For tests and screenshots.
    CMyButton* Button(int command) const { return m_buttons.value(command); }
    QMenu* Menu(int command) const { return m_menus.value(command); }
    CColumnTreeCtrl* TitleTree() const { return m_tree; }
    TitleListView& List() { return *m_list; }
    DiscLoader& Loader() { return *m_loader; }
    QComboBox* AudioList() const { return m_audio; }
    QComboBox* SubtitleList() const { return m_subtitle; }
    QComboBox* AngleList() const { return m_angle; }
    CMySliderCtrl* SeekSlider() const { return m_seek; }
    VideoSurfaceWidget* Surface() const { return m_surface; }
    SkinPictureView* VideoPlaceholder() const { return m_videoPlaceholder; }
    SkinPictureView* GettingStarted() const { return m_gettingStarted; }
    BeautyCombobox* ProfileSelector() const { return m_selector; }
    CMyCheckBox* MergeCheck() const { return m_merge; }
    QLineEdit* OutputBox() const { return m_outputBox; }
    // The line under the list: the checked titles' size and the output folder's free room.
    CMyStatic* OutputSpaceText() const { return m_space; }
    // The local time snapshots are named after (tests fix it).
    void SetClock(std::function<std::tm()> clock) { m_clock = std::move(clock); }
    // Where a popup menu of a button opens, in global coordinates.
    QPoint MenuPlace(int command) const;

    // The destruction steps (saving the profile choice, releasing the preview, the list and
    // the disc), once; run when the window closes.
    void Shutdown();

public slots:
    // The other windows' commands.
    void onStart();
    void onSettings();
    void onPreferences();
    void onBrowse();
    void onOpenFolder();
    void onTrim() { RunClipEditor(kTrimPage); }
    void onCrop() { RunClipEditor(kCropPage); }
    void onEffect() { RunClipEditor(kEffectPage); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum ClipPage { kTrimPage = 0, kCropPage = 1, kEffectPage = 2 };

    void Initialize();
    void BuildSkin();
    void BuildMenus();
    QMenu* AddMenu(int command, const std::initializer_list<std::pair<int, const char*>>& items);
    void PopupMenu(int command);

    void Play();
    void Pause();
    void Stop();
    void Step(int direction);
    void Snapshot();
    void ShowProperties();
    void ShowAbout();
    // The help page delivered beside the program: also its home and support page.
    QUrl HelpPage() const;
    void OpenHelp();
    void OpenFolder(const QString& folder);
    void ShowPlaying(bool playing);
    // The estimate line again (checked titles, profile, merge flag or folder changed).
    void RefreshSpace();
    // Steps of the clip editor's commands around the editor window: the selected entry, the
    // preview stopped, the shared picture settings in and out.
    void RunClipEditor(int page);
    // Opens the clip editor on the entry at `page`; true after OK.
    bool OpenClipEditor(ClipItem& clip, int page);
    void Message(const QString& text);
    // True while the preview plays or holds the title of the selected entry.
    bool PreviewShowsSelectedTitle();

    ProgramFiles m_files;
    MessageBoxes& m_messages;
    const FilterRegistry& m_registry;
    std::shared_ptr<IAudioOutput> m_audioOutput;
    SiteSettings m_site;
    PreferenceValues m_preferences;
    DiscSession m_session;
    std::function<std::tm()> m_clock;
    bool m_shutDown = false;

    QHash<int, CMyButton*> m_buttons;
    QHash<int, QMenu*> m_menus;
    CMyStatic* m_title = nullptr;
    CMySliderCtrl* m_seek = nullptr;
    VideoSurfaceWidget* m_surface = nullptr;
    SkinPictureView* m_videoPlaceholder = nullptr;
    SkinPictureView* m_gettingStarted = nullptr;
    CColumnTreeCtrl* m_tree = nullptr;
    QComboBox* m_audio = nullptr;
    QComboBox* m_subtitle = nullptr;
    QComboBox* m_angle = nullptr;        // the selected title's camera angles (AngleChoice)
    AngleChoice* m_angles = nullptr;
    BeautyCombobox* m_selector = nullptr;
    QLineEdit* m_outputBox = nullptr;
    CMyCheckBox* m_merge = nullptr;

    CMyStatic* m_space = nullptr;
    QTimer* m_spaceTimer = nullptr;
    // The line under the list says something else for a while (a snapshot saved).
    bool m_note = false;
    static constexpr int kNoteMs = 4000;

    // The desktop's services for the conversion commands, and the commands.
    std::unique_ptr<QtShellOpen> m_shell;
    std::unique_ptr<DesktopShutdown> m_systemShutdown;
    std::unique_ptr<LogindShutdown> m_shutdown;
    std::unique_ptr<FreedesktopNotifier> m_notifier;
    std::unique_ptr<LauncherProgress> m_taskProgress;
    std::unique_ptr<ConversionCommands> m_conversion;
    std::unique_ptr<QueueCommands> m_queue;

    std::unique_ptr<PreviewPane> m_preview;
    TitleListView* m_list = nullptr;
    ProfileChoice* m_profiles = nullptr;
    DiscLoader* m_loader = nullptr;
};
