// zaderoza-cli batch PATH... --profile P [--main-feature | --all | --titles LIST] [--name T]
// [--out DIR] [--state FILE] [--json]: converts the chosen titles of every DVD folder and ISO
// image found under the paths, one after another, as jobs of a conversion queue. With
// --state the queue is kept in FILE (the form of the desktop program's queue.json), so that a
// batch that was stopped, even killed, and is started again with the same state file skips
// the jobs that are done and converts the interrupted one again from its start.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include <nlohmann/json.hpp>

#include "cli/Commands.h"
#include "convert/ConversionPipeline.h"
#include "convert/ConversionQueue.h"
#include "convert/OutputNames.h"
#include "convert/QueueJobs.h"
#include "convert/QueueRun.h"
#include "dvd/DvdAccess.h"
#include "dvd/Language.h"
#include "filters/RegisterDecoders.h"
#include "profiles/AppPaths.h"
#include "profiles/DataFolders.h"
#include "profiles/Preferences.h"
#include "profiles/ProfileList.h"
#include "profiles/ProfileLookup.h"
#include "cli/OwnProfiles.h"
#include "titles/DiscSession.h"
#include "titles/TitleTexts.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Set to 1 by OnBatchSignal on SIGINT or SIGTERM. The progress loop in RunBatchCommand checks it
// after each wait of at most 200 ms and then cancels the queue run. It is volatile sig_atomic_t so
// the write made in the handler is seen by the loop.
volatile sig_atomic_t g_batchCancelled = 0;

// Only sets the flag, since a signal handler may do little else. The handler is installed with
// sigaction just before the queue run starts, and the previous SIGINT and SIGTERM handlers are put
// back once the run has ended.
extern "C" void OnBatchSignal(int)
{
    g_batchCancelled = 1;
}

// Names of a batch over several discs: the disc's name keeps their titles apart.
constexpr const char* kBatchNameTemplate = "{disc}_{title}";

// Which titles of each disc become jobs. ChooseTitles turns this into title indexes counted from
// 0.
enum class TitleSelection { MainFeature, All, List };

// Filled by ParseBatchOptions. An empty string means the default is used: nameTemplate falls back
// to kBatchNameTemplate, outDir to the preference's folder, stateFile to a queue without a file,
// and dataDir to the Format.xml found beside the program.
struct BatchOptions {
    std::vector<std::string> paths;
    std::string profile;
    TitleSelection selection = TitleSelection::MainFeature;
    std::vector<int> titles;  // --titles, as the user sees them
    std::string nameTemplate;
    std::string outDir;
    std::string stateFile;
    std::string dataDir;
    bool json = false;
    bool quiet = false;
    bool force = false;
    // Empty means the preferences' CpuUsage is used for every job.
    std::optional<int> cpuUsage;
    LossLimit maxLoss;
};

// Printed to stdout for --help or -h. On a usage error it is printed to stderr, but only when
// --json was not given.
const char* kBatchUsage =
    "usage: zaderoza-cli batch PATH... --profile INDEX|NAME [--main-feature | --all | --titles N,N,...]\n"
    "                          [--name TEMPLATE] [--out DIR] [--state FILE] [--json]\n"
    "  PATH                     a disc, VIDEO_TS folder or ISO image, or a folder searched for\n"
    "                           them (every VIDEO_TS folder and *.iso file below it)\n"
    "  --main-feature           the disc's main feature (default)\n"
    "  --all                    every listed title (3 s or longer)\n"
    "  --titles N,N,...         these titles of every disc (a disc without one is told)\n"
    "  --name TEMPLATE          output names from {disc} {title} {n} {lang} {profile} {date}\n"
    "                           (default {disc}_{title}); a name that is taken gets \" (2)\"\n"
    "  --out DIR                output folder (default: the preference's)\n"
    "  --state FILE             keep the jobs in FILE: started again with it, the batch skips\n"
    "                           what is done and converts what was interrupted again\n"
    "  --force                  replace files of the same names\n"
    "  --cpu-usage PERCENT      share of the cores the encoders may use\n"
    "  --max-loss SECONDS|N%    a title that loses more to unreadable sectors fails (10 s)\n"
    "  --data DIR               folder holding Format.xml (default: beside the program)\n"
    "  --quiet                  no progress\n"
    "  --json                   one JSON object per line on stdout: progress, each job's end,\n"
    "                           warnings, errors and, last, the summary\n"
    "\n"
    "exit status: as convert (0 all converted, 1 a disc or a title failed, 2 usage,\n"
    "3 converted with losses, 130 cancelled)\n";

