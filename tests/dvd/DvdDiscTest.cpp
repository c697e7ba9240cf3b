// The access layer on the authored test discs: the record against what each disc was
// authored with and against lsdvd, the same record from every way of naming a disc, reading
// titles and chapters against the VOB bytes, bad paths, damaged fixtures and injected faults.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "dvd/DiscDescription.h"
#include "dvd/DvdAccess.h"
#include "dvd/DvdAreaReader.h"
#include "dvd/SizeText.h"

namespace fs = std::filesystem;

namespace {

const std::string kDiscs = ZDR_TEST_DISCS;
constexpr int kSector = 2048;

std::string DiscPath(const std::string& name) { return kDiscs + "/" + name; }
std::string DamagedPath(const std::string& kind) { return kDiscs + "/damaged/" + kind; }

DiscDescription Described(const std::string& name)
{
    return ReadDiscDescription(std::string(ZDR_SOURCE_DIR) + "/tests/discs/" + name + ".disc");
}

// A handle closed at the end of the scope.
class Disc {
public:
    explicit Disc(const std::string& path) : m_handle(MyDVDOpen(path.c_str())) {}
    ~Disc()
    {
        if (m_handle)
            MyDVDClose(m_handle);
    }
    Disc(const Disc&) = delete;
    Disc& operator=(const Disc&) = delete;
    DvdHandle handle() const { return m_handle; }
    explicit operator bool() const { return m_handle != 0; }
    DvdDiscInfo Info() const
    {
        DvdDiscInfo info;
        std::memset(&info, 0xAB, sizeof info);  // GetInfo must clear what it does not fill
        MyDVDGetInfo(m_handle, &info);
        return info;
    }
    // Bytes of the area (title, chapter) .. (stopTitle, stopChapter), read in 10240-byte calls.
    std::vector<uint8_t> Read(int title, int chapter, int stopTitle, int stopChapter, int* last = nullptr) const
    {
        MyDVDSetArea(m_handle, title, chapter);
        MyDvdSetStopPos(m_handle, stopTitle, stopChapter);
        std::vector<uint8_t> out;
        std::vector<uint8_t> buffer(10240);
        int n;
        while ((n = MyDVDRead(m_handle, buffer.data(), 10240)) > 0)
            out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        if (last)
            *last = n;
        return out;
    }
    std::vector<uint8_t> ReadTitle(int title, int* last = nullptr) const { return Read(title, 0, title + 1, 0, last); }

private:
    DvdHandle m_handle;
};

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(fs::exists(path) ? size_t(fs::file_size(path)) : 0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

// The title VOBs of a title set, concatenated.
std::vector<uint8_t> TitleVobs(const std::string& disc, int set)
{
    std::vector<uint8_t> out;
    for (int part = 1; part <= 9; ++part) {
        char name[32];
        std::snprintf(name, sizeof name, "/VIDEO_TS/VTS_%02d_%d.VOB", set, part);
        if (!fs::exists(disc + name))
            break;
        const std::vector<uint8_t> bytes = FileBytes(disc + name);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

uint32_t Packed(const std::string& code) { return uint32_t(code[0]) << 8 | uint32_t(code[1]); }

// The record of an authored disc against its description.
void ExpectRecordMatchesDescription(const std::string& name, const DvdDiscInfo& info)
{
    const DiscDescription disc = Described(name);
    ASSERT_FALSE(disc.titles.empty()) << name;
    ASSERT_EQ(info.titleCount, std::min<int>(int(disc.titles.size()), kDvdMaxTitles)) << name;
    for (int t = 0; t < info.titleCount; ++t) {
        const DescribedTitle& want = disc.titles[size_t(t)];
        const DvdTitleInfo& got = info.titles[t];
        const std::string where = name + " title " + std::to_string(t + 1);
        EXPECT_LE(std::fabs(got.durationMs - want.seconds * 1000.0), disc.FrameMs()) << where << ": " << got.durationMs;
        EXPECT_EQ(got.chapterCount, want.chapters) << where;
        for (int c = 0; c < got.chapterCount; ++c)
            EXPECT_GT(got.chapterSectors[c], 0u) << where << " chapter " << c + 1;
        EXPECT_EQ(got.paletteValid, 1u) << where;
        ASSERT_EQ(got.audioCount, int(want.audio.size())) << where;
        std::map<std::string, int> perCoding;
        for (int i = 0; i < got.audioCount; ++i) {
            const DescribedAudio& a = want.audio[size_t(i)];
            const int n = perCoding[a.coding]++;
            struct Coding {
                const char* name;
                int coding;
                uint32_t firstId;
            };
            const Coding codings[] = {{"ac3", 0, 0xBD80}, {"mp2", 2, 0xC000}, {"lpcm", 4, 0xBDA0}, {"dts", 5, 0xBD88}};
            const Coding* c = nullptr;
            for (const Coding& k : codings)
                if (a.coding == k.name)
                    c = &k;
            ASSERT_NE(c, nullptr) << a.coding;
            EXPECT_EQ(got.audioCoding[i], c->coding) << where << " audio " << i;
            EXPECT_EQ(got.audioStreamId[i], a.coding == "mp2" ? c->firstId + (uint32_t(n) << 8) : c->firstId + uint32_t(n))
                << where << " audio " << i;
            EXPECT_EQ(got.audioChannels[i], a.channels - 1) << where << " audio " << i;
            EXPECT_EQ(got.audioLanguage[i], Packed(a.language)) << where << " audio " << i;
        }
        ASSERT_EQ(got.subtitleCount, int(want.subtitles.size())) << where;
        for (int i = 0; i < got.subtitleCount; ++i) {
            EXPECT_EQ(got.subtitleStreamId[i], 0xBD20u + uint32_t(i)) << where;
            EXPECT_EQ(got.subtitleLanguage[i], Packed(want.subtitles[size_t(i)])) << where;
        }
    }
    for (int t = info.titleCount; t < kDvdMaxTitles; ++t)
        EXPECT_EQ(info.titles[t].chapterCount, 0) << name << " unused entry " << t;
}

const char* const kAuthored[] = {"sample", "pal", "short-first", "many", "flash", "noaudio", "cells"};

TEST(DvdDisc, RecordMatchesWhatEachDiscWasAuthoredWith)
{
    for (const char* name : kAuthored) {
        Disc disc(DiscPath(name));
        ASSERT_TRUE(disc) << name << ": " << DvdLastError();
        EXPECT_EQ(DvdLastError(), "");
        ExpectRecordMatchesDescription(name, disc.Info());
        EXPECT_TRUE(DvdScanNotes(disc.handle()).empty()) << name;
    }
}

TEST(DvdDisc, SameRecordFromTheFolderItsParentTheImageAndAnyLetterCase)
{
    const fs::path mixed = fs::temp_directory_path() / ("zdr-mixed-case-" + std::to_string(getpid()));
    for (const char* name : kAuthored) {
        // A copy whose folder and files are named in mixed and lower case (links to the files).
        fs::remove_all(mixed);
        fs::create_directories(mixed / "Video_Ts");
        for (const auto& entry : fs::directory_iterator(DiscPath(name) + "/VIDEO_TS")) {
            std::string lower = entry.path().filename().string();
            for (char& c : lower)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            fs::create_symlink(entry.path(), mixed / "Video_Ts" / lower);
        }
        Disc parent(DiscPath(name));
        ASSERT_TRUE(parent) << name;
        const DvdDiscInfo reference = parent.Info();
        for (const std::string& path : {DiscPath(name) + "/VIDEO_TS", DiscPath(name) + "/VIDEO_TS/",
                                        DiscPath(name) + "/disc.iso", mixed.string(), (mixed / "Video_Ts").string()}) {
            Disc other(path);
            ASSERT_TRUE(other) << path << ": " << DvdLastError();
            const DvdDiscInfo info = other.Info();
            EXPECT_EQ(std::memcmp(&info, &reference, sizeof info), 0) << path;
        }
    }
    fs::remove_all(mixed);
}

// lsdvd's view of a disc: per title the length in ms, the chapter count and the languages.
struct LsdvdTitle {
    double ms = 0;
    int chapters = 0;
    std::vector<std::string> audio;
    std::vector<std::string> subtitles;
};

std::vector<LsdvdTitle> RunLsdvd(const std::string& path)
{
    std::vector<LsdvdTitle> titles;
    FILE* pipe = popen(("lsdvd -a -s '" + path + "' 2>/dev/null").c_str(), "r");
    if (!pipe)
        return titles;
    const std::regex title(R"(^Title: (\d+), Length: (\d+):(\d+):(\d+)\.(\d+) Chapters: (\d+),)");
    const std::regex audio(R"(^\s+Audio: \d+, Language: (\S+) )");
    const std::regex subtitle(R"(^\s+Subtitle: \d+, Language: (\S+) )");
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::cmatch m;
        if (std::regex_search(line, m, title)) {
            LsdvdTitle t;
            t.ms = std::stoi(m[2]) * 3600000.0 + std::stoi(m[3]) * 60000.0 + std::stoi(m[4]) * 1000.0 + std::stoi(m[5]);
            t.chapters = std::stoi(m[6]);
            titles.push_back(t);
        } else if (!titles.empty() && std::regex_search(line, m, audio)) {
            titles.back().audio.push_back(m[1]);
        } else if (!titles.empty() && std::regex_search(line, m, subtitle)) {
            titles.back().subtitles.push_back(m[1]);
        }
    }
    pclose(pipe);
    return titles;
}

std::string Letters(uint32_t packed) { return packed ? std::string{char(packed >> 8), char(packed & 0xFF)} : "xx"; }

TEST(DvdDisc, AgreesWithLsdvd)
{
    if (std::system("command -v lsdvd >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "lsdvd is not installed (make deps installs it)";
    for (const char* name : kAuthored) {
        Disc disc(DiscPath(name));
        ASSERT_TRUE(disc) << name;
        const DvdDiscInfo info = disc.Info();
        const std::vector<LsdvdTitle> theirs = RunLsdvd(DiscPath(name) + "/disc.iso");
        ASSERT_GE(int(theirs.size()), info.titleCount) << name;
        for (int t = 0; t < info.titleCount; ++t) {
            const DvdTitleInfo& ours = info.titles[t];
            const LsdvdTitle& lsdvd = theirs[size_t(t)];
            const std::string where = std::string(name) + " title " + std::to_string(t + 1);
            // lsdvd prints whole ms and counts an NTSC time code's seconds as real ones; ours
            // counts its frames at their real length, 1001/1000 longer.
            const double theirs = ours.video.system == 0 ? lsdvd.ms * 1.001 : lsdvd.ms;
            EXPECT_LE(std::fabs(ours.durationMs - theirs), 1.0) << where;
            EXPECT_EQ(ours.chapterCount, lsdvd.chapters) << where;
            ASSERT_EQ(ours.audioCount, int(lsdvd.audio.size())) << where;
            for (int i = 0; i < ours.audioCount; ++i)
                EXPECT_EQ(Letters(ours.audioLanguage[i]), lsdvd.audio[size_t(i)]) << where;
            ASSERT_EQ(ours.subtitleCount, int(lsdvd.subtitles.size())) << where;
            for (int i = 0; i < ours.subtitleCount; ++i)
                EXPECT_EQ(Letters(ours.subtitleLanguage[i]), lsdvd.subtitles[size_t(i)]) << where;
        }
    }
}

// Each title of sample has a title set of its own, so the title is exactly its VOB bytes.
TEST(DvdDisc, AWholeTitleIsExactlyItsVobBytes)
{
    for (const std::string& path : {DiscPath("sample"), DiscPath("sample") + "/disc.iso"}) {
        Disc disc(path);
        ASSERT_TRUE(disc);
        const DvdDiscInfo info = disc.Info();
        for (int t = 0; t < info.titleCount; ++t) {
            int last = 1;
            const std::vector<uint8_t> bytes = disc.ReadTitle(t, &last);
            EXPECT_EQ(last, 0);
            EXPECT_EQ(int64_t(bytes.size()), DvdTitleLengthBytes(info.titles[t])) << path << " " << t;
            EXPECT_TRUE(bytes == TitleVobs(DiscPath("sample"), t + 1)) << path << " title " << t + 1;
            EXPECT_FALSE(DvdReadFailed(disc.handle()));
            EXPECT_TRUE(DvdLostRanges(disc.handle()).empty());
        }
    }
}

// The 40 titles of many share one title set and are laid out one after another. The record
// holds the first 32; the layer's table has all 40, and the titles past the record read too.
TEST(DvdDisc, TitlesSharingATitleSetReadTheirOwnSectors)
{
    Disc disc(DiscPath("many"));
    ASSERT_TRUE(disc);
    const DvdDiscInfo info = disc.Info();
    EXPECT_EQ(info.titleCount, kDvdMaxTitles);
    ASSERT_EQ(DvdTitleCount(disc.handle()), 40);
    std::vector<DvdTitleInfo> titles(40);
    for (int t = 0; t < 40; ++t) {
        ASSERT_TRUE(DvdGetTitleInfo(disc.handle(), t, &titles[size_t(t)])) << t;
        if (t < kDvdMaxTitles) {
            EXPECT_EQ(std::memcmp(&titles[size_t(t)], &info.titles[t], sizeof(DvdTitleInfo)), 0) << t;
        }
    }
    DvdTitleInfo none{};
    none.durationMs = 1;
    EXPECT_FALSE(DvdGetTitleInfo(disc.handle(), 40, &none));
    EXPECT_EQ(none.durationMs, 0.0);
    const std::vector<uint8_t> vob = TitleVobs(DiscPath("many"), 1);
    std::vector<size_t> offsets = {0};
    for (const DvdTitleInfo& title : titles)
        offsets.push_back(offsets.back() + size_t(DvdTitleLengthBytes(title)));
    ASSERT_LE(offsets.back(), vob.size());
    for (const int t : {0, 1, 16, kDvdMaxTitles - 1, kDvdMaxTitles, 39}) {
        const std::vector<uint8_t> bytes = disc.ReadTitle(t);
        ASSERT_GT(bytes.size(), 0u) << t;
        ASSERT_EQ(int64_t(bytes.size()), DvdTitleLengthBytes(titles[size_t(t)])) << t;
        EXPECT_EQ(std::memcmp(bytes.data(), vob.data() + offsets[size_t(t)], bytes.size()), 0) << "title " << t + 1;
    }
}

bool StartsWithNavigationPack(const uint8_t* s)
{
    const size_t h = 14 + (s[13] & 7);
    return s[0] == 0 && s[1] == 0 && s[2] == 1 && s[3] == 0xBA && s[h + 3] == 0xBB;
}

TEST(DvdDisc, ChapterAreasStartAndStopAtTheirCells)
{
    Disc disc(DiscPath("sample"));
    ASSERT_TRUE(disc);
    const DvdTitleInfo title = disc.Info().titles[0];
    ASSERT_EQ(title.chapterCount, 3);
    const std::vector<uint8_t> whole = disc.ReadTitle(0);
    size_t offset = 0;
    for (int c = 0; c < title.chapterCount; ++c) {
        const std::vector<uint8_t> chapter = disc.Read(0, c, 0, c + 1);
        ASSERT_EQ(chapter.size(), size_t(title.chapterSectors[c]) * kSector) << c;
        EXPECT_TRUE(StartsWithNavigationPack(chapter.data())) << c;
        EXPECT_TRUE(std::equal(chapter.begin(), chapter.end(), whole.begin() + long(offset))) << c;
        // From this chapter to the end of the title: the rest of the whole title.
        EXPECT_EQ(disc.Read(0, c, 1, 0).size(), whole.size() - offset) << c;
        offset += chapter.size();
    }
    EXPECT_EQ(offset, whole.size());
    // A stop point at or before the start, and areas that do not exist, are empty.
    EXPECT_TRUE(disc.Read(0, 2, 0, 2).empty());
    EXPECT_TRUE(disc.Read(0, 2, 0, 1).empty());
    EXPECT_TRUE(disc.Read(0, 7, 1, 0).empty());
    EXPECT_TRUE(disc.Read(9, 0, 10, 0).empty());
    EXPECT_TRUE(disc.Read(-1, 0, 0, 0).empty());
}

// The 90 kHz ticks of NTSC frame n, and the first frame at or after a time.
int64_t FrameTicks(int64_t n) { return n * 3003; }
int64_t FirstFrameAtOrAfter(double seconds) { return int64_t(std::ceil(seconds * 30000.0 / 1001.0 - 1e-6)); }

// The titles of cells: each cell authored as a file of its own whose clock starts anew.
TEST(DvdDisc, CellsLieEndToEndOnTheTitlesTimeLine)
{
    Disc disc(DiscPath("cells"));
    ASSERT_TRUE(disc);
    const DiscDescription described = Described("cells");
    const DvdDiscInfo info = disc.Info();
    for (int t = 0; t < info.titleCount; ++t) {
        SCOPED_TRACE("title " + std::to_string(t + 1));
        const DescribedTitle& want = described.titles[size_t(t)];
        MyDVDSetArea(disc.handle(), t, 0);
        MyDvdSetStopPos(disc.handle(), t + 1, 0);
        const std::vector<DvdAreaCell> cells = DvdAreaCells(disc.handle());
        ASSERT_EQ(cells.size(), want.cells.size());
        const int64_t frames = int64_t(std::lround(want.seconds * 30000.0 / 1001.0));
        for (size_t c = 0; c < cells.size(); ++c) {
            SCOPED_TRACE("cell " + std::to_string(c + 1));
            const int64_t first = FirstFrameAtOrAfter(want.cells[c]);
            const int64_t next = c + 1 < cells.size() ? FirstFrameAtOrAfter(want.cells[c + 1]) : frames;
            EXPECT_EQ(cells[c].start, FrameTicks(first));
            EXPECT_EQ(cells[c].length, FrameTicks(next - first));
            EXPECT_EQ(cells[c].firstPtm, cells[0].firstPtm) << "every cell's clock starts at the same value";
            EXPECT_EQ(cells[c].chapter, int(c));
            EXPECT_EQ(cells[c].firstByte, c ? cells[c - 1].endByte : 0);
        }
        EXPECT_EQ(cells.back().endByte, DvdTitleLengthBytes(info.titles[t]));

        // A time inside each cell is found in that cell, at a VOBU (its navigation pack) that
        // starts at most half a second before it.
        const std::vector<uint8_t> bytes = disc.ReadTitle(t);
        for (const DvdAreaCell& cell : cells) {
            for (const int64_t into : {int64_t(0), cell.length / 2, cell.length - 1}) {
                const int64_t time = cell.start + into;
                int64_t vobuStart = -1;
                const int64_t byte = DvdAreaFindTime(disc.handle(), time, &vobuStart);
                EXPECT_GE(byte, cell.firstByte) << time;
                EXPECT_LT(byte, cell.endByte) << time;
                EXPECT_LE(vobuStart, time);
                EXPECT_GT(vobuStart, time - 45045) << "VOBUs of 15 frames";
                ASSERT_LT(size_t(byte) + kSector, bytes.size() + 1);
                uint32_t start = 0, end = 0;
                ASSERT_TRUE(DvdAreaReader::NavPackTimes(&bytes[size_t(byte)], &start, &end)) << byte;
                EXPECT_EQ(int64_t(start) - cell.firstPtm, vobuStart - cell.start);
            }
        }
        int64_t vobuStart = -1;
        EXPECT_EQ(DvdAreaFindTime(disc.handle(), -5, &vobuStart), 0);
        EXPECT_EQ(DvdAreaFindTime(disc.handle(), cells.back().start + cells.back().length, &vobuStart),
                  cells.back().endByte);
    }

    // A chapter's area: its own time line starts at the chapter.
    MyDVDSetArea(disc.handle(), 1, 2);
    MyDvdSetStopPos(disc.handle(), 2, 0);
    const std::vector<DvdAreaCell> rest = DvdAreaCells(disc.handle());
    ASSERT_EQ(rest.size(), 4u);
    EXPECT_EQ(rest[0].start, 0);
    EXPECT_EQ(rest[0].firstByte, 0);
    EXPECT_EQ(rest[0].chapter, 2);
    EXPECT_EQ(rest[1].start, FrameTicks(90));
}

// One encoding cut into chapters: its cells follow each other to the tick of their stamps.
TEST(DvdDisc, CellsOfOneEncodingFollowTheirTimeStamps)
{
    Disc disc(DiscPath("sample"));
    ASSERT_TRUE(disc);
    MyDVDSetArea(disc.handle(), 0, 0);
    MyDvdSetStopPos(disc.handle(), 1, 0);
    const std::vector<DvdAreaCell> cells = DvdAreaCells(disc.handle());
    ASSERT_EQ(cells.size(), 3u);
    for (const DvdAreaCell& c : cells)
        EXPECT_EQ(c.start, c.firstPtm - cells[0].firstPtm);
    EXPECT_EQ(cells[2].start + cells[2].length, FrameTicks(240));
}

TEST(DvdDisc, SeeksLandOnSectorStarts)
{
    Disc disc(DiscPath("sample"));
    ASSERT_TRUE(disc);
    const std::vector<uint8_t> whole = disc.ReadTitle(0);
    const int64_t size = int64_t(whole.size());
    MyDVDSetArea(disc.handle(), 0, 0);
    MyDvdSetStopPos(disc.handle(), 1, 0);
    for (const int64_t offset : {int64_t(0), int64_t(5 * kSector + 100), int64_t(kSector - 1), size - 1, int64_t(77 * kSector)}) {
        const int64_t reached = MyDVDSeek(disc.handle(), offset, 0);
        EXPECT_EQ(reached, offset - offset % kSector) << offset;
        uint8_t buffer[10240];
        const int n = MyDVDRead(disc.handle(), buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::memcmp(buffer, whole.data() + reached, size_t(n)), 0) << offset;
    }
    EXPECT_EQ(MyDVDSeek(disc.handle(), size + 5000, 0), size);
    uint8_t buffer[16];
    EXPECT_EQ(MyDVDRead(disc.handle(), buffer, sizeof buffer), 0);
    EXPECT_LT(MyDVDSeek(disc.handle(), -1, 0), 0);
}

TEST(DvdDisc, HandlesAreNeverReusedAndStayIndependent)
{
    const DvdHandle a = MyDVDOpen(DiscPath("sample").c_str());
    const DvdHandle b = MyDVDOpen(DiscPath("pal").c_str());
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    DvdDiscInfo info;
    MyDVDGetInfo(b, &info);
    EXPECT_EQ(info.titleCount, 1);
    MyDVDClose(a);
    const DvdHandle c = MyDVDOpen(DiscPath("sample").c_str());
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    // A closed handle does nothing and reads nothing.
    MyDVDGetInfo(a, &info);
    EXPECT_EQ(info.titleCount, 0);
    MyDVDSetArea(a, 0, 0);
    uint8_t buffer[16];
    EXPECT_LT(MyDVDRead(a, buffer, sizeof buffer), 0);
    EXPECT_LT(MyDVDSeek(a, 0, 0), 0);
    MyDVDClose(a);
    MyDVDClose(0);
    MyDVDClose(b);
    MyDVDClose(c);
}

class TempDir {
public:
    TempDir() : m_path(fs::temp_directory_path() / ("zdr-dvd-" + std::to_string(getpid()) + "-" + std::to_string(s_count++)))
    {
        fs::create_directories(m_path);
    }
    ~TempDir() { fs::remove_all(m_path); }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    std::string path() const { return m_path.string(); }

private:
    static inline int s_count = 0;
    fs::path m_path;
};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(DvdDisc, BadPathsFailWithAClearText)
{
    TempDir dir;
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "no-ifo/VIDEO_TS");
    WriteFile(dir / "no-ifo/VIDEO_TS/VTS_01_1.VOB", std::vector<uint8_t>(4096));
    fs::create_directories(dir / "garbage-ifo/VIDEO_TS");
    WriteFile(dir / "garbage-ifo/VIDEO_TS/VIDEO_TS.IFO", std::vector<uint8_t>(6144, 'x'));
    WriteFile(dir / "garbage-ifo/VIDEO_TS/VIDEO_TS.BUP", std::vector<uint8_t>(6144, 'x'));
    WriteFile(dir / "text.iso", std::vector<uint8_t>(100, 'x'));
    WriteFile(dir / "zeros.iso", std::vector<uint8_t>(4 << 20));
    const std::vector<uint8_t> iso = FileBytes(DiscPath("sample") + "/disc.iso");
    WriteFile(dir / "half.iso", std::vector<uint8_t>(iso.begin(), iso.begin() + long(iso.size() / 2)));
    WriteFile(dir / "head.iso", std::vector<uint8_t>(iso.begin(), iso.begin() + 40 * kSector));
    // Cut inside the navigation data: past the UDF anchor, before VIDEO_TS.IFO.
    WriteFile(dir / "nav-cut.iso", std::vector<uint8_t>(iso.begin(), iso.begin() + 270 * kSector));
    // Descriptors intact, navigation gone: every sector after the volume descriptors zeroed.
    std::vector<uint8_t> blank = iso;
    std::fill(blank.begin() + 40 * kSector, blank.end(), 0);
    WriteFile(dir / "blank.iso", blank);

    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {dir / "missing", "no such file or folder: " + (dir / "missing")},
        {dir / "missing/VIDEO_TS", "no such file or folder: " + (dir / "missing/VIDEO_TS")},
        {"", "no path given"},
        {dir / "empty", (dir / "empty") + " has no VIDEO_TS folder"},
        {dir / "no-ifo", (dir / "no-ifo") + " has no VIDEO_TS folder"},
        {dir / "garbage-ifo", (dir / "garbage-ifo") + ": the disc's navigation data (VIDEO_TS.IFO) cannot be read"},
        {dir / "text.iso", (dir / "text.iso") + " is not a DVD image"},
        {dir / "zeros.iso", (dir / "zeros.iso") + " is not a DVD image"},
        {DiscPath("sample") + "/VIDEO_TS/VTS_01_1.VOB", DiscPath("sample") + "/VIDEO_TS/VTS_01_1.VOB is not a DVD image"},
        {dir / "head.iso", "the DVD image " + (dir / "head.iso") + " is truncated or damaged"},
        {dir / "blank.iso", "the DVD image " + (dir / "blank.iso") + " is truncated or damaged"},
        {dir / "nav-cut.iso", "the DVD image " + (dir / "nav-cut.iso") + " is cut short (" + ByteSizeText(270 * kSector) +
                                  " of " + ByteSizeText(long(iso.size())) + ")"},
        {"/dev/null", "/dev/null is not a DVD drive, folder or image"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MyDVDOpen(c.path.c_str()), 0u) << c.path;
        // An image cut at a place the test does not fix: its sizes are not compared.
        if (c.error.back() == '(')
            EXPECT_EQ(DvdLastError().rfind(c.error, 0), 0u) << DvdLastError();
        else
            EXPECT_EQ(DvdLastError(), c.error);
    }
    EXPECT_EQ(MyDVDOpen(nullptr), 0u);
    // A success clears the text.
    Disc good(DiscPath("sample"));
    EXPECT_TRUE(good);
    EXPECT_EQ(DvdLastError(), "");
}

// --- Damaged fixtures ----------------------------------------------------------------------

TEST(DvdDamaged, ACutImageReadsWhatItHoldsAndSaysItIsCut)
{
    // sample's image cut to half (the fixture): title 1 lies before the cut; title 3's
    // navigation lies past it, so the title has no length and is not listed.
    Disc half(DamagedPath("cut-iso") + "/disc.iso");
    ASSERT_TRUE(half) << DvdLastError();
    const std::vector<std::string> notes = DvdScanNotes(half.handle());
    ASSERT_FALSE(notes.empty());
    const auto kept = static_cast<int64_t>(std::filesystem::file_size(DamagedPath("cut-iso") + "/disc.iso"));
    const auto whole = static_cast<int64_t>(std::filesystem::file_size(DiscPath("sample") + "/disc.iso"));
    EXPECT_EQ(notes.front(), "the DVD image is cut short (" + ByteSizeText(kept) + " of " + ByteSizeText(whole) +
                                 "): what lies past its end cannot be read");
    int last = 1;
    EXPECT_TRUE(half.ReadTitle(0, &last) == TitleVobs(DiscPath("sample"), 1));
    EXPECT_EQ(last, 0);
    EXPECT_TRUE(DvdLostRanges(half.handle()).empty());
    EXPECT_EQ(half.Info().titles[2].durationMs, 0.0);

    // Cut inside title 1's video (its VOB starts at sector 321 of the image): the title keeps
    // its place and length, and what lies past the cut is lost, as on a damaged disc.
    TempDir dir;
    const std::vector<uint8_t> iso = FileBytes(DiscPath("sample") + "/disc.iso");
    WriteFile(dir / "cut.iso", std::vector<uint8_t>(iso.begin(), iso.begin() + 800 * kSector));
    Disc cut(dir / "cut.iso");
    ASSERT_TRUE(cut) << DvdLastError();
    const DvdDiscInfo info = cut.Info();
    const std::vector<uint8_t> first = cut.ReadTitle(0, &last);
    EXPECT_EQ(last, 0);
    ASSERT_EQ(int64_t(first.size()), DvdTitleLengthBytes(info.titles[0]));
    const std::vector<DvdLostRange> lost = DvdLostRanges(cut.handle());
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].areaSector, 800 - 321);
    EXPECT_EQ(lost[0].areaSector + lost[0].sectorCount, int64_t(first.size()) / kSector);
}

TEST(DvdDamaged, DamagedSectorsReadAsTheyAre)
{
    for (const char* kind : {"zeroed-sectors", "garbage-sectors"}) {
        Disc disc(DamagedPath(kind));
        ASSERT_TRUE(disc) << kind << ": " << DvdLastError();
        ExpectRecordMatchesDescription("sample", disc.Info());
        int last = 1;
        const std::vector<uint8_t> bytes = disc.ReadTitle(0, &last);
        EXPECT_EQ(last, 0) << kind << ": " << DvdReadError(disc.handle());
        EXPECT_TRUE(bytes == TitleVobs(DamagedPath(kind), 1)) << kind;
    }
}

TEST(DvdDamaged, BrokenNavigationListsWhatIsLeft)
{
    // Title 1 of sample is damaged in each; titles 2 and 3 (title sets of their own) are not.
    for (const char* kind : {"ifo-garbage", "pgc-count-zero", "pgc-count-huge", "cells-past-end", "chapters-overlong"}) {
        Disc disc(DamagedPath(kind));
        if (!disc) {
            // Unreadable navigation may also refuse the disc, with a reason.
            EXPECT_NE(DvdLastError(), "") << kind;
            continue;
        }
        const DvdDiscInfo info = disc.Info();
        ASSERT_EQ(info.titleCount, 3) << kind;
        EXPECT_EQ(info.titles[2].chapterCount, 1) << kind;
        EXPECT_NEAR(info.titles[2].durationMs, 4000.0, 34.0) << kind;
        EXPECT_EQ(info.titles[2].audioCount, 1) << kind;
        const DvdTitleInfo& first = info.titles[0];
        EXPECT_LE(first.chapterCount, 3) << kind;
        // Whatever is left of title 1 reads within the title set's VOB and ends.
        int last = 1;
        const std::vector<uint8_t> bytes = disc.ReadTitle(0, &last);
        EXPECT_EQ(int64_t(bytes.size()), DvdTitleLengthBytes(first)) << kind;
        EXPECT_LE(bytes.size(), TitleVobs(DamagedPath(kind), 1).size()) << kind;
        EXPECT_EQ(disc.ReadTitle(2), TitleVobs(DamagedPath(kind), 3)) << kind;
        if (std::string(kind) == "cells-past-end") {
            EXPECT_EQ(DvdTitleLengthBytes(first), 0) << kind;
            EXPECT_EQ(first.durationMs, 0.0) << kind;  // not listed
            EXPECT_FALSE(DvdScanNotes(disc.handle()).empty());
        }
        if (std::string(kind) == "chapters-overlong") {
            // The chapters past the table's end are gone, but the title is still all there.
            EXPECT_GE(first.chapterCount, 1);
            EXPECT_TRUE(bytes == TitleVobs(DamagedPath(kind), 1));
        }
    }
}

TEST(DvdDamaged, StructureProtectionListsWhatItCanAndEveryTitleEnds)
{
    Disc disc(DamagedPath("structure-protection"));
    ASSERT_TRUE(disc) << DvdLastError();
    const DvdDiscInfo info = disc.Info();
    EXPECT_EQ(info.titleCount, kDvdMaxTitles);
    const int64_t vobBytes = int64_t(TitleVobs(DamagedPath("structure-protection"), 1).size());
    for (int t = 0; t < info.titleCount; ++t)
        EXPECT_GT(info.titles[t].durationMs, 3000.0) << t;
    // Reading: a title of its own, one playing title 1's cells, one looping back.
    for (int t = 0; t < 3; ++t) {
        int last = 1;
        const std::vector<uint8_t> bytes = disc.ReadTitle(t, &last);
        EXPECT_EQ(last, 0) << t;
        EXPECT_EQ(int64_t(bytes.size()), DvdTitleLengthBytes(info.titles[t])) << t;
        EXPECT_LE(int64_t(bytes.size()), vobBytes) << t;
    }
}

TEST(DvdDamaged, ScrambledSectorsSayEncryptedDisc)
{
    for (const std::string& path : {DamagedPath("scrambled"), DamagedPath("scrambled") + "/disc.iso"}) {
        if (!fs::exists(path))
            continue;
        Disc disc(path);
        ASSERT_TRUE(disc) << DvdLastError();
        int last = 0;
        disc.ReadTitle(0, &last);
        EXPECT_LT(last, 0) << path;
        EXPECT_TRUE(DvdReadFailed(disc.handle()));
        EXPECT_EQ(DvdReadError(disc.handle()).rfind("encrypted disc", 0), 0u) << DvdReadError(disc.handle());
        // The other titles are clear and read.
        disc.ReadTitle(2, &last);
        EXPECT_EQ(last, 0);
        EXPECT_FALSE(DvdReadFailed(disc.handle()));
    }
}

// --- Injected faults ------------------------------------------------------------------------
// These run with the libdvdcss stand-in in the loader's path (the test dvd_faults_test): it
// fails the block ranges of ZDR_FAKE_CSS_BAD (read when a file is opened) and logs every read
// to ZDR_FAKE_CSS_LOG.

bool IsPaddingPack(const uint8_t* s)
{
    return s[0] == 0 && s[1] == 0 && s[2] == 1 && s[3] == 0xBA && s[14] == 0 && s[15] == 0 && s[16] == 1 && s[17] == 0xBE;
}

// Sets the stand-in's damage for the discs opened in this scope and keeps its read log.
class InjectedDamage {
public:
    explicit InjectedDamage(const std::string& bad)
        : m_log(fs::temp_directory_path() / ("zdr-css-log-" + std::to_string(getpid()) + ".txt"))
    {
        fs::remove(m_log);
        setenv("ZDR_FAKE_CSS_BAD", bad.c_str(), 1);
        setenv("ZDR_FAKE_CSS_LOG", m_log.c_str(), 1);
    }
    ~InjectedDamage()
    {
        unsetenv("ZDR_FAKE_CSS_BAD");
        unsetenv("ZDR_FAKE_CSS_LOG");
        fs::remove(m_log);
    }
    // Read calls of `file` that touch the blocks [first, last].
    int ReadsTouching(const std::string& file, int64_t first, int64_t last) const
    {
        std::ifstream in(m_log);
        std::string word, name;
        int64_t block = 0, count = 0, result = 0;
        int n = 0;
        while (in >> word >> name >> block >> count >> result)
            n += name == file && block <= last && block + count > first;
        return n;
    }
    void ClearLog() const { fs::remove(m_log); }

private:
    fs::path m_log;
};

TEST(DvdFaults, TheStandInIsTheCssLibrary)
{
    // Present, it is used: the scrambled title reads (the stand-in clears the scrambling bits
    // as the library does after decrypting) and its reads are logged.
    InjectedDamage none("");
    Disc disc(DamagedPath("scrambled"));
    ASSERT_TRUE(disc) << DvdLastError();
    EXPECT_TRUE(DvdCssLibraryPresent(disc.handle()));
    int last = 1;
    disc.ReadTitle(0, &last);
    EXPECT_EQ(last, 0);
    EXPECT_FALSE(DvdReadFailed(disc.handle())) << DvdReadError(disc.handle());
    EXPECT_GT(none.ReadsTouching("VTS_01_1.VOB", 0, 1 << 30), 0);
}

TEST(DvdFaults, AShortRunOfBadSectorsIsPaddedAndPlacedOnTheTimeLine)
{
    Disc clean(DiscPath("sample"));
    ASSERT_TRUE(clean);
    const std::vector<uint8_t> whole = clean.ReadTitle(0);
    const int64_t sectors = int64_t(whole.size()) / kSector;
    ASSERT_GT(sectors, 400);

    InjectedDamage damage("VTS_01_1.VOB:300-349");
    Disc disc(DiscPath("sample"));
    ASSERT_TRUE(disc);
    int last = 1;
    const std::vector<uint8_t> bytes = disc.ReadTitle(0, &last);
    // The cells (which a demultiplexer asks for) place the lost range on the time line.
    const std::vector<DvdAreaCell> cells = DvdAreaCells(disc.handle());
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(last, 0);
    ASSERT_EQ(bytes.size(), whole.size()) << "offsets stay stable";
    for (int64_t s = 0; s < sectors; ++s) {
        const uint8_t* got = bytes.data() + s * kSector;
        if (s >= 300 && s < 350)
            EXPECT_TRUE(IsPaddingPack(got)) << s;
        else
            EXPECT_EQ(std::memcmp(got, whole.data() + s * kSector, kSector), 0) << s;
    }
    EXPECT_FALSE(DvdReadFailed(disc.handle()));

    const std::vector<DvdLostRange> lost = DvdLostRanges(disc.handle());
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].areaSector, 300);
    EXPECT_EQ(lost[0].sectorCount, 50);
    EXPECT_EQ(lost[0].firstSector, 300u);
    EXPECT_EQ(lost[0].lastSector, 349u);
    EXPECT_FALSE(lost[0].open);
    // On the time line: the navigation units around the damage, so a little more than the
    // sectors' share of the title and never less; VOBUs of half a second here.
    const double title = (cells.back().start + cells.back().length) / 90000.0;
    const double from = lost[0].from / 90000.0, to = lost[0].to / 90000.0;
    const double share = title * 50 / double(sectors);
    EXPECT_LE(from, title * 300 / double(sectors) + 0.1);
    EXPECT_GE(to, title * 350 / double(sectors) - 0.6);
    EXPECT_GE(to - from, share * 0.5);
    EXPECT_LE(to - from, share + 1.2);
    // A new area starts with none.
    MyDVDSetArea(disc.handle(), 2, 0);
    EXPECT_TRUE(DvdLostRanges(disc.handle()).empty());
}

