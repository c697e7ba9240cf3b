/*
 * Carries out the main window's conversion commands against the borrowed session, profile and
 * preference values. Start checks in a fixed order: output folder, titles present, at least one
 * checked, free room, names already taken. Only then does it stop the preview, build a
 * ConversionPipeline with the run's settings and run the conversion window modally. Browse and
 * UseOutputFolder keep m_preferences.OutFolder and the store file in step. Settings replaces the
 * current profile and the wishes, which VideoOptions and OutputSpace later read.
 */
#include "app/ConversionCommands.h"

#include <QPointer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "convert/ConversionPipeline.h"
#include "convert/OutputNames.h"
#include "titles/DiscSession.h"
#include "ui/CConverDlg.h"
#include "ui/CSettingsDlg.h"
#include "ui/MessageBoxes.h"

namespace {

bool IsFolder(const QString& path)
{
    // An empty text, or an error while asking the file system (caught in `ec`), counts as not a
    // folder.
    std::error_code ec;
    return !path.isEmpty() && std::filesystem::is_directory(std::filesystem::path(path.toStdString()), ec);
}

// Why nothing can be written into `folder` ("" when a file can be made there): a file is made
// and removed, which tells it as the file system sees it (also for root on a read-only mount).
std::string FolderWriteError(const std::string& folder)
{
    // O_EXCL never opens or truncates an existing file; the probe is removed again at once. When a
    // file of the probe's name is there already (EEXIST), no reason is given.
    const std::string probe = (std::filesystem::path(folder) / ".zaderoza-write-test").string();
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return {};
        return std::strerror(errno);
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

// At most four names, then ", ..."; e.g. six files give "a, b, c, d, ...".
std::string JoinNames(const std::vector<ConversionCommands::FileInTheWay>& files)
{
    std::string text;
    for (size_t i = 0; i < files.size() && i < 4; ++i)
        text += (i ? ", " : "") + files[i].name;
    if (files.size() > 4)
        text += ", ...";
    return text;
}

} // namespace

std::string FreeFileName(const std::string& folder, const std::string& name)
{
    // The full path of `name` is passed as taken, so even a free name gets a number; only the file
    // name of the result is returned.
    const std::filesystem::path file(name);
    // The name itself counts as taken: the first free " (N)" from 2.
    const std::string taken = (std::filesystem::path(folder) / name).string();
    return std::filesystem::path(FreeOutputPath(folder, file.stem().string(), file.extension().string(), {taken}))
        .filename()
        .string();
}

std::vector<ConversionCommands::FileInTheWay> ConversionCommands::FilesInTheWay(const std::string& folder, bool merge) const
{
    std::vector<FileInTheWay> files;
    std::error_code ec;
    const auto& entries = m_session.Entries();
    // `entry` keeps the index into Entries(), so Start can map a new name to its title.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].checked)
            continue;
        if (std::filesystem::exists(std::filesystem::path(folder) / entries[i].outputName, ec))
            files.push_back({static_cast<int>(i), entries[i].outputName});
        // With merging, only the first checked entry is looked at, whether or not its file exists.
        if (merge)
            break;  // one file, named after the first title
    }
    return files;
}

ConversionCommands::ConversionCommands(QWidget* window, const SkinFiles& skin, const FilterRegistry& registry,
                                       DiscSession& session, const ProfileList& profiles, FormatProfile& profile,
                                       PreferenceValues& preferences, std::string storeFile, std::string appTitle,
                                       Services services)
    : m_window(window),
      m_skin(skin),
      m_registry(registry),
      m_session(session),
      m_profiles(profiles),
      m_profile(profile),
      m_preferences(preferences),
      m_storeFile(std::move(storeFile)),
      m_appTitle(std::move(appTitle)),
      m_services(std::move(services))
{
    // The chooser is never left empty, so Browse and the preferences dialog can call it without
    // checking.
    if (!m_services.chooseFolder)
        m_services.chooseFolder = ChooseFolderWithDialog;
}

void ConversionCommands::SetServices(Services services)
{
    // The whole set is replaced, so the default chooser has to be put back here as well.
    m_services = std::move(services);
    if (!m_services.chooseFolder)
        m_services.chooseFolder = ChooseFolderWithDialog;
}

