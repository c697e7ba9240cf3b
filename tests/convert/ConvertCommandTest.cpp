// zaderoza-cli convert as a user meets it: Ctrl-C half-way leaves a playable file, every
// failure is one line and a non-zero status with no file left behind, and an existing file is
// only replaced on --force.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "convert/ConvertRun.h"

// Runs zaderoza-cli convert the way a user does and checks what it leaves behind. The cancel tests
// start the program directly with posix_spawn and send SIGINT once the output file has grown past
// a byte count, then use ffprobe to check that the partial file plays and that its duration and
// chapters stop where its pictures stop. The remaining tests go through the Convert helper with
// outputs that must be refused: an unusable folder, a folder or an existing file at the output
// name, or a bad choice of title, profile, track or trim. Each refused run must print a single
// line and leave no new file. environ is passed to posix_spawn so the child gets the test's
// environment.
extern char** environ;

namespace {

const char* kH264Profile = "H.264/MPEG-4 AVC Video(*.mp4)";

// Reads the whole file as bytes, so comparisons see the file's exact contents.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// rfind at position 0 only matches at the very start, so stderr must begin with the program's
// prefix; exactly one newline means one line that ends in a newline.
void ExpectOneLineError(const CliRun& run)
{
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err.rfind("zaderoza-cli: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// What an interrupted conversion left: how it ended and what it said.
struct Interrupted {
    bool endedEarly = false;  // it finished or failed before it could be interrupted
    int status = -1;          // exit status, -1 when it did not exit normally
    // Everything the program wrote to stderr, read back from the redirect file.
    std::string err;
};

// Starts zaderoza-cli convert with `args` (after the program's name), waits (at most 60 s)
// until `file` holds more than `bytes`, and interrupts it as Ctrl-C does.
Interrupted InterruptOnceWritten(std::vector<std::string> args, const std::string& file, std::uintmax_t bytes,
                                 const std::string& errFile)
{
    // ZDR_BIN_DIR is a build-time path; the same string is both the executable and argv[0].
    const std::string cli = std::string(ZDR_BIN_DIR) + "/zaderoza-cli";
    args.insert(args.begin(), cli);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stderr is truncated into errFile so only this run's text is read back; stdout goes to
    // /dev/null because the run is quiet.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Interrupted result;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // If the spawn fails, the result keeps endedEarly false and status -1, so the callers' 130
    // check reports it.
    if (spawned != 0)
        return result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code ec;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // WNOHANG reaps a child that has already exited without blocking, and that sets status for
        // the decoding below.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            result.endedEarly = true;
            break;
        }
        // The error_code overloads keep a file that does not exist yet from throwing while the
        // loop polls every 20 ms.
        if (std::filesystem::exists(file, ec) && std::filesystem::file_size(file, ec) > bytes)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // SIGINT is also sent when the 60 s deadline passes without the file reaching its size; the
    // blocking waitpid then collects the exit.
    if (!result.endedEarly) {
        kill(pid, SIGINT);
        waitpid(pid, &status, 0);
    }
    // A child killed by the signal instead of exiting through its handler reports -1, which fails
    // the 130 check.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = ReadAll(errFile);
    std::remove(errFile.c_str());
    return result;
}

TEST(ConvertCancel, InterruptHalfWayLeavesAPlayablePartialFile)
{
    ScratchFolder out;
    // A slow profile on one core keeps the 8 s title converting for many seconds.
    const std::string file = out.Path() + "/Title_01.mp4";
    const Interrupted run = InterruptOnceWritten({"convert", DiscPath("sample"), "--title", "1", "--profile",
                                                  "PS3-H.264 HD Video(*.mp4)", "--cpu-usage", "1", "--out", out.Path(),
                                                  "--quiet"},
                                                 file, 200000, out.Path() + ".err");
    ASSERT_FALSE(run.endedEarly) << "finished or failed before it could be interrupted: " << run.err;
    // 130 is 128 plus SIGINT's number 2, the usual status after Ctrl-C.
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_NE(run.err.find("cancelled"), std::string::npos) << run.err;

    const ProbedMedia media = ProbeMedia(file);
    ASSERT_TRUE(media.readable) << "the partial file is not playable";
    ASSERT_FALSE(media.videoTimes.empty());
    // The span from the first to the last picture's time; under 7.9 s means the 8 s title was cut
    // short.
    const double shown = media.videoTimes.back() - media.videoTimes.front();
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 7.9) << "the whole title was converted: nothing was cancelled";
    EXPECT_GT(media.audioSamples, 0);
}

TEST(ConvertCancel, AFileCutShortEndsWithItsPicturesAndSoDoItsChapters)
{
    // tracks' title 1: 12 s, chapters at 0, 3, 7.5 and 10 s, three audio tracks (the extra ones
    // reach the file beside the main sound).
    ScratchFolder out;
    const std::string file = out.Path() + "/Title_01.mp4";
    const Interrupted run = InterruptOnceWritten({"convert", DiscPath("tracks"), "--title", "1", "--profile",
                                                  "PS3-H.264 HD Video(*.mp4)", "--cpu-usage", "1", "--audio", "all",
                                                  "--out", out.Path(), "--quiet"},
                                                 file, 300000, out.Path() + ".err");
    ASSERT_FALSE(run.endedEarly) << run.err;
    EXPECT_EQ(run.status, 130) << run.err;
    const ProbedMedia media = ProbeMedia(file);
    ASSERT_TRUE(media.readable);
    ASSERT_FALSE(media.videoTimes.empty());
    // The last picture's start plus one frame of 1001/30000 s gives the time at which the pictures
    // end.
    const double pictures = media.videoTimes.back() + 1001.0 / 30000;
    // A 12 s title ending before 11 s proves the conversion was interrupted.
    ASSERT_LT(pictures, 11) << "the whole title was converted: nothing was cancelled";
    // The file reports the length it holds: its duration is that of its pictures.
    const std::string probe = CaptureCommand("ffprobe -v error -show_entries format=duration -show_chapters -of "
                                             "compact=p=0 " +
                                             ShellQuote(file));
    std::smatch m;
    // Matches duration only at the start of a line, so the value comes from the format line rather
    // than a field inside another line.
    ASSERT_TRUE(std::regex_search(probe, m, std::regex("(^|\n)duration=([0-9.]+)"))) << probe;
    EXPECT_NEAR(std::stod(m[2].str()), pictures, 1.0) << probe;
    // Every chapter ends where the pictures end or before; those past it are gone.
    int chapters = 0;
    // Each chapter line carries one end_time, so counting the matches counts the chapters.
    const std::regex chapterEnd("end_time=([0-9.]+)");
    for (auto it = std::sregex_iterator(probe.begin(), probe.end(), chapterEnd);
         it != std::sregex_iterator(); ++it) {
        ++chapters;
        EXPECT_LE(std::stod((*it)[1].str()), pictures + 0.05) << probe;
    }
    EXPECT_GE(chapters, 1);
    // The title has four chapters, so fewer than four means those past the cut were dropped.
    EXPECT_LT(chapters, 4) << probe;
}

struct FolderCase {
    const char* name;
    const char* out;  // inside the scratch folder, which holds the plain file "file"
};

class UnusableOutputFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(UnusableOutputFolder, FailsWithAnErrorAndNoFile)
{
    ScratchFolder scratch;
    // The plain file makes "file" and "file/sub" unusable as folders; its contents must come
    // through unchanged.
    std::ofstream(scratch.Path() + "/file") << "plain";
    const CliRun run = Convert(DiscPath("sample"), {"--title", "1", "--profile", kH264Profile, "--trim-length", "0.3"},
                               scratch.Path() + "/" + GetParam().out);
    ExpectOneLineError(run);
    std::vector<std::string> left;
    // The recursive listing catches any partial or temporary file left anywhere under the scratch
    // folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.Path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"file"});
    EXPECT_EQ(ReadAll(scratch.Path() + "/file"), "plain");
}

INSTANTIATE_TEST_SUITE_P(Folders, UnusableOutputFolder,
                         testing::Values(FolderCase{"UnderAPlainFile", "file/sub"}, FolderCase{"APlainFile", "file"},
                                         FolderCase{"Missing", "missing"}),
                         [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST(ConvertOutputFile, AFolderInTheFilesPlaceIsAnErrorEvenWithForce)
{
    ScratchFolder out;
    // A directory sits at the name the conversion would write.
    std::filesystem::create_directory(out.Path() + "/Title_01.mp4");
    const CliRun run = Convert(DiscPath("sample"),
                               {"--title", "1", "--profile", kH264Profile, "--trim-length", "0.3", "--force"}, out.Path());
    ExpectOneLineError(run);
    // The directory must survive, even with --force.
    EXPECT_TRUE(std::filesystem::is_directory(out.Path() + "/Title_01.mp4"));
}

TEST(ConvertOutputFile, AnExistingFileIsKeptUnlessForced)
{
    ScratchFolder out;
    const std::vector<std::string> args = {"--title", "1", "--profile", kH264Profile, "--trim-length", "0.3"};
    const std::string file = out.Path() + "/Title_01.mp4";
    // Stands in for earlier output that a run without --force must keep.
    std::ofstream(file) << "earlier work";

    const CliRun kept = Convert(DiscPath("sample"), args, out.Path());
    ExpectOneLineError(kept);
    // The refusal has to tell the user about --force.
    EXPECT_NE(kept.err.find("--force"), std::string::npos) << kept.err;
    EXPECT_EQ(ReadAll(file), "earlier work");

    std::vector<std::string> forced = args;
    forced.push_back("--force");
    const CliRun replaced = Convert(DiscPath("sample"), forced, out.Path());
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_TRUE(ProbeMedia(file).readable);
    // After the replacement, the folder holds only the converted file and no leftover temporary.
    EXPECT_EQ(out.Files(), std::vector<std::string>{file});
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> args;
};

class RefusedConversion : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedConversion, OneLineErrorAndNoFile)
{
    ScratchFolder out;
    const CliRun run = Convert(DiscPath("sample"), GetParam().args, out.Path());
    ExpectOneLineError(run);
    EXPECT_TRUE(out.Files().empty());
}

// Each case names something the sample disc does not have, or a trim start past its 8 s title, so
// the run must fail before writing.
INSTANTIATE_TEST_SUITE_P(
    Choices, RefusedConversion,
    testing::Values(
        RefusedCase{"NoSuchTitle", {"--title", "9", "--profile", kH264Profile}},
        RefusedCase{"NoSuchProfile", {"--title", "1", "--profile", "no such profile"}},
        RefusedCase{"NoSuchAudioTrack", {"--title", "1", "--profile", kH264Profile, "--audio", "de"}},
        RefusedCase{"NoSuchAudioId", {"--title", "1", "--profile", kH264Profile, "--audio", "0xbd85"}},
        RefusedCase{"NoSuchSubtitle", {"--title", "1", "--profile", kH264Profile, "--subtitle", "ja"}},
        RefusedCase{"TrimStartAfterTheEnd", {"--title", "1", "--profile", kH264Profile, "--trim-start", "20"}}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