TEST(DvdFaults, ADamageToTheEndPadsTheRestAndEndsAtTheTitlesEnd)
{
    InjectedDamage damage("VTS_01_1.VOB:200-");
    Disc disc(DiscPath("sample"));
    ASSERT_TRUE(disc);
    int last = 1;
    const std::vector<uint8_t> bytes = disc.ReadTitle(0, &last);
    const std::vector<DvdAreaCell> cells = DvdAreaCells(disc.handle());
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(last, 0);
    EXPECT_FALSE(DvdReadFailed(disc.handle()));
    const int64_t sectors = int64_t(bytes.size()) / kSector;
    EXPECT_EQ(int64_t(bytes.size()), cells.back().endByte);
    for (int64_t s = 200; s < sectors; ++s)
        ASSERT_TRUE(IsPaddingPack(bytes.data() + s * kSector)) << s;
    const std::vector<DvdLostRange> lost = DvdLostRanges(disc.handle());
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].areaSector, 200);
    EXPECT_EQ(lost[0].sectorCount, sectors - 200);
    EXPECT_EQ(lost[0].to, cells.back().start + cells.back().length);
    EXPECT_FALSE(lost[0].open);
    // Crossing the rest costs a stride's worth of reads, not one a sector: the first
    // failure and its retries, then probes 1, 2, 4 ... sectors apart.
    EXPECT_LT(damage.ReadsTouching("VTS_01_1.VOB", 200, 1 << 30), 20) << "of " << sectors - 200 << " sectors";
}

