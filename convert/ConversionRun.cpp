/*
 * Converts the checked titles of a disc session one at a time through an IEntryPipeline, writing
 * each into its own file or, when merging, all into the first one's file. Start builds the entry
 * list and posts a start; the owner calls Pump after the wake callback, which starts the pending
 * entry (planning video and tracks only when a new file opens) and drains graph events.
 * Completion, abort, timer-detected damage or a failed open or build all go through EndEntry,
 * which measures what was written and lost, closes a non-merged file, and then posts the next
 * entry or calls Finish. Elapsed time is kept per entry as m_pausedMs plus the span since
 * m_startTick while running.
 */
#include "convert/ConversionRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "convert/ConversionPipeline.h"
#include "graph/Interfaces.h"
#include "titlegraph/StreamChoice.h"
#include "titles/TitleTexts.h"

namespace {

// The default RunClock; only differences between readings are used, since the steady clock's epoch
// is unspecified.
int64_t SteadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Takes 100 ns units and clamps negatives to zero; e.g. 36,610,000,000 units are 3661 s, giving
// "01:01:01". Hours do not wrap, so 100 hours print as "100:00:00".
std::string RunTimeText(int64_t time100ns)
{
    const int64_t s = time100ns < 0 ? 0 : time100ns / 10000000;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>((s / 60) % 60), static_cast<long long>(s % 60));
    return text;
}

// Works on a copy of the settings. A stream copy drops every video option back to its default and
// turns both field choices off. A kept-source profile with video keeps the source frame rate and
// turns anamorphic on when the profile keeps the sample aspect, never turning it off.
ConversionRunSettings WithProfileDefaults(ConversionRunSettings settings)
{
    const FormatProfile& profile = settings.profile;
    if (IsStreamCopy(profile)) {
        // The pictures pass untouched: nothing to analyse, crop, scale or re-time.
        settings.video = OutputVideoOptions{};
        settings.video.deinterlace = FieldChoice::Off;
        settings.video.detelecine = FieldChoice::Off;
    } else if (profile.KeepSource && profile.VideoEnabled) {
        settings.video.anamorphic = settings.video.anamorphic || KeepsSampleAspect(profile);
        settings.video.sourceFrameRate = true;
    }
    return settings;
}

// The settings pass through WithProfileDefaults once here, so m_settings always holds the adjusted
// video options. A null clock falls back to SteadyNowMs. The pipeline and the session are held by
// reference.
ConversionRun::ConversionRun(IEntryPipeline& pipeline, DiscSession& session, ConversionRunSettings settings,
                             std::function<void()> wake, MessageFunction showMessage, ISystemShutdown* shutdown,
                             IShellOpen* shell, RunClock clock)
    : m_pipeline(pipeline),
      m_session(session),
      m_settings(WithProfileDefaults(std::move(settings))),
      m_wake(std::move(wake)),
      m_showMessage(std::move(showMessage)),
      m_shutdown(shutdown),
      m_shell(shell),
      m_clock(clock ? std::move(clock) : RunClock(SteadyNowMs))
{
}

// A run destroyed before finishing, with a file open or an entry under way, stops and releases the
// pipeline and closes its output.
ConversionRun::~ConversionRun()
{
    if (!IsFinished() && (m_outputOpen || m_current >= 0)) {
        m_pipeline.Stop();
        m_pipeline.ReleaseAll();
        if (m_outputOpen)
            m_pipeline.CloseOutput();
    }
}

// Each checked session item becomes an Entry; unchecked items are skipped but keep their list
// index in listIndex. Shared picture settings, when present, are written into each checked clip in
// the session itself.
void ConversionRun::Start()
{
    m_entries.clear();
    int64_t totalMs = 0;
    std::string mergedFile;
    auto& list = m_session.Entries();
    for (size_t i = 0; i < list.size(); ++i) {
        TitleEntry& item = list[i];
        if (!item.checked)
            continue;
        if (m_session.SharedPictureSettings())
            item.clip.picture = *m_session.SharedPictureSettings();
        Entry e;
        e.listIndex = static_cast<int>(i);
        e.name = item.outputName;
        // A name given in fileNames for this list index wins over the item's own output name;
        // either is joined to the output folder.
        const auto named = m_settings.fileNames.find(e.listIndex);
        e.file = (std::filesystem::path(m_settings.outputFolder) /
                  (named != m_settings.fileNames.end() ? named->second : item.outputName))
                     .string();
        // Merging gives every entry the first checked entry's file.
        if (m_settings.merge) {
            if (mergedFile.empty())
                mergedFile = e.file;
            e.file = mergedFile;
        }
        e.lengthMs = item.clip.trimLengthMs;
        totalMs += e.lengthMs;
        m_entries.push_back(std::move(e));
    }
    // The base of the total bar: e.g. trims of 90,000 ms and 30,000 ms make 120 s.
    m_totalSeconds = static_cast<double>(totalMs) / 1000.0;
    m_doneSeconds = 0;
    m_entryBar = m_totalBar = 0;
    m_newFile = true;
    // -1 when nothing is checked, which OnStartEntry then ignores.
    m_current = m_entries.empty() ? -1 : 0;
    Post();
}

