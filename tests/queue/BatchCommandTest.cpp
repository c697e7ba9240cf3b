// zaderoza-cli batch as a user runs it: a batch killed with SIGKILL in its second job and
// started again with the same state file (the first file untouched, the second converted
// again, the third after it; the state file valid JSON at every moment), and a folder of
// ISO images and a VIDEO_TS folder converted into names from a template, a second run
// converting nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "convert/ConversionQueue.h"
#include "convert/ConvertRun.h"

// posix_spawn is handed the test process's own environment through environ, so the CLI runs with
// the same variables as the test.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// MPEG-4 part 2: quick to encode.
const char* kProfile = "MP4-MPEG-4 Video(*.mp4)";

// Reads a file byte for byte. A file that is absent gives an empty string rather than an error, so
// failure messages that append a log that was never written still print.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// md5sum reads the file on standard input, so its output holds no file name. Two results for the
// same path are equal only when the content is equal.
std::string Checksum(const std::string& path)
{
    return CaptureCommand("md5sum < " + ShellQuote(path));
}

// Reads the state file over and over while a batch writes it: every read must be a whole
// queue. Counts the reads and remembers the first that was not.
class StateWatcher {
public:
    // m_thread is declared last, so the file name, lock, counters and stop flag are all built
    // before the watching thread starts and uses them. Moving it above them would let Watch run on
    // members that do not exist yet.
    explicit StateWatcher(std::string file) : m_file(std::move(file)), m_thread([this] { Watch(); }) {}
    ~StateWatcher()
    {
        // Watch sleeps 1 ms between reads, so it sees the flag within about a millisecond and join
        // returns soon after.
        m_stop = true;
        m_thread.join();
    }
    // m_reads is atomic, so it is read here without the lock that guards the JSON and text
    // members.
    int Reads() const { return m_reads; }
    std::string Broken() const
    {
        std::lock_guard guard(m_lock);
        return m_broken;
    }
    // The latest whole queue read.
    json Latest() const
    {
        std::lock_guard guard(m_lock);
        return m_latest;
    }

private:
    // A state file that cannot be opened is skipped and not counted. Reads made before the batch
    // first writes the file are therefore neither broken nor whole.
    void Watch()
    {
        while (!m_stop) {
            std::ifstream in(m_file, std::ios::binary);
            if (in) {
                std::stringstream text;
                text << in.rdbuf();
                // Parsing with exceptions turned off gives a discarded value for a truncated or
                // half-written file, instead of throwing on the watcher thread.
                json doc = json::parse(text.str(), nullptr, false);
                std::lock_guard guard(m_lock);
                // A document that parses but has no "jobs" key also counts as broken. For example,
                // "{}" would fail the test.
                if (doc.is_discarded() || !doc.contains("jobs")) {
                    // Only the first broken read is kept. An empty file is stored as a visible
                    // marker so that the failure message is never blank.
                    if (m_broken.empty())
                        m_broken = text.str().empty() ? "(empty file)" : text.str();
                } else {
                    m_latest = std::move(doc);
                    // Only whole queues are counted; the test later needs more than 10 of them.
                    ++m_reads;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::string m_file;
    mutable std::mutex m_lock;
    std::string m_broken;  // guarded by m_lock
    json m_latest;         // guarded by m_lock
    std::atomic<int> m_reads{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Starts zaderoza-cli with `args`, its output into files beside `logBase`.
pid_t StartCli(const std::vector<std::string>& args, const std::string& logBase)
{
    const std::string cli = CliProgram();
    // argv[0] is the program path. The const_cast only matches the char* array that posix_spawn
    // takes; the argument strings stay owned by `cli` and `args`, which outlive the call.
    std::vector<char*> argv{const_cast<char*>(cli.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // posix_spawn needs the argument array to end in a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and standard error go to logBase.out and logBase.err and are truncated at
    // each start. A logBase used again, as in the usage cases, therefore holds only the latest
    // run.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (logBase + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (logBase + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Returns -1 when the spawn fails; every caller asserts that the pid is above 0.
    return spawned == 0 ? pid : -1;
}

int WaitExit(pid_t pid)
{
    int status = 0;
    // Blocks until the child ends and reaps it.
    waitpid(pid, &status, 0);
    // A child ended by a signal, such as the SIGKILL below, gives -1 and not an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The JSON lines of a batch's output.
std::vector<json> JsonLines(const std::string& text)
{
    std::vector<json> lines;
    std::istringstream in(text);
    // Each output line is parsed without exceptions. A line that is not JSON stays in place as a
    // discarded value.
    for (std::string line; std::getline(in, line);)
        lines.push_back(json::parse(line, nullptr, false));
    return lines;
}

// The names of what a folder holds, sorted.
std::vector<std::string> Names(const ScratchFolder& folder)
{
    std::vector<std::string> names;
    for (const std::string& path : folder.Files())
        names.push_back(fs::path(path).filename().string());
    return names;
}

json Summary(const std::vector<json>& lines)
{
    // The summary is taken to be the last output line. With no output the result is a null JSON
    // value.
    return lines.empty() ? json{} : lines.back();
}

TEST(BatchCommand, KilledInTheSecondJobAndStartedAgainConvertsOnlyWhatIsLeft)
{
    ScratchFolder out, logs;
    // The state file sits in a "state" subfolder of the output folder. That folder is expected
    // among the folder's names at the end of the test.
    const std::string state = out.Path() + "/state/queue.json";
    // Three jobs of two discs: the sample disc lists no title 2.
    const std::vector<std::string> args = {"batch",   DiscPath("three") + "/disc.iso", DiscPath("sample") + "/disc.iso",
                                           "--titles", "1,2", "--profile", kProfile, "--out", out.Path(), "--state",
                                           state, "--json"};
    // The watcher starts before the first run, so it sees the state file from its first write and
    // keeps reading through the kill and the second run.
    StateWatcher watcher(state);

    const pid_t first = StartCli(args, logs.Path() + "/batch1");
    ASSERT_GT(first, 0);
    json killedAt;
    // The test polls every 0.5 ms for up to 120 s. It waits for the latest whole queue to show all
    // three jobs with the second one converting, so the kill lands in the middle of the second
    // job.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool killed = false;
    while (std::chrono::steady_clock::now() < deadline) {
        const json doc = watcher.Latest();
        // Checking for three jobs first keeps the index 1 inside the array.
        if (doc.contains("jobs") && doc["jobs"].size() == 3 && doc["jobs"][1]["state"] == "converting") {
            kill(first, SIGKILL);
            killed = true;
            break;
        }
        // If the CLI ends on its own before the second job is seen converting, polling stops.
        // `killed` stays false and the assertion below prints the CLI's stderr.
        if (waitpid(first, nullptr, WNOHANG) == first)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_TRUE(killed) << "the second job was never seen converting: " << ReadAll(logs.Path() + "/batch1.err");
    // This reaps the killed child. Its result is ignored because a signal gives -1.
    WaitExit(first);

    // Reads the state file as a new process would, after the kill.
    ConversionQueue after(state);
    ASSERT_TRUE(after.Load());
    ASSERT_EQ(after.Jobs().size(), 3u);
    const ConversionJob done = after.Jobs()[0];
    EXPECT_EQ(done.state, JobState::Done);
    EXPECT_EQ(after.Jobs()[1].state, JobState::Converting);
    EXPECT_EQ(after.Jobs()[2].state, JobState::Waiting);
    // Titles 1 and 2 of "three" are the first two jobs. The sample disc gives only title 1 of the
    // two asked for, so the third job comes from it.
    EXPECT_EQ(fs::path(after.Jobs()[2].source).parent_path().filename(), "sample");
    ASSERT_TRUE(fs::exists(done.written));
    // The interrupted job wrote only to its partial file, so its final output name does not exist.
    EXPECT_FALSE(fs::exists(after.Jobs()[1].output)) << "a file cut short never takes the output's name";
    // The checksum and modification time of the first file are saved here to prove the second run
    // leaves that file alone.
    const std::string sum = Checksum(done.written);
    const auto stamp = fs::last_write_time(done.written);

    // The same arguments, including --state, make the second run continue from the saved queue.
    const pid_t second = StartCli(args, logs.Path() + "/batch2");
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitExit(second), 0) << ReadAll(logs.Path() + "/batch2.err");
    const std::vector<json> lines = JsonLines(ReadAll(logs.Path() + "/batch2.out"));
    const json summary = Summary(lines);
    // Two jobs are converted: the interrupted one again and the one still waiting. The job done
    // earlier is counted in done_before.
    EXPECT_EQ(summary["converted"], 2) << summary.dump();
    EXPECT_EQ(summary["done_before"], 1);

    EXPECT_EQ(Checksum(done.written), sum) << "the first file is untouched";
    EXPECT_EQ(fs::last_write_time(done.written), stamp);
    ConversionQueue end(state);
    ASSERT_TRUE(end.Load());
    for (const ConversionJob& job : end.Jobs()) {
        EXPECT_EQ(job.state, JobState::Done) << job.Label();
        // written equals output for every job, including the interrupted one. Its earlier partial
        // file does not push it to a " (2)" name.
        EXPECT_EQ(job.written, job.output) << "no \" (2)\" beside its own partial file";
        const ProbedMedia media = ProbeMedia(job.written);
        EXPECT_TRUE(media.readable) << job.written;
        EXPECT_NE(media.Stream("video"), nullptr);
    }
    // Only the three files: no partial file is left behind.
    EXPECT_EQ(Names(out), (std::vector<std::string>{"SAMPLE_Title_01.mp4", "THREE_Title_01.mp4", "THREE_Title_02.mp4",
                                                    "state"}));
    EXPECT_TRUE(watcher.Broken().empty()) << "a read of the state file was not a whole queue:\n" << watcher.Broken();
    // More than 10 whole reads shows that the watcher really ran alongside the writes, so an empty
    // Broken() means something.
    EXPECT_GT(watcher.Reads(), 10);
}

TEST(BatchCommand, AFolderOfImagesAndAVideoTsFolderOneFilePerTitleAndNothingTheSecondTime)
{
    ScratchFolder shelf, out, logs;
    // The shelf mixes an image at the top, one in a subfolder with an upper-case extension, a
    // VIDEO_TS folder inside "Movie", and a text file. The summary expects 4 discs, so the text
    // file is not counted as one.
    fs::create_symlink(DiscPath("three") + "/disc.iso", shelf.Path() + "/a.iso");
    fs::create_directories(shelf.Path() + "/more");
    fs::create_symlink(DiscPath("pal") + "/disc.iso", shelf.Path() + "/more/b.ISO");
    fs::create_symlink(DiscPath("short-first") + "/disc.iso", shelf.Path() + "/c.iso");
    fs::create_directories(shelf.Path() + "/Movie");
    fs::create_symlink(DiscPath("crop") + "/VIDEO_TS", shelf.Path() + "/Movie/VIDEO_TS");
    std::ofstream(shelf.Path() + "/notes.txt") << "not a disc";
    // The state file is a dot file inside the output folder. It shows up in Names(out) and is
    // skipped when times are compared.
    const std::string state = out.Path() + "/.batch.json";
    // --main-feature picks one title per disc. The name template uses the disc, title and language
    // tokens.
    const std::vector<std::string> args = {"batch", shelf.Path(), "--profile", kProfile, "--main-feature", "--name",
                                           "{disc} {title} {lang}", "--out", out.Path(), "--state", state, "--json"};

    const pid_t first = StartCli(args, logs.Path() + "/run1");
    ASSERT_GT(first, 0);
    EXPECT_EQ(WaitExit(first), 0) << ReadAll(logs.Path() + "/run1.err") << ReadAll(logs.Path() + "/run1.out");
    const json summary = Summary(JsonLines(ReadAll(logs.Path() + "/run1.out")));
    EXPECT_EQ(summary["discs"], 4);
    EXPECT_EQ(summary["converted"], 4);
    // The longest title of each disc, named from the template: the label, or the folder's name.
    EXPECT_EQ(Names(out), (std::vector<std::string>{".batch.json", "Movie Title_01 en.mp4", "PAL Title_01 en.mp4",
                                                     "SHORT-FIRST Title_02 en.mp4", "THREE Title_02 en.mp4"}));
    // Modification times are saved in the order Names gives, leaving out the state file.
    std::vector<fs::file_time_type> stamps;
    for (const std::string& f : Names(out))
        if (f != ".batch.json")
            stamps.push_back(fs::last_write_time(out.Path() + "/" + f));

    // The second run uses the same arguments and the same state file as the first.
    const pid_t second = StartCli(args, logs.Path() + "/run2");
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitExit(second), 0) << ReadAll(logs.Path() + "/run2.err");
    const std::vector<json> lines = JsonLines(ReadAll(logs.Path() + "/run2.out"));
    EXPECT_EQ(Summary(lines)["converted"], 0);
    EXPECT_EQ(Summary(lines)["done_before"], 4);
    // No progress lines means no job was encoded again.
    for (const json& line : lines)
        EXPECT_NE(line["type"], "progress") << line.dump();
    // Still five entries: four videos and the state file. No new file was written.
    EXPECT_EQ(Names(out).size(), 5u);
    // i walks through stamps in the same order it was filled. This relies on Names returning the
    // same order both times.
    size_t i = 0;
    for (const std::string& f : Names(out)) {
        if (f != ".batch.json") {
            EXPECT_EQ(fs::last_write_time(out.Path() + "/" + f), stamps[i++]) << f;
        }
    }

    // Without the state file the same batch keeps what is there and takes " (2)" names.
    const pid_t third = StartCli({"batch", shelf.Path() + "/a.iso", "--profile", kProfile, "--name", "{disc} {title} {lang}",
                                  "--out", out.Path(), "--quiet"},
                                 logs.Path() + "/run3");
    // The third run uses no state file and no --main-feature, and --quiet, on a.iso alone. The
    // existing "THREE Title_02 en.mp4" is kept, so that title's new file takes the " (2)" name.
    EXPECT_EQ(WaitExit(third), 0) << ReadAll(logs.Path() + "/run3.err");
    EXPECT_TRUE(fs::exists(out.Path() + "/THREE Title_02 en (2).mp4"));
}

TEST(BatchCommand, UsageAndPathErrors)
{
    ScratchFolder out, logs;
    // status is the expected exit code. says is text that must appear in standard error.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Usage mistakes are expected to exit with 2, and path problems with 1. The output folder
    // holds no disc and "missing" does not exist under it.
    const Case cases[] = {
        {{"batch", "--profile", kProfile}, 2, "at least one PATH"},
        {{"batch", out.Path()}, 2, "needs --profile"},
        {{"batch", out.Path(), "--profile", kProfile, "--all", "--main-feature"}, 2, "exclude each other"},
        {{"batch", out.Path(), "--profile", kProfile, "--titles", "0"}, 2, "bad --titles"},
        {{"batch", out.Path() + "/missing", "--profile", kProfile, "--out", out.Path()}, 1, "does not exist"},
        {{"batch", out.Path(), "--profile", kProfile, "--out", out.Path()}, 1, "no DVD folder or ISO image"},
    };
    for (const Case& c : cases) {
        // Every case writes to the same usage log pair, which is truncated at each start, so each
        // check reads only its own run.
        const pid_t pid = StartCli(c.args, logs.Path() + "/usage");
        EXPECT_EQ(WaitExit(pid), c.status) << c.says;
        EXPECT_NE(ReadAll(logs.Path() + "/usage.err").find(c.says), std::string::npos)
            << ReadAll(logs.Path() + "/usage.err");
    }
}

}  // namespace
