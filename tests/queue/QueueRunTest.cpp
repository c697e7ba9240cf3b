// The queue run against a scripted pipeline on authored discs: jobs of two discs one after
// another, each opening its own disc; partial files renamed when complete (" (2)" beside a
// kept file); reordering while a job converts; failed jobs with their reasons; cancel of the
// job in turn alone or of the run; the totals over the run's jobs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "convert/QueueRun.h"
#include "graph/Interfaces.h"
#include "tests/run/FakePipeline.h"

namespace {

namespace fs = std::filesystem;

// Writes the file it is asked to open, as the encoder would.
class WritingPipeline : public FakePipeline {
public:
    // Writes a file under the name it is given, which is the job's partial name, and records that
    // name. It then does what FakePipeline does, so tests can check what exists on disk.
    bool OpenOutput(const std::string& fileName, const FormatProfile& profile, int cpu, EncoderRational aspect) override
    {
        std::ofstream(fileName) << "converted " << fileName;
        opened.push_back(fileName);
        return FakePipeline::OpenOutput(fileName, profile, cpu, aspect);
    }
    std::vector<std::string> opened;
};

class QueueRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The queue's file lives in this same folder. It is removed here before any job is added.
        m_out = fs::temp_directory_path() / ("zdr-queuerun-" + std::to_string(getpid()));
        fs::remove_all(m_out);
        fs::create_directories(m_out);
        // With a duration of 4, a position of 2 gives the fraction 0.5 used below.
        pipeline.duration = 4;
    }
    void TearDown() override { fs::remove_all(m_out); }

    int AddJob(const std::string& disc, int title, const std::string& name)
    {
        ConversionJob job;
        // Sources lie under the test discs folder. "no-such-disc" does not exist there, which is
        // how a missing disc is made.
        job.source = std::string(ZDR_TEST_DISCS) + "/" + disc;
        job.disc = disc;
        job.clip.titleIndex = title;
        // ".mkv" is spelled out in UTF-16 code units and gives the output extension.
        job.profile.FormatExt[0] = u'.';
        job.profile.FormatExt[1] = u'm';
        job.profile.FormatExt[2] = u'k';
        job.profile.FormatExt[3] = u'v';
        job.profile.AudioEnabled = 1;
        job.video.deinterlace = job.video.detelecine = FieldChoice::Off;
        job.output = (m_out / (name + ".mkv")).string();
        return queue.Add(job);
    }
    QueueRun& MakeRun(QueueRunSettings settings = {})
    {
        // Any earlier run is replaced. The callbacks count wake-ups and collect messages, and the
        // clock returns `now`, so tests set the time in milliseconds.
        run = std::make_unique<QueueRun>(queue, pipeline, settings, [this] { ++wakes; },
                                         [this](const std::string& m) { messages.push_back(m); }, &shutdown, &shell,
                                         [this] { return now; });
        return *run;
    }
    JobState StateOf(int id)
    {
        // What a program started now would read.
        ConversionQueue file(queue.File());
        // The file is read afresh. A job that is not found in it is reported as Cancelled.
        EXPECT_TRUE(file.Load());
        return file.Find(id) ? file.Find(id)->state : JobState::Cancelled;
    }
    void Complete()
    {
        // The completion event is raised first; Pump then handles it.
        pipeline.Raise(EC_COMPLETE);
        run->Pump();
    }

    fs::path m_out;
    ConversionQueue queue{(fs::temp_directory_path() / ("zdr-queuerun-" + std::to_string(getpid())) / "queue.json")
                              .string()};
    WritingPipeline pipeline;
    RecordingShutdown shutdown;
    RecordingShell shell;
    std::unique_ptr<QueueRun> run;
    std::vector<std::string> messages;
    int wakes = 0;
    int64_t now = 0;
};