bool ConversionCommands::UseOutputFolder(const QString& outputBoxText)
{
    if (!IsFolder(outputBoxText)) {
        m_services.messages->Show(m_window, QStringLiteral("Invalid output directory\n%1").arg(
                                                outputBoxText.isEmpty() ? QStringLiteral("No output folder is given.")
                                                                        : QStringLiteral("%1 is not a folder.").arg(outputBoxText)));
        return false;
    }
    if (const std::string why = FolderWriteError(outputBoxText.toStdString()); !why.empty()) {
        m_services.messages->Show(m_window, QStringLiteral("Invalid output directory\nThe folder %1 cannot be written to (%2).")
                                                .arg(outputBoxText, QString::fromStdString(why)));
        return false;
    }
    const std::string folder = outputBoxText.toStdString();
    // The store is written only when the folder really changed.
    if (folder != m_preferences.OutFolder) {
        m_preferences.OutFolder = folder;
        StorePreferenceString(m_storeFile, m_appTitle, kOutFolderValue, folder);
    }
    return true;
}

ConversionCommands::StartResult ConversionCommands::Start(const QString& outputBoxText, bool merge,
                                                          const std::function<void()>& stopPreview)
{
    if (!UseOutputFolder(outputBoxText))
        return StartResult::InvalidFolder;
    const std::string folder = outputBoxText.toStdString();
    // An empty list returns without a message, but after the folder has already been taken and
    // stored.
    if (m_session.Entries().empty())
        return StartResult::NoTitles;
    if (std::none_of(m_session.Entries().begin(), m_session.Entries().end(), [](const TitleEntry& e) { return e.checked; })) {
        m_services.messages->Show(m_window, QStringLiteral("No title is checked\nCheck the titles to convert in the list, then Start again."));
        return StartResult::NothingChecked;
    }

    const Space space = OutputSpace(outputBoxText, merge);
    // Asked only when the free room is known; -1 (unknown) never stops a run.
    if (!space.fits && space.freeBytes >= 0) {
        const QString question =
            QStringLiteral("Not enough room in the output folder\nThe converted files need about %1, but only %2 are free "
                           "in %3. Convert anyway?")
                .arg(QString::fromStdString(ByteSizeText(space.estimate.bytes)),
                     QString::fromStdString(ByteSizeText(space.freeBytes)), outputBoxText);
        if (!m_services.messages->Ask(m_window, question, QStringLiteral("Convert Anyway"), QStringLiteral("Cancel")))
            return StartResult::Declined;
    }

    // Files of the same names: asked once for the whole run.
    std::map<int, std::string> fileNames;
    const std::vector<FileInTheWay> inTheWay = FilesInTheWay(folder, merge);
    if (!inTheWay.empty()) {
        const QString first = QString::fromStdString(inTheWay.front().name);
        const QString question =
            inTheWay.size() == 1
                ? QStringLiteral("%1 exists\nThe output folder %2 has a file of that name already.").arg(first, outputBoxText)
                : QStringLiteral("%1 files exist\nThe output folder %2 has files of these names already: %3.")
                      .arg(inTheWay.size())
                      .arg(outputBoxText, QString::fromStdString(JoinNames(inTheWay)));
        const int answer = m_services.messages->Choose(
            m_window, question, {QStringLiteral("Replace"), QStringLiteral("Keep both"), QStringLiteral("Cancel")});
        // 0 is Replace, 1 is Keep both; Cancel or any other answer (e.g. a closed box) declines.
        // With Replace, `fileNames` stays empty and the output names are used as they are.
        if (answer != 0 && answer != 1)
            return StartResult::Declined;
        // Only the files in the way are renamed; with merging this is the first entry's file at
        // most.
        if (answer == 1)
            for (const FileInTheWay& file : inTheWay)
                fileNames[file.entry] = FreeFileName(folder, file.name);
    }

    if (stopPreview)
        stopPreview();

    // The pipeline's own failures (a decoder that cannot be made) are shown at once, over the
    // conversion window.
    QPointer<QWidget> over = m_window;
    MessageBoxes* messages = m_services.messages;
    ConversionPipeline pipeline(m_registry, [&over, messages](const std::string& text) {
        messages->Show(over, QString::fromStdString(text));
    });
    ConversionRunSettings settings;
    settings.profile = m_profile;
    settings.video = VideoOptions();
    settings.merge = merge;
    // UseOutputFolder has just set this to the box's text.
    settings.outputFolder = m_preferences.OutFolder;
    settings.fileNames = std::move(fileNames);
    settings.afterAction = m_preferences.Action;
    settings.cpuUsagePercent = m_preferences.CpuUsage;

    CConverDlg window(m_skin, pipeline, m_session, settings, WindowServices(), m_window);
    over = &window;
    const int result = window.exec();
    over = m_window;
    return result == QDialog::Accepted ? StartResult::Converted : StartResult::Cancelled;
}

