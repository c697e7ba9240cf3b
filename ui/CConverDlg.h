// CConverDlg: the conversion window. It draws a ConversionRun (the checked titles of the loaded
// disc) or a QueueRun (the queue's jobs, across discs) through a ConversionDriver and adds
// nothing to their logic: the live preview from the pipeline's "Video Pre" output, "Show Preview", the bars of the current
// file and of the whole run with their percentages, the elapsed and remaining times, the
// converted length, a warning line under the bars when a damaged disc has taken parts of the
// titles, a line of how far subtitles read into text have got (and what they skipped),
// Pause/Continue/Cancel and the two after-conversion check boxes. When the run ends it
// tells the desktop (a notification when the window is not in front), counts down before a
// shut-down the run asked for, and shows the completion message, which lists the titles that
// failed and why, and those converted with losses and what they lost.
//
// The window is modal but never blocks streaming: the run's pipeline streams on its own threads
// and its `wake` only posts a queued call to this window's thread, where the run is pumped.
// Pumping is never re-entered: a message box opened from inside a pump (a pipeline that cannot
// be built) keeps the event loop turning, and the pumps it would start are done after it.
//
// Closing the window while the run converts asks first; Cancel stops at once. Both leave the
// file being written closed and playable up to where it got. Over a queue both ask whether to
// cancel the job in turn alone (the next one starts) or to stop the queue (the jobs not started
// keep waiting); the cancelled job's state is "cancelled" in the queue.
//
// Threads: user-interface thread, except the `wake` the run is given (any thread).
#pragma once

#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <memory>

#include "convert/ConversionRun.h"
#include "convert/QueueRun.h"
#include "ui/CSkinDialog.h"

class CCountdownDlg;
class CMsgDlg;
class CMyButton;
class CMyCheckBox;
class CMyProgressCtrl;
class CMyStatic;
class ConversionDriver;
class IDesktopNotifier;
class ITaskProgress;
class MessageBoxes;
class VideoSurfaceWidget;

// What the window needs besides the run; every pointer is borrowed and may be null (the
// service is then not used).
struct ConversionServices {
    MessageBoxes* messages = nullptr;        // the question before closing
    ISystemShutdown* shutdown = nullptr;     // after the countdown
    IShellOpen* shell = nullptr;             // "Open output folder when conversion completed"
    IDesktopNotifier* notifier = nullptr;    // a run that ends unseen
    ITaskProgress* taskProgress = nullptr;   // the whole run's progress on the task list
    RunClock clock;                          // the run's clock (tests)
    int countdownSeconds = 30;
    int countdownTickMs = 1000;              // one second of the countdown (tests)
};

class CConverDlg : public CSkinDialog {
    Q_OBJECT

public:
    // `pipeline` and `session` are borrowed and must outlive the window; `settings` as the run
    // takes them (the preview surface is this window's).
    CConverDlg(const SkinFiles& skin, IEntryPipeline& pipeline, DiscSession& session, ConversionRunSettings settings,
               const ConversionServices& services, QWidget* owner = nullptr);
    // Over the waiting jobs of `queue`, each opening its own disc; `pipeline` and `queue` are
    // borrowed and must outlive the window.
    CConverDlg(const SkinFiles& skin, IEntryPipeline& pipeline, ConversionQueue& queue, QueueRunSettings settings,
               const ConversionServices& services, QWidget* owner = nullptr);
    ~CConverDlg() override;

    // The run of the checked titles (not over a queue).
    const ConversionRun& Run() const;
    // The queue run (null over the checked titles).
    const QueueRun* Queue() const;
    // True while the window leads the user through the end of the run (countdown, message).
    bool IsEnding() const { return m_ending; }
    // True when the countdown ran out and the shut-down was asked for.
    bool ShutdownRequested() const { return m_shutdownAsked; }

