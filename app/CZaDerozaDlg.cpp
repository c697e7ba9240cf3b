/*
 * Builds and runs the program's main skinned window: the preview pane, title tree, track and angle
 * lists, profile selector, output box and buttons. They are wired so that loads, selections and
 * track picks flow into the shared DiscSession and on to the preview. Every button and menu action
 * reaches OnCommand by numeric id, which then recomputes the output-space line. The conversion and
 * queue commands are built only after Initialize, because they take the preferences and profiles
 * it loads. RefreshSpace does nothing until the conversion commands and the space label exist, or
 * while a snapshot note is showing. Shutdown runs at most once, whether it comes from closing or
 * destruction.
 */
#include "app/CZaDerozaDlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <optional>

#include "app/AngleChoice.h"
#include "app/ConversionCommands.h"
#include "app/QueueCommands.h"
#include "app/DiscLoader.h"
#include "app/MainCommands.h"
#include "app/PreviewPane.h"
#include "app/ProfileChoice.h"
#include "encode/HardwareEncoders.h"
#include "app/TitleListView.h"
#include "convert/SystemActions.h"
#include "convert/TitleAnalysis.h"
#include "editor/CCropDlg.h"
#include "profiles/ProfileCatalogue.h"
#include "ui/BeautyCombobox.h"
#include "ui/CColumnTreeCtrl.h"
#include "ui/CMyButton.h"
#include "ui/CMyCheckBox.h"
#include "ui/CMySliderCtrl.h"
#include "ui/CMyStatic.h"
#include "ui/DesktopServices.h"
#include "ui/MessageBoxes.h"
#include "ui/SecondaryWindows.h"
#include "ui/SkinPictureView.h"
#include "ui/WebAddress.h"
#include "ui/media/VideoSurfaceWidget.h"
#include "ui/model/SkinLayout.h"

namespace {

using namespace skin::main_window;
namespace sk = skin::main_window;

QRect ToQRect(const skin::Rect& r) { return QRect(r.x, r.y, r.width, r.height); }

// Returns the broken-down local time for now. localtime_r fills a struct owned by the caller
// rather than shared static storage. This function is the clock that Snapshot uses to build file
// names.
std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// The drop-down lists and the output-folder box in the skin's colours.
QString FieldStyle()
{
    const QString line = SkinColor(skin::color::kLine).name();
    const QString panel = SkinColor(skin::color::kPanel).name();
    const QString ink = SkinColor(skin::color::kInk).name();
    const QString accent = SkinColor(skin::color::kAccent).name();
    // The five arguments fill %1 to %5 in order: panel background, ink, border line, focus accent,
    // then the faint ink for disabled lists.
    return QStringLiteral("QComboBox, QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 4px;"
                          " padding: 1px 6px; }"
                          "QComboBox:focus, QLineEdit:focus { border-color: %4; }"
                          "QComboBox:disabled { color: %5; }")
        .arg(panel, ink, line, accent, SkinColor(skin::color::kInkFaint).name());
}

} // namespace