// The entry starts on the owner's next Pump rather than inside the caller, which may be EndEntry
// running from event handling.
void ConversionRun::Post()
{
    m_startPending = true;
    if (m_wake)
        m_wake();
}

// Loops because an entry that fails to open or build ends at once and posts the next one. A single
// pump can therefore try several entries until one runs or the run finishes.
void ConversionRun::Pump()
{
    do {
        if (m_startPending)
            OnStartEntry();
        OnGraphEvent();
    } while (m_startPending && !IsFinished());
}

// Resets the per-entry progress before anything can fail, so a failing entry still reports from
// zero. The output is opened only when m_newFile is set: for the first entry, or after a
// non-merged entry closed its file. In merge mode the first title's video and track plan therefore
// serve the whole file.
void ConversionRun::OnStartEntry()
{
    m_startPending = false;
    if (IsFinished() || m_current < 0 || m_current >= static_cast<int>(m_entries.size()))
        return;
    Entry& e = m_entries[m_current];
    ClipItem& clip = m_session.Entries()[e.listIndex].clip;
    e.status = EntryStatus::Converting;
    m_inputEndedAt = -1;
    m_fraction = 0;
    m_entryBar = 0;
    m_position = 0;
    // A duration of 1 keeps the fraction and the length text defined until OnTimer reads the real
    // one.
    m_duration = 1;
    m_pausedMs = 0;
    m_startTick = Now();

    const DvdTitleInfo* entryTitle = m_session.TitleInfo(clip.titleIndex);
    // A title index the session does not know yields an empty title, and the no-sound message
    // below is then left out.
    const DvdTitleInfo title = entryTitle ? *entryTitle : DvdTitleInfo{};
    // The title's field structure and black bands, read before any pipeline reads the disc; an
    // automatic crop lands in the entry.
    std::string setupNote;
    const EntryVideoSetup setup =
        PrepareEntryVideo(m_settings.profile, m_settings.video, m_session.OpenDvdHandle(), title, &clip, &setupNote);
    if (!setupNote.empty() && m_showMessage)
        m_showMessage(e.name + ": " + setupNote);
    m_pipeline.SetFieldProcessing(setup.fields);

    if (m_newFile) {
        std::string note;
        const OutputVideoPlan plan = PlanOutputVideo(m_settings.profile, m_settings.video, m_session.OpenDvdHandle(),
                                                     title, clip, &note, &setup);
        if (!note.empty() && m_showMessage)
            m_showMessage(e.name + ": " + note);
        // The tracks of the file, planned on its first title.
        TrackChoice choice = m_settings.tracks;
        const int32_t selectedAudio = EntryAudioStreamId(clip);
        const int32_t selectedSubtitle = EntrySubtitleStreamId(clip);
        // A profile that keeps every track puts the entry's own choice first.
        const bool allTracks = m_settings.profile.AllTracks != 0;
        // The run's own audio choice wins. Otherwise the entry's stream is used when the title has
        // it, followed by "all" for a profile that keeps every track.
        if (choice.audio.empty() && selectedAudio >= 0 &&
            FindTitleStream(std::to_string(selectedAudio), title.audioStreamId, title.audioLanguage,
                            std::clamp(title.audioCount, 0, kDvdMaxStreams)) >= 0) {
            choice.audio = {std::to_string(selectedAudio)};
            if (allTracks)
                choice.audio.push_back("all");
        }
        if (choice.subtitles.empty() && choice.subtitleMode != SubtitleMode::Forced && EntrySubtitleAsText(clip)) {
            // Read into text: a text track where the container holds one, else a SubRip file
            // beside the output.
            if (IsClosedCaptions(selectedSubtitle)) {
                // Closed captions map to "cc" for CC1 and to "cc3" for any other caption id.
                choice.subtitles = {selectedSubtitle == kClosedCaptionsCC1 ? "cc" : "cc3"};
            } else if (FindTitleStream(std::to_string(selectedSubtitle), title.subtitleStreamId, title.subtitleLanguage,
                                       std::clamp(title.subtitleCount, 0, kDvdMaxStreams)) >= 0) {
                choice.subtitles = {std::to_string(selectedSubtitle)};
                choice.subtitleMode = SubtitleMode::Text;
            }
            // Turns on a SubRip file when the planned container holds no subtitle streams, unless
            // text files are already on.
            if (!choice.subtitles.empty() && !HoldsSubtitleStreams(plan.profile) && !choice.textFiles) {
                choice.textFiles = true;
                if (m_showMessage)
                    m_showMessage(e.name + ": " + ContainerName(plan.profile) +
                                  " files hold no text; the subtitles go into a SubRip file beside it");
            }
        } else if (choice.subtitles.empty() && choice.subtitleMode != SubtitleMode::Forced && selectedSubtitle >= 0 &&
            !(allTracks && HoldsSubtitleStreams(m_settings.profile)) &&
            FindTitleStream(std::to_string(selectedSubtitle), title.subtitleStreamId, title.subtitleLanguage,
                            std::clamp(title.subtitleCount, 0, kDvdMaxStreams)) >= 0) {
            // A stream the entry shows but does not read as text is burnt into the pictures. This
            // is skipped when an all-tracks profile whose container holds subtitles already
            // carries it.
            choice.subtitles = {std::to_string(selectedSubtitle)};
            choice.subtitleMode = SubtitleMode::Burn;
        }
        // A non-empty reason from the track planner ends the entry as OpenFailed before any file
        // exists. m_trackPlan's address goes to the pipeline at 326 and stays in use for every
        // entry written into this file.
        if (const std::string why = PlanOutputTracks(plan.profile, choice, title, &m_trackPlan); !why.empty()) {
            EndEntry(Outcome::OpenFailed, why);
            return;
        }
        for (const std::string& trackNote : m_trackPlan.notes)
            if (m_showMessage)
                m_showMessage(e.name + ": " + trackNote);
        if (m_trackPlan.noSound && entryTitle && m_showMessage)
            m_showMessage(EntryName(clip, "") + " has no sound; its file has the pictures only");
        // Picture settings come from the video plan; whether audio and video are written comes
        // from the track plan, e.g. a title with no sound turns audio off.
        FormatProfile profile = plan.profile;
        profile.AudioEnabled = m_trackPlan.profile.AudioEnabled;
        profile.VideoEnabled = m_trackPlan.profile.VideoEnabled;
        m_pipeline.SetOutputTracks(&m_trackPlan);
        if (!m_pipeline.OpenOutput(e.file, profile, m_settings.cpuUsagePercent, plan.sampleAspect)) {
            const std::string why = m_pipeline.EncoderError();
            EndEntry(Outcome::OpenFailed, "cannot write " + e.file + (why.empty() ? "" : ": " + why));
            return;
        }
        // Following merged entries reuse this open file.
        m_newFile = false;
        m_outputOpen = true;
    }

    // The streams chosen for the run, else the entry's own choice (a title that lacks the
    // chosen stream plays its own first one).
    const TrackChoice& chosen = m_settings.tracks;
    // When the run chose subtitles or forced mode, or the entry reads its subtitle as text, the
    // subtitle to show comes from the track plan. Otherwise it is the entry's own stream.
    const bool ownSubtitles = !chosen.subtitles.empty() || chosen.subtitleMode == SubtitleMode::Forced;
    // A subtitle read into text is not burnt in.
    const int32_t subtitleId = ownSubtitles || EntrySubtitleAsText(clip) ? m_trackPlan.burnSubtitleId
                                                                         : EntrySubtitleStreamId(clip);
    const int32_t audioId = !chosen.audio.empty() ? m_trackPlan.MainAudioId() : EntryAudioStreamId(clip);
    // The wake callback goes to the build as well; the last argument asks for subtitle handling
    // only when a subtitle id is set.
    if (!m_pipeline.Build(m_session.OpenDvdHandle(), clip.titleIndex, clip.chapterIndex, clip, m_wake,
                          subtitleId >= 0)) {
        const std::string why = m_pipeline.BuildError();
        EndEntry(Outcome::BuildFailed, why.empty() ? "cannot build the conversion" : why);
        return;
    }
    if (m_settings.previewSurface)
        m_pipeline.AttachPreview(m_settings.previewSurface, m_settings.previewRect);
    StreamList streams;
    // When the streams cannot be listed, none is enabled here.
    if (m_pipeline.ListStreams(&streams)) {
        for (int32_t index : MatchingSubtitleStreams(streams, subtitleId))
            m_pipeline.EnableStream(index, true);
        for (int32_t index : MatchingAudioStreams(streams, audioId))
            m_pipeline.EnableStream(index, true);
    }
    std::string why;
    std::vector<std::string> notes;
    if (!m_pipeline.ConnectTracks(&why, &notes)) {
        EndEntry(Outcome::BuildFailed, why.empty() ? "cannot connect the tracks" : why);
        return;
    }
    for (const std::string& trackNote : notes)
        if (m_showMessage)
            m_showMessage(e.name + ": " + trackNote);
    // A graph that will not run counts as Aborted, so EndEntry still stops it and measures what
    // was written.
    if (Failed(m_pipeline.Run())) {
        EndEntry(Outcome::Aborted, "cannot start the conversion");
        return;
    }
    m_pipeline.ShowPreview(m_settings.showPreview);
    // Restarted after the build so that build time is not counted as converting time.
    m_startTick = Now();
    m_pausedMs = 0;
    m_state = State::Running;
}

