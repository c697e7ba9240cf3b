/*
 * Maps a QueueRun and its ConversionQueue onto the queries the conversion window makes. Per-job
 * values come from the current job's ConversionRun, or from the queue record found by the run's
 * current job id. Totals come from the QueueRun. Outcome texts walk the ids the run has taken and
 * look each one up in the queue again, so they show the jobs' latest states.
 */
#include "ui/QueueDriver.h"

#include <cmath>
#include <filesystem>

ConversionDriver::State QueueRunDriver::GetState() const
{
    switch (m_run->GetState()) {
    case QueueRun::State::Idle: return State::Idle;
    case QueueRun::State::Running: return State::Running;
    case QueueRun::State::Paused: return State::Paused;
    case QueueRun::State::Finished: return State::Finished;
    case QueueRun::State::Cancelled: return State::Cancelled;
    }
    // Reached only if the run reports a state outside the listed ones.
    return State::Idle;
}

std::string QueueRunDriver::EntryName() const
{
    const ConversionJob* job = CurrentJob();
    // The output's file name alone: "/videos/a.mp4" gives "a.mp4". Empty when no job is current.
    return job ? std::filesystem::path(job->output).filename().string() : std::string();
}

std::string QueueRunDriver::CountText() const
{
    if (!m_run->CurrentJob())
        return {};
    return "Job " + std::to_string(m_run->JobNumber()) + " of " + std::to_string(m_run->JobCount());
}

std::string QueueRunDriver::EntryLabel() const
{
    const ConversionJob* job = CurrentJob();
    return job ? job->Label() : std::string();
}

int QueueRunDriver::EntryProgress() const
{
    // A finished run reports the full 1000 even though no job is current any more.
    if (m_run->GetState() == QueueRun::State::Finished)
        return 1000;
    const ConversionRun* run = m_run->CurrentRun();
    return run ? run->EntryProgress() : 0;
}

int QueueRunDriver::TotalProgress() const
{
    // A fraction of 0.4567 rounds to 457.
    return static_cast<int>(std::lround(m_run->TotalFraction() * 1000));
}

std::string QueueRunDriver::ConvertedLengthText() const
{
    const ConversionRun* run = m_run->CurrentRun();
    // With no current run, two zero run times are joined by a slash.
    return run ? run->ConvertedLengthText() : RunTimeText(0) + "/" + RunTimeText(0);
}

std::string QueueRunDriver::LastFailure() const
{
    // Overwritten on each match, so the result is the last failed job in run order; empty when
    // none failed.
    std::string last;
    for (int id : m_run->JobsRun()) {
        const ConversionJob* job = m_queue.Find(id);
        if (job && job->state == JobState::Failed)
            last = job->Label() + ": " + job->message;
    }
    return last;
}

std::vector<std::string> QueueRunDriver::OutcomeLines() const
{
    // Every job the run took, in the order it took them; "Title_01 of WEDDING: Done".
    std::vector<std::string> lines;
    for (int id : m_run->JobsRun()) {
        if (const ConversionJob* job = m_queue.Find(id))
            lines.push_back(job->Label() + ": " + job->StateText());
    }
    return lines;
}