CZaDerozaDlg::CZaDerozaDlg(const SkinFiles& skin, ProgramFiles files, MessageBoxes& messages,
                           const FilterRegistry& registry, std::shared_ptr<IAudioOutput> audio, QWidget* parent)
    : CSkinDialog(skin, parent),
      m_files(std::move(files)),
      m_messages(messages),
      m_registry(registry),
      m_audioOutput(std::move(audio)),
      m_clock(LocalNow)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAcceptDrops(true);

    // The preview's controls first: the pane draws into them.
    m_surface = new VideoSurfaceWidget(this);
    m_surface->setGeometry(ToQRect(kVideo));
    m_videoPlaceholder = new SkinPictureView(this);
    m_videoPlaceholder->move(kVideo.x, kVideo.y);
    m_videoPlaceholder->SetPicture(Skin().Path(QStringLiteral("video.bmp")));
    m_videoPlaceholder->setAccessibleName(QStringLiteral("Video"));
    m_seek = new CMySliderCtrl(1033, this);
    m_seek->move(kSeekSlider.x, kSeekSlider.y);
    m_seek->setAccessibleName(QStringLiteral("Position"));
    m_preview = std::make_unique<PreviewPane>(m_registry, m_audioOutput, m_messages, this, m_surface,
                                              m_videoPlaceholder, m_seek);

    m_tree = new CColumnTreeCtrl(this);
    m_tree->setGeometry(ToQRect(kList));
    m_audio = new QComboBox(this);
    m_audio->setGeometry(ToQRect(kAudioList));
    m_audio->setAccessibleName(QStringLiteral("Audio Track"));
    m_subtitle = new QComboBox(this);
    m_subtitle->setGeometry(ToQRect(kSubtitleList));
    m_subtitle->setAccessibleName(QStringLiteral("SubTitle"));
    m_list = new TitleListView(m_session, m_tree, m_audio, m_subtitle, this);
    m_angle = new QComboBox(this);
    m_angle->setGeometry(ToQRect(kAngleList));
    // Constructed after the TitleListView. Slots run in the order they were connected, so the
    // list's selection handler runs before this one and the session already has the new entry when
    // AngleChoice reads it.
    m_angles = new AngleChoice(m_session, m_tree, m_angle, this);

    m_selector = new BeautyCombobox(this);
    m_selector->setGeometry(ToQRect(kProfileSelector));
    m_selector->setAccessibleName(QStringLiteral("Profile"));
    m_profiles = new ProfileChoice(m_messages, this, m_selector);
    m_loader = new DiscLoader(m_session, *m_preview, *m_list, *m_profiles, m_messages, this);

    connect(m_preview.get(), &PreviewPane::PlayingChanged, this, &CZaDerozaDlg::ShowPlaying);
    // A track line picked is the selected title's choice; the preview follows when it plays
    // that title.
    connect(m_list, &TitleListView::AudioLineChosen, this, [this](int32_t id) {
        m_session.ChooseAudio(id);
        if (PreviewShowsSelectedTitle())
            m_preview->ChooseAudio(id);
    });
    connect(m_list, &TitleListView::SubtitleLineChosen, this, [this](int32_t id, bool asText) {
        m_session.ChooseSubtitle(id, asText);
        if (PreviewShowsSelectedTitle())
            m_preview->ChooseSubtitle(id, m_session.SelectedAudioStreamId());
    });
    connect(m_profiles, &ProfileChoice::ProfileChanged, this, [this] {
        // Renaming needs entries to rename. An empty list skips straight to the wishes and the
        // space line.
        if (!m_session.Entries().empty())
            m_list->RenameEntries(m_profiles->Extension());
        // The settings dialog's wishes went with the profile they were made for; a profile of
        // one's own brings those it was saved with.
        if (m_conversion)
            m_conversion->SetWishes(m_profiles->CurrentWishes());
        RefreshSpace();
    });
    connect(m_loader, &DiscLoader::Loaded, this, [this] {
        m_gettingStarted->hide();
        m_tree->show();
        RefreshSpace();
    });

    // Initialize creates the output box, merge check, space label and buttons, and it loads
    // preferences and profiles. Everything below connects to or reads those, so it must come
    // first.
    Initialize();

    // The conversion commands and the desktop they use: the file manager, power-off through the
    // session (systemctl when the bus is not there), notifications and the task-list progress.
    m_shell = std::make_unique<QtShellOpen>();
    m_systemShutdown = std::make_unique<DesktopShutdown>();
    m_shutdown = std::make_unique<LogindShutdown>(m_systemShutdown.get());
    m_notifier = std::make_unique<FreedesktopNotifier>();
    m_taskProgress = std::make_unique<LauncherProgress>();
    ConversionCommands::Services services;
    services.messages = &m_messages;
    services.shell = m_shell.get();
    services.shutdown = m_shutdown.get();
    services.notifier = m_notifier.get();
    services.taskProgress = m_taskProgress.get();
    // Preferences and the profile list are handed over as the objects kept here. Changes made
    // through the conversion commands, such as a new output folder, are then visible to this
    // window.
    m_conversion = std::make_unique<ConversionCommands>(this, Skin(), m_registry, m_session, m_profiles->Profiles(),
                                                        m_profiles->Current(), m_preferences, m_files.preferenceStore,
                                                        m_site.AppTitle, services);
    // "Save as..." in the settings dialog keeps a profile of one's own; the restored one brings
    // its wishes.
    m_conversion->SetWishes(m_profiles->CurrentWishes());
    m_conversion->SetSaveAs({[this](const QString& name) { return m_profiles->NameProblem(name); },
                             [this](const QString& name, FormatProfile& profile, const SettingsWishes& wishes,
                                    QString* why) { return m_profiles->SaveAs(name, profile, wishes, why); }});
    // The queue gets the same conversion commands and a callback that stops the preview.
    m_queue = std::make_unique<QueueCommands>(this, Skin(), m_registry, m_session, m_profiles->Current(), m_preferences,
                                              *m_conversion, m_messages, m_files.queueFile, [this] { Stop(); });

    // The estimate line follows the checks, the merge flag and the folder; the free room is
    // looked at again every few seconds (other programs write to the disc too).
    connect(m_tree, &CColumnTreeCtrl::CheckToggled, this, &CZaDerozaDlg::RefreshSpace);
    connect(m_merge, &QAbstractButton::toggled, this, &CZaDerozaDlg::RefreshSpace);
    connect(m_outputBox, &QLineEdit::textChanged, this, &CZaDerozaDlg::RefreshSpace);
    m_spaceTimer = new QTimer(this);
    m_spaceTimer->setInterval(5000);
    connect(m_spaceTimer, &QTimer::timeout, this, &CZaDerozaDlg::RefreshSpace);
    m_spaceTimer->start();
    // Earlier calls, such as those from the profile signal during Initialize, returned early while
    // m_conversion was null. This call writes the first estimate.
    RefreshSpace();
}