TEST_F(QueueRunTest, JobsOfTwoDiscsConvertOneAfterAnotherIntoTheirNames)
{
    const int a = AddJob("three", 0, "A");
    const int b = AddJob("sample", 2, "B");
    const int c = AddJob("three", 2, "C");
    std::ofstream((m_out / "C.mkv").string()) << "kept";

    QueueRun& r = MakeRun();
    r.Start();
    r.Pump();
    ASSERT_EQ(r.CurrentJob(), a);
    EXPECT_EQ(StateOf(a), JobState::Converting);
    // The job writes under its partial name, and the final name does not exist yet.
    EXPECT_EQ(pipeline.opened.back(), (m_out / ".A.part.mkv").string()) << "written under a partial name";
    EXPECT_FALSE(fs::exists(m_out / "A.mkv"));
    pipeline.position = 2;
    r.OnTimer();
    EXPECT_DOUBLE_EQ(r.JobFraction(), 0.5);
    // Half of one job out of three gives 0.5 / 3.
    EXPECT_NEAR(r.TotalFraction(), 0.5 / 3, 1e-9);
    EXPECT_EQ(queue.Find(a)->fraction, 0.5);

    // Reordered while the first converts: the third goes next.
    EXPECT_TRUE(queue.Move(c, -1));
    // Completing A renames its partial file to A.mkv.
    Complete();
    EXPECT_EQ(StateOf(a), JobState::Done);
    EXPECT_TRUE(fs::exists(m_out / "A.mkv"));
    EXPECT_FALSE(fs::exists(m_out / ".A.part.mkv"));
    r.Pump();
    // After the move, c runs before b.
    ASSERT_EQ(r.CurrentJob(), c);
    Complete();
    // A file of its name was there: kept, and the job's file takes the next name.
    EXPECT_EQ(queue.Find(c)->written, (m_out / "C (2).mkv").string());
    std::ifstream kept((m_out / "C.mkv").string());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    r.Pump();
    ASSERT_EQ(r.CurrentJob(), b) << "the second disc opens for its job";
    Complete();
    r.Pump();
    EXPECT_EQ(r.GetState(), QueueRun::State::Finished);
    EXPECT_EQ(r.DoneCount(), 3);
    EXPECT_EQ(StateOf(b), JobState::Done);
    // Each job opens its partial file, builds its title and closes: titles 0, 2 and 2.
    EXPECT_EQ(pipeline.Builds(),
              (std::vector<std::string>{"open " + (m_out / ".A.part.mkv").string(), "build 0", "close",
                                        "open " + (m_out / ".C.part.mkv").string(), "build 2", "close",
                                        "open " + (m_out / ".B.part.mkv").string(), "build 2", "close"}));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Conversion completed");
}

TEST_F(QueueRunTest, FailedJobsKeepTheirReasonAndTheOthersGoOn)
{
    const int missingDisc = AddJob("no-such-disc", 0, "A");
    const int missingTitle = AddJob("three", 20, "B");
    const int unbuilt = AddJob("three", 1, "C");
    const int fine = AddJob("three", 0, "D");
    // Building title 1 fails, and the job's message becomes buildError.
    pipeline.failBuild = {1};
    pipeline.buildError = "CLSID_MpegDecoder error";

    QueueRun& r = MakeRun();
    r.Start();
    // At most six pumps are needed to get past the three failing jobs to D.
    for (int i = 0; i < 6 && r.CurrentJob() != fine; ++i)
        r.Pump();
    ASSERT_EQ(r.CurrentJob(), fine);
    EXPECT_EQ(StateOf(missingDisc), JobState::Failed);
    EXPECT_NE(queue.Find(missingDisc)->message.find("no-such-disc"), std::string::npos) << queue.Find(missingDisc)->message;
    // Title index 20 appears to the user as Title_21.
    EXPECT_NE(queue.Find(missingTitle)->message.find("has no Title_21"), std::string::npos);
    EXPECT_EQ(queue.Find(unbuilt)->message, "CLSID_MpegDecoder error");
    EXPECT_FALSE(fs::exists(m_out / "C.mkv"));
    Complete();
    r.Pump();
    EXPECT_TRUE(r.IsFinished());
    EXPECT_EQ(r.FailedCount(), 3);
    EXPECT_EQ(r.CompletionMessage(), "Conversion completed: 3 of 4 entries failed");

    // Retried, a failed job converts again.
    EXPECT_TRUE(queue.Retry(unbuilt));
    pipeline.failBuild.clear();
    QueueRun& again = MakeRun();
    again.Start();
    again.Pump();
    EXPECT_EQ(again.CurrentJob(), unbuilt);
    Complete();
    EXPECT_EQ(StateOf(unbuilt), JobState::Done);
}

