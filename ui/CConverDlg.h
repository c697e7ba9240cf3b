// CConverDlg: the conversion window. It draws a ConversionRun and adds nothing to its logic: the
// live preview from the pipeline's "Video Pre" output, "Show Preview", the bars of the current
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
// file being written closed and playable up to where it got.
//
// Threads: user-interface thread, except the `wake` the run is given (any thread).
#pragma once

#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <memory>

#include "convert/ConversionRun.h"
#include "ui/CSkinDialog.h"

class CCountdownDlg;
class CMsgDlg;
class CMyButton;
class CMyCheckBox;
class CMyProgressCtrl;
class CMyStatic;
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
    ~CConverDlg() override;

    const ConversionRun& Run() const { return *m_run; }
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
    // The line of the subtitles read into text ("" while the run reads none); its tooltip
    // holds it in full and what the reading warned of.
    QString TextReadingText() const;
    QString TextReadingTip() const;
    // The windows shown at the end (null when not shown).
    CCountdownDlg* Countdown() const { return m_countdown; }
    CMsgDlg* Completion() const { return m_completion; }

public slots:
    // Asks before cancelling a run that converts; otherwise closes.
    void reject() override;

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

    void Wake();
    void PumpRun();
    void OnTimer();
    void Refresh();
    void OnPause();
    void OnContinue();
    void OnCancel();
    void OnShowPreview(bool on);
    // Draws how far the subtitles read into text have got, and their warnings.
    void ShowTextReading();
    void Ending();
    void AfterCountdown(bool shutDown);
    void ShowCompletion();
    void Notify();
    int FilesWritten() const;
    // One line a title that failed or lost parts, in run order, for the completion message.
    QStringList OutcomeLines() const;

    ConversionServices m_services;
    DeferredShutdown m_deferredShutdown;
    std::unique_ptr<ConversionRun> m_run;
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