CZaDerozaDlg::~CZaDerozaDlg()
{
    // Closing the window has normally run Shutdown already. Its guard makes this second call do
    // nothing.
    Shutdown();
}

void CZaDerozaDlg::Initialize()
{
    // Site settings: the window's title.
    LoadSiteSettings(m_files.DataPath("Set.xml"), m_site);
    // A site file without a title falls back to the fixed name, which is also written into the
    // title text after BuildSkin.
    const QString title = m_site.AppTitle.empty() ? QStringLiteral("ZaDeroza DVD Ripper")
                                                  : QString::fromStdString(m_site.AppTitle);
    setWindowTitle(title);

    // Preferences: the defaults, then the store.
    m_preferences = DefaultPreferences(UserFolders::FromEnvironment());
    // The store's values overwrite the defaults one by one, so settings missing from the store
    // keep their default.
    ReadPreferences(m_files.preferenceStore, m_site.AppTitle, m_preferences);

    // The title list and the output folder.
    m_list->SetUp(Skin().Path(QStringLiteral("checkstates.png")), kList.width);
    // Created before BuildSkin, which styles the box and puts it in the tab order.
    m_outputBox = new QLineEdit(this);
    m_outputBox->setGeometry(ToQRect(kOutputBox));
    m_outputBox->setAccessibleName(QStringLiteral("Output"));
    SetOutputFolderText(QString::fromStdString(m_preferences.OutFolder));

    // The profiles.
    const bool profilesLoaded = m_profiles->Load(m_files.DataPath("Format.xml"));
    if (!profilesLoaded)
        Message(QStringLiteral("Load Format.xml error"));
    m_profiles->LoadOwnProfiles(m_files.userProfiles);

    // The "(GPU)" profiles where the machine's graphics card encodes (probed once, from start-up).
    m_profiles->OfferHardwareEncoders(WorkingHardwareEncoders());
    BuildSkin();
    m_title->setText(title);
    // The Settings button exists only once BuildSkin has run, hence this second test of the load
    // result.
    if (!profilesLoaded)
        m_buttons.value(kSettingsButton)->setEnabled(false);

    // The last chosen profile.
    m_profiles->Restore(m_files.settingIni);
}