// On a close, the live counts fold into the totals, with reading staying true once seen, and the
// live counts clear. Otherwise the live counts are replaced. Warnings are taken from the pipeline
// either way, but are kept and shown only while a current entry exists.
void ConversionRun::TakeTextNews(bool closed)
{
    const IEntryPipeline::TextReading counts = m_pipeline.TextProgress();
    if (closed) {
        m_textDone.reading = m_textDone.reading || counts.reading;
        m_textDone.unitsRead += counts.unitsRead;
        m_textDone.unitsFound += counts.unitsFound;
        m_textLive = {};
    } else {
        m_textLive = counts;
    }
    std::vector<std::string> warnings = m_pipeline.TakeTextWarnings();
    if (warnings.empty() || m_current < 0 || m_current >= static_cast<int>(m_entries.size()))
        return;
    Entry& e = m_entries[m_current];
    for (std::string& w : warnings) {
        if (m_showMessage)
            m_showMessage(e.name + ": " + w);
        e.warnings.push_back(std::move(w));
    }
}

int ConversionRun::TextWarningCount() const
{
    size_t count = 0;
    for (const Entry& e : m_entries)
        count += e.warnings.size();
    return static_cast<int>(count);
}

// kSessionStream means the clip follows the session's selected stream.
int32_t ConversionRun::EntryAudioStreamId(const ClipItem& clip) const
{
    return clip.audioStreamId == kSessionStream ? m_session.SelectedAudioStreamId() : clip.audioStreamId;
}

