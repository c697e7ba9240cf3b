// CQueueDlg: the queue window. It draws a ConversionQueue (the jobs with their titles, states,
// percentages and the reasons of failures, and the files they become); Start opens the
// conversion window (CConverDlg) over the queue, which runs the waiting jobs one after another
// through a QueueRun with its preview, bars and times, and this window goes on drawing the
// jobs' states from the same queue while it runs (whenever the conversion window draws). Pause pauses the job converting, Start goes
// on after a pause; Move Up, Move Down, Remove and Retry change the selected job (not the one
// converting). Jobs added to the queue while the window is open show at its next refresh and
// are converted in turn.
//
// Neither window is modal: the main window stays usable while the queue converts (another
// disc can be loaded and its titles added). Closing this window only hides it; the conversion
// window cancels. Before the program ends, StopRun asks and stops a queue converting.
//
// Threads: user-interface thread only.
#pragma once

#include <QPointer>

#include <functional>
#include <memory>

#include "convert/QueueRun.h"
#include "ui/CConverDlg.h"
#include "ui/CSkinDialog.h"

class CMyButton;
class CMyStatic;
class MessageBoxes;
class QTreeWidget;

class CQueueDlg : public CSkinDialog {
    Q_OBJECT

public:
    // Makes the pipeline a run converts through (tests give a scripted one).
    using PipelineFactory = std::function<std::unique_ptr<IEntryPipeline>()>;

    // `queue` and `messages` are borrowed and must outlive the window; `beforeStart` is called
    // before the run starts (the main window stops its preview).
    CQueueDlg(const SkinFiles& skin, ConversionQueue& queue, PipelineFactory makePipeline, MessageBoxes* messages,
              QueueRunSettings settings, std::function<void()> beforeStart = {}, QWidget* owner = nullptr);
    ~CQueueDlg() override;

    // The desktop's services the conversion window uses (the messages are this window's).
    void SetConversionServices(const ConversionServices& services);

    // Draws the queue as it is now (after jobs were added).
    void Refresh();
    // Opens the conversion window over the waiting jobs, or continues a paused run.
    void StartRun();
    bool IsRunning() const { return Run() && !Run()->IsFinished(); }
    // While a job converts: asks whether to stop; true when nothing converts (any more), the
    // job converting cancelled.
    bool StopRun();
    // The run of the conversion window, null while none is open.
    const QueueRun* Run() const;
    CConverDlg* ConversionWindow() const { return m_converting.data(); }

    // For the tests and the end-to-end checks: the rows as shown (title, state, file) and the
    // controls.
    QTreeWidget* List() const { return m_list; }
    QString RowText(int row, int column) const;
    int RowCount() const;
    void SelectRow(int row);
    QString StatusText() const;
    CMyButton* UpButton() const { return m_up; }
    CMyButton* DownButton() const { return m_down; }
    CMyButton* RemoveButton() const { return m_remove; }
    CMyButton* RetryButton() const { return m_retry; }
    CMyButton* StartButton() const { return m_start; }
    CMyButton* PauseButton() const { return m_pause; }
    CMyButton* ContinueButton() const { return m_continue; }

private:
    // The id of the selected job, 0 without one.
    int SelectedJob() const;
    void MoveSelected(int delta);
    void RemoveSelected();
    void RetrySelected();
    void UpdateButtons();

    ConversionQueue& m_queue;
    PipelineFactory m_makePipeline;
    MessageBoxes* m_messages;
    QueueRunSettings m_settings;
    std::function<void()> m_beforeStart;
    ConversionServices m_services;
    std::unique_ptr<IEntryPipeline> m_pipeline;   // the conversion window's; it goes first
    QPointer<CConverDlg> m_converting;
    QString m_completion;                         // the latest run's completion message

    QTreeWidget* m_list = nullptr;
    CMyStatic* m_status = nullptr;
    CMyButton* m_up = nullptr;
    CMyButton* m_down = nullptr;
    CMyButton* m_remove = nullptr;
    CMyButton* m_retry = nullptr;
    CMyButton* m_start = nullptr;
    CMyButton* m_pause = nullptr;
    CMyButton* m_continue = nullptr;
    CMyButton* m_close = nullptr;
};
