// QueueRunDriver: the conversion window over the queue's jobs. The job in turn is drawn from
// its own ConversionRun (its file, its bar, its converted length, its preview); the totals
// from the QueueRun (the whole run's bar, elapsed and remaining time, "Job 2 of 5"); the
// completion message lists every job the run took with what became of it. Cancel can take the
// job in turn alone (the next one starts) or the whole run (the jobs not started keep waiting).
//
// Threads: the window's thread only.
#pragma once

#include "convert/QueueRun.h"
#include "ui/ConversionDriver.h"

class QueueRunDriver : public ConversionDriver {
public:
    // `queue` is borrowed (the run changes its jobs' states) and must outlive the driver.
    QueueRunDriver(const ConversionQueue& queue, std::unique_ptr<QueueRun> run)
        : m_queue(queue), m_run(std::move(run))
    {
    }

    void Start() override { m_run->Start(); }
    void Pump() override { m_run->Pump(); }
    void OnTimer() override { m_run->OnTimer(); }
    void Pause() override { m_run->Pause(); }
    void Continue() override { m_run->Continue(); }
    void Cancel() override { m_run->Cancel(); }
    void SetShowPreview(bool on) override { m_run->SetShowPreview(on); }
    void SetShutdownWhenDone(bool on) override { m_run->SetShutdownWhenDone(on); }
    void SetOpenFolderWhenDone(bool on) override { m_run->SetOpenFolderWhenDone(on); }

    State GetState() const override;
    bool StartPending() const override { return m_run->StartPending(); }
    bool Empty() const override { return m_run->IsFinished() && m_run->JobsRun().empty(); }
    std::string EmptyText() const override { return "No job is waiting: there is nothing to convert."; }
    bool Converting() const override { return m_run->GetState() != QueueRun::State::Idle && !m_run->IsFinished(); }
    const ConversionRun* EntryRun() const override { return m_run->CurrentRun(); }
    const QueueRun* Queue() const override { return m_run.get(); }
    std::string EntryName() const override;
    std::string CountText() const override;
    std::string EntryLabel() const override;
    int EntryProgress() const override;
    int TotalProgress() const override;
    double TotalFraction() const override { return m_run->TotalFraction(); }
    std::string ElapsedText() const override { return m_run->ElapsedText(); }
    std::string RemainingText() const override { return m_run->RemainingText(); }
    std::string ConvertedLengthText() const override;
    double LostSeconds() const override { return m_run->LostSeconds(); }
    int ConvertedCount() const override { return m_run->DoneCount(); }
    int FailedCount() const override { return m_run->FailedCount(); }
    int LossyCount() const override { return m_run->LossyCount(); }
    int FilesWritten() const override { return m_run->DoneCount(); }
    std::string LastFailure() const override;
    std::vector<std::string> OutcomeLines() const override;
    bool CancelsOneAlone() const override { return true; }
    void CancelEntry() override { m_run->CancelJob(); }

private:
    const ConversionJob* CurrentJob() const { return m_queue.Find(m_run->CurrentJob()); }

    const ConversionQueue& m_queue;
    std::unique_ptr<QueueRun> m_run;
};
