// ConversionRun: converts the checked entries of a title list one after another, into one
// file each or into one merged file, and keeps what the conversion window draws: the entry
// in turn, the progress of the entry and of the whole run, elapsed and remaining time, and
// the running/paused/finished state. At the end it runs the finish actions (shut down, open
// the output folder) and reports how the run went.
//
// Its entries are the one record every front end reports from (the command line's text and
// JSON, the conversion window): how each entry ended, the length its file got of it, and what
// a damaged disc took from it (each lost span once it is settled, and the seconds lost). An
// entry that loses more than the limit fails, with a message that says where the disc stopped
// being readable and names the partial file, which is kept; under the limit it is converted
// with losses. An entry that ends early for any reason is never reported with its full length.
//
// The run is driven by events on ONE thread (the window's or the command-line tool's):
//   Start()        once, after the settings are given;
//   Pump()         whenever `wake` was called: starts the entry in turn and handles graph
//                  events (OnStartEntry and OnGraphEvent);
//   OnTimer()      about every 200 ms while an entry runs: samples the progress;
//   Pause(), Continue(), Cancel(), SetShowPreview() from the user.
// `wake` is the only thing called from other threads (the pipeline's streaming threads, via
// the notify callback of Build); it must only post a call of Pump() to the driving thread.
//
// States: Idle -> (Start) starting entry -> running <-> paused -> entry ended -> starting the
// next entry ... -> Finished; Cancel from any state -> Cancelled.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "convert/EntryLoss.h"
#include "convert/EntryPipeline.h"
#include "convert/OutputPlan.h"
#include "convert/TrackPlan.h"
#include "graph/FormatBlocks.h"
#include "profiles/FormatProfile.h"
#include "titles/DiscSession.h"

class IVideoSurface;

// Powers the computer off (the desktop session's request); false when it was refused.
class ISystemShutdown {
public:
    virtual ~ISystemShutdown() = default;
    virtual bool Shutdown() = 0;
};

// Opens a folder in the desktop's file browser.
class IShellOpen {
public:
    virtual ~IShellOpen() = default;
    virtual bool OpenFolder(const std::string& path) = 0;
};

// A monotonic clock in milliseconds; tests give one they set by hand.
using RunClock = std::function<int64_t()>;

// The after-conversion action text that shuts the computer down.
inline constexpr const char* kShutDownAction = "Shut Down";
// Entries shorter than this are skipped when they follow a finished entry.
inline constexpr int64_t kMinRunEntryMs = 1000;
// How long an entry whose input was ended for its losses may take to complete.
inline constexpr int64_t kInputEndWaitMs = 10000;

// "%02d:%02d:%02d" of a time in 100 ns units (whole seconds, hours not wrapped).
std::string RunTimeText(int64_t time100ns);

struct ConversionRunSettings {
    FormatProfile profile{};
    OutputVideoOptions video;           // beyond the profile: source frame rate, anamorphic
    // Audio tracks, subtitles and chapters of every file. An empty audio or subtitle list
    // stands for each entry's own choice (burnt in, for a subtitle).
    TrackChoice tracks;
    bool merge = false;                 // "Merge into one file"
    std::string outputFolder;
    // Entries written under another file name than their output name (DiscSession::Entries()
    // index -> name in the output folder: "Title_01 (2).mp4" beside a file kept).
    std::map<int, std::string> fileNames;
    std::string afterAction;            // the preference's after-conversion action text
    int cpuUsagePercent = 100;
    bool shutdownWhenDone = false;      // "Shut down computer when conversion completed"
    bool openFolderWhenDone = false;    // "Open output folder when conversion completed"
    bool showPreview = true;            // "Show Preview"
    LossLimit maxLoss;                  // what an entry may lose to unreadable sectors
    IVideoSurface* previewSurface = nullptr;  // borrowed; none: no preview is attached
    ZRect previewRect{86, 78, 408, 320};
};

// The settings as the profile wants them beyond its own values: a stream-copy profile neither
// analyses nor processes the pictures; a profile that keeps the source (KeepSource) writes the
// title's own frame rate and, where the container keeps it, its stored size and pixel shape.
ConversionRunSettings WithProfileDefaults(ConversionRunSettings settings);

class ConversionRun {
public:
    enum class State { Idle, Running, Paused, Finished, Cancelled };
    enum class EntryStatus { Pending, Converting, Converted, Failed, Skipped, Cancelled };

    // One checked entry of the run, in display order.
    struct Entry {
        int listIndex = 0;            // index into DiscSession::Entries()
        std::string name;             // the entry's output name
        std::string file;             // the file it is written into (the first entry's when merging)
        int64_t lengthMs = 0;         // trimmed length
        EntryStatus status = EntryStatus::Pending;
        std::string message;          // why it failed
        // What its file got: seconds of the entry written, and what the disc could not give:
        // the settled lost spans that touch the entry (title time) and the seconds lost in it,
        // which for an entry that ended counts the part never written too.
        double writtenSeconds = 0;
        double lostSeconds = 0;
        std::vector<LostSpan> lost;
        bool HasLosses() const { return lostSeconds > 0; }
        // What reading its subtitles into text warned of (a damaged unit skipped, a SubRip
        // file that could not be written), each with the track's name.
        std::vector<std::string> warnings;
    };

    // `pipeline`, `session`, `shutdown` and `shell` are borrowed and must outlive the run;
    // `shutdown`/`shell` may be null (the action is then not available). `wake` may be called
    // from any thread. `clock` defaults to the steady clock.
    ConversionRun(IEntryPipeline& pipeline, DiscSession& session, ConversionRunSettings settings,
                  std::function<void()> wake, MessageFunction showMessage, ISystemShutdown* shutdown = nullptr,
                  IShellOpen* shell = nullptr, RunClock clock = {});
    ~ConversionRun();
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;