int32_t ConversionRun::EntrySubtitleStreamId(const ClipItem& clip) const
{
    return clip.subtitleStreamId == kSessionStream ? m_session.SelectedSubtitleStreamId() : clip.subtitleStreamId;
}

// True only for a real stream id (not negative) that is read as text or is closed captions;
// captions always count as text.
bool ConversionRun::EntrySubtitleAsText(const ClipItem& clip) const
{
    const int32_t id = EntrySubtitleStreamId(clip);
    const bool asText = clip.subtitleStreamId == kSessionStream ? m_session.SelectedSubtitleAsText() : clip.subtitleAsText;
    return id >= 0 && (asText || IsClosedCaptions(id));
}

// Returns right after ending an entry, so the remaining events of this call are not applied to the
// next one.
void ConversionRun::OnGraphEvent()
{
    int32_t code = 0;
    intptr_t p1 = 0, p2 = 0;
    while (m_pipeline.NextEvent(&code, &p1, &p2)) {
        // Events of a graph that no longer converts (stopped, paused by a cancel) are dropped.
        if (m_state != State::Running && m_state != State::Paused)
            continue;
        if (code == EC_COMPLETE) {
            EndEntry(Outcome::Completed, {});
            return;
        }
        if (code == EC_ERRORABORT || code == EC_USERABORT) {
            // No completion follows an abort: the entry ends here.
            std::string why = m_pipeline.EncoderError();
            if (why.empty())
                why = m_pipeline.StreamingError();
            if (why.empty()) {
                char text[64];
                // When neither the encoder nor the stream gives a reason, the event's first
                // parameter is shown; e.g. 255 gives "the conversion stopped (0x000000ff)".
                std::snprintf(text, sizeof text, "the conversion stopped (0x%08x)", static_cast<unsigned>(p1));
                why = text;
            }
            EndEntry(Outcome::Aborted, why);
            return;
        }
    }
}