ConversionServices ConversionCommands::WindowServices() const
{
    ConversionServices services;
    services.messages = m_services.messages;
    services.shutdown = m_services.shutdown;
    services.shell = m_services.shell;
    services.notifier = m_services.notifier;
    services.taskProgress = m_services.taskProgress;
    services.countdownSeconds = m_services.countdownSeconds;
    services.countdownTickMs = m_services.countdownTickMs;
    return services;
}

OutputVideoOptions ConversionCommands::VideoOptions() const
{
    OutputVideoOptions video;
    video.anamorphic = m_wishes.anamorphic;
    video.sourceFrameRate = m_wishes.sourceFrameRate;
    const FieldChoice fieldChoices[] = {FieldChoice::Auto, FieldChoice::On, FieldChoice::Off};
    // Out-of-range values are clamped: e.g. 5 becomes 2 (Off), -1 becomes 0 (Auto).
    video.deinterlace = fieldChoices[std::clamp(m_wishes.deinterlace, 0, 2)];
    video.detelecine = fieldChoices[std::clamp(m_wishes.detelecine, 0, 2)];
    return video;
}

QString ConversionCommands::Browse()
{
    // The browser starts in the stored output folder; an empty result (nothing chosen) changes
    // nothing.
    const QString chosen = m_services.chooseFolder(m_window, QStringLiteral("Browser"),
                                                   QString::fromStdString(m_preferences.OutFolder));
    if (chosen.isEmpty())
        return {};
    m_preferences.OutFolder = chosen.toStdString();
    StorePreferenceString(m_storeFile, m_appTitle, kOutFolderValue, m_preferences.OutFolder);
    return chosen;
}

void ConversionCommands::OpenFolder(const QString& outputBoxText)
{
    m_services.shell->OpenFolder(outputBoxText.toStdString());
}

bool ConversionCommands::Settings()
{
    CSettingsDlg dialog(m_skin, m_profiles, *m_services.messages, m_profile, m_wishes, m_window);
    // The SaveAs is handed over only when it has a save function.
    if (m_saveAs.save)
        dialog.SetSaveAs(m_saveAs);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The message below does not undo this: the new profile is kept and true is returned.
    m_profile = dialog.Profile();
    m_wishes = dialog.Wishes();
    FormatProfile stored{};
    if (!m_profiles.FindProfile(m_profile.Index, stored))
        m_services.messages->Show(m_window, QStringLiteral("get format error"));
    return true;
}

bool ConversionCommands::Preferences()
{
    CPreferencesDlg dialog(m_skin, *m_services.messages, *m_services.shell, m_preferences, m_storeFile, m_appTitle,
                           m_services.chooseFolder, m_window);
    return dialog.exec() == QDialog::Accepted;
}

ConversionCommands::Space ConversionCommands::OutputSpace(const QString& folder, bool merge) const
{
    Space space;
    // Example: about 1.2 GB estimated and 300 MB free in a writable folder gives fits false and
    // text ending " · only 300 MB free". A text that is not a folder gives fits true and freeBytes
    // -1. A folder that cannot be written to gives fits false, freeBytes -1 and text ending " ·
    // the folder cannot be written to".
    space.estimate = EstimateOutput(m_profile, m_session.Entries(), merge);
    // A folder the user may not write into has no room to speak of (access() asks without
    // writing anything; Start looks closer).
    const bool writable = IsFolder(folder) && ::access(folder.toStdString().c_str(), W_OK) == 0;
    space.freeBytes = writable ? FreeSpaceBytes(folder.toStdString()) : -1;
    space.fits = IsFolder(folder) ? writable && (space.freeBytes < 0 || space.estimate.bytes <= space.freeBytes) : true;
    // No checked title: `text` stays empty, though the room and fits are filled in.
    if (space.estimate.files == 0)
        return space;
    auto size = [](int64_t bytes) { return QString::fromStdString(ByteSizeText(bytes)); };
    space.text = (space.estimate.files == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(space.estimate.files)) +
                 (space.estimate.dependsOnPicture ? QStringLiteral(", size depends on the picture")
                                                  : QStringLiteral(", about ") + size(space.estimate.bytes));
    if (IsFolder(folder) && !writable)
        space.text += QStringLiteral(" \u00B7 the folder cannot be written to");
    else if (space.freeBytes >= 0)
        space.text += (space.fits ? QStringLiteral(" \u00B7 %1 free") : QStringLiteral(" \u00B7 only %1 free"))
                          .arg(size(space.freeBytes));
    return space;
}
