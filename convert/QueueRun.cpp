/*
 * Runs queued jobs one at a time. Start and each finished job post a start request through the
 * wake callback; Pump, on the owner's thread, takes the next waiting job, opens its disc in a
 * fresh DiscSession narrowed to that one entry and drives a ConversionRun until it finishes.
 * EndJob then moves the partial output to its final name, sets the job's state, adds up time and
 * losses, and posts the next start. When no job waits, Finish shuts the system down or opens the
 * last folder and reports one completion line built from the counts.
 */
#include "convert/QueueRun.h"

#include <algorithm>
#include <filesystem>

#include "convert/OutputNames.h"
#include "titles/DiscSession.h"
#include "titles/TitleTexts.h"

QueueRun::QueueRun(ConversionQueue& queue, IEntryPipeline& pipeline, QueueRunSettings settings,
                   std::function<void()> wake, MessageFunction showMessage, ISystemShutdown* shutdown,
                   IShellOpen* shell, RunClock clock)
    : m_queue(queue),
      m_pipeline(pipeline),
      m_settings(std::move(settings)),
      m_wake(std::move(wake)),
      m_showMessage(std::move(showMessage)),
      m_shutdown(shutdown),
      m_shell(shell),
      m_clock(std::move(clock))
{
}

QueueRun::~QueueRun()
{
    // A run destroyed while a job converts (the program ends) leaves that job converting in
    // the file: it is offered for resuming at the next start.
    m_run.reset();
    // The session goes after the run, which was built on a reference to it.
    m_session.reset();
}

QueueRun::State QueueRun::GetState() const
{
    return m_state;
}

// Only sets a flag and wakes the owner; the job starts in the next Pump, never inside the call
// that posted it.
void QueueRun::Post()
{
    m_startPending = true;
    if (m_wake)
        m_wake();
}

void QueueRun::Start()
{
    if (m_state != State::Idle)
        return;
    m_state = State::Running;
    Post();
}

void QueueRun::Pump()
{
    // A pending start goes first; a run that ends in this Pump ends its job, and that posts the
    // next start.
    if (m_startPending && !IsFinished()) {
        m_startPending = false;
        StartJob();
    }
    if (!m_run)
        return;
    m_run->Pump();
    if (m_run->IsFinished())
        EndJob(false);
}

void QueueRun::OnTimer()
{
    if (!m_run)
        return;
    m_run->OnTimer();
    if (m_run->IsFinished()) {
        EndJob(false);
        return;
    }
    if (m_run->IsRunning())
        m_queue.SetFraction(m_currentJob, m_run->EntryFraction());
}

void QueueRun::FailJob(int id, const std::string& why)
{
    const ConversionJob* job = m_queue.Find(id);
    m_queue.SetState(id, JobState::Failed, why);
    ++m_failed;
    if (m_showMessage && job)
        m_showMessage(job->Label() + ": " + why);
}

