#include "app/ConversionCommands.h"

#include <QPointer>

#include <algorithm>
#include <filesystem>

#include "convert/ConversionPipeline.h"
#include "titles/DiscSession.h"
#include "ui/CConverDlg.h"
#include "ui/CSettingsDlg.h"
#include "ui/MessageBoxes.h"

namespace {

bool IsFolder(const QString& path)
{
    std::error_code ec;
    return !path.isEmpty() && std::filesystem::is_directory(std::filesystem::path(path.toStdString()), ec);
}

} // namespace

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
    if (!m_services.chooseFolder)
        m_services.chooseFolder = ChooseFolderWithDialog;
}

void ConversionCommands::SetServices(Services services)
{
    m_services = std::move(services);
    if (!m_services.chooseFolder)
        m_services.chooseFolder = ChooseFolderWithDialog;
}

ConversionCommands::StartResult ConversionCommands::Start(const QString& outputBoxText, bool merge,
                                                          const std::function<void()>& stopPreview)
{
    if (!IsFolder(outputBoxText)) {
        m_services.messages->Show(m_window, QStringLiteral("Invalid output directory"));
        return StartResult::InvalidFolder;
    }
    const std::string folder = outputBoxText.toStdString();
    if (folder != m_preferences.OutFolder) {
        m_preferences.OutFolder = folder;
        StorePreferenceString(m_storeFile, m_appTitle, kOutFolderValue, folder);
    }
    if (m_session.Entries().empty())
        return StartResult::NoTitles;

    const Space space = OutputSpace(outputBoxText, merge);
    if (!space.fits) {
        const QString question =
            QStringLiteral("The converted files need about %1, but only %2 are free in %3.\n\nConvert anyway?")
                .arg(QString::fromStdString(ByteSizeText(space.estimate.bytes)),
                     QString::fromStdString(ByteSizeText(space.freeBytes)), outputBoxText);
        if (!m_services.messages->Ask(m_window, question, QStringLiteral("Convert Anyway"), QStringLiteral("Cancel")))
            return StartResult::Declined;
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
    settings.video.anamorphic = m_wishes.anamorphic;
    settings.video.sourceFrameRate = m_wishes.sourceFrameRate;
    const FieldChoice fieldChoices[] = {FieldChoice::Auto, FieldChoice::On, FieldChoice::Off};
    settings.video.deinterlace = fieldChoices[std::clamp(m_wishes.deinterlace, 0, 2)];
    settings.video.detelecine = fieldChoices[std::clamp(m_wishes.detelecine, 0, 2)];
    settings.merge = merge;
    settings.outputFolder = m_preferences.OutFolder;
    settings.afterAction = m_preferences.Action;
    settings.cpuUsagePercent = m_preferences.CpuUsage;

    ConversionServices services;
    services.messages = m_services.messages;
    services.shutdown = m_services.shutdown;
    services.shell = m_services.shell;
    services.notifier = m_services.notifier;
    services.taskProgress = m_services.taskProgress;
    services.countdownSeconds = m_services.countdownSeconds;
    services.countdownTickMs = m_services.countdownTickMs;
    CConverDlg window(m_skin, pipeline, m_session, settings, services, m_window);
    over = &window;
    const int result = window.exec();
    over = m_window;
    return result == QDialog::Accepted ? StartResult::Converted : StartResult::Cancelled;
}

QString ConversionCommands::Browse()
{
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
    if (dialog.exec() != QDialog::Accepted)
        return false;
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
    space.estimate = EstimateOutput(m_profile, m_session.Entries(), merge);
    space.freeBytes = IsFolder(folder) ? FreeSpaceBytes(folder.toStdString()) : -1;
    space.fits = space.freeBytes < 0 || space.estimate.bytes <= space.freeBytes;
    if (space.estimate.files == 0)
        return space;
    auto size = [](int64_t bytes) { return QString::fromStdString(ByteSizeText(bytes)); };
    space.text = (space.estimate.files == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(space.estimate.files)) +
                 QStringLiteral(", about ") + size(space.estimate.bytes);
    if (space.freeBytes >= 0)
        space.text += (space.fits ? QStringLiteral(" \u00B7 %1 free") : QStringLiteral(" \u00B7 only %1 free"))
                          .arg(size(space.freeBytes));
    return space;
}