// Interleaved units (the "angles" disc). A navigation pack's VOB id and unit flags.
bool NavPackVob(const uint8_t* s, int* vob, int* category = nullptr)
{
    if (!(s[0x26] == 0 && s[0x27] == 0 && s[0x28] == 1 && s[0x29] == 0xBF && s[0x2C] == 0))
        return false;
    *vob = s[0x407 + 24] << 8 | s[0x407 + 25];
    if (category)
        *category = s[0x427] << 8 | s[0x428];
    return true;
}

// The sectors of a title set's VOBs whose VOBU belongs to one of `vobs`, in disc order: what
// a title reads when it plays those VOBs' cells.
std::vector<uint8_t> SectorsOfVobs(const std::vector<uint8_t>& vobBytes, const std::vector<int>& vobs)
{
    std::vector<uint8_t> out;
    int current = 0;
    for (size_t at = 0; at + kSector <= vobBytes.size(); at += kSector) {
        NavPackVob(vobBytes.data() + at, &current);
        if (std::find(vobs.begin(), vobs.end(), current) != vobs.end())
            out.insert(out.end(), vobBytes.begin() + std::ptrdiff_t(at), vobBytes.begin() + std::ptrdiff_t(at + kSector));
    }
    return out;
}

struct InterleavedCase {
    int title;              // from 0
    int angle;
    int set;                // its title set
    std::vector<int> vobs;  // the VOBs it plays
};
// Title 1: lead-in (VOB 1), angle 1 (VOB 2) or 2 (VOB 3), tail (VOB 4); titles 2 and 3 share
// the opening (VOB 1) and branch into VOB 2 or 3.
const InterleavedCase kInterleaved[] = {
    {0, 1, 1, {1, 2, 4}}, {0, 2, 1, {1, 3, 4}}, {1, 1, 2, {1, 2}}, {2, 1, 2, {1, 3}},
    // An angle past the title's: angle 1; an angle on a title without angles: its cells.
    {0, 3, 1, {1, 2, 4}}, {2, 2, 2, {1, 3}},
};