void CZaDerozaDlg::BuildSkin()
{
    SetBackground(QStringLiteral("maindlg.png"));

    // One row per skinned button: the command its click sends, its picture file, its top-left
    // corner and its accessible name.
    struct ButtonPlace {
        int command;
        const char* picture;
        skin::Point at;
        const char* name;
    };
    // Play and Pause share one place, and only one of them is visible at a time. The menu buttons
    // take just the corner of their menu rectangle.
    const ButtonPlace buttons[] = {
        {kAddFile, "addfile.png", sk::kAddFile, "Add File"},
        {kEffectButton, "effect.png", sk::kEffect, "Effect"},
        {kCropButton, "crop.png", sk::kCrop, "Crop"},
        {kTrimButton, "trim.png", sk::kTrim, "Trim"},
        {kPreferencesButton, "Preferences.png", sk::kPreferences, "Preferences"},
        {kPrevious, "back.png", kBack, "Previous title"},
        {kPlay, "play.png", sk::kPlay, "Play"},
        {kPause, "pause.png", sk::kPlay, "Pause"},
        {kStop, "stop.png", sk::kStop, "Stop"},
        {kNext, "next.png", sk::kNext, "Next title"},
        {kSnapshot, "snap.png", kSnap, "Snapshot"},
        {kOpenSnapshotFolder, "open.png", kOpen, "Open snapshot folder"},
        {kSettingsButton, "settings.png", kSettings, "Settings"},
        {kBrowse, "browse.png", sk::kBrowse, "Browse..."},
        {kOpenFolder, "openfolder.png", sk::kOpenFolder, "Open Folder"},
        {kStartButton, "star.png", kStart, "Start"},
        {kAddToQueueButton, "addqueue.png", kAddToQueue, "Add to Queue"},
        {kMinimize, "min.png", kMin, "Minimize"},
        {kClose, "close.png", sk::kClose, "Close"},
        {kFileMenu, "file.png", {sk::kFileMenu.x, sk::kFileMenu.y}, "File"},
        {kEditMenu, "edit.png", {sk::kEditMenu.x, sk::kEditMenu.y}, "Edit"},
        {kClipMenu, "clip.png", {sk::kClipMenu.x, sk::kClipMenu.y}, "Clip"},
        {kOptionMenu, "option.png", {sk::kOptionMenu.x, sk::kOptionMenu.y}, "Option"},
        {kHelpMenu, "help.png", {sk::kHelpMenu.x, sk::kHelpMenu.y}, "Help"},
    };
    for (const ButtonPlace& b : buttons) {
        CMyButton* button = AddButton(QString::fromLatin1(b.picture), QPoint(b.at.x, b.at.y), QString::fromLatin1(b.name));
        m_buttons.insert(b.command, button);
        // The command is captured by value, so each button keeps its own id after the loop
        // variable moves on.
        connect(button, &QAbstractButton::clicked, this, [this, command = b.command] { OnCommand(command); });
    }
    // Pause starts hidden; ShowPlaying swaps it with Play as playback starts and stops.
    m_buttons.value(kPause)->hide();

    m_title = AddTitle(QString(), ToQRect(kTitleText));

    m_seek->SetImage(Skin().Path(QStringLiteral("sliderbk_main1.png")), Skin().Path(QStringLiteral("sliderbk_main2.png")),
                     Skin().Path(QStringLiteral("thumb.png")));
    m_seek->SetRange(0, 1000);
    m_seek->SetPos(0);
    m_gettingStarted = new SkinPictureView(this);
    m_gettingStarted->move(kList.x, kList.y);
    m_gettingStarted->SetPicture(Skin().Path(QStringLiteral("getting started.bmp")));
    m_gettingStarted->setAccessibleName(QStringLiteral("Getting started"));
    // The tree stays hidden behind the getting-started picture until the loader's Loaded signal
    // swaps them.
    m_tree->hide();

    AddText(QStringLiteral("Audio Track:"), ToQRect(kAudioLabel), true);
    AddText(QStringLiteral("SubTitle:"), ToQRect(kSubtitleLabel), true);
    AddText(QStringLiteral("Profile:"), ToQRect(kProfileLabel), true);
    AddText(QStringLiteral("Output:"), ToQRect(kOutputLabel), true);
    const QString style = FieldStyle();
    m_audio->setStyleSheet(style);
    m_subtitle->setStyleSheet(style);
    m_angle->setStyleSheet(style);
    m_outputBox->setStyleSheet(style);
    // The merge box is created here, so the constructor can only connect its toggled signal after
    // Initialize.
    m_merge = new CMyCheckBox(QStringLiteral("Merge into one file"), this);
    m_merge->setFont(SkinFont(12));
    m_merge->SetImage(Skin().Path(QStringLiteral("checkstates.png")));
    m_merge->setGeometry(ToQRect(kMergeCheck));
    // This label carries both the size estimate and the short snapshot note. m_note decides which
    // one owns it.
    m_space = AddText(QString(), ToQRect(kOutputSpace), true);
    m_space->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_space->setFont(SkinFont(12));
    m_space->setAccessibleName(QStringLiteral("Output size"));

    m_profiles->FillSelector(Skin());
    BuildMenus();

    // Tab order: the load button, the transport, the list, the lower panel, Start.
    QWidget* order[] = {m_buttons.value(kAddFile), m_buttons.value(kEffectButton), m_buttons.value(kCropButton),
                        m_buttons.value(kTrimButton), m_buttons.value(kPreferencesButton), m_buttons.value(kPrevious),
                        m_buttons.value(kPlay), m_buttons.value(kPause), m_buttons.value(kStop),
                        m_buttons.value(kNext), m_buttons.value(kSnapshot), m_buttons.value(kOpenSnapshotFolder),
                        m_seek, m_tree, m_audio, m_subtitle, m_angle, m_selector, m_merge, m_buttons.value(kSettingsButton),
                        m_outputBox, m_buttons.value(kBrowse), m_buttons.value(kOpenFolder),
                        m_buttons.value(kStartButton)};
    // Chains consecutive pairs. The 24 widgets listed give 23 setTabOrder calls, from the Add File
    // button to Start.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Builds a skin-styled popup menu and files it under the command of the button that opens it. Each
// action stores its own command id as data, which BuildMenus later uses to find particular
// actions. A click on an action goes to OnCommand.
QMenu* CZaDerozaDlg::AddMenu(int command, const std::initializer_list<std::pair<int, const char*>>& items)
{
    auto* menu = new QMenu(this);
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px 0; }"
                                       "QMenu::item { padding: 5px 28px 5px 16px; }"
                                       "QMenu::item:selected { background: %4; }"
                                       "QMenu::item:disabled { color: %5; }"
                                       "QMenu::separator { height: 1px; background: %3; margin: 4px 8px; }")
                            .arg(SkinColor(skin::color::kPanel).name(), SkinColor(skin::color::kInk).name(),
                                 SkinColor(skin::color::kLine).name(), SkinColor(skin::color::kAccentSoft).name(),
                                 SkinColor(skin::color::kInkFaint).name()));
    // A command with no button gives the menu an empty accessible name.
    menu->setAccessibleName(m_buttons.value(command) ? m_buttons.value(command)->accessibleName() : QString());
    for (const auto& [id, text] : items) {
        // An id of 0 marks a separator; its text is never read and may be null.
        if (id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id = id] { OnCommand(id); });
    }
    m_menus.insert(command, menu);
    return menu;
}