// Base-10 strtol over the whole text, with both bounds inclusive. Empty text and trailing
// characters are refused: "7x" stops at 'x', so *end is nonzero. A value that overflows is clamped
// to LONG_MAX by strtol and then fails the `hi` test. On failure `*value` is left unchanged.
bool ParseNumber(const std::string& text, long lo, long hi, int* value)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < lo || v > hi)
        return false;
    *value = static_cast<int>(v);
    return true;
}

// Returns an empty string when the options are complete and consistent, else the reason. Words
// starting with '-' that are not known are refused. Any other word, including an empty one, is a
// PATH. --help never reaches this function because RunBatch handles it first.
std::string ParseBatchOptions(const std::vector<std::string>& args, BatchOptions& o)
{
    // Counts the selection options given. The last one sets o.selection, but more than one is
    // refused after the loop.
    int selections = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as this option's value by advancing the loop index, so the value
        // is never read as an option itself. It returns false when the option is the last
        // argument.
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size())
                return false;
            *out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--main-feature") {
            o.selection = TitleSelection::MainFeature;
            ++selections;
        } else if (a == "--all") {
            o.selection = TitleSelection::All;
            ++selections;
        } else if (a == "--titles") {
            if (!value(&v))
                return "--titles needs a list";
            o.selection = TitleSelection::List;
            ++selections;
            // Clears any earlier --titles list before parsing this one.
            o.titles.clear();
            size_t pos = 0;
            while (true) {
                // Splits at commas. For "2,5" the pieces are "2" and "5". A trailing comma, as in
                // "2,", leaves an empty last piece that ParseNumber refuses.
                const size_t comma = v.find(',', pos);
                int n = 0;
                // Each piece must be 1 to 99 and must not already be in the list, so "3,3" is
                // refused.
                if (!ParseNumber(v.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos), 1, 99, &n) ||
                    std::count(o.titles.begin(), o.titles.end(), n))
                    return "bad --titles list '" + v + "' (title numbers from 1, each once)";
                o.titles.push_back(n);
                if (comma == std::string::npos)
                    break;
                pos = comma + 1;
            }
        } else if (a == "--profile") {
            if (!value(&o.profile))
                return "--profile needs a value";
        } else if (a == "--name") {
            // An empty --name template is refused, so nameTemplate is empty only when --name was
            // not given.
            if (!value(&o.nameTemplate) || o.nameTemplate.empty())
                return "--name needs a template";
        } else if (a == "--out") {
            if (!value(&o.outDir))
                return "--out needs a folder";
        } else if (a == "--state") {
            if (!value(&o.stateFile))
                return "--state needs a file";
        } else if (a == "--data") {
            if (!value(&o.dataDir))
                return "--data needs a folder";
        } else if (a == "--cpu-usage") {
            int n = 0;
            if (!value(&v) || !ParseNumber(v, 1, 100, &n))
                return "--cpu-usage needs a percentage from 1 to 100";
            o.cpuUsage = n;
        } else if (a == "--max-loss") {
            if (!value(&v) || !ParseLossLimit(v, &o.maxLoss))
                return "--max-loss needs seconds or a share such as 2%";
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--force") {
            o.force = true;
        } else if (!a.empty() && a[0] == '-') {
            return "unknown option " + a;
        } else {
            o.paths.push_back(a);
        }
    }
    // The required options are checked only after every argument has been read, so their order on
    // the command line does not matter.
    if (o.paths.empty())
        return "batch needs at least one PATH";
    if (o.profile.empty())
        return "batch needs --profile";
    if (selections > 1)
        return "--main-feature, --all and --titles exclude each other";
    return {};
}

