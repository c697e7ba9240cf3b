// ConversionDriver: what the conversion window draws and drives, the same way for the two
// things it converts: the checked titles of the loaded disc (TitleRunDriver, over a
// ConversionRun) and the queue's jobs across discs (QueueRunDriver, ui/QueueDriver.h, over a
// QueueRun). The window keeps one rule for both: it pumps, samples and asks; the driver says
// what the bars, the times, the lines and the completion message hold.
//
// Threads: the window's thread only (the run inside may be woken from any thread through the
// `wake` it was given).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "convert/ConversionRun.h"

class QueueRun;

class ConversionDriver {
public:
    using State = ConversionRun::State;

    virtual ~ConversionDriver() = default;

    virtual void Start() = 0;
    virtual void Pump() = 0;
    virtual void OnTimer() = 0;
    virtual void Pause() = 0;
    virtual void Continue() = 0;
    // Stops everything: the title (or job) in turn is cancelled and the run ends.
    virtual void Cancel() = 0;
    virtual void SetShowPreview(bool on) = 0;
    virtual void SetShutdownWhenDone(bool on) = 0;
    virtual void SetOpenFolderWhenDone(bool on) = 0;

    virtual State GetState() const = 0;
    bool IsPaused() const { return GetState() == State::Paused; }
    bool IsFinished() const { return GetState() == State::Finished || GetState() == State::Cancelled; }
    virtual bool StartPending() const = 0;
    // Nothing to convert (no title checked, no job waiting), and the line that says so.
    virtual bool Empty() const = 0;
    virtual std::string EmptyText() const = 0;
    // Something converts or is about to (closing the window asks first).
    virtual bool Converting() const = 0;

    // The conversion of the title in turn (null between a queue's jobs).
    virtual const ConversionRun* EntryRun() const = 0;
    // The queue run, or null for the titles of one disc.
    virtual const QueueRun* Queue() const { return nullptr; }

    // The file the title in turn is written into ("" without one), where it stands among the
    // run's ("Title 2 of 3", "Job 2 of 5"; "" without one) and what the converted length is of
    // ("" for the current file, a job's title and disc otherwise).
    virtual std::string EntryName() const = 0;
    virtual std::string CountText() const = 0;
    virtual std::string EntryLabel() const { return {}; }
    // 0..1000
    virtual int EntryProgress() const = 0;
    virtual int TotalProgress() const = 0;
    virtual double TotalFraction() const = 0;
    virtual std::string ElapsedText() const = 0;
    virtual std::string RemainingText() const = 0;
    virtual std::string ConvertedLengthText() const = 0;
    virtual double LostSeconds() const = 0;

    virtual int ConvertedCount() const = 0;
    virtual int FailedCount() const = 0;
    virtual int LossyCount() const = 0;
    virtual int FilesWritten() const = 0;
    // "name: why" of the latest failure; "" without one.
    virtual std::string LastFailure() const = 0;
    // The completion message's list, one "name: what became of it" line each (empty: the plain
    // message).
    virtual std::vector<std::string> OutcomeLines() const = 0;

    // Whether the title in turn can be cancelled alone while the run goes on (a queue's job).
    virtual bool CancelsOneAlone() const { return false; }
    virtual void CancelEntry() {}
};

// The checked titles of the loaded disc, one after another (the run Start begins).
class TitleRunDriver : public ConversionDriver {
public:
    explicit TitleRunDriver(std::unique_ptr<ConversionRun> run) : m_run(std::move(run)) {}

    const ConversionRun& Run() const { return *m_run; }

    void Start() override { m_run->Start(); }
    void Pump() override { m_run->Pump(); }
    void OnTimer() override { m_run->OnTimer(); }
    void Pause() override { m_run->Pause(); }
    void Continue() override { m_run->Continue(); }
    void Cancel() override { m_run->Cancel(); }
    void SetShowPreview(bool on) override { m_run->SetShowPreview(on); }
    void SetShutdownWhenDone(bool on) override { m_run->SetShutdownWhenDone(on); }
    void SetOpenFolderWhenDone(bool on) override { m_run->SetOpenFolderWhenDone(on); }

    State GetState() const override { return m_run->GetState(); }
    bool StartPending() const override { return m_run->StartPending(); }
    bool Empty() const override { return m_run->Entries().empty(); }
    std::string EmptyText() const override { return "No title is checked: there is nothing to convert."; }
    bool Converting() const override;
    const ConversionRun* EntryRun() const override { return m_run.get(); }
    std::string EntryName() const override;
    std::string CountText() const override;
    int EntryProgress() const override { return m_run->EntryProgress(); }
    int TotalProgress() const override { return m_run->TotalProgress(); }
    double TotalFraction() const override { return m_run->TotalFraction(); }
    std::string ElapsedText() const override { return m_run->ElapsedText(); }
    std::string RemainingText() const override { return m_run->RemainingText(); }
    std::string ConvertedLengthText() const override { return m_run->ConvertedLengthText(); }
    double LostSeconds() const override { return m_run->LostSeconds(); }
    int ConvertedCount() const override { return m_run->ConvertedCount(); }
    int FailedCount() const override { return m_run->FailedCount(); }
    int LossyCount() const override { return m_run->LossyCount(); }
    int FilesWritten() const override;
    std::string LastFailure() const override;
    std::vector<std::string> OutcomeLines() const override;

private:
    std::unique_ptr<ConversionRun> m_run;
};