void CZaDerozaDlg::BuildMenus()
{
    // The Add File button's menu uses its own ids, which OnCommand maps to the same three loads as
    // the File menu.
    AddMenu(kAddFile, {{kAddLoadDvd, "Load DVD"}, {kAddLoadFolder, "Load DVD Folder"}, {kAddLoadIso, "Load ISO File"}});
    QMenu* file = AddMenu(kFileMenu, {{kLoadDvd, "Load DVD"}, {kLoadFolder, "Load DVD Folder"},
                                      {kLoadIso, "Load ISO File"}, {kFileProperties, "Properties "}, {kShowQueue, "Queue"},
                                      {kExit, "Exit"}});
    QMenu* edit = AddMenu(kEditMenu, {{kProperties, "Properties"}, {kClearAll, "Clear All"}, {0, nullptr},
                                      {kCheckAll, "Check All"}, {kUnCheckAll, "Uncheck All"}, {0, nullptr},
                                      {kShowAllTitles, "Show all titles"}});
    // A tick while the titles taken for decoys are shown like the others (cleared by a load).
    for (QAction* action : edit->actions()) {
        // The tick is read from the list each time the menu opens, so it stays right after a load
        // resets the list.
        if (action->data().toInt() == kShowAllTitles) {
            action->setCheckable(true);
            connect(edit, &QMenu::aboutToShow, action, [this, action] { action->setChecked(m_list->ShowsAllTitles()); });
        }
    }
    AddMenu(kClipMenu, {{kTrim, "Trim"}, {kCrop, "Crop"}, {kEffect, "Effect"}});
    AddMenu(kOptionMenu, {{kPreferences, "Preferences"}});
    QMenu* help = AddMenu(kHelpMenu, {{kHelpContent, "Help Content"}, {kSupport, "Support"}, {0, nullptr},
                                      {kHomePage, "Home Page"}, {0, nullptr}, {kAbout, "About"}});

    // Keys for the commands people reach for: they work with the menus closed too.
    const std::pair<int, QKeySequence> keys[] = {
        {kLoadDvd, QKeySequence(Qt::CTRL | Qt::Key_D)}, {kLoadFolder, QKeySequence::Open},
        {kLoadIso, QKeySequence(Qt::CTRL | Qt::Key_I)}, {kExit, QKeySequence::Quit},
        {kHelpContent, QKeySequence::HelpContents},
    };
    // A shortcut fires only for actions on a visible widget. Each keyed action is also added to
    // the window, so Qt::WindowShortcut triggers it while its menu is closed. Only the File and
    // Help menus are searched.
    for (QMenu* menu : {file, help}) {
        for (QAction* action : menu->actions()) {
            for (const auto& [id, key] : keys) {
                if (action->data().toInt() == id) {
                    action->setShortcut(key);
                    action->setShortcutContext(Qt::WindowShortcut);
                    addAction(action);
                }
            }
        }
    }
}

QPoint CZaDerozaDlg::MenuPlace(int command) const
{
    const CMyButton* button = m_buttons.value(command);
    // Opens below the button's bottom-left corner in screen coordinates. If no button exists, the
    // window's own top-left is used.
    return button ? button->mapToGlobal(QPoint(0, button->height())) : mapToGlobal(QPoint(0, 0));
}