TEST_F(QueueRunTest, CancelLeavesTheJobCancelledAndTheRestWaiting)
{
    const int a = AddJob("three", 0, "A");
    const int b = AddJob("three", 1, "B");
    QueueRun& r = MakeRun();
    r.Start();
    r.Pump();
    r.Pause();
    EXPECT_EQ(r.GetState(), QueueRun::State::Paused);
    r.Continue();
    EXPECT_EQ(r.GetState(), QueueRun::State::Running);
    r.Cancel();
    EXPECT_EQ(r.GetState(), QueueRun::State::Cancelled);
    // Only the running job is cancelled; the other stays Waiting, and no shut-down is asked for.
    EXPECT_EQ(StateOf(a), JobState::Cancelled);
    EXPECT_EQ(StateOf(b), JobState::Waiting);
    EXPECT_FALSE(fs::exists(m_out / "A.mkv")) << "an incomplete file never takes the output's name";
    EXPECT_EQ(shutdown.calls, 0);
}

TEST_F(QueueRunTest, CancellingTheJobInTurnGoesOnWithTheNext)
{
    const int a = AddJob("three", 0, "A");
    const int b = AddJob("sample", 2, "B");
    QueueRunSettings settings;
    settings.shutdownWhenDone = true;
    QueueRun& r = MakeRun(settings);
    r.Start();
    r.Pump();
    r.Pause();
    // Cancelling the job in turn while paused returns the run to Running.
    r.CancelJob();
    EXPECT_EQ(StateOf(a), JobState::Cancelled);
    EXPECT_EQ(r.GetState(), QueueRun::State::Running) << "the next job does not start paused";
    r.Pump();
    ASSERT_EQ(r.CurrentJob(), b);
    EXPECT_EQ(r.JobNumber(), 2);
    EXPECT_EQ(r.JobCount(), 2);
    // The cancelled first job counts as whole: 1 of 2 jobs gives 0.5.
    EXPECT_DOUBLE_EQ(r.TotalFraction(), 0.5);
    Complete();
    r.Pump();
    EXPECT_EQ(r.GetState(), QueueRun::State::Finished);
    EXPECT_EQ(r.CancelledCount(), 1);
    EXPECT_EQ(r.DoneCount(), 1);
    EXPECT_EQ(r.JobsRun(), (std::vector<int>{a, b}));
    EXPECT_FALSE(fs::exists(m_out / "A.mkv"));
    EXPECT_TRUE(fs::exists(m_out / "B.mkv"));
    EXPECT_EQ(shutdown.calls, 1) << "the shut-down asked for comes at the end of the queue";
}

TEST_F(QueueRunTest, TotalsCountTheRunsJobsAndItsRunningTime)
{
    const int done = AddJob("three", 0, "Done");
    // A job done before the run is left out of its counts.
    queue.SetDone(done, (m_out / "Done.mkv").string(), 4, 0, "");
    const int a = AddJob("three", 1, "A");
    AddJob("three", 2, "B");
    QueueRun& r = MakeRun();
    EXPECT_EQ(r.ElapsedText(), "00:00:00");
    r.Start();
    r.Pump();
    ASSERT_EQ(r.CurrentJob(), a);
    // A job done before the run is not one of its jobs.
    EXPECT_EQ(r.JobNumber(), 1);
    EXPECT_EQ(r.JobCount(), 2);
    // With no progress yet, the remaining time is unknown.
    EXPECT_EQ(r.RemainingText(), "--:--:--");
    // Half the first job in 10 s, a pause of 5 s left out.
    now = 10000;
    pipeline.position = 2;
    r.OnTimer();
    r.Pause();
    now = 15000;
    r.Continue();
    EXPECT_EQ(r.ElapsedText(), "00:00:10");
    // Half of A took 10 s, so 10 s remain for A and 20 s for B, which is 30 s in all.
    EXPECT_EQ(r.RemainingText(), "00:00:30");
    now = 20000;
    Complete();
    r.Pump();
    EXPECT_EQ(r.JobNumber(), 2);
    EXPECT_EQ(r.JobCount(), 2);
    // A ran for 15 s: 10 s before the pause and 5 s after Continue. B is then estimated at 15 s.
    EXPECT_EQ(r.ElapsedText(), "00:00:15") << "the jobs' running times add up";
    EXPECT_EQ(r.RemainingText(), "00:00:15");
}

TEST_F(QueueRunTest, AProgramThatDiesLeavesTheJobConvertingForTheNextStart)
{
    const int a = AddJob("three", 0, "A");
    {
        QueueRun& r = MakeRun();
        r.Start();
        r.Pump();
        // Destroying the run without Cancel leaves the job Converting in the file.
        run.reset();  // the window closes with the program
    }
    EXPECT_EQ(StateOf(a), JobState::Converting);
}

}  // namespace