    // Takes the checked entries (copying the session's shared picture settings into each when
    // it has them), sums their lengths and posts the start of the first one. With none checked
    // the run stays Idle.
    void Start();
    // Handles what was posted: the start of the entry in turn, then every waiting graph event.
    void Pump();
    // Starts the entry in turn (the posted start step); nothing without one.
    void OnStartEntry();
    // Fetches and handles every waiting graph event of the running entry.
    void OnGraphEvent();
    // Samples position and duration of the running entry.
    void OnTimer();

    void Pause();
    void Continue();
    // Stops the pipeline and closes the output; what was written stays on disk.
    void Cancel();
    void SetShowPreview(bool on);
    void SetShutdownWhenDone(bool on) { m_settings.shutdownWhenDone = on; }
    void SetOpenFolderWhenDone(bool on) { m_settings.openFolderWhenDone = on; }

    // What the window draws.
    State GetState() const { return m_state; }
    bool IsRunning() const { return m_state == State::Running; }
    bool IsPaused() const { return m_state == State::Paused; }
    bool IsFinished() const { return m_state == State::Finished || m_state == State::Cancelled; }
    bool StartPending() const { return m_startPending; }
    // Index into Entries() of the entry in turn; -1 when none.
    int CurrentEntry() const { return m_current; }
    const std::vector<Entry>& Entries() const { return m_entries; }
    // 0..1000: the bars.
    int EntryProgress() const { return m_entryBar; }
    int TotalProgress() const { return m_totalBar; }
    double EntryFraction() const { return m_fraction; }
    double TotalFraction() const { return m_totalBar / 1000.0; }
    double DoneSeconds() const { return m_doneSeconds; }
    double TotalSeconds() const { return m_totalSeconds; }
    // Running time of the entry in turn, pauses left out.
    int64_t ElapsedMs() const;
    // "--:--:--" while nothing can be estimated.
    std::string ElapsedText() const;
    std::string RemainingText() const;
    // "pos/dur" of the entry in turn.
    std::string ConvertedLengthText() const;
    double PositionSeconds() const { return m_position; }
    double DurationSeconds() const { return m_duration; }
    int ConvertedCount() const;
    int FailedCount() const;
    // Entries converted with losses, and the seconds lost in the whole run so far.
    int LossyCount() const;
    double LostSeconds() const;
    // Subtitles read into text: whether any file of the run has some so far, and the units
    // read of those found in the whole run (sampled with the progress).
    bool ReadsText() const { return m_textDone.reading || m_textLive.reading; }
    int64_t TextUnitsRead() const { return m_textDone.unitsRead + m_textLive.unitsRead; }
    int64_t TextUnitsFound() const { return m_textDone.unitsFound + m_textLive.unitsFound; }
    // The text warnings of the whole run so far.
    int TextWarningCount() const;
    // The completion message of the finished run.
    const std::string& CompletionMessage() const { return m_completion; }

private:
    // How the entry in turn ended.
    enum class Outcome { Completed, Aborted, TooDamaged, BuildFailed, OpenFailed };
    void EndEntry(Outcome outcome, const std::string& why);
    // Takes the pipeline's lost spans into the entry in turn and judges them (JudgeEntry);
    // `ended`: the entry stopped, so the part never written counts. True when it lost more
    // than the limit allows.
    bool TrackLosses(bool ended, std::string* failure = nullptr);
    double EntryLength(const Entry& entry);
    // Samples the text readers of the open file and takes their warnings into the entry in
    // turn; `closed`: the file was just closed, its counts are final.
    void TakeTextNews(bool closed);
    void Post();
    void Finish();
    void Fail(Entry& entry, const std::string& why);
    // The next entry after `after`; with longEnoughOnly the shorter ones on the way are skipped.
    int NextChecked(int after, bool longEnoughOnly);
    // The entry's stream choices, the session's for kSessionStream.
    int32_t EntryAudioStreamId(const ClipItem& clip) const;
    int32_t EntrySubtitleStreamId(const ClipItem& clip) const;
    // Whether the entry's subtitle is read into text (closed captions always are).
    bool EntrySubtitleAsText(const ClipItem& clip) const;
    int64_t Now() const { return m_clock(); }

    IEntryPipeline& m_pipeline;
    DiscSession& m_session;
    ConversionRunSettings m_settings;
    std::function<void()> m_wake;
    MessageFunction m_showMessage;
    ISystemShutdown* m_shutdown;
    IShellOpen* m_shell;
    RunClock m_clock;

    std::vector<Entry> m_entries;
    OutputTrackPlan m_trackPlan;  // of the file being written
    State m_state = State::Idle;
    bool m_startPending = false;
    bool m_newFile = true;
    bool m_outputOpen = false;
    int m_current = -1;
    double m_doneSeconds = 0;
    double m_totalSeconds = 0;
    int64_t m_startTick = 0;
    int64_t m_pausedMs = 0;     // running time of the entry before the latest Continue
    double m_position = 0;      // seconds, at the latest timer
    double m_duration = 1;
    double m_fraction = 0;      // of the entry in turn
    int m_entryBar = 0;
    int m_totalBar = 0;
    int64_t m_inputEndedAt = -1;  // when the entry in turn was told to end its input, -1: not
    IEntryPipeline::TextReading m_textDone;  // of the files closed
    IEntryPipeline::TextReading m_textLive;  // of the open file, at the latest sample
    std::string m_completion;
};