    // The controls, for the tests and the end-to-end checks.
    CMyButton* PauseButton() const { return m_pause; }
    CMyButton* ContinueButton() const { return m_continue; }
    CMyButton* CancelButton() const { return m_cancel; }
    CMyButton* CloseButton() const { return m_close; }
    CMyCheckBox* PreviewCheck() const { return m_showPreview; }
    CMyCheckBox* ShutdownCheck() const { return m_shutdownCheck; }
    CMyCheckBox* OpenFolderCheck() const { return m_openFolderCheck; }
    CMyProgressCtrl* EntryBar() const { return m_entryBar; }
    CMyProgressCtrl* TotalBar() const { return m_totalBar; }
    VideoSurfaceWidget* Preview() const { return m_preview; }
    QString ElapsedText() const;
    QString RemainingText() const;
    QString ConvertedLengthText() const;
    QString StatusText() const;
    QString TitleText() const;
    // The warning line ("" while nothing was lost).
    QString DamageText() const;
    // "Title 2 of 3", "Job 2 of 5".
    QString CountText() const;
    // The line of the subtitles read into text ("" while the run reads none); its tooltip
    // holds it in full and what the reading warned of.
    QString TextReadingText() const;
    QString TextReadingTip() const;
    // The windows shown at the end (null when not shown).
    CCountdownDlg* Countdown() const { return m_countdown; }
    CMsgDlg* Completion() const { return m_completion; }

signals:
    // The window drew the run anew (its state, the jobs' states of a queue may have changed).
    void Refreshed();

public slots:
    // Asks before cancelling a run that converts; otherwise closes.
    void reject() override;
    // Pause and Continue, as the buttons (the queue window's buttons too).
    void OnPause();
    void OnContinue();
    // Cancels the whole run at once and closes.
    void CancelAll();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Stands in for the shut-down during the run's finish: the window counts down first.
    class DeferredShutdown : public ISystemShutdown {
    public:
        bool Shutdown() override
        {
            requested = true;
            return true;
        }
        bool requested = false;
    };

    // The controls, before the run is made.
    CConverDlg(const SkinFiles& skin, const ConversionServices& services, bool shutdownWhenDone,
               bool openFolderWhenDone, QWidget* owner);
    // The preview rectangle a run draws into.
    static ZRect PreviewRect();
    void Wake();
    void PumpRun();
    void OnTimer();
    void Refresh();
    // Cancel: over a queue, the job in turn alone or the whole queue, as the user answers.
    void OnCancel();
    void OnShowPreview(bool on);
    // Draws how far the subtitles read into text have got, and their warnings.
    void ShowTextReading();
    void Ending();
    void AfterCountdown(bool shutDown);
    void ShowCompletion();
    void Notify();

    ConversionServices m_services;
    DeferredShutdown m_deferredShutdown;
    std::unique_ptr<ConversionDriver> m_run;
    QTimer m_timer;
    std::atomic<bool> m_pumpPosted{false};
    bool m_inPump = false;
    bool m_pumpAgain = false;
    bool m_started = false;
    bool m_ending = false;
    bool m_shutdownAsked = false;
    QString m_lastNote;
    QPointer<QWidget> m_owner;   // its title shows the run's percentage while it runs
    QString m_ownerTitle;

    VideoSurfaceWidget* m_preview = nullptr;
    CMyStatic* m_title = nullptr;
    CMyStatic* m_entryCount = nullptr;
    CMyStatic* m_convertedLengthLabel = nullptr;
    CMyStatic* m_convertedLength = nullptr;
    CMyStatic* m_elapsed = nullptr;
    CMyStatic* m_remaining = nullptr;
    CMyStatic* m_status = nullptr;
    CMyStatic* m_damage = nullptr;
    CMyStatic* m_textReading = nullptr;
    CMyProgressCtrl* m_entryBar = nullptr;
    CMyProgressCtrl* m_totalBar = nullptr;
    CMyCheckBox* m_showPreview = nullptr;
    CMyCheckBox* m_shutdownCheck = nullptr;
    CMyCheckBox* m_openFolderCheck = nullptr;
    CMyButton* m_pause = nullptr;
    CMyButton* m_continue = nullptr;
    CMyButton* m_cancel = nullptr;
    CMyButton* m_close = nullptr;
    CCountdownDlg* m_countdown = nullptr;
    CMsgDlg* m_completion = nullptr;
};