// Uses the pipeline's duration when positive, else the trim length; e.g. duration 0 with 125,500
// ms gives 125.5 s.
double ConversionRun::EntryLength(const Entry& entry)
{
    const double duration = m_pipeline.Duration();
    return duration > 0 ? duration : static_cast<double>(entry.lengthMs) / 1000.0;
}

// Keeps the loss spans that overlap the entry's window from the trim start. E.g. with start 60 and
// length 30, a span from 50 to 55 is dropped, one from 85 to 95 is kept, and one from 95 is
// dropped. Open spans still count towards the judgement but are listed only once settled or when
// the entry has ended. Returns whether the loss exceeds the limit.
bool ConversionRun::TrackLosses(bool ended, std::string* failure)
{
    Entry& e = m_entries[m_current];
    const double start = static_cast<double>(m_session.Entries()[e.listIndex].clip.trimStartMs) / 1000.0;
    const double length = EntryLength(e);
    std::vector<LostSpan> inside;
    e.lost.clear();
    for (const LostSpan& span : m_pipeline.Losses()) {
        if (span.to <= start && span.from < start)
            continue;
        if (span.from >= start + length)
            continue;
        inside.push_back(span);
        // A span still being read is told once it is settled (or the entry ended in it).
        if (!span.open || ended)
            e.lost.push_back(span);
    }
    const EntryLoss loss = JudgeEntry(length, start, ended ? e.writtenSeconds : m_position, inside,
                                      m_settings.maxLoss, e.file, ended);
    e.lostSeconds = loss.lostSeconds;
    if (failure)
        *failure = loss.failure;
    return loss.tooMuch;
}

void ConversionRun::EndEntry(Outcome outcome, const std::string& why)
{
    Entry& e = m_entries[m_current];
    std::string failure = why;
    // These outcomes had a graph running; open and build failures did not.
    const bool ran = outcome == Outcome::Completed || outcome == Outcome::Aborted || outcome == Outcome::TooDamaged;
    // Adds the running span to the entry's time before the state leaves Running.
    if (m_state == State::Running)
        m_pausedMs += Now() - m_startTick;
    m_state = State::Idle;
    if (ran) {
        m_pipeline.Stop();
        // What reached the file, and what the disc could not give: an entry that lost more
        // than the limit fails, also when its graph completed.
        const double length = EntryLength(e);
        e.writtenSeconds = std::clamp(m_pipeline.Position(), 0.0, length);
        std::string lossFailure;
        const bool tooMuch = TrackLosses(outcome != Outcome::Aborted, &lossFailure);
        // A completed or too-damaged entry shows full progress. A streaming error, then an
        // excessive loss, replaces the reason, so a graph that completed can still fail. An
        // aborted entry keeps its own reason.
        if (outcome != Outcome::Aborted) {
            m_duration = length;
            m_position = e.writtenSeconds;
            m_fraction = 1;
            m_entryBar = 1000;
            if (const std::string streaming = m_pipeline.StreamingError(); !streaming.empty())
                failure = streaming;
            else if (tooMuch)
                failure = lossFailure;
        }
        // The file of an entry that failed on the way ends with its pictures.
        if (!failure.empty() && !m_settings.merge)
            m_pipeline.CutOutputShort();
    }
    // Each non-merged entry closes its file and makes the next entry open its own. A closing
    // failure becomes the reason only when there is none yet.
    if (!m_settings.merge && m_outputOpen) {
        m_newFile = true;
        m_outputOpen = false;
        const bool closed = m_pipeline.CloseOutput();
        TakeTextNews(true);
        if (!closed && failure.empty())
            failure = "cannot finish " + e.file + ": " + m_pipeline.EncoderError();
        // A file opened for an entry that could not even be built holds nothing.
        if (outcome == Outcome::BuildFailed) {
            std::error_code ec;
            std::filesystem::remove(e.file, ec);
        }
    }
    // Adds the entry's trim length whatever was written; e.g. 90 s done of 120 s total gives a
    // total bar of 750.
    m_doneSeconds += static_cast<double>(e.lengthMs) / 1000.0;
    m_totalBar = m_totalSeconds > 0 ? std::clamp(static_cast<int>(m_doneSeconds * 1000 / m_totalSeconds), 0, 1000) : 0;
    if (failure.empty())
        e.status = EntryStatus::Converted;
    else
        Fail(e, failure);

    // After a graph ran, later entries shorter than kMinRunEntryMs are marked Skipped and passed
    // over. After an open or build failure, the next entry is taken whatever its length.
    const int next = NextChecked(m_current, ran);
    if (next >= 0) {
        m_current = next;
        Post();
    } else {
        Finish();
    }
}

