// The authored disc "subtitles": an English and a French subpicture stream that spumux drew
// from the SubRip files beside the disc's description, and CC1 closed captions in the video's
// user data. Read back as text, each subpicture stream must hold at least 97% of the
// characters right (edit distance over the whole file), every cue within one frame of its
// authored start and end, each read in its own language; the captions exactly; through the
// command-line tool as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "convert/ConvertRun.h"
#include "convert/SubtitleText.h"
#include "dvd/DvdAccess.h"
#include "filters/RegisterDecoders.h"

namespace {

// One NTSC frame, 100 ns.
constexpr int64_t kFrame = 10000000LL * 1001 / 30000;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int64_t ParseSrtTime(const std::string& t)
{
    int h = 0, m = 0, s = 0, ms = 0;
    std::sscanf(t.c_str(), "%d:%d:%d,%d", &h, &m, &s, &ms);
    return ((int64_t(h) * 3600 + m * 60 + s) * 1000 + ms) * 10000;
}

std::vector<TextCue> ParseSrt(const std::string& text)
{
    std::vector<TextCue> cues;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(" --> ") == std::string::npos)
            continue;
        TextCue cue;
        cue.start = ParseSrtTime(line.substr(0, 12));
        cue.stop = ParseSrtTime(line.substr(17, 12));
        while (std::getline(in, line) && !line.empty())
            cue.text += (cue.text.empty() ? "" : "\n") + line;
        cues.push_back(cue);
    }
    return cues;
}

std::u32string CodePoints(const std::string& s)
{
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t v = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n && i + k < s.size(); ++k)
            v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += v;
        i += size_t(n);
    }
    return out;
}

size_t EditDistance(const std::u32string& a, const std::u32string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// The cues' text, one cue a line; the line breaks inside a cue are spaces (spumux breaks
// long lines where they do not fit).
std::string AllText(const std::vector<TextCue>& cues)
{
    std::string out;
    for (const TextCue& c : cues) {
        std::string text = c.text;
        std::replace(text.begin(), text.end(), '\n', ' ');
        out += text + "\n";
    }
    return out;
}

std::string Expected(const std::string& language)
{
    return ReadFile(std::string(ZDR_SOURCE_DIR) + "/tests/discs/subtitles." + language + ".srt");
}

// Checks `got` against the authored cues: the share of characters right, every cue's times.
void CheckAgainstAuthored(const std::vector<TextCue>& got, const std::vector<TextCue>& want, const std::string& what)
{
    const std::u32string a = CodePoints(AllText(want)), b = CodePoints(AllText(got));
    const double right = 1.0 - double(EditDistance(a, b)) / double(a.size());
    EXPECT_GE(right, 0.97) << what << ": read\n" << AllText(got);
    std::printf("%s: %.2f%% of the characters right\n", what.c_str(), right * 100);
    ASSERT_EQ(got.size(), want.size()) << what << ": read\n" << AllText(got);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_LE(std::abs(got[i].start - want[i].start), kFrame) << what << " cue " << i + 1 << " starts at "
                                                                  << got[i].start << ", authored " << want[i].start;
        EXPECT_LE(std::abs(got[i].stop - want[i].stop), kFrame) << what << " cue " << i + 1 << " ends at "
                                                                << got[i].stop << ", authored " << want[i].stop;
    }
}

}  // namespace

