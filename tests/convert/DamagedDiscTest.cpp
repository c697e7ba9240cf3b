// zaderoza-cli with a damaged disc, as a user meets it: the libdvdcss stand-in in the tool's
// loader path fails the sectors a scratch would (libdvdread reads every sector through it).
// Every lost second is told, a title cut short is never reported with its full length, the
// limit is the user's, and a clean disc comes out as before. Also the same rules for a cut
// image and video files that end early, and an encrypted title without a CSS library.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "convert/ConvertRun.h"

namespace {

namespace fs = std::filesystem;

const char* kMpeg1 = "8";  // MPEG1 Video(*.mpg): quick to encode

// Assignments for the tool's environment: the stand-in in its loader path, failing `bad`
// ("VTS_01_1.VOB:300-499,..."); `log` receives a line per read call.
std::string Damage(const std::string& bad, const std::string& log = {})
{
    std::string env = "LD_LIBRARY_PATH=" + ShellQuote(ZDR_FAKE_CSS_DIR) + " ZDR_FAKE_CSS_BAD=" + ShellQuote(bad);
    if (!log.empty())
        env += " ZDR_FAKE_CSS_LOG=" + ShellQuote(log);
    return env;
}

// The number after `"key":` in `text` (the first one), or -1.
double JsonNumberOf(const std::string& text, const std::string& key)
{
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("\"" + key + "\":(-?[0-9.]+)")))
        return -1;
    return std::stod(m[1].str());
}

// The line of `text` that contains `part`, or "".
std::string LineWith(const std::string& text, const std::string& part)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.find(part) != std::string::npos)
            return line;
    return {};
}

double VideoSeconds(const std::string& file)
{
    const ProbedMedia media = ProbeMedia(file);
    return media.videoTimes.empty() ? 0 : media.videoTimes.back() - media.videoTimes.front() + 1001.0 / 30000;
}

TEST(DamagedDisc, AScratchInsideATitleIsToldAndTheFileKeepsItsLength)
{
    // 200 sectors in the middle of the dense disc's 45 s title (about 500 sectors a second).
    ScratchFolder out;
    const CliRun run = Convert(DiscPath("dense"), {"--title", "1", "--profile", kMpeg1, "--json"}, out.Path(),
                               Damage("VTS_01_1.VOB:11000-11199"));
    EXPECT_EQ(run.status, 3) << run.err;
    const std::string damage = LineWith(run.out, "\"type\":\"damage\"");
    EXPECT_EQ(damage.rfind("{\"type\":\"damage\",\"entry\":\"Title_01.mpg\",\"first_sector\":11000,\"last_sector\":11199,"
                           "\"sectors\":200,",
                           0),
              0u)
        << run.out;
    const double from = JsonNumberOf(damage, "from"), to = JsonNumberOf(damage, "to");
    EXPECT_GT(from, 20.5);
    EXPECT_LT(to, 23.5);
    EXPECT_GT(to - from, 0.3);
    EXPECT_LT(to - from, 1.6);
    const std::string summary = LineWith(run.out, "\"type\":\"summary\"");
    EXPECT_NE(summary.find("\"status\":\"losses\",\"exit_code\":3"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"complete\":false"), std::string::npos) << summary;
    EXPECT_NEAR(JsonNumberOf(summary, "lost_seconds"), to - from, 0.05);
    EXPECT_NEAR(JsonNumberOf(summary, "written_seconds"), 45, 1);
    // The padding and the sink's rules keep the time line: the file has the title's length.
    EXPECT_NEAR(VideoSeconds(OnlyFile(out)), 45, 1);

    // As text: a warning names the range in sectors and time, the summary the loss.
    ScratchFolder part;
    const CliRun text = Convert(DiscPath("dense"),
                                {"--title", "1", "--profile", kMpeg1, "--trim-start", "18", "--trim-length", "8"},
                                part.Path(), Damage("VTS_01_1.VOB:11000-11199"));
    EXPECT_EQ(text.status, 3) << text.err;
    EXPECT_TRUE(std::regex_match(text.err, std::regex("zaderoza-cli: Title_01.mpg: lost 00:00:2[0-9][.][0-9] to "
                                                      "00:00:2[0-9][.][0-9] [(]sectors 11000-11199[)]\n")))
        << text.err;
    EXPECT_TRUE(std::regex_match(text.out, std::regex(".*/Title_01.mpg: 00:00:08, [0-9.]+ MB, converted in [0-9.]+ "
                                                      "s, [0-9][.][0-9] s lost\n")))
        << text.out;
}