int ConversionRun::NextChecked(int after, bool longEnoughOnly)
{
    for (int i = after + 1; i < static_cast<int>(m_entries.size()); ++i) {
        if (!longEnoughOnly || m_entries[i].lengthMs >= kMinRunEntryMs)
            return i;
        m_entries[i].status = EntryStatus::Skipped;
    }
    return -1;
}

void ConversionRun::Fail(Entry& entry, const std::string& why)
{
    entry.status = EntryStatus::Failed;
    entry.message = why;
    if (m_showMessage)
        m_showMessage(entry.name + ": " + why);
}

// Only a merged file can still be open here, since EndEntry closes every other one. A failure to
// close it fails every converted entry, as they share that one file, named by the first entry.
void ConversionRun::Finish()
{
    if (m_outputOpen) {
        m_outputOpen = false;
        // A merged file whose last part failed on the way ends with its pictures.
        if (m_current >= 0 && m_entries[m_current].status == EntryStatus::Failed &&
            m_entries[m_current].writtenSeconds > 0)
            m_pipeline.CutOutputShort();
        const bool closed = m_pipeline.CloseOutput();
        TakeTextNews(true);
        if (!closed) {
            const std::string why = "cannot finish " + m_entries.front().file + ": " + m_pipeline.EncoderError();
            for (Entry& e : m_entries)
                if (e.status == EntryStatus::Converted)
                    Fail(e, why);
        }
    }
    m_pipeline.Stop();
    m_pipeline.ReleaseAll();
    m_state = State::Finished;

    // Shutting down takes precedence over opening the output folder.
    if (m_settings.shutdownWhenDone || m_settings.afterAction == kShutDownAction) {
        if (m_shutdown)
            m_shutdown->Shutdown();
    } else if (m_settings.openFolderWhenDone) {
        if (m_shell)
            m_shell->OpenFolder(m_settings.outputFolder);
    }

    // Tried counts only failed and converted entries, leaving out skipped and cancelled ones. E.g.
    // 1 failed, 2 converted and 1 lossy give "Conversion completed: 1 of 3 entries failed, 1 with
    // losses".
    const int failed = FailedCount();
    const int lossy = LossyCount();
    const int tried = failed + ConvertedCount();
    m_completion = "Conversion completed";
    if (failed > 0) {
        m_completion += ": " + std::to_string(failed) + " of " + std::to_string(tried) +
                        (tried == 1 ? " entry failed" : " entries failed");
        if (lossy > 0)
            m_completion += ", " + std::to_string(lossy) + " with losses";
    } else if (lossy > 0) {
        m_completion += " with losses: " + std::to_string(lossy) + " of " + std::to_string(tried) +
                        (tried == 1 ? " entry" : " entries");
    }
    if (m_showMessage)
        m_showMessage(m_completion);
}

// E.g. position 45 s of 180 s gives a fraction of 0.25 and an entry bar of 250. With 60 s done of
// 300 s, the total bar is (60 + 45) × 1000 / 300 = 350.
void ConversionRun::OnTimer()
{
    if (m_state != State::Running)
        return;
    const double pos = m_pipeline.Position();
    double dur = m_pipeline.Duration();
    if (!(dur > 0))
        dur = 1;
    m_position = std::max(0.0, pos);
    m_duration = dur;
    m_fraction = std::clamp(m_position / dur, 0.0, 1.0);
    m_entryBar = static_cast<int>(m_fraction * 1000 + 0.5);
    m_totalBar = m_totalSeconds > 0
                     ? std::clamp(static_cast<int>((m_doneSeconds + m_position) * 1000 / m_totalSeconds), 0, 1000)
                     : 0;
    TakeTextNews(false);
    // A disc that gives less than the limit allows is not ground through to its end: the
    // input ends where reading has got, so that the graph completes with what was read (and
    // the entry fails then). A graph that does not complete soon after is stopped.
    if (m_inputEndedAt < 0 && TrackLosses(false)) {
        m_inputEndedAt = Now();
        m_pipeline.EndInputEarly();
    } else if (m_inputEndedAt >= 0 && Now() - m_inputEndedAt > kInputEndWaitMs) {
        EndEntry(Outcome::TooDamaged, {});
    }
}