void CZaDerozaDlg::PopupMenu(int command)
{
    if (QMenu* menu = m_menus.value(command))
        menu->popup(MenuPlace(command));
}

void CZaDerozaDlg::OnCommand(int command)
{
    // Profile entries use their own id range and go to ProfileChoice before the switch sees them.
    if (IsProfileCommand(command)) {
        m_profiles->ChooseEntry(command);
        return;
    }
    switch (command) {
    case kAddFile:
    case kFileMenu:
    case kEditMenu:
    case kClipMenu:
    case kOptionMenu:
    case kHelpMenu: PopupMenu(command); break;
    case kAddLoadDvd:
    case kLoadDvd: m_loader->LoadDvd(); break;
    case kAddLoadFolder:
    case kLoadFolder: m_loader->LoadDvdFolder(); break;
    case kAddLoadIso:
    case kLoadIso: m_loader->LoadIsoFile(); break;
    case kProperties:
    case kFileProperties: ShowProperties(); break;
    case kClearAll:
        // Nothing of the cleared disc stays on screen or plays.
        m_preview->Stop();
        m_preview->Release();
        m_list->ClearAll();
        // With the list now empty, Refresh finds no entry and an angle count of 0, so the
        // drop-down hides.
        m_angles->Refresh();
        break;
    case kCheckAll: m_list->CheckAll(true); break;
    // Toggles the current state, which is the state the menu's tick reflects.
    case kShowAllTitles: m_list->ShowAllTitles(!m_list->ShowsAllTitles()); break;
    case kUnCheckAll: m_list->CheckAll(false); break;
    case kTrimButton:
    case kTrim: onTrim(); break;
    case kCropButton:
    case kCrop: onCrop(); break;
    case kEffectButton:
    case kEffect: onEffect(); break;
    case kPreferencesButton:
    case kPreferences: onPreferences(); break;
    case kSettingsButton: onSettings(); break;
    case kBrowse: onBrowse(); break;
    case kOpenFolder: onOpenFolder(); break;
    case kStartButton: onStart(); break;
    case kAddToQueueButton:
        m_queue->AddChecked(m_outputBox->text());
        RefreshSpace();
        break;
    case kShowQueue: m_queue->ShowQueue(); break;
    case kPlay: Play(); break;
    case kPause: Pause(); break;
    case kStop: Stop(); break;
    case kPrevious: Step(-1); break;
    case kNext: Step(+1); break;
    case kSnapshot: Snapshot(); break;
    case kOpenSnapshotFolder: OpenFolder(QString::fromStdString(m_preferences.SnapFolder)); break;
    case kHelpContent: OpenHelp(); break;
    case kSupport: OpenHelp(); break;
    case kHomePage:
        // The site settings may name a home page; the program's own is its help page.
        if (m_site.AppUrl.empty())
            OpenHelp();
        else
            OpenWebAddress(QUrl(QString::fromStdString(m_site.AppUrl)));
        break;
    case kAbout: ShowAbout(); break;
    case kMinimize: showMinimized(); break;
    case kClose:
    case kExit: close(); break;
    default: break;
    }
    // Checks, trims, the list or the profile may have changed.
    RefreshSpace();
}

bool CZaDerozaDlg::LoadDisc(const QString& path)
{
    return m_loader->LoadDisc(path);
}

QString CZaDerozaDlg::OutputFolderText() const { return m_outputBox->text(); }
void CZaDerozaDlg::SetOutputFolderText(const QString& folder)
{
    m_outputBox->setText(folder);
    // With the cursor at 0, a long path shows its start rather than its end.
    m_outputBox->setCursorPosition(0);
}
bool CZaDerozaDlg::MergeChecked() const { return m_merge->isChecked(); }

void CZaDerozaDlg::Play()
{
    if (m_session.Entries().empty())
        return;
    // While paused, the title stays -1 and the preview resumes what it holds. Otherwise the
    // selected row's first column gives the title, and no selection is read as the text
    // "Title_01".
    int title = -1;
    if (!m_preview->IsPaused()) {
        const ColumnTreeNode* node = m_tree->SelectedItem();
        const QString text = node ? m_tree->GetItemText(node, 0) : QStringLiteral("Title_01");
        title = TitleFromSourceText(text.toStdString());
        // The root names no title: the first listed one plays.
        if (title < 0)
            title = m_session.Entries().empty() ? 0 : m_session.Entries().front().clip.titleIndex;
    }
    m_preview->Play(title, m_list->ChosenAudioStreamId(), m_list->ChosenSubtitleStreamId());
}

void CZaDerozaDlg::Pause()
{
    m_preview->Pause();
}

void CZaDerozaDlg::Stop()
{
    m_preview->Stop();
}