TEST(DvdDisc, AnAngleOrABranchReadsOnlyItsOwnUnits)
{
    Disc disc(DiscPath("angles"));
    ASSERT_TRUE(disc) << DvdLastError();
    const DvdDiscInfo info = disc.Info();
    ASSERT_EQ(info.titleCount, 3);
    EXPECT_EQ(info.titles[0].navigation.angles, 2);
    EXPECT_EQ(info.titles[1].navigation.angles, 1);
    EXPECT_NEAR(info.titles[0].durationMs, 7000, 60);  // NTSC frames as dvdauthor counts them
    for (const InterleavedCase& c : kInterleaved) {
        SCOPED_TRACE("title " + std::to_string(c.title + 1) + " angle " + std::to_string(c.angle));
        DvdSetAngle(disc.handle(), c.angle);
        int last = 1;
        const std::vector<uint8_t> bytes = disc.ReadTitle(c.title, &last);
        EXPECT_EQ(last, 0);
        const std::vector<uint8_t> want = SectorsOfVobs(TitleVobs(DiscPath("angles"), c.set), c.vobs);
        ASSERT_EQ(bytes.size(), want.size());
        EXPECT_TRUE(bytes == want) << "the title's units, in order";
        // The record's size is an estimate of what is read: the block's share of each cell.
        EXPECT_GE(DvdTitleLengthBytes(info.titles[c.title]), int64_t(bytes.size()) * 9 / 10);
        EXPECT_LE(DvdTitleLengthBytes(info.titles[c.title]), int64_t(bytes.size()) * 11 / 10);

        // One cell per chain cell played, end to end; a time inside the block is found in a
        // unit of the title's own.
        const std::vector<DvdAreaCell> cells = DvdAreaCells(disc.handle());
        ASSERT_EQ(cells.size(), c.vobs.size());
        EXPECT_EQ(cells.back().endByte, int64_t(bytes.size()));
        const int64_t end = cells.back().start + cells.back().length;
        EXPECT_NEAR(double(end) / 90000.0, c.set == 1 ? 7.0 : 5.0, 0.05);
        int64_t unitStart = -1;
        const int64_t at = DvdAreaFindTime(disc.handle(), 90000 * 7 / 2, &unitStart);
        ASSERT_GE(at, 0);
        int vob = 0;
        ASSERT_TRUE(NavPackVob(bytes.data() + at, &vob)) << at;
        EXPECT_EQ(vob, c.vobs[1]);
        EXPECT_LE(unitStart, 90000 * 7 / 2);
        EXPECT_GT(unitStart, 90000 * 7 / 2 - 90000);
    }
}