// Acts as a toggle: calling it while paused continues the conversion, just as Continue pauses
// while running.
void ConversionRun::Pause()
{
    if (m_state == State::Paused) {
        Continue();
        return;
    }
    if (m_state != State::Running)
        return;
    m_pausedMs += Now() - m_startTick;
    m_pipeline.Pause();
    m_state = State::Paused;
}

void ConversionRun::Continue()
{
    if (m_state == State::Running) {
        Pause();
        return;
    }
    if (m_state != State::Paused)
        return;
    m_startTick = Now();
    m_state = State::Running;
    m_pipeline.Run();
}

// Does nothing after the run has finished. It measures the current entry's output and losses, cuts
// the file short and closes it, even a merged one. Graph events arriving afterwards are dropped,
// since the state is no longer Running or Paused.
void ConversionRun::Cancel()
{
    if (IsFinished())
        return;
    m_startPending = false;
    const bool converting = m_state == State::Running || m_state == State::Paused;
    if (m_state == State::Running)
        m_pausedMs += Now() - m_startTick;
    m_pipeline.Stop();
    if (converting && m_current >= 0 && m_entries[m_current].status == EntryStatus::Converting) {
        // What the file got before the cancel; it ends with its pictures.
        Entry& e = m_entries[m_current];
        e.writtenSeconds = std::clamp(m_pipeline.Position(), 0.0, EntryLength(e));
        TrackLosses(false);
        m_pipeline.CutOutputShort();
    }
    if (m_outputOpen) {
        m_outputOpen = false;
        m_pipeline.CloseOutput();
        TakeTextNews(true);
    }
    m_pipeline.ReleaseAll();
    if (m_current >= 0 && m_entries[m_current].status == EntryStatus::Converting)
        m_entries[m_current].status = EntryStatus::Cancelled;
    m_state = State::Cancelled;
}

void ConversionRun::SetShowPreview(bool on)
{
    m_settings.showPreview = on;
    m_pipeline.ShowPreview(on);
}

// Per entry, because m_pausedMs is reset whenever an entry starts.
int64_t ConversionRun::ElapsedMs() const
{
    if (m_state == State::Running)
        return Now() - m_startTick + m_pausedMs;
    return m_pausedMs;
}

std::string ConversionRun::ElapsedText() const
{
    // Milliseconds times 10,000 give the 100 ns units RunTimeText takes.
    return RunTimeText(ElapsedMs() * 10000);
}

std::string ConversionRun::RemainingText() const
{
    const int64_t elapsed = ElapsedMs();
    if (!(m_fraction > 0) || elapsed <= 100)
        return "--:--:--";
    // Scales the elapsed time by what is left; e.g. 60,000 ms at a fraction of 0.25 gives 180,000
    // ms, shown as "00:03:00".
    const auto remaining = static_cast<int64_t>((1 - m_fraction) * static_cast<double>(elapsed) / m_fraction + 0.5);
    return RunTimeText(remaining * 10000);
}

std::string ConversionRun::ConvertedLengthText() const
{
    return RunTimeText(static_cast<int64_t>(m_position * 1e7)) + "/" +
           RunTimeText(static_cast<int64_t>(m_duration * 1e7));
}

int ConversionRun::ConvertedCount() const
{
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [](const Entry& e) { return e.status == EntryStatus::Converted; }));
}

// A failed entry with losses counts as failed only, never as lossy.
int ConversionRun::LossyCount() const
{
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) {
        return e.status == EntryStatus::Converted && e.HasLosses();
    }));
}

// Sums the losses of every entry, including failed and cancelled ones.
double ConversionRun::LostSeconds() const
{
    double lost = 0;
    for (const Entry& e : m_entries)
        lost += e.lostSeconds;
    return lost;
}

int ConversionRun::FailedCount() const
{
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [](const Entry& e) { return e.status == EntryStatus::Failed; }));
}