void QueueRun::StartJob()
{
    // An id of 0 means no job is waiting, so the run finishes.
    const int id = m_queue.NextWaiting();
    if (id == 0) {
        Finish();
        return;
    }
    m_currentJob = id;
    m_jobsRun.push_back(id);
    m_queue.SetState(id, JobState::Converting);
    // The job is copied, so this start works from the values it had now.
    const ConversionJob job = *m_queue.Find(id);
    m_lastFolder = std::filesystem::path(job.output).parent_path().string();

    const std::string ext = FieldText(job.profile.FormatExt);
    m_session = std::make_unique<DiscSession>();
    std::string error;
    // A disc that cannot be opened fails only this job; the next start is still posted.
    if (!m_session->LoadDisc(job.source, ext, &error)) {
        m_session.reset();
        m_currentJob = 0;
        FailJob(id, error.empty() ? "Open DVD error: " + job.source : error);
        Post();
        return;
    }
    const DvdTitleInfo* title = m_session->TitleInfo(job.clip.titleIndex);
    if (!title) {
        m_session.reset();
        m_currentJob = 0;
        FailJob(id, job.source + " has no " + EntryName(job.clip, ""));
        Post();
        return;
    }
    // The job's entry, with the lengths the list gives its title when the job has none.
    TitleEntry entry;
    // The last listed entry with the same title and chapter wins; with none, the entry stays
    // default-built and the lengths come from the job alone.
    for (const TitleEntry& listed : m_session->Entries())
        if (listed.clip.titleIndex == job.clip.titleIndex && listed.clip.chapterIndex == job.clip.chapterIndex)
            entry = listed;
    ClipItem clip = job.clip;
    if (clip.lengthMs <= 0)
        clip.lengthMs = entry.clip.lengthMs;
    // For example, a length of 3,600,000 ms with a trim start of 600,000 gives a trim length of
    // 3,000,000.
    if (clip.trimLengthMs <= 0)
        clip.trimLengthMs = clip.lengthMs - clip.trimStartMs;
    entry.clip = clip;
    entry.checked = true;
    entry.sourceText = EntryName(clip, "");
    entry.outputName = std::filesystem::path(job.output).filename().string();
    // With only this entry in the session, the run converts this job and nothing else.
    m_session->Entries() = {entry};
    // The sound a job left to the disc is its title's first track; no subtitle.
    m_session->SetSelectedAudioStreamId(title->audioCount > 0 ? static_cast<int32_t>(title->audioStreamId[0]) : -1);
    m_session->SetSelectedSubtitleStreamId(kNoStream);

    ConversionRunSettings settings;
    settings.profile = job.profile;
    settings.video = job.video;
    settings.tracks = job.tracks;
    // The run writes to the job's partial path; EndJob later moves that file to the output name.
    settings.outputFolder = std::filesystem::path(job.partial).parent_path().string();
    settings.fileNames[0] = std::filesystem::path(job.partial).filename().string();
    settings.cpuUsagePercent = job.cpuUsagePercent;
    settings.maxLoss = job.maxLoss;
    settings.showPreview = m_settings.showPreview;
    settings.previewSurface = m_settings.previewSurface;
    settings.previewRect = m_settings.previewRect;
    std::error_code ec;
    if (!settings.outputFolder.empty())
        std::filesystem::create_directories(settings.outputFolder, ec);
    // The job's own completion is not the run's: the run tells its own at the end.
    auto forward = [this](const std::string& text) {
        // rfind at position 0 tests for the prefix.
        if (text.rfind("Conversion completed", 0) != 0 && m_showMessage)
            m_showMessage(text);
    };
    // No shutdown and no shell are passed, so a single job never shuts down or opens a folder
    // itself.
    m_run = std::make_unique<ConversionRun>(m_pipeline, *m_session, settings, m_wake, forward, nullptr, nullptr,
                                            m_clock);
    m_run->Start();
    if (m_state == State::Paused)
        m_state = State::Running;
}

// Needs a current run. Its time and losses are added before it is dropped, so the totals keep
// them.
void QueueRun::EndJob(bool stopRun)
{
    const int id = m_currentJob;
    const ConversionJob* job = m_queue.Find(id);
    const bool cancelled = m_run->GetState() == ConversionRun::State::Cancelled;
    m_elapsedBeforeMs += m_run->ElapsedMs();
    m_lostBefore += m_run->LostSeconds();
    const auto& entries = m_run->Entries();
    if (job && !entries.empty()) {
        const ConversionRun::Entry& e = entries.front();
        switch (e.status) {
        case ConversionRun::EntryStatus::Converted: {
            std::string error;
            // CommitOutput returns the path written, or "" with the error.
            const std::string written = CommitOutput(job->partial, job->output, job->replace, &error);
            if (written.empty()) {
                FailJob(id, error);
            } else {
                // Subtitles read into SubRip files beside it go with it.
                for (const std::string& left : CommitSideFiles(job->partial, written, job->replace))
                    if (m_showMessage)
                        m_showMessage("cannot rename " + left + " beside " + written);
                m_queue.SetDone(id, written, e.writtenSeconds, e.lostSeconds,
                                e.HasLosses() ? LossLineText(e.lostSeconds, e.lost) : std::string());
                ++m_done;
                // A bool adds 0 or 1.
                m_lossy += e.HasLosses();
            }
            break;
        }
        case ConversionRun::EntryStatus::Cancelled:
            m_queue.SetState(id, JobState::Cancelled);
            ++m_cancelled;
            break;
        default:
            // No entry status, but the run was cancelled.
            if (cancelled) {  // cancelled before it started
                m_queue.SetState(id, JobState::Cancelled);
                ++m_cancelled;
                break;
            }
            // Failed (the run told why), or never started.
            m_queue.SetState(id, JobState::Failed, e.message.empty() ? "not converted" : e.message);
            ++m_failed;
            break;
        }
    } else if (job) {
        FailJob(id, "not converted");
    }
    m_run.reset();
    m_session.reset();
    m_currentJob = 0;
    if (stopRun) {
        m_state = State::Cancelled;
        return;
    }
    Post();
}

