// Output names: templates with every token, names made safe for any file system, " (2)" beside
// a file that is there, and the rename of a complete file that never replaces one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "convert/OutputNames.h"
#include "dvd/DvdVolumeLabel.h"

namespace {

namespace fs = std::filesystem;

struct TemplateCase {
    const char* nameTemplate;
    NameFields fields;
    const char* expected;
};

TEST(OutputNamesTest, TemplatesFillEveryTokenAndMakeTheNameSafe)
{
    const NameFields f{"THREE", "Title_02", 3, "en", "MKV Video", "2026-12-13"};
    const TemplateCase cases[] = {
        {"{title}", f, "Title_02"},
        {"{disc} {n} {title} {lang} {profile} {date}", f, "THREE 03 Title_02 en MKV Video 2026-12-13"},
        {"{disc}_{title}", f, "THREE_Title_02"},
        // A volume label with characters that some file systems refuse.
        {"{disc}_{title}", {"A/B:C*D?", "Title_01", 1, "fr", "p", "d"}, "A_B_C_D__Title_01"},
        {"{profile}", {"d", "Title_01", 1, "", "H.264/MPEG-4 AVC Video(*.mp4)", "d"}, "H.264_MPEG-4 AVC Video(_.mp4)"},
        // No audio language; unknown tokens stay; hidden or empty names are not made.
        {"{lang}-{nope}", f, "en-{nope}"},
        {"{lang}", {"d", "Title_01", 1, "", "p", "d"}, "und"},
        {"..{disc}. ", {"x", "Title_01", 1, "", "p", "d"}, "x"},
        {"", f, "Title_02"},
        {"{n}", {"d", "t", 12, "", "p", "d"}, "12"},
        {"line\nbreak\t<>|\"\\", f, "line_break______"},
    };
    for (const TemplateCase& c : cases)
        EXPECT_EQ(ExpandNameTemplate(c.nameTemplate, c.fields), c.expected) << c.nameTemplate;
    EXPECT_EQ(ExpandNameTemplate("{date}", {"d", "t", 1, "", "p", ""}), TodayText());
}

TEST(OutputNamesTest, LongNamesAreCutOnACharacterBoundary)
{
    std::string label;
    for (int i = 0; i < 150; ++i)
        label += "\xc3\xa9";  // é, two bytes each
    const std::string name = SafeFileName(label);
    EXPECT_LE(name.size(), 200u);
    EXPECT_EQ(name.size() % 2, 0u);
    EXPECT_EQ(SafeFileName(""), "_");
    EXPECT_EQ(SafeFileName("..."), "_");
}

class OutputFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("zdr-names-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = (m_dir / name).string();
        std::ofstream(path) << text;
        return path;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path m_dir;
};

TEST_F(OutputFolderTest, ANameThatIsTakenGetsTheNextNumber)
{
    const std::string dir = m_dir.string();
    EXPECT_EQ(FreeOutputPath(dir, "Title_01", ".mp4"), dir + "/Title_01.mp4");
    Write("Title_01.mp4", "kept");
    EXPECT_EQ(FreeOutputPath(dir, "Title_01", ".mp4"), dir + "/Title_01 (2).mp4");
    // Claimed by a job that has not written it yet.
    EXPECT_EQ(FreeOutputPath(dir, "Title_01", ".mp4", {dir + "/Title_01 (2).mp4"}), dir + "/Title_01 (3).mp4");
    EXPECT_EQ(PartialOutputPath(dir + "/Title_01.mp4"), dir + "/.Title_01.part.mp4");
}

TEST_F(OutputFolderTest, ACompleteFileNeverReplacesOneThatAppearedUnlessAsked)
{
    const std::string kept = Write("Title_01.mp4", "kept");
    std::string error;
    const std::string written = CommitOutput(Write(".Title_01.part.mp4", "new"), kept, false, &error);
    EXPECT_EQ(written, (m_dir / "Title_01 (2).mp4").string()) << error;
    EXPECT_EQ(Read(kept), "kept");
    EXPECT_EQ(Read(written), "new");
    EXPECT_FALSE(fs::exists(m_dir / ".Title_01.part.mp4"));
    // Asked to replace.
    EXPECT_EQ(CommitOutput(Write(".Title_01.part.mp4", "newer"), kept, true, &error), kept);
    EXPECT_EQ(Read(kept), "newer");
    // Nothing to rename: the reason.
    EXPECT_EQ(CommitOutput((m_dir / "missing").string(), kept, false, &error), "");
    EXPECT_NE(error.find("missing"), std::string::npos);
}

TEST_F(OutputFolderTest, SubRipFilesFollowTheFileTheyWereWrittenBeside)
{
    const std::string partial = Write(".Title_01.part.avi", "new");
    Write(".Title_01.part.en.srt", "english");
    Write(".Title_01.part.en.cc.srt", "captions");
    Write(".Title_02.part.en.srt", "another job's");
    Write("Title_01 (2).fr.srt", "kept");
    Write(".Title_01.part.fr.srt", "french");
    const std::string written = (m_dir / "Title_01 (2).avi").string();
    fs::rename(partial, written);
    // Without replacing: the French file of that name stays, and the new one is left.
    const std::vector<std::string> left = CommitSideFiles(partial, written, false);
    EXPECT_EQ(left, std::vector<std::string>{(m_dir / ".Title_01.part.fr.srt").string()});
    EXPECT_EQ(Read((m_dir / "Title_01 (2).en.srt").string()), "english");
    EXPECT_EQ(Read((m_dir / "Title_01 (2).en.cc.srt").string()), "captions");
    EXPECT_EQ(Read((m_dir / "Title_01 (2).fr.srt").string()), "kept");
    EXPECT_TRUE(fs::exists(m_dir / ".Title_02.part.en.srt"));
    EXPECT_TRUE(CommitSideFiles(partial, written, true).empty());
    EXPECT_EQ(Read((m_dir / "Title_01 (2).fr.srt").string()), "french");
}

TEST(DiscNameTest, LabelOrTheFolderOrImageName)
{
    const std::string discs = ZDR_TEST_DISCS;
    EXPECT_EQ(DvdDiscName(discs + "/three/disc.iso"), "THREE");
    // A copied VIDEO_TS folder has no label: the folder that holds it names it.
    EXPECT_EQ(DvdDiscName(discs + "/three"), "three");
    EXPECT_EQ(DvdDiscName(discs + "/three/VIDEO_TS"), "three");
    EXPECT_EQ(DvdDiscName(discs + "/three/VIDEO_TS/"), "three");
    EXPECT_EQ(DvdDiscName("/nowhere/Movie.iso"), "Movie");
}

}  // namespace
