// QueueRun: converts the waiting jobs of a ConversionQueue one after another, across discs:
// each job opens its own source, converts its title through a one-entry ConversionRun into
// the job's partial file, and that file is renamed to the job's output once it is complete
// (never over a file that is there unless the job says so: " (2)" is taken then). Every
// change of a job's state is saved in the queue's file at once.
//
// The conversion window and `zaderoza-cli batch` draw what they show from it: the job in
// turn and its ConversionRun (bars, times, losses), and the jobs' states in the queue.
//
// Driven like ConversionRun, on ONE thread: Start() once; Pump() whenever `wake` was called;
// OnTimer() about every 200 ms; Pause(), Continue(), CancelJob(), Cancel() from the user. `wake` may be
// called from any thread and must only post a call of Pump() to the driving thread. Jobs may
// be added, moved and removed in the queue between the calls (not the converting one).
//
// States: Idle -> (Start) running <-> paused ... -> Finished (no job waits any more);
// CancelJob: the job in turn becomes cancelled and the next one starts; Cancel from any state
// -> Cancelled (the job in turn becomes cancelled, the jobs not started keep waiting).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/ConversionQueue.h"
#include "convert/ConversionRun.h"

struct QueueRunSettings {
    std::string afterAction;          // the preference's after-conversion action text
    bool shutdownWhenDone = false;
    bool openFolderWhenDone = false;
    bool showPreview = true;
    IVideoSurface* previewSurface = nullptr;  // borrowed; none: no preview
    ZRect previewRect{86, 78, 408, 320};
};

class QueueRun {
public:
    enum class State { Idle, Running, Paused, Finished, Cancelled };

    // `queue`, `pipeline`, `shutdown` and `shell` are borrowed and must outlive the run.
    QueueRun(ConversionQueue& queue, IEntryPipeline& pipeline, QueueRunSettings settings, std::function<void()> wake,
             MessageFunction showMessage, ISystemShutdown* shutdown = nullptr, IShellOpen* shell = nullptr,
             RunClock clock = {});
    ~QueueRun();
    QueueRun(const QueueRun&) = delete;
    QueueRun& operator=(const QueueRun&) = delete;

    // Posts the start of the first waiting job (the run finishes at once without one).
    void Start();
    // Starts the job in turn when one was posted, and moves the job's conversion on.
    void Pump();
    void OnTimer();
    void Pause();
    void Continue();
    // Cancels the job in turn (it becomes cancelled; its partial file stays) and goes on with
    // the next waiting job (the run finishes without one).
    void CancelJob();
    // Cancels the job in turn (as CancelJob) and ends the run; the other jobs keep waiting.
    void Cancel();
    void SetShowPreview(bool on);
    void SetShutdownWhenDone(bool on) { m_settings.shutdownWhenDone = on; }
    void SetOpenFolderWhenDone(bool on) { m_settings.openFolderWhenDone = on; }

    State GetState() const;
    bool IsFinished() const { return m_state == State::Finished || m_state == State::Cancelled; }
    // The start of the next job is posted and not yet done.
    bool StartPending() const { return m_startPending; }
    // The job converting, or 0 between jobs.
    int CurrentJob() const { return m_currentJob; }
    // The conversion of the job in turn (null between jobs).
    const ConversionRun* CurrentRun() const { return m_run.get(); }
    // 0..1 of the job in turn, and of what this run has to convert (jobs done by it and jobs
    // waiting, counted alike).
    double JobFraction() const;
    double TotalFraction() const;
    // The job in turn counted among this run's jobs (1-based; the jobs it ended, then this one),
    // and how many jobs this run has (ended, in turn and waiting); "job 2 of 5".
    int JobNumber() const;
    int JobCount() const;
    // The jobs this run started, in the order it started them (ids).
    const std::vector<int>& JobsRun() const { return m_jobsRun; }
    // Running time of the whole run, pauses and the time between jobs left out; the time left
    // estimated from it and TotalFraction(); "--:--:--" while nothing can be estimated.
    int64_t ElapsedMs() const;
    std::string ElapsedText() const;
    std::string RemainingText() const;
    // Seconds the damaged discs took from this run's jobs so far (the job in turn included).
    double LostSeconds() const;
    // Jobs this run finished, failed, finished with losses, or cancelled.
    int DoneCount() const { return m_done; }
    int FailedCount() const { return m_failed; }
    int LossyCount() const { return m_lossy; }
    int CancelledCount() const { return m_cancelled; }
    const std::string& CompletionMessage() const { return m_completion; }

private:
    void Post();
    void StartJob();
    // Records how the job in turn ended; `stopRun`: the run ends with it (Cancel).
    void EndJob(bool stopRun);
    void FailJob(int id, const std::string& why);
    void Finish();

    ConversionQueue& m_queue;
    IEntryPipeline& m_pipeline;
    QueueRunSettings m_settings;
    std::function<void()> m_wake;
    MessageFunction m_showMessage;
    ISystemShutdown* m_shutdown;
    IShellOpen* m_shell;
    RunClock m_clock;

    State m_state = State::Idle;
    bool m_startPending = false;
    int m_currentJob = 0;
    // The job's disc and conversion; the run borrows the session, so it goes first.
    std::unique_ptr<DiscSession> m_session;
    std::unique_ptr<ConversionRun> m_run;
    int m_done = 0, m_failed = 0, m_lossy = 0, m_cancelled = 0;
    std::vector<int> m_jobsRun;
    int64_t m_elapsedBeforeMs = 0;  // running time of the jobs ended
    double m_lostBefore = 0;        // seconds lost in the jobs ended
    std::string m_lastFolder;  // the output folder of the latest job
    std::string m_completion;
};