void CZaDerozaDlg::Step(int direction)
{
    if (!m_list->SelectSibling(direction))
        return;
    // Stopping first clears any pause. Play then reads the newly selected row instead of resuming
    // the old title.
    Stop();
    Play();
}

void CZaDerozaDlg::ShowPlaying(bool playing)
{
    CMyButton* play = m_buttons.value(kPlay);
    CMyButton* pause = m_buttons.value(kPause);
    if (!play || !pause)
        return;
    // If either button had focus, focus moves to the one now visible, so keyboard users are not
    // left on a hidden widget.
    const bool hadFocus = play->hasFocus() || pause->hasFocus();
    play->setVisible(!playing);
    pause->setVisible(playing);
    if (hadFocus)
        (playing ? pause : play)->setFocus();
}

void CZaDerozaDlg::Snapshot()
{
    // Without a graph or a decoded picture there is nothing to save, and the click does nothing.
    if (!m_preview->HasGraph() || !m_preview->Player().CurrentPicture())
        return;
    const std::string path = SnapshotFileName(m_preferences.SnapFolder, m_clock(), m_preferences.ImageType);
    std::string why;
    if (!m_preview->Snapshot(path, &why)) {
        Message(QStringLiteral("Cannot save the snapshot\n%1: %2").arg(QString::fromStdString(path), QString::fromStdString(why)));
        return;
    }
    // Said for a few seconds on the line under the list.
    m_note = true;
    m_space->SetTextColor(SkinColor(skin::color::kInkSoft));
    m_space->setText(QStringLiteral("Snapshot saved: %1").arg(QString::fromStdString(path)));
    m_space->setToolTip(m_space->text());
    // Emptying the label lets RefreshSpace's changed-text test pass, so a non-empty estimate also
    // replaces the note's tooltip.
    QTimer::singleShot(kNoteMs, this, [this] {
        m_note = false;
        m_space->setText({});
        RefreshSpace();
    });
}

void CZaDerozaDlg::ShowProperties()
{
    // What the selected title holds, with the sound chosen for it: the preview shows that
    // title first when it holds another one.
    const int entry = m_session.SelectedEntry();
    // Needs a selected entry and a loaded graph. Otherwise the command does nothing.
    if (entry < 0 || !m_preview->HasGraph())
        return;
    const int title = m_session.Entries()[static_cast<size_t>(entry)].clip.titleIndex;
    // The preview is stopped and switched only when it holds a different title, so the properties
    // describe the selected one.
    if (m_preview->Title() != title) {
        Stop();
        m_preview->LoadTitle(title);
    }
    const std::optional<MediaInformation> info = m_preview->Information(m_session.SelectedAudioStreamId());
    // An empty result shows no dialog and no message.
    if (!info)
        return;
    CProperties properties(Skin(), *info, this);
    properties.exec();
}

void CZaDerozaDlg::ShowAbout()
{
    CAboutDlg about(Skin(), &m_site, HelpPage(), this);
    about.exec();
}

QUrl CZaDerozaDlg::HelpPage() const
{
    return QUrl::fromLocalFile(QString::fromStdString(m_files.DataPath("help.html")));
}

void CZaDerozaDlg::OpenHelp()
{
    QDesktopServices::openUrl(HelpPage());
}