TEST(DamagedDisc, EverythingUnreadableAfterAFewSecondsFailsAndKeepsWhatWasRead)
{
    ScratchFolder out;
    const CliRun run =
        Convert(DiscPath("dense"), {"--title", "1", "--profile", kMpeg1}, out.Path(), Damage("VTS_01_1.VOB:1500-"));
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string file = out.Path() + "/Title_01.mpg";
    EXPECT_NE(run.err.find("zaderoza-cli: Title_01.mpg: lost 00:00:0"), std::string::npos) << run.err;
    const std::regex failure("zaderoza-cli: Title_01.mpg: unreadable from 00:00:0[2-3] [(]sector 1500[)]: 4[1-3] s of "
                             "45 s lost; " +
                             file + " keeps the [2-3][.][0-9] s written");
    EXPECT_TRUE(std::regex_search(run.err, failure)) << run.err;
    // Nothing claims the title's length; the partial file is kept.
    EXPECT_EQ(run.out.find("00:00:45"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("cut short"), std::string::npos) << run.out;
    const double seconds = VideoSeconds(file);
    EXPECT_GT(seconds, 2);
    EXPECT_LT(seconds, 4);
}

TEST(DamagedDisc, TheLimitIsTheUsers)
{
    struct Case {
        const char* maxLoss;
        int status;
        const char* inErr;
    } cases[] = {
        {"0.5", 1, "unreadable from 00:00:2"},
        {"20%", 3, "lost 00:00:2"},
        {"1%", 1, "of 8.0 s lost"},
        {"ten", 2, "--max-loss takes seconds (10) or a share of the title (2%), not 'ten'"},
    };
    for (const Case& c : cases) {
        ScratchFolder out;
        const CliRun run = Convert(DiscPath("dense"),
                                   {"--title", "1", "--profile", kMpeg1, "--trim-start", "18", "--trim-length", "8",
                                    "--max-loss", c.maxLoss},
                                   out.Path(), Damage("VTS_01_1.VOB:11000-11199"));
        EXPECT_EQ(run.status, c.status) << c.maxLoss << ": " << run.err;
        EXPECT_NE(run.err.find(c.inErr), std::string::npos) << c.maxLoss << ": " << run.err;
    }
}

TEST(DamagedDisc, ADamageOfTwentyThousandSectorsIsCrossedWithFewReads)
{
    ScratchFolder scratch;
    const std::string log = scratch.Path() + "/reads.txt";
    int status = -1;
    const std::string err = scratch.Path() + "/err.txt";
    CaptureCommand(Damage("VTS_01_1.VOB:1000-20999", log) + " " + ShellQuote(CliProgram()) + " scan --read " +
                       ShellQuote(DiscPath("dense")) + " >/dev/null 2>" + ShellQuote(err),
                   &status);
    EXPECT_EQ(status, 0);
    std::ifstream errors(err);
    const std::string warnings((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    EXPECT_NE(warnings.find("(sectors 1000-20999)"), std::string::npos) << warnings;
    // The read calls that asked for any damaged sector: the crossing's.
    std::ifstream in(log);
    std::string word, name;
    long long block = 0, count = 0, result = 0;
    int crossing = 0, all = 0;
    while (in >> word >> name >> block >> count >> result) {
        ++all;
        crossing += name == "VTS_01_1.VOB" && block <= 20999 && block + count > 1000;
    }
    EXPECT_LT(crossing, 200) << "of " << all << " read calls";
    EXPECT_GT(crossing, 0);
    std::printf("20,000 damaged sectors crossed with %d read calls (%d for the whole title)\n", crossing, all);
}

TEST(DamagedDisc, AnUndamagedDiscComesOutAsBefore)
{
    // The stand-in present, passing every sector through.
    ScratchFolder out;
    const CliRun text =
        Convert(DiscPath("sample"), {"--title", "1", "--profile", kMpeg1, "--trim-length", "2"}, out.Path(), Damage(""));
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_TRUE(std::regex_match(text.out, std::regex(".*/Title_01.mpg: 00:00:02, [0-9.]+ MB, converted in [0-9.]+ s\n")))
        << text.out;
    const CliRun json = Convert(DiscPath("sample"), {"--title", "1", "--profile", kMpeg1, "--trim-length", "2", "--json",
                                                     "--force"},
                                out.Path(), Damage(""));
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out.find("\"type\":\"damage\""), std::string::npos);
    const std::string summary = LineWith(json.out, "\"type\":\"summary\"");
    EXPECT_NE(summary.find("\"status\":\"ok\",\"exit_code\":0"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"complete\":true"), std::string::npos) << summary;
    EXPECT_EQ(JsonNumberOf(summary, "lost_seconds"), 0);
    EXPECT_EQ(JsonNumberOf(summary, "seconds"), 2);
}

TEST(DamagedDisc, ACutImageAndVideoFilesThatEndEarlyLoseWhatIsMissing)
{
    ScratchFolder scratch;
    // sample's image cut inside title 1's video (its VOB starts at sector 321 of the image).
    {
        std::ifstream in(DiscPath("sample") + "/disc.iso", std::ios::binary);
        std::vector<char> head(800 * 2048);
        in.read(head.data(), std::streamsize(head.size()));
        std::ofstream(scratch.Path() + "/cut.iso", std::ios::binary).write(head.data(), std::streamsize(head.size()));
    }
    // A copy whose title 1 video file stopped at sector 600.
    fs::create_directories(scratch.Path() + "/copy");
    fs::copy(DiscPath("sample") + "/VIDEO_TS", scratch.Path() + "/copy/VIDEO_TS", fs::copy_options::recursive);
    fs::resize_file(scratch.Path() + "/copy/VIDEO_TS/VTS_01_1.VOB", 600 * 2048);
    struct Case {
        std::string path;
        const char* lost;  // the warning's range
    } cases[] = {
        {scratch.Path() + "/cut.iso", "(sectors 479-832)"},
        {scratch.Path() + "/copy", "(sectors 600-626)"},
    };
    for (const Case& c : cases) {
        ScratchFolder out;
        const CliRun run = Convert(c.path, {"--title", "1", "--profile", kMpeg1}, out.Path());
        EXPECT_EQ(run.status, 3) << c.path << ": " << run.err;
        EXPECT_NE(run.err.find(c.lost), std::string::npos) << c.path << ": " << run.err;
        // What was written, not the title's 8 s.
        EXPECT_TRUE(std::regex_match(run.out, std::regex(".*/Title_01.mpg: 00:00:0[3-6], [0-9.]+ MB, converted in "
                                                         "[0-9.]+ s, [0-9][.][0-9] s lost\n")))
            << c.path << ": " << run.out;
    }
}

TEST(DamagedDisc, AnEncryptedTitleSaysHowToGetTheCssLibrary)
{
    ScratchFolder out;
    const std::string scrambled = std::string(ZDR_TEST_DISCS) + "/damaged/scrambled";
    const std::vector<std::string> args = {"--title", "1", "--profile", kMpeg1, "--trim-length", "1"};
    const CliRun without = Convert(scrambled, args, out.Path());
    EXPECT_EQ(without.status, 1);
    EXPECT_NE(without.err.find("libdvdcss is not installed; to read it, install "), std::string::npos) << without.err;
    // With a library in the loader's path (the stand-in, which clears the scrambling bits as
    // the library does after decrypting) the title converts: the library is used.
    ScratchFolder again;
    const CliRun with = Convert(scrambled, args, again.Path(), Damage(""));
    EXPECT_EQ(with.status, 0) << with.err;
}

}  // namespace
