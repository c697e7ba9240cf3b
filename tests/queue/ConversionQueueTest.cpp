// The queue and its file: every field of a job kept across a restart, each change saved at
// once, reordering, removing and retrying, interrupted jobs offered again, and files that are
// not a queue refused without being touched.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "convert/ConversionQueue.h"

namespace {

namespace fs = std::filesystem;

// Nearly every field gets a value unlike its default, so a field that saving or loading drops
// shows up as a mismatch after reload. The source path holds a non-ASCII letter that must come
// back unchanged.
ConversionJob SampleJob(const std::string& output)
{
    ConversionJob job;
    job.source = "/media/discs/Film É.iso";
    job.disc = "FILM";
    job.clip.titleIndex = 2;
    job.clip.chapterIndex = 1;
    job.clip.lengthMs = 90000;
    job.clip.trimStartMs = 1500;
    job.clip.trimLengthMs = 30000;
    job.clip.picture.cropLeft = 8;
    job.clip.picture.cropBottom = 470;
    job.clip.picture.brightness = 140;
    job.clip.picture.hue = -20;
    job.clip.audioStreamId = 0xbd81;
    job.clip.subtitleStreamId = 0xbd21;
    const std::u16string name = u"H.264 Vidéo (*.mp4)";
    // Copies the UTF-16 name together with its terminator: (size + 1) code units of two bytes
    // each. FieldText reads it back later.
    std::memcpy(job.profile.ProfileName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    job.profile.FormatExt[0] = u'.';
    job.profile.FormatExt[1] = u'm';
    job.profile.Index = 7;
    job.profile.VideoEnabled = 1;
    job.profile.Width = 640;
    job.profile.Height = 360;
    job.profile.VideoBitRate = 900000;
    job.profile.FrameRate = 25000;
    std::strcpy(job.profile.VideoCodecName, "libx264");
    job.profile.AudioEnabled = 1;
    job.profile.SampleRate = 44100;
    job.profile.Channel = 2;
    std::strcpy(job.profile.AudioCodecName, "aac");
    job.video.anamorphic = true;
    job.video.deinterlace = FieldChoice::Off;
    job.video.detelecine = FieldChoice::On;
    job.tracks.audio = {"en", "0xbd81"};
    job.tracks.subtitles = {"de"};
    job.tracks.subtitleMode = SubtitleMode::Forced;
    job.tracks.chapters = false;
    job.cpuUsagePercent = 60;
    job.maxLoss.share = 0.02;
    // Only the output is set here; the test expects the partial path to be derived from it.
    job.output = output;
    return job;
}

class ConversionQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder named after the process id keeps concurrent test processes apart. remove_all
        // clears anything left by an earlier run.
        m_dir = fs::temp_directory_path() / ("zdr-queue-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        // The queue file sits in a "ZaDeroza" folder that does not exist yet, so the first save
        // has to create it.
        m_file = (m_dir / "ZaDeroza" / "queue.json").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // The file as a new program start reads it.
    ConversionQueue Reloaded()
    {
        // A new object on the same file stands for a fresh program start. The load error, if any,
        // is printed.
        ConversionQueue again(m_file);
        std::string error;
        EXPECT_TRUE(again.Load(&error)) << error;
        return again;
    }
    fs::path m_dir;
    std::string m_file;
};

TEST_F(ConversionQueueTest, EveryFieldOfAJobSurvivesARestart)
{
    ConversionQueue queue(m_file);
    const ConversionJob job = SampleJob("/out/Film.mp4");
    const int id = queue.Add(job);
    ASSERT_TRUE(fs::exists(m_file)) << "saved on adding";
    // No temporary file named with the process id is left beside the queue file after saving.
    EXPECT_FALSE(fs::exists(m_file + ".tmp" + std::to_string(getpid())));

    const ConversionQueue again = Reloaded();
    ASSERT_EQ(again.Jobs().size(), 1u);
    const ConversionJob& j = again.Jobs()[0];
    EXPECT_EQ(j.id, id);
    EXPECT_EQ(j.state, JobState::Waiting);
    EXPECT_EQ(j.source, job.source);
    EXPECT_EQ(j.disc, "FILM");
    EXPECT_EQ(j.clip.titleIndex, 2);
    EXPECT_EQ(j.clip.chapterIndex, 1);
    EXPECT_EQ(j.clip.lengthMs, 90000);
    EXPECT_EQ(j.clip.trimStartMs, 1500);
    EXPECT_EQ(j.clip.trimLengthMs, 30000);
    EXPECT_EQ(j.clip.picture, job.clip.picture);
    EXPECT_EQ(j.clip.audioStreamId, 0xbd81);
    EXPECT_EQ(j.clip.subtitleStreamId, 0xbd21);
    // memcmp compares the whole profile byte for byte, including the unused tails of its character
    // arrays.
    EXPECT_EQ(std::memcmp(&j.profile, &job.profile, sizeof job.profile), 0) << "the profile with its changes";
    EXPECT_EQ(FieldText(j.profile.ProfileName), "H.264 Vidéo (*.mp4)");
    EXPECT_TRUE(j.video.anamorphic);
    EXPECT_EQ(j.video.deinterlace, FieldChoice::Off);
    EXPECT_EQ(j.video.detelecine, FieldChoice::On);
    EXPECT_EQ(j.tracks.audio, job.tracks.audio);
    EXPECT_EQ(j.tracks.subtitles, job.tracks.subtitles);
    EXPECT_EQ(j.tracks.subtitleMode, SubtitleMode::Forced);
    EXPECT_FALSE(j.tracks.chapters);
    EXPECT_EQ(j.cpuUsagePercent, 60);
    EXPECT_DOUBLE_EQ(j.maxLoss.share, 0.02);
    EXPECT_EQ(j.output, "/out/Film.mp4");
    // The partial name puts a dot in front and ".part" before the extension: "/out/Film.mp4" gives
    // "/out/.Film.part.mp4".
    EXPECT_EQ(j.partial, "/out/.Film.part.mp4");
    EXPECT_FALSE(j.added.empty());
}

TEST_F(ConversionQueueTest, SubtitlesReadAsTextAndTheAngleSurviveAndOlderJobsConvertAsBefore)
{
    ConversionJob job = SampleJob("/out/Film.avi");
    job.clip.subtitleAsText = true;
    job.clip.angle = 2;
    job.tracks.subtitles = {"en", "cc"};
    job.tracks.subtitleMode = SubtitleMode::Text;
    job.tracks.textFiles = true;
    {
        ConversionQueue queue(m_file);
        queue.Add(job);
    }
    ConversionJob j = Reloaded().Jobs().at(0);
    EXPECT_TRUE(j.clip.subtitleAsText);
    EXPECT_EQ(j.clip.angle, 2);
    EXPECT_EQ(j.tracks.subtitleMode, SubtitleMode::Text);
    EXPECT_TRUE(j.tracks.textFiles);

    // A job written before these fields: its subtitle is burnt in, its tracks as they were.
    nlohmann::json file = nlohmann::json::parse(std::ifstream(m_file));
    // The file is edited as JSON to look like a job saved before these fields existed.
    nlohmann::json& stored = file.at("jobs").at(0);
    // erase returns 1 only when the key was present. These lines therefore also prove that the new
    // fields are saved under these keys.
    ASSERT_EQ(stored.erase("subtitle_text"), 1u);
    ASSERT_EQ(stored.erase("angle"), 1u);
    ASSERT_EQ(stored.at("tracks").erase("text_files"), 1u);
    stored["tracks"]["subtitle_mode"] = "burn";
    std::ofstream(m_file, std::ios::trunc) << file.dump();
    j = Reloaded().Jobs().at(0);
    EXPECT_FALSE(j.clip.subtitleAsText);
    // The missing fields load with their defaults: angle 1, subtitles not read as text, no text
    // files.
    EXPECT_EQ(j.clip.angle, 1);
    EXPECT_FALSE(j.tracks.textFiles);
    EXPECT_EQ(j.tracks.subtitleMode, SubtitleMode::Burn);
    EXPECT_EQ(j.clip.subtitleStreamId, 0xbd21);
}

TEST_F(ConversionQueueTest, EachChangeIsSavedAtOnce)
{
    ConversionQueue queue(m_file);
    const int a = queue.Add(SampleJob("/out/a.mp4"));
    const int b = queue.Add(SampleJob("/out/b.mp4"));
    const int c = queue.Add(SampleJob("/out/c.mp4"));
    EXPECT_TRUE(a < b && b < c);

    // Moving by -2 puts c first: a,b,c becomes c,a,b. After that c cannot move up and b cannot
    // move down.
    EXPECT_TRUE(queue.Move(c, -2));
    EXPECT_FALSE(queue.Move(c, -1)) << "already first";
    EXPECT_FALSE(queue.Move(b, 1)) << "already last";
    EXPECT_EQ(Reloaded().Jobs()[0].id, c);

    queue.SetState(a, JobState::Converting);
    EXPECT_FALSE(queue.Remove(a)) << "not while it converts";
    queue.SetFraction(a, 0.425);
    // The saved fraction keeps two decimals, so 0.425 reads back as exactly 0.42.
    EXPECT_EQ(Reloaded().Find(a)->fraction, 0.42);
    queue.SetState(a, JobState::Failed, "the disc cannot be read");
    EXPECT_EQ(Reloaded().Find(a)->message, "the disc cannot be read");
    // Retry refuses a waiting job and puts a failed job back to Waiting, saving at once.
    EXPECT_FALSE(queue.Retry(b)) << "a waiting job";
    EXPECT_TRUE(queue.Retry(a));
    EXPECT_EQ(Reloaded().Find(a)->state, JobState::Waiting);
    EXPECT_TRUE(queue.Remove(b));
    EXPECT_EQ(Reloaded().Jobs().size(), 2u);

    // A loss of 1.2 gives DoneWithLosses. The written path may differ from the job's output.
    queue.SetDone(c, "/out/c (2).mp4", 29.9, 1.2, "1.2 s lost");
    const ConversionQueue again = Reloaded();
    EXPECT_EQ(again.Find(c)->state, JobState::DoneWithLosses);
    EXPECT_EQ(again.Find(c)->written, "/out/c (2).mp4");
    EXPECT_EQ(again.Find(c)->message, "1.2 s lost");
    // The order is c then a; c is done, so a is the next waiting job.
    EXPECT_EQ(again.NextWaiting(), a);
    // Ids are never given twice, also after a restart.
    ConversionQueue later = Reloaded();
    // Even after a reload, the next id is above every id given before.
    EXPECT_GT(later.Add(SampleJob("/out/d.mp4")), c);
}

TEST_F(ConversionQueueTest, JobsLeftConvertingAreOfferedAndConvertAgain)
{
    {
        // The block ends without any finishing call, as if the process died in the middle of the
        // second job.
        ConversionQueue queue(m_file);
        const int done = queue.Add(SampleJob("/out/a.mp4"));
        const int cut = queue.Add(SampleJob("/out/b.mp4"));
        queue.Add(SampleJob("/out/c.mp4"));
        queue.SetDone(done, "/out/a.mp4", 30, 0, "");
        queue.SetState(cut, JobState::Converting);
        queue.SetFraction(cut, 0.5);
        // The program dies here.
    }
    ConversionQueue queue = Reloaded();
    // A job left Converting is offered as interrupted, and NextWaiting skips it until it is
    // resumed.
    ASSERT_EQ(queue.InterruptedJobs().size(), 1u);
    const int cut = queue.InterruptedJobs()[0];
    EXPECT_EQ(queue.NextWaiting(), queue.Jobs()[2].id) << "not before it is resumed";
    queue.ResumeInterrupted();
    EXPECT_EQ(queue.NextWaiting(), cut);
    // Resuming sets the job back to Waiting with a fraction of 0 and saves the change, as the
    // reloads below show.
    EXPECT_EQ(queue.Find(cut)->fraction, 0);
    EXPECT_EQ(Reloaded().Jobs()[0].state, JobState::Done);
    EXPECT_TRUE(Reloaded().InterruptedJobs().empty());
}

TEST_F(ConversionQueueTest, AFileThatIsNoQueueIsRefusedAndLeftAsItIs)
{
    fs::create_directories(fs::path(m_file).parent_path());
    // The four refused texts are: not JSON, an unknown version, an unknown state name, and a job
    // without its required fields.
    const std::string texts[] = {
        "{not json",
        R"({"version": 99, "jobs": []})",
        R"({"version": 1, "jobs": [{"id": 1, "state": "sleeping", "source": "x", "title": 1, "output": "o", "profile": {}}]})",
        R"({"version": 1, "jobs": [{"id": 1}]})",
    };
    for (const std::string& text : texts) {
        // Each case overwrites the file, because ofstream truncates it.
        std::ofstream(m_file) << text;
        ConversionQueue queue(m_file);
        std::string error;
        EXPECT_FALSE(queue.Load(&error)) << text;
        EXPECT_NE(error.find("is not a conversion queue"), std::string::npos) << error;
        EXPECT_TRUE(queue.Jobs().empty());
        std::ifstream in(m_file);
        // A failed load never rewrites the file it refused.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    }
    // No file yet: an empty queue.
    fs::remove(m_file);
    ConversionQueue fresh(m_file);
    EXPECT_TRUE(fresh.Load());
    EXPECT_TRUE(fresh.Jobs().empty());
}

TEST_F(ConversionQueueTest, TheQueueLivesInTheUsersDataFolder)
{
    const char* old = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", "/data/me", 1);
    EXPECT_EQ(ConversionQueue::DefaultFile(), "/data/me/ZaDeroza/queue.json");
    unsetenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // HOME may be unset; in that case only the XDG case is checked.
    if (home) {
        EXPECT_EQ(ConversionQueue::DefaultFile(), std::string(home) + "/.local/share/ZaDeroza/queue.json");
    }
    // XDG_DATA_HOME is restored if it was set before, and otherwise left unset.
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

TEST_F(ConversionQueueTest, TheFileIsPlainJsonAScriptCanRead)
{
    ConversionQueue queue(m_file);
    const int id = queue.Add(SampleJob("/out/a.mp4"));
    queue.SetState(id, JobState::Failed, "why");
    std::ifstream in(m_file);
    const nlohmann::json doc = nlohmann::json::parse(in);
    EXPECT_EQ(doc["version"], 1);
    EXPECT_EQ(doc["jobs"][0]["state"], "failed");
    EXPECT_EQ(doc["jobs"][0]["message"], "why");
    // titleIndex 2 is saved as 3: titles in the file are counted from one.
    EXPECT_EQ(doc["jobs"][0]["title"], 3) << "titles as a user counts them";
}

}  // namespace