TEST(RecognisedSubtitles, EnglishAndFrenchTracksReadInTheirLanguages)
{
    const std::string disc = DiscPath("subtitles") + "/disc.iso";
    const DvdHandle handle = MyDVDOpen(disc.c_str());
    ASSERT_NE(handle, 0) << disc;
    FilterRegistry registry;
    RegisterDecoders(registry);
    struct Case {
        int32_t stream;
        const char* language;
    };
    for (const Case& c : {Case{0xBD20, "en"}, Case{0xBD21, "fr"}}) {
        SubtitleTextResult result;
        int calls = 0;
        ASSERT_TRUE(ReadSubtitleText(registry, handle, 0, c.stream, 2,
                                     [&](const SubtitleTextProgress& p) {
                                         ++calls;
                                         EXPECT_GE(p.read, 0.0);
                                         EXPECT_LE(p.read, 1.0);
                                         EXPECT_LE(p.unitsRead, p.unitsSeen);
                                     },
                                     nullptr, &result))
            << result.error;
        EXPECT_TRUE(result.warnings.empty()) << c.language << ": " << result.warnings.front();
        EXPECT_GT(calls, 0);
        CheckAgainstAuthored(result.cues, ParseSrt(Expected(c.language)), c.language);
    }
    SubtitleTextResult missing;
    EXPECT_FALSE(ReadSubtitleText(registry, handle, 0, 0xBD25, 1, {}, nullptr, &missing));
    EXPECT_EQ(missing.error, "the title has no subtitle stream 0xbd25");
    MyDVDClose(handle);
}

TEST(ClosedCaptions, TextExactlyAndEachCueWithinAFrame)
{
    FilterRegistry registry;
    RegisterDecoders(registry);
    const DvdHandle handle = MyDVDOpen((DiscPath("subtitles") + "/disc.iso").c_str());
    ASSERT_NE(handle, 0);
    SubtitleTextResult result;
    ASSERT_TRUE(ReadSubtitleText(registry, handle, 0, kClosedCaptionsCC1, 1, {}, nullptr, &result)) << result.error;
    const std::vector<TextCue> want = ParseSrt(Expected("cc"));
    ASSERT_EQ(result.cues.size(), want.size()) << AllText(result.cues);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(result.cues[i].text, want[i].text);
        EXPECT_LE(std::abs(result.cues[i].start - want[i].start), kFrame) << "cue " << i + 1;
        EXPECT_LE(std::abs(result.cues[i].stop - want[i].stop), kFrame) << "cue " << i + 1;
    }
    // Field 2 carries nothing.
    ASSERT_TRUE(ReadSubtitleText(registry, handle, 0, kClosedCaptionsCC3, 1, {}, nullptr, &result));
    EXPECT_TRUE(result.cues.empty());
    MyDVDClose(handle);

    // A title without captions gives none.
    const DvdHandle plain = MyDVDOpen((DiscPath("sample") + "/disc.iso").c_str());
    ASSERT_NE(plain, 0);
    ASSERT_TRUE(ReadSubtitleText(registry, plain, 0, kClosedCaptionsCC1, 1, {}, nullptr, &result)) << result.error;
    EXPECT_TRUE(result.cues.empty());
    MyDVDClose(plain);
}

TEST(RecognisedSubtitles, CommandLineWritesTheSubRipFile)
{
    ScratchFolder folder;
    const std::string out = folder.Path() + "/fr.srt";
    const std::string disc = DiscPath("subtitles");
    const std::string command = CliProgram() + " subtitles '" + disc + "' --title 1 --track fra --out '" + out +
                                "' 2>'" + folder.Path() + "/err.txt'";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(folder.Path() + "/err.txt");
    const std::vector<TextCue> got = ParseSrt(ReadFile(out));
    CheckAgainstAuthored(got, ParseSrt(Expected("fr")), "fr (command line)");

    const std::string captions = CliProgram() + " subtitles '" + disc + "' --title 1 --track cc >'" + folder.Path() +
                                 "/cc.srt' 2>/dev/null";
    ASSERT_EQ(std::system(captions.c_str()), 0);
    EXPECT_EQ(AllText(ParseSrt(ReadFile(folder.Path() + "/cc.srt"))), AllText(ParseSrt(Expected("cc"))));

    struct Bad {
        const char* args;
        int status;
    };
    for (const Bad& b : {Bad{"--title 1 --track de", 1}, Bad{"--title 7", 1}, Bad{"--track en", 2},
                         Bad{"--title 1 --threads 0", 2}}) {
        const std::string c = CliProgram() + " subtitles '" + disc + "' " + b.args + " >/dev/null 2>&1";
        const int status = std::system(c.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == b.status) << b.args;
    }
}