void QueueRun::Finish()
{
    m_state = State::Finished;
    // Shutting down is chosen before opening the folder.
    if (m_settings.shutdownWhenDone || m_settings.afterAction == kShutDownAction) {
        if (m_shutdown)
            m_shutdown->Shutdown();
    } else if (m_settings.openFolderWhenDone && m_shell && !m_lastFolder.empty()) {
        m_shell->OpenFolder(m_lastFolder);
    }
    // Cancelled jobs are not counted as tried: 1 failed and 2 lossy out of 3 tried gives
    // "Conversion completed: 1 of 3 entries failed, 2 with losses".
    const int tried = m_done + m_failed;
    m_completion = "Conversion completed";
    if (m_failed > 0) {
        m_completion += ": " + std::to_string(m_failed) + " of " + std::to_string(tried) +
                        (tried == 1 ? " entry failed" : " entries failed");
        if (m_lossy > 0)
            m_completion += ", " + std::to_string(m_lossy) + " with losses";
    } else if (m_lossy > 0) {
        m_completion += " with losses: " + std::to_string(m_lossy) + " of " + std::to_string(tried) +
                        (tried == 1 ? " entry" : " entries");
    }
    if (m_showMessage)
        m_showMessage(m_completion);
}

void QueueRun::Pause()
{
    if (!m_run)
        return;
    m_run->Pause();
    m_state = m_run->IsPaused() ? State::Paused : State::Running;
}

void QueueRun::Continue()
{
    if (!m_run)
        return;
    m_run->Continue();
    m_state = m_run->IsPaused() ? State::Paused : State::Running;
}

void QueueRun::CancelJob()
{
    if (IsFinished() || !m_run)
        return;
    m_run->Cancel();
    // EndJob(false) posts the next start, so the queue goes on after this job.
    EndJob(false);
    // A job cancelled while paused does not leave the next one paused.
    m_state = State::Running;
}

void QueueRun::Cancel()
{
    if (IsFinished())
        return;
    // The pending start is dropped, so Pump starts no further job; the state becomes Cancelled
    // even with no job running.
    m_startPending = false;
    if (m_run) {
        m_run->Cancel();
        EndJob(true);
    }
    m_state = State::Cancelled;
}

void QueueRun::SetShowPreview(bool on)
{
    m_settings.showPreview = on;
    if (m_run)
        m_run->SetShowPreview(on);
}

double QueueRun::JobFraction() const
{
    return m_run ? m_run->EntryFraction() : 0.0;
}

double QueueRun::TotalFraction() const
{
    int waiting = 0;
    for (const ConversionJob& job : m_queue.Jobs())
        waiting += job.state == JobState::Waiting;
    const int finished = m_done + m_failed + m_cancelled;
    const int total = finished + waiting + (m_currentJob ? 1 : 0);
    // For example, 2 finished, the current job at 0.5 and 1 waiting give (2 + 0.5) / 4 = 0.625; an
    // empty queue counts as 1.
    return total > 0 ? std::clamp((finished + JobFraction()) / total, 0.0, 1.0) : 1.0;
}

int QueueRun::JobNumber() const
{
    return m_done + m_failed + m_cancelled + (m_currentJob ? 1 : 0);
}

int QueueRun::JobCount() const
{
    int waiting = 0;
    for (const ConversionJob& job : m_queue.Jobs())
        waiting += job.state == JobState::Waiting;
    return m_done + m_failed + m_cancelled + (m_currentJob ? 1 : 0) + waiting;
}

int64_t QueueRun::ElapsedMs() const
{
    return m_elapsedBeforeMs + (m_run ? m_run->ElapsedMs() : 0);
}

std::string QueueRun::ElapsedText() const
{
    // Milliseconds times 10,000 give the 100 ns units RunTimeText takes.
    return RunTimeText(ElapsedMs() * 10000);
}

std::string QueueRun::RemainingText() const
{
    const double fraction = TotalFraction();
    const int64_t elapsed = ElapsedMs();
    if (IsFinished())
        return RunTimeText(0);
    // No estimate before any progress or within the first 100 ms.
    if (fraction <= 0 || elapsed <= 100)
        return "--:--:--";
    // Remaining = elapsed * (1 - fraction) / fraction, rounded: 60,000 ms at 0.25 gives 180,000
    // ms.
    const auto remaining = static_cast<int64_t>((1 - fraction) * static_cast<double>(elapsed) / fraction + 0.5);
    return RunTimeText(remaining * 10000);
}

double QueueRun::LostSeconds() const
{
    return m_lostBefore + (m_run ? m_run->LostSeconds() : 0);
}