TEST(DvdFaults, AnUnreadableUnitOfAnAngleIsPaddedAndTheRestStillFollowsTheAngle)
{
    // The second unit of angle 2 starts with a sector that cannot be read: its navigation
    // pack, which would say where the next unit is.
    const std::vector<uint8_t> vobs = TitleVobs(DiscPath("angles"), 1);
    std::vector<int64_t> unitStarts;
    for (size_t at = 0; at + kSector <= vobs.size(); at += kSector) {
        int vob = 0, category = 0;
        if (NavPackVob(vobs.data() + at, &vob, &category) && vob == 3 && (category & 0x2000))
            unitStarts.push_back(int64_t(at / kSector));
    }
    ASSERT_EQ(unitStarts.size(), 4u);
    const int64_t bad = unitStarts[1];
    const std::vector<uint8_t> want = SectorsOfVobs(vobs, {1, 3, 4});

    InjectedDamage damage("VTS_01_1.VOB:" + std::to_string(bad) + "-" + std::to_string(bad));
    Disc disc(DiscPath("angles"));
    ASSERT_TRUE(disc);
    DvdSetAngle(disc.handle(), 2);
    int last = 1;
    const std::vector<uint8_t> bytes = disc.ReadTitle(0, &last);
    const std::vector<DvdAreaCell> cells = DvdAreaCells(disc.handle());
    EXPECT_EQ(last, 0);
    ASSERT_EQ(bytes.size(), want.size()) << "the unit is kept as its predecessor announced it";
    int64_t padded = -1;
    for (size_t s = 0; s < bytes.size() / kSector; ++s) {
        const uint8_t* got = bytes.data() + s * kSector;
        if (IsPaddingPack(got)) {
            EXPECT_EQ(padded, -1) << "one padded sector";
            padded = int64_t(s);
        } else {
            EXPECT_EQ(std::memcmp(got, want.data() + s * kSector, kSector), 0) << s;
        }
    }
    ASSERT_GE(padded, 0);
    const std::vector<DvdLostRange> lost = DvdLostRanges(disc.handle());
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].areaSector, padded);
    EXPECT_EQ(lost[0].sectorCount, 1);
    EXPECT_EQ(lost[0].firstSector, uint32_t(bad));
    // On the time line inside the angle's cell (2 s to 5 s).
    EXPECT_GE(lost[0].from, 2 * 90000 - 3003);
    EXPECT_LE(lost[0].to, 5 * 90000 + 3003);
}

}  // namespace
