// The main window's commands around the conversion queue: Add to Queue (the checked titles of
// the loaded disc become jobs with everything their conversion needs, named from the
// preference's name template), the queue window, and the offer to resume jobs that a program
// stopped in the middle of (a crash, a power cut) left converting. The queue converts in the
// conversion window, whose after-conversion actions apply at the end of the queue.
//
// Threads: user-interface thread only.
#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "convert/ConversionQueue.h"
#include "convert/QueueRun.h"

class ConversionCommands;
class CQueueDlg;
class DiscSession;
class FilterRegistry;
class MessageBoxes;
class QWidget;
class SkinFiles;
struct PreferenceValues;
struct FormatProfile;

class QueueCommands {
public:
    // Everything given is borrowed and must outlive the commands. `queueFile` is where the
    // queue is kept ("" keeps it in memory, for tests). `stopPreview` is called before the
    // queue converts.
    QueueCommands(QWidget* window, const SkinFiles& skin, const FilterRegistry& registry, DiscSession& session,
                  const FormatProfile& profile, const PreferenceValues& preferences, ConversionCommands& conversion,
                  MessageBoxes& messages, std::string queueFile, std::function<void()> stopPreview);
    ~QueueCommands();

    // Add to Queue: the output folder must be usable (as for Start); the checked titles become
    // waiting jobs and the queue window shows them. The number of jobs added.
    int AddChecked(const QString& outputBoxText);
    // Shows the queue window (made on first use).
    CQueueDlg* ShowQueue();
    // At start: jobs left converting are offered for resuming ("Resume" starts the queue,
    // "Later" leaves them waiting). True when the queue was started.
    bool OfferResume();

    // Before the program ends: a queue converting is stopped when the user agrees (its job
    // cancelled); false when it goes on.
    bool MayClose();

    ConversionQueue& Queue() { return m_queue; }
    // The queue window, null before it was first shown.
    CQueueDlg* Window() const;

private:
    QWidget* m_window;
    const SkinFiles& m_skin;
    const FilterRegistry& m_registry;
    DiscSession& m_session;
    const FormatProfile& m_profile;
    const PreferenceValues& m_preferences;
    ConversionCommands& m_conversion;
    MessageBoxes& m_messages;
    std::function<void()> m_stopPreview;
    ConversionQueue m_queue;
    QPointer<CQueueDlg> m_dialog;
};