void CZaDerozaDlg::OpenFolder(const QString& folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void CZaDerozaDlg::RunClipEditor(int page)
{
    // An empty list or the disc's row: there is no title to edit.
    ColumnTreeNode* node = m_list->SelectedItem();
    // The disc's own row has no clip, so it takes the same path as an empty selection.
    ClipItem* clip = node ? m_list->ClipOf(node) : nullptr;
    if (!clip) {
        Message(QStringLiteral("Select a title first\nClick a title in the list, then %1 again.")
                    .arg(page == kTrimPage ? QStringLiteral("Trim") : page == kCropPage ? QStringLiteral("Crop")
                                                                                    : QStringLiteral("Effect")));
        return;
    }
    // Playback stops before the modal editor opens.
    Stop();
    // Only an accepted editor refreshes the entry's row.
    if (OpenClipEditor(*clip, page))
        m_list->RefreshEntry(m_list->EntryOf(node));
}

// The clip editor, modal, on the entry with the current profile, showing `page` first.
bool CZaDerozaDlg::OpenClipEditor(ClipItem& clip, int page)
{
    CCropDlg editor({Skin(), m_messages, m_registry, m_audioOutput}, m_session, clip, m_profiles->Current(), page, this);
    // "Apply to all checked titles": the editor's picture settings go into the other checked
    // entries (the one edited takes them on OK).
    editor.SetApplyToOthers([this, edited = &clip](const PictureSettings& picture) {
        int changed = 0;
        for (TitleEntry& entry : m_session.Entries()) {
            if (entry.checked && &entry.clip != edited) {
                entry.clip.picture = picture;
                ++changed;
            }
        }
        return changed;
    });
    // "Auto" on the crop page: the black bands that stay on pictures spread over the title.
    editor.SetAutoCropFinder([this](DvdHandle disc, int titleIndex, int32_t, int32_t) -> std::optional<ZRect> {
        const DvdTitleInfo* title = m_session.TitleInfo(titleIndex);
        if (!title)
            return std::nullopt;
        // The wait cursor covers the blocking search. It is restored before either return path
        // below.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        AutoCropResult found;
        const bool ok = FindAutoCrop(disc, titleIndex, *title, &found);
        QGuiApplication::restoreOverrideCursor();
        // Both the call's result and the found flag must hold; otherwise Auto finds nothing.
        if (!ok || !found.ok)
            return std::nullopt;
        return found.crop;
    });
    return editor.exec() == QDialog::Accepted;
}

// The conversion window opens here.
void CZaDerozaDlg::onStart()
{
    // The callback lets the conversion stop the preview.
    m_conversion->Start(m_outputBox->text(), MergeChecked(), [this] { Stop(); });
    RefreshSpace();
}

void CZaDerozaDlg::onSettings()
{
    m_conversion->Settings();
    RefreshSpace();
}

void CZaDerozaDlg::onPreferences()
{
    // When this returns true, the box is reset to the stored output folder, replacing a path typed
    // into the box.
    if (m_conversion->Preferences())
        SetOutputFolderText(QString::fromStdString(m_preferences.OutFolder));
}

void CZaDerozaDlg::onBrowse()
{
    const QString folder = m_conversion->Browse();
    // An empty result leaves the box unchanged.
    if (!folder.isEmpty())
        SetOutputFolderText(folder);
}

void CZaDerozaDlg::onOpenFolder()
{
    m_conversion->OpenFolder(m_outputBox->text());
}

void CZaDerozaDlg::RefreshSpace()
{
    // Returns early during construction, before the label or conversion commands exist, and while
    // the snapshot note is shown.
    if (!m_space || !m_conversion || m_note)
        return;
    const ConversionCommands::Space space = m_conversion->OutputSpace(m_outputBox->text(), MergeChecked());
    // The colour is set on every call. The text and tooltip change only when the text differs, so
    // the five-second timer does not rewrite an unchanged line.
    m_space->SetTextColor(SkinColor(space.fits ? skin::color::kInkSoft : skin::color::kDanger));
    if (m_space->text() != space.text) {
        m_space->setText(space.text);
        m_space->setToolTip(space.fits ? QString()
                                       : QStringLiteral("The output folder may not have room for the converted files."));
    }
}

bool CZaDerozaDlg::PreviewShowsSelectedTitle()
{
    const int entry = m_session.SelectedEntry();
    // True only when the preview is playing or paused, not stopped, on the selected entry's title.
    // Track picks for other titles change the session but leave the preview as it is.
    return entry >= 0 && !m_preview->IsStopped() &&
           m_preview->Title() == m_session.Entries()[static_cast<size_t>(entry)].clip.titleIndex;
}

void CZaDerozaDlg::Message(const QString& text)
{
    m_messages.Show(this, text);
}

void CZaDerozaDlg::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // The chosen profile is saved only when the selector exists.
    if (m_selector)
        m_profiles->Save(m_files.settingIni);
    // The preview is released and the list emptied before the session closes the disc.
    m_preview->Release();
    m_list->ClearAll();
    m_session.CloseDisc();
}

void CZaDerozaDlg::closeEvent(QCloseEvent* event)
{
    // The queue can refuse the close. Ignoring the event keeps the window open and skips Shutdown.
    if (m_queue && !m_queue->MayClose()) {
        event->ignore();
        return;
    }
    Shutdown();
    event->accept();
}

void CZaDerozaDlg::keyPressEvent(QKeyEvent* event)
{
    // The main window stays open on Escape and Return (a dialog would close).
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    CSkinDialog::keyPressEvent(event);
}

void CZaDerozaDlg::dragEnterEvent(QDragEnterEvent* event)
{
    // Drags are accepted only when DroppedPath finds a usable path in them.
    if (!DiscLoader::DroppedPath(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CZaDerozaDlg::dropEvent(QDropEvent* event)
{
    const QString path = DiscLoader::DroppedPath(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    LoadDisc(path);
}
