/*
 * Wires the main window to the conversion queue. The constructor loads the queue file, AddChecked
 * turns the session's checked titles into jobs using the borrowed profile and preferences,
 * ShowQueue makes the queue dialog on first use and then reuses it, and OfferResume puts
 * interrupted jobs back before showing it. The dialog is held in a QPointer, so a dialog deleted
 * elsewhere reads as null. It gets a factory that builds a new ConversionPipeline on each call,
 * reporting through the message boxes over the dialog.
 */
#include "app/QueueCommands.h"

#include <QWidget>

#include <algorithm>

#include "app/ConversionCommands.h"
#include "convert/ConversionPipeline.h"
#include "convert/QueueJobs.h"
#include "profiles/Preferences.h"
#include "titles/DiscSession.h"
#include "ui/CQueueDlg.h"
#include "ui/MessageBoxes.h"

QueueCommands::QueueCommands(QWidget* window, const SkinFiles& skin, const FilterRegistry& registry,
                             DiscSession& session, const FormatProfile& profile, const PreferenceValues& preferences,
                             ConversionCommands& conversion, MessageBoxes& messages, std::string queueFile, std::function<void()> stopPreview)
    : m_window(window),
      m_skin(skin),
      m_registry(registry),
      m_session(session),
      m_profile(profile),
      m_preferences(preferences),
      m_conversion(conversion),
      m_messages(messages),
      m_stopPreview(std::move(stopPreview)),
      m_queue(std::move(queueFile))
{
    std::string error;
    // A queue that cannot be read is only reported; construction goes on with whatever m_queue
    // holds after the failed Load.
    if (!m_queue.Load(&error))
        m_messages.Show(m_window, QStringLiteral("The conversion queue cannot be read\n%1\nA new queue is kept "
                                                 "from now on.")
                                      .arg(QString::fromStdString(error)));
}

QueueCommands::~QueueCommands()
{
    // The dialog is not deleted on close, so it lives until here; data() is null when something
    // else already deleted it, and deleting null does nothing.
    delete m_dialog.data();
}

int QueueCommands::AddChecked(const QString& outputBoxText)
{
    // Nothing is added unless the output folder is accepted; the result is then 0 jobs.
    if (!m_conversion.UseOutputFolder(outputBoxText))
        return 0;
    // Session entry indices are collected, not the entries themselves: index i of Entries() is
    // what AddTitleJobs receives.
    std::vector<int> checked;
    for (size_t i = 0; i < m_session.Entries().size(); ++i)
        if (m_session.Entries()[i].checked)
            checked.push_back(static_cast<int>(i));
    if (checked.empty()) {
        m_messages.Show(m_window,
                        QStringLiteral("No title is checked\nCheck the titles to add to the queue, then Add to Queue again."));
        return 0;
    }
    NewJobSettings settings;
    settings.profile = m_profile;
    settings.video = m_conversion.VideoOptions();
    settings.cpuUsagePercent = m_preferences.CpuUsage;
    settings.outputFolder = m_preferences.OutFolder;
    // An empty name template falls back to "{title}".
    settings.nameTemplate = m_preferences.NameTemplate.empty() ? std::string("{title}") : m_preferences.NameTemplate;
    const std::vector<int> ids = AddTitleJobs(m_queue, m_session, checked, settings);
    // The jobs stay added even when saving fails; the error is shown and the queue window still
    // opens with them.
    if (!m_queue.SaveError().empty())
        m_messages.Show(m_window, QStringLiteral("The conversion queue cannot be saved\n%1")
                                      .arg(QString::fromStdString(m_queue.SaveError())));
    ShowQueue();
    return static_cast<int>(ids.size());
}

CQueueDlg* QueueCommands::Window() const
{
    return m_dialog.data();
}

CQueueDlg* QueueCommands::ShowQueue()
{
    if (!m_dialog) {
        QueueRunSettings settings;
        settings.afterAction = m_preferences.Action;
        const FilterRegistry* registry = &m_registry;
        MessageBoxes* messages = &m_messages;
        m_dialog = new CQueueDlg(
            m_skin, m_queue,
            [registry, messages, this]() -> std::unique_ptr<IEntryPipeline> {
                // m_dialog is read when the factory is called, not when it is made, so messages
                // appear over the dialog; the QPointer copy turns null if the dialog goes before a
                // message is shown.
                QPointer<QWidget> over = m_dialog.data();
                return std::make_unique<ConversionPipeline>(*registry, [messages, over](const std::string& text) {
                    messages->Show(over, QString::fromStdString(text));
                });
            },
            &m_messages, settings, m_stopPreview, m_window);
        // Closing then only hides the window, so its state and m_dialog survive until the next
        // ShowQueue.
        m_dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    // The services as they are now (tests put doubles in after the window was made).
    m_dialog->SetConversionServices(m_conversion.WindowServices());
    m_dialog->Refresh();
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
    return m_dialog;
}

bool QueueCommands::MayClose()
{
    // Without a dialog there is no run to stop, so closing is allowed; otherwise StopRun decides.
    return !m_dialog || m_dialog->StopRun();
}

bool QueueCommands::OfferResume()
{
    const std::vector<int> interrupted = m_queue.InterruptedJobs();
    if (interrupted.empty())
        return false;
    QStringList names;
    for (int id : interrupted)
        if (const ConversionJob* job = m_queue.Find(id))
            names << QString::fromStdString(job->Label());
    // Example: with two waiting jobs the text ends "; 2 more jobs are waiting."; with none it ends
    // with a full stop.
    const int waiting = static_cast<int>(std::count_if(m_queue.Jobs().begin(), m_queue.Jobs().end(),
                                                       [](const ConversionJob& j) { return j.state == JobState::Waiting; }));
    QString text = QStringLiteral("The queue was interrupted\n%1 did not finish converting when the program stopped")
                       .arg(names.join(QStringLiteral(", ")));
    text += waiting > 0 ? QStringLiteral("; %1 more %2 waiting.").arg(waiting).arg(waiting == 1 ? "job is" : "jobs are")
                        : QStringLiteral(".");
    text += QStringLiteral(" Resume converts it again from its start; the files already done are kept.");
    const bool resume = m_messages.Ask(m_window, text, QStringLiteral("Resume"), QStringLiteral("Later"));
    // The interrupted jobs are put back whichever answer is given; only starting the run depends
    // on the answer.
    m_queue.ResumeInterrupted();
    CQueueDlg* dialog = ShowQueue();
    if (resume)
        dialog->StartRun();
    return resume;
}