// Where messages go: lines on stderr, or with --json JSON objects on stdout.
class BatchReport {
public:
    // With `json` set, Fail and Warning write JSON lines to stdout. Otherwise they write
    // "zaderoza-cli: ..." lines to stderr.
    explicit BatchReport(bool json) : m_json(json) {}
    void Line(const json& line) const
    {
        // Writes the object on one line and flushes at once, so a script reading the pipe sees
        // each event when it happens.
        std::fputs((line.dump() + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
    // Only the first failure text is kept for the summary's "message"; later ones are still
    // printed. It returns `status` so a caller can end with `return report.Fail(...)`.
    int Fail(const std::string& text, int status = kExitFailed)
    {
        if (m_message.empty())
            m_message = text;
        if (m_json)
            Line({{"type", "error"}, {"message", text}});
        else
            std::fprintf(stderr, "zaderoza-cli: %s\n", text.c_str());
        return status;
    }
    // Printed like a failure, but not remembered and with no exit status.
    void Warning(const std::string& text) const
    {
        if (m_json)
            Line({{"type", "warning"}, {"message", text}});
        else
            std::fprintf(stderr, "zaderoza-cli: %s\n", text.c_str());
    }
    bool Json() const { return m_json; }
    const std::string& Message() const { return m_message; }

private:
    bool m_json;
    std::string m_message;
};

// Compares the last path component with VIDEO_TS without regard to case. A path with a trailing
// slash has an empty filename here and gives false, which is why FindDiscs passes the parent path
// in that case.
bool IsDiscFolderName(const fs::path& p)
{
    std::string name = p.filename().string();
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name == "VIDEO_TS";
}

// True for the extension ".iso" in any case, such as "Film.ISO". A name with no dot has an empty
// extension and gives false.
bool IsImageName(const fs::path& p)
{
    std::string ext = p.extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".iso";
}

// Every disc under the paths, in a stable order: a path that is a disc itself (a device, an
// image, a VIDEO_TS folder or the folder holding one) is taken as it is; a folder is searched
// for VIDEO_TS folders and *.iso files (not below a VIDEO_TS folder). False with `error` for a
// path that does not exist.
bool FindDiscs(const std::vector<std::string>& paths, std::vector<std::string>* discs, std::string* error)
{
    // The canonical absolute paths already added. A disc reached twice, for example named directly
    // and also found inside a searched folder, is listed once, at its first place.
    std::set<std::string> seen;
    auto add = [&](const fs::path& p) {
        std::error_code ec;
        const std::string key = fs::weakly_canonical(fs::absolute(p), ec).string();
        if (seen.insert(key).second)
            discs->push_back(key);
    };
    for (const std::string& path : paths) {
        std::error_code ec;
        const fs::path p(path);
        // A path that does not exist ends the whole search with an error, even if other paths were
        // fine.
        if (!fs::exists(p, ec)) {
            *error = path + " does not exist";
            return false;
        }
        // Anything that is not a folder is taken as a disc without checking its extension, so
        // device nodes work as well as images.
        if (!fs::is_directory(p, ec)) {
            add(p);  // an image or a device
            continue;
        }
        // lexically_normal keeps a trailing slash as an empty filename. For "Film/VIDEO_TS/" the
        // parent path "Film/VIDEO_TS" is tested instead, so the folder is still recognised as a
        // disc.
        if (IsDiscFolderName(p.lexically_normal().has_filename() ? p.lexically_normal() : p.lexically_normal().parent_path())) {
            add(p);
            continue;
        }
        std::vector<fs::path> found;
        bool holdsDisc = false;
        // Looks one level down only. A folder with a VIDEO_TS subfolder is a disc folder itself
        // and is not searched any deeper.
        for (const auto& item : fs::directory_iterator(p, ec))
            holdsDisc = holdsDisc || (IsDiscFolderName(item.path()) && item.is_directory(ec));
        if (holdsDisc) {
            add(p);
            continue;
        }
        // Walks the whole tree, skipping folders it may not read. Any other error ends the walk,
        // but what was found up to that point is kept.
        for (auto it = fs::recursive_directory_iterator(p, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            const fs::path& item = it->path();
            // The folder holding the VIDEO_TS folder is recorded as the disc. The walk does not
            // enter VIDEO_TS, so nothing inside it is found separately.
            if (IsDiscFolderName(item) && it->is_directory(ec)) {
                found.push_back(item.parent_path());
                it.disable_recursion_pending();
            } else if (IsImageName(item) && it->is_regular_file(ec)) {
                found.push_back(item);
            }
        }
        // Sorting makes the order of discs independent of the order in which the file system lists
        // directory entries, so a restarted batch meets the discs in the same order.
        std::sort(found.begin(), found.end());
        for (const fs::path& f : found)
            add(f);
    }
    return true;
}

// The titles of a disc the batch converts (from 0), and a line for each title asked for that
// the disc does not list.
std::vector<int> ChooseTitles(const DiscSession& session, const BatchOptions& o, std::vector<std::string>* notes)
{
    // Indexes from 0, in the order the selection gives them.
    std::vector<int> titles;
    const auto& entries = session.Entries();
    switch (o.selection) {
    case TitleSelection::All:
        // Every title the session lists, in the session's order.
        for (const TitleEntry& e : entries)
            titles.push_back(e.clip.titleIndex);
        break;
    case TitleSelection::List:
        // The user's numbers count from 1, so n - 1 is compared with titleIndex. For example,
        // --titles 2,40 on a disc listing title index 1 but no 39 gives [1] and the note "lists no
        // title 40".
        for (int n : o.titles) {
            const bool listed = std::any_of(entries.begin(), entries.end(),
                                            [&](const TitleEntry& e) { return e.clip.titleIndex == n - 1; });
            if (listed)
                titles.push_back(n - 1);
            else
                notes->push_back("lists no title " + std::to_string(n));
        }
        break;
    case TitleSelection::MainFeature: {
        // The title the disc's navigation starts, or else its longest plain title.
        const int t = DvdMainFeature(session.OpenDvdHandle(), nullptr);
        if (t >= 0)
            titles.push_back(t);
        break;
    }
    }
    return titles;
}

// The output file's name without its folder, used as the entry name in progress lines.
std::string JobWhat(const ConversionJob& job)
{
    return fs::path(job.output).filename().string();
}

// Steps in order: load the profiles, read the preferences, find the discs, load and reset the
// queue, add the missing jobs, then drive the queue run until it ends or a signal arrives, and
// finally report. Every failure before the run returns at once with its status.
int RunBatchCommand(BatchReport& report, const BatchOptions& o)
{
    // Only fatal FFmpeg messages are printed, so library output does not mix with the batch's own
    // lines.
    av_log_set_level(AV_LOG_FATAL);
    ProfileList profiles;
    UserProfileStore own;
    const std::string data =
        o.dataDir.empty() ? FindDataPath(DataFolderList("", ExecutableFolder()), "Format.xml") : o.dataDir;
    if (!LoadCatalogueAndOwnProfiles(data, "zaderoza-cli batch", profiles, own))
        return report.Fail("Load Format.xml error: no readable Format.xml in " + data);
    FormatProfile profile{};
    // An unknown profile is a usage error here (exit 2).
    if (!FindProfileByIndexOrName(profiles, o.profile, profile))
        return report.Fail("no profile '" + o.profile + "' (`zaderoza-cli profiles` lists them)", kExitUsage);
    // The profile's file extension, which LoadDisc uses for the entries' output names.
    const std::string ext = FieldText(profile.FormatExt);

    const UserFolders folders = UserFolders::FromEnvironment();
    PreferenceValues prefs = DefaultPreferences(folders);
    ReadPreferences(PreferenceStoreFile(folders.configHome), "ZaDeroza DVD Ripper", prefs);
    // Made absolute so that the folder handed to every job does not depend on the current
    // directory.
    const std::string outDir = fs::absolute(o.outDir.empty() ? prefs.OutFolder : o.outDir).string();
    std::error_code ec;
    if (!fs::is_directory(outDir, ec))
        return report.Fail("Invalid output directory: " + outDir);
    const std::string nameTemplate = o.nameTemplate.empty() ? kBatchNameTemplate : o.nameTemplate;

    std::vector<std::string> discs;
    std::string error;
    if (!FindDiscs(o.paths, &discs, &error))
        return report.Fail(error);
    if (discs.empty())
        return report.Fail("no DVD folder or ISO image under the paths given");

    // With an empty name the queue has no file, so nothing carries over to a later run. A state
    // file name is made absolute before it is used.
    ConversionQueue queue(o.stateFile.empty() ? std::string() : fs::absolute(o.stateFile).string());
    if (!queue.Load(&error))
        return report.Fail(error);
    // A batch started again: what was interrupted, failed or cancelled converts again.
    queue.ResumeInterrupted();
    // Failed and cancelled jobs from an earlier run are put back to convert again, together with
    // the interrupted job reset just above.
    for (const ConversionJob& job : queue.Jobs())
        if (job.state == JobState::Failed || job.state == JobState::Cancelled)
            queue.Retry(job.id);
    // Counted after the resets, so this is the number of jobs an earlier run finished. They are
    // not converted again.
    const size_t doneBefore = static_cast<size_t>(
        std::count_if(queue.Jobs().begin(), queue.Jobs().end(), [](const ConversionJob& j) { return j.Finished(); }));

    // The jobs of the discs that the state does not hold yet.
    int discFailures = 0;
    // Numbers every chosen title across all discs, and is raised even for a title whose job
    // already exists. With the same paths and selection, a new job therefore gets the same {n} it
    // would have had in the first run.
    int n = 0;
    // Each disc is opened even when all its jobs are already in the state, because choosing its
    // titles needs the session. A disc that cannot be opened, or that has no title to convert, is
    // counted as a failure and the batch moves on.
    for (const std::string& disc : discs) {
        DiscSession session;
        if (!session.LoadDisc(disc, ext, &error)) {
            report.Fail(disc + ": " + (error.empty() ? "Open DVD error" : error));
            ++discFailures;
            continue;
        }
        std::vector<std::string> notes;
        const std::vector<int> titles = ChooseTitles(session, o, &notes);
        for (const std::string& note : notes)
            report.Warning(disc + " " + note);
        if (titles.empty()) {
            report.Fail(disc + ": no title to convert");
            ++discFailures;
            continue;
        }
        // One set of job settings, shared by every title of this disc. Only firstNumber changes
        // per title.
        NewJobSettings jobs;
        jobs.profile = profile;
        // A profile of one's own converts with the settings dialog's wishes it was saved with.
        ApplyOwnWishes(own, profile.Index, {}, jobs.video);
        // The --cpu-usage value if given, else the preference's.
        jobs.cpuUsagePercent = o.cpuUsage.value_or(prefs.CpuUsage);
        jobs.maxLoss = o.maxLoss;
        jobs.outputFolder = outDir;
        jobs.nameTemplate = nameTemplate;
        jobs.replace = o.force;
        for (int t : titles) {
            jobs.firstNumber = ++n;
            // A whole-title job (chapterIndex below 0) of this disc and title already in the
            // queue, normally loaded from the state file, is not added again.
            const bool known = std::any_of(queue.Jobs().begin(), queue.Jobs().end(), [&](const ConversionJob& j) {
                return j.source == disc && j.clip.titleIndex == t && j.clip.chapterIndex < 0;
            });
            if (known)
                continue;
            // One AddTitleJobs call for each session entry of title `t`, passing that entry's
            // index.
            for (size_t i = 0; i < session.Entries().size(); ++i)
                if (session.Entries()[i].clip.titleIndex == t)
                    AddTitleJobs(queue, session, {static_cast<int>(i)}, jobs);
        }
    }
    // If the queue could not save its state, the batch stops before converting anything.
    if (!queue.SaveError().empty())
        return report.Fail(queue.SaveError());

    // Text progress goes to stderr. It is off with --quiet, and also with --json, whose progress
    // goes to stdout as JSON lines.
    const bool textProgress = !o.quiet && !o.json;
    // The jobs still to convert after the new ones were added. It is shown at the start and used
    // as the denominator of the text summary.
    const size_t toDo = static_cast<size_t>(std::count_if(queue.Jobs().begin(), queue.Jobs().end(),
                                                          [](const ConversionJob& j) { return !j.Finished(); }));
    if (textProgress)
        std::fprintf(stderr, "%zu job%s to convert into %s%s\n", toDo, toDo == 1 ? "" : "s", outDir.c_str(),
                     doneBefore ? (", " + std::to_string(doneBefore) + " done before").c_str() : "");

    FilterRegistry registry;
    RegisterDecoders(registry);
    ConversionPipeline pipeline(registry, {});
    std::mutex lock;
    std::condition_variable wake;
    // Set by `notify` under `lock` and cleared by the loop. The flag keeps a notify that arrives
    // before the wait from being lost and ignores spurious wake-ups.
    bool woken = false;
    auto notify = [&] {
        std::lock_guard guard(lock);
        woken = true;
        wake.notify_one();
    };
    QueueRunSettings settings;
    settings.showPreview = false;
    // "Conversion completed" messages are dropped because the summary tells the same thing. Every
    // other message from the run becomes a warning.
    QueueRun run(queue, pipeline, settings, notify, [&](const std::string& text) {
        if (text.rfind("Conversion completed", 0) != 0)
            report.Warning(text);
    });

    // The previous SIGINT and SIGTERM handlers are kept in oldInt and oldTerm and restored after
    // the loop.
    struct sigaction action {};
    action.sa_handler = OnBatchSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction oldInt {}, oldTerm {};
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);

    const auto started = std::chrono::steady_clock::now();
    // Set 10 s in the past so the first progress line is printed at the first pass.
    auto lastLine = started - std::chrono::seconds(10);
    // The job shown last; 0 means none. A change of job prints a line at once, without waiting for
    // the interval.
    int shownJob = 0;
    // Ids of jobs already reported, so each ended job is told only once.
    std::set<int> told;
    // Every job line of this run. The summary counts converted, lossy and failed jobs from these
    // lines.
    json finished = json::array();
    // Each job that ended is told once, with the file it became or why it failed.
    auto tellEnded = [&] {
        for (const ConversionJob& job : queue.Jobs()) {
            // Jobs still waiting or converting have not ended yet and are left for a later pass.
            if (told.count(job.id) || job.state == JobState::Waiting || job.state == JobState::Converting)
                continue;
            told.insert(job.id);
            json line = {{"type", "job"},        {"id", job.id},
                         {"source", job.source}, {"title", job.clip.titleIndex + 1},
                         {"state", JobStateKey(job.state)}};
            if (job.Finished()) {
                // A file whose size cannot be read counts as 0 bytes. The outer error code is
                // reused for this.
                const auto bytes = fs::file_size(job.written, ec);
                line["file"] = job.written;
                // Rounded to 3 decimals, so 12.34567 s becomes 12.346. Lost seconds are rounded to
                // one decimal.
                line["written_seconds"] = std::round(job.writtenSeconds * 1000) / 1000;
                line["lost_seconds"] = std::round(job.lostSeconds * 10) / 10;
                line["bytes"] = ec ? 0 : bytes;
                // In text mode each finished job also gets one stdout line with its file, seconds
                // and MB. A job done with losses adds its message.
                if (!report.Json()) {
                    char text[64];
                    std::snprintf(text, sizeof text, ": %.1f s, %.1f MB", job.writtenSeconds,
                                  static_cast<double>(ec ? 0 : bytes) / 1e6);
                    std::printf("%s%s%s\n", job.written.c_str(), text,
                                job.state == JobState::DoneWithLosses ? (", " + job.message).c_str() : "");
                    std::fflush(stdout);
                }
            } else if (!job.message.empty()) {
                line["message"] = job.message;
            }
            if (report.Json())
                report.Line(line);
            finished.push_back(line);
        }
    };
    // Jobs finished in an earlier run count as told, so they appear neither as job lines nor in
    // this run's counts.
    for (const ConversionJob& job : queue.Jobs())
        if (job.Finished())
            told.insert(job.id);  // done before this run

    run.Start();
    // Each pass waits at most 200 ms, gives the run its turn on this thread (Pump, then OnTimer)
    // and reports the jobs that ended.
    while (!run.IsFinished() && !g_batchCancelled) {
        {
            std::unique_lock guard(lock);
            wake.wait_for(guard, std::chrono::milliseconds(200), [&] { return woken; });
            woken = false;
        }
        run.Pump();
        run.OnTimer();
        tellEnded();
        const auto now = std::chrono::steady_clock::now();
        const int current = run.CurrentJob();
        // A job number of 0 means nothing is converting. A new job is shown at once; the same job
        // again only after 1 s with --json or 2 s in text mode.
        if (current && (current != shownJob || now - lastLine >= std::chrono::seconds(o.json ? 1 : 2))) {
            shownJob = current;
            lastLine = now;
            const ConversionJob* job = queue.Find(current);
            if (o.json)
                report.Line({{"type", "progress"},
                             {"job", current},
                             {"entry", JobWhat(*job)},
                             {"fraction", std::round(run.JobFraction() * 10000) / 10000},
                             {"total_fraction", std::round(run.TotalFraction() * 10000) / 10000}});
            else if (textProgress)
                std::fprintf(stderr, "%s (%s) %5.1f%%, total %5.1f%%\n", JobWhat(*job).c_str(), job->Label().c_str(),
                             run.JobFraction() * 100, run.TotalFraction() * 100);
        }
    }
    // Cancelled when a signal ended the loop before the run finished, or when the run itself ended
    // in the Cancelled state.
    const bool cancelled = !run.IsFinished() || run.GetState() == QueueRun::State::Cancelled;
    if (cancelled)
        run.Cancel();
    tellEnded();
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);

    // Discs that could not be opened or had no title start the failure count.
    int failed = discFailures, lossy = 0, converted = 0;
    json failures = json::array();
    for (const json& line : finished) {
        const std::string state = line["state"];
        // The bool comparisons add 0 or 1 each.
        converted += state == "done" || state == "done-with-losses";
        lossy += state == "done-with-losses";
        if (state == "failed") {
            ++failed;
            // A failed job with no message is listed with an empty one.
            failures.push_back({{"id", line["id"]}, {"message", line.value("message", std::string())}});
        }
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Cancellation outranks failure, which outranks losses. A batch with one unreadable disc and
    // one job done with losses exits with 1.
    const int status = cancelled ? kExitCancelled : failed > 0 ? kExitFailed : lossy > 0 ? kExitLosses : kExitOk;
    if (report.Json()) {
        json summary = {{"type", "summary"},
                        {"status", status == kExitOk         ? "ok"
                                   : status == kExitLosses   ? "losses"
                                   : status == kExitCancelled ? "cancelled"
                                                          : "failed"},
                        {"exit_code", status},
                        {"discs", discs.size()},
                        {"jobs", queue.Jobs().size()},
                        {"converted", converted},
                        {"done_before", doneBefore},
                        {"with_losses", lossy},
                        {"failed", failures},
                        {"elapsed", std::round(elapsed * 10) / 10}};
        if (!report.Message().empty())
            summary["message"] = report.Message();
        if (!o.stateFile.empty())
            summary["state"] = queue.File();
        report.Line(summary);
    } else {
        std::printf("%d of %zu jobs converted in %.1f s", converted, toDo, elapsed);
        if (doneBefore)
            std::printf(", %zu done before", doneBefore);
        if (failed)
            std::printf(", %d failed", failed);
        if (lossy)
            std::printf(", %d with losses", lossy);
        std::printf("\n");
        // Names --state when one was given, since the same state file lets the next run go on from
        // here.
        if (cancelled)
            std::fprintf(stderr, "zaderoza-cli: cancelled%s\n",
                         o.stateFile.empty() ? "" : "; the same --state converts the rest");
    }
    return status;
}

}  // namespace

// --help or -h anywhere prints the usage and exits before any parsing. --json is detected before
// parsing so that a usage error can itself be reported as JSON.
int RunBatch(const Args& args)
{
    bool json = false;
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::fputs(kBatchUsage, stdout);
            return kExitOk;
        }
        json = json || a == "--json";
    }
    BatchReport report(json);
    BatchOptions o;
    // With --json a usage error gives an error line and then a summary with status "usage".
    // Without it, the usage text is printed to stderr.
    if (const std::string why = ParseBatchOptions(args, o); !why.empty()) {
        report.Fail(why, kExitUsage);
        if (json)
            report.Line({{"type", "summary"}, {"status", "usage"}, {"exit_code", kExitUsage}, {"message", why}});
        else
            std::fputs(kBatchUsage, stderr);
        return kExitUsage;
    }
    return RunBatchCommand(report, o);
}
