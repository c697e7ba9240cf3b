// The conversion queue: jobs, each one title of a disc with everything its conversion needs,
// and the file that keeps them across a crash. The desktop program keeps its queue in
// $XDG_DATA_HOME/ZaDeroza/queue.json; `zaderoza-cli batch --state FILE` keeps a batch in a file
// of the same form.
//
// The file is rewritten after every change of a job's state (and of its whole percentage while
// it converts) into a temporary file beside it, flushed to the disk and renamed over it, so
// that a reader sees the old or the new queue whole at any moment, also after a crash.
//
// Threads: a ConversionQueue belongs to the thread that drives it (the window's, the command
// line's); nothing here locks.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "convert/EntryLoss.h"
#include "convert/OutputPlan.h"
#include "convert/TrackPlan.h"
#include "profiles/FormatProfile.h"
#include "titles/ClipItem.h"

enum class JobState { Waiting, Converting, Done, DoneWithLosses, Failed, Cancelled };

// "waiting", "converting", "done", "done-with-losses", "failed", "cancelled": the words of the
// file.
const char* JobStateKey(JobState state);
bool ParseJobState(const std::string& key, JobState* state);

struct ConversionJob {
    int id = 0;                  // unique in its queue, never reused
    JobState state = JobState::Waiting;
    double fraction = 0;         // of the conversion, while converting
    std::string message;         // why it failed; what it lost, done with losses
    // The source and the title.
    std::string source;          // the disc: a device, a VIDEO_TS folder or an ISO image
    std::string disc;            // the name it goes by ({disc})
    ClipItem clip;               // title, chapter, trim, picture, sound and subtitle choices
    // How it converts.
    FormatProfile profile{};     // with the settings' changes
    OutputVideoOptions video;
    TrackChoice tracks;
    int cpuUsagePercent = 100;
    LossLimit maxLoss;
    // Where it goes: the file it becomes, and the one it is written into until it is complete.
    std::string output;
    std::string partial;
    bool replace = false;        // the output may replace a file of its name
    std::string written;         // the file it became (done), which is `output` or a " (N)" name
    double writtenSeconds = 0;
    double lostSeconds = 0;
    std::string added;           // the date it was added

    bool Finished() const { return state == JobState::Done || state == JobState::DoneWithLosses; }
    // "Title_01 of THREE"
    std::string Label() const;
    // What the queue window shows: "Waiting", "Converting 42%", "Done", "Done with losses: 1.0 s
    // lost (...)", "Failed: the reason", "Cancelled".
    std::string StateText() const;
};

class ConversionQueue {
public:
    ConversionQueue() = default;
    // The queue kept in `file` ("" keeps it in memory only).
    explicit ConversionQueue(std::string file) : m_file(std::move(file)) {}

    // Where the desktop program keeps its queue: $XDG_DATA_HOME/ZaDeroza/queue.json, or
    // ~/.local/share/ZaDeroza/queue.json without XDG_DATA_HOME.
    static std::string DefaultFile();

    const std::string& File() const { return m_file; }
    // Reads the file; a missing file is an empty queue. False with `error` for a file that is
    // not a queue (it is then left as it is and the queue stays empty).
    bool Load(std::string* error = nullptr);
    // Writes the file atomically; false with `error` (the queue in memory stands).
    bool Save(std::string* error = nullptr);
    // Why the latest Save failed, or "".
    const std::string& SaveError() const { return m_saveError; }

    const std::vector<ConversionJob>& Jobs() const { return m_jobs; }
    ConversionJob* Find(int id);
    const ConversionJob* Find(int id) const;
    int IndexOf(int id) const;

    // Appends a job (its id is given here) and saves; the id.
    int Add(ConversionJob job);
    // Removes a job that is not converting; saves.
    bool Remove(int id);
    // Moves a job `delta` places (negative: up); saves. False when it cannot move.
    bool Move(int id, int delta);
    // A failed or cancelled job waits again; saves.
    bool Retry(int id);
    // Sets a job's state (and message, fraction); saves. The one way a job changes state.
    void SetState(int id, JobState state, const std::string& message = {});
    // The converting job's fraction; saves only when its whole percentage changed.
    void SetFraction(int id, double fraction);
    // Marks a job done: the file it became and what it lost.
    void SetDone(int id, const std::string& written, double writtenSeconds, double lostSeconds,
                 const std::string& lossText);

    // Jobs left converting by a program that stopped without finishing them.
    std::vector<int> InterruptedJobs() const;
    // Every interrupted job waits again, to convert from its start; saves.
    void ResumeInterrupted();
    // The first waiting job, or 0.
    int NextWaiting() const;
    // The outputs that jobs not yet finished will write (for FreeOutputPath).
    std::set<std::string> ClaimedOutputs() const;

private:
    void SaveQuietly();

    std::string m_file;
    std::vector<ConversionJob> m_jobs;
    int m_nextId = 1;
    std::string m_saveError;
};
