// The area reader over an in-memory title set: byte stream, seeks, unreadable sectors and
// scrambled sectors.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "dvd/DvdAreaReader.h"

namespace {

// A title set of numbered sectors: each one is a pack header followed by a PES packet whose
// payload is filled with the sector number.
class MemorySource : public DvdBlockSource {
public:
    // Sectors from sectors on do not exist: reading any of them fails.
    explicit MemorySource(uint32_t sectors) : m_sectors(sectors) {}

    // The sector number is copied at byte 32 in host byte order, which SectorNumber reads back.
    static void MakeSector(uint32_t n, uint8_t* out)
    {
        DvdAreaReader::MakePaddingPack(out, nullptr);
        out[14 + 3] = 0xE0;  // a video packet instead of padding
        out[14 + 6] = 0x81;  // '10' marker, not scrambled, original
        out[14 + 7] = 0x00;
        out[14 + 8] = 0x00;
        std::memcpy(out + 32, &n, sizeof n);
    }

    // Records each call, then builds the sectors one by one; the whole call fails at the first
    // missing, bad or still-flaky sector, after the sectors before it were already written to out.
    bool ReadBlocks(uint32_t sector, int count, uint8_t* out) override
    {
        ++calls;
        reads.emplace_back(sector, count);
        for (int i = 0; i < count; ++i) {
            const uint32_t s = sector + uint32_t(i);
            if (s >= m_sectors || bad.count(s))
                return false;
            auto flaky = failOnce.find(s);
            if (flaky != failOnce.end() && flaky->second > 0) {
                --flaky->second;
                return false;
            }
            MakeSector(s, out + size_t(i) * kDvdSector);
            // Sets 0x10 in byte 20, the byte MakeSector wrote as 14 + 6, which makes IsScrambled
            // report the sector.
            if (scrambled.count(s))
                out[size_t(i) * kDvdSector + 14 + 6] |= 0x10;
        }
        return true;
    }

    std::set<uint32_t> bad;
    // Sector to the number of reads of it still to fail; each failed read counts one down.
    std::map<uint32_t, int> failOnce;
    std::set<uint32_t> scrambled;
    int calls = 0;
    std::vector<std::pair<uint32_t, int>> reads;  // every call: first sector, count

    // Calls that asked for any of the sectors [first, first + count).
    int ReadsTouching(uint32_t first, uint32_t count) const
    {
        int n = 0;
        for (const auto& [sector, blocks] : reads)
            n += sector < first + count && sector + uint32_t(blocks) > first;
        return n;
    }

private:
    uint32_t m_sectors;
};

uint32_t SectorNumber(const uint8_t* sector)
{
    uint32_t n;
    std::memcpy(&n, sector + 32, sizeof n);
    return n;
}

// Matches the pack start bytes and padding packet bytes MakePaddingPack writes, with a packet
// length of kDvdSector - 20 = 2028, so the packet runs to the sector's end.
bool IsPadding(const uint8_t* s)
{
    return s[0] == 0 && s[1] == 0 && s[2] == 1 && s[3] == 0xBA && s[14] == 0 && s[15] == 0 && s[16] == 1 &&
           s[17] == 0xBE && ((s[18] << 8) | s[19]) == kDvdSector - 20;
}

// Reads chunk-sized pieces until Read returns 0 or less, so an area that ends mid-chunk still
// yields all its bytes.
std::vector<uint8_t> ReadAll(DvdAreaReader& reader, int chunk)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    for (;;) {
        const int n = reader.Read(buffer.data(), chunk);
        if (n <= 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
    return out;
}

TEST(DvdAreaReader, DeliversTheRunsInOrderForAnyReadSize)
{
    MemorySource source(1000);
    // Runs are inclusive and may repeat or go backwards: 5 + 1 + 38 + 3 = 47 sectors, read in the
    // order given.
    const std::vector<DvdCellRun> runs = {{100, 104}, {10, 10}, {500, 537}, {10, 12}};
    std::vector<uint32_t> expected;
    for (const DvdCellRun& r : runs)
        for (uint32_t s = r.firstSector; s <= r.lastSector; ++s)
            expected.push_back(s);
    // Chunk sizes of whole sectors, one byte, an odd size and a size over ten sectors, so reads
    // both cross and split sector and run edges.
    for (const int chunk : {10240, 2048, 1, 777, 4096 * 10 + 3}) {
        DvdAreaReader reader;
        reader.SetArea(&source, runs);
        EXPECT_EQ(reader.SizeBytes(), int64_t(expected.size()) * kDvdSector);
        const std::vector<uint8_t> bytes = ReadAll(reader, chunk);
        ASSERT_EQ(bytes.size(), expected.size() * kDvdSector) << chunk;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(SectorNumber(bytes.data() + i * kDvdSector), expected[i]) << chunk << " " << i;
        EXPECT_FALSE(reader.Failed());
        EXPECT_EQ(reader.Read(std::vector<uint8_t>(16).data(), 16), 0);  // stays at the end
    }
}

// A seek rounds down to a sector start and stops at the area's end; e.g. 10 * 2048 + 5 reaches
// area sector 10, the first of the second run, which is disc sector 50, and a negative offset
// returns -1.
TEST(DvdAreaReader, SeeksLandOnSectorStarts)
{
    MemorySource source(100);
    DvdAreaReader reader;
    reader.SetArea(&source, {{20, 29}, {50, 59}});
    struct Case {
        int64_t offset;
        int64_t reached;
        int64_t sector;  // disc sector read next, -1: none
    };
    const Case cases[] = {
        {0, 0, 20},
        {2047, 0, 20},
        {2048, 2048, 21},
        {10 * 2048 + 5, 10 * 2048, 50},
        {20 * 2048 - 1, 19 * 2048, 59},
        {20 * 2048, 20 * 2048, -1},
        {1 << 30, 20 * 2048, -1},
        {-1, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reader.Seek(c.offset), c.reached) << c.offset;
        if (c.sector < 0)
            continue;
        uint8_t sector[kDvdSector];
        ASSERT_EQ(reader.Read(sector, kDvdSector), kDvdSector);
        EXPECT_EQ(SectorNumber(sector), uint32_t(c.sector)) << c.offset;
    }
}

// Seek to area sector 4; with the run cut to 0..5 only sectors 4 and 5 remain to read.
TEST(DvdAreaReader, ChangedRunsKeepThePosition)
{
    MemorySource source(100);
    DvdAreaReader reader;
    reader.SetArea(&source, {{0, 9}});
    reader.Seek(4 * 2048);
    reader.ChangeRuns({{0, 5}});
    EXPECT_EQ(ReadAll(reader, 10240).size(), 2u * kDvdSector);
    reader.ChangeRuns({{0, 2}});  // stop point before the position: at the end
    EXPECT_EQ(ReadAll(reader, 10240).size(), 0u);
}

// The area has 10 + 3 = 13 sectors, and disc sector 50 is area sector 10 because the second run
// begins after the first run's ten sectors.
TEST(DvdAreaReader, AShortRunOfBadSectorsIsPaddedAndReported)
{
    MemorySource source(100);
    source.bad = {3, 4, 5, 50};
    source.failOnce = {{7, 1}};  // fails once, then reads: retried, not lost
    DvdAreaReader reader;
    reader.SetArea(&source, {{0, 9}, {50, 52}});
    const std::vector<uint8_t> bytes = ReadAll(reader, 10240);
    ASSERT_EQ(bytes.size(), 13u * kDvdSector);  // offsets stay those of the area
    for (int s : {3, 4, 5, 10})
        EXPECT_TRUE(IsPadding(bytes.data() + size_t(s) * kDvdSector)) << s;
    for (int s : {0, 2, 6, 7, 9, 11, 12})
        EXPECT_FALSE(IsPadding(bytes.data() + size_t(s) * kDvdSector)) << s;
    EXPECT_EQ(SectorNumber(bytes.data() + 7 * kDvdSector), 7u);
    // The padding pack keeps the previous pack's header (its clock reference).
    EXPECT_EQ(std::memcmp(bytes.data() + 3 * kDvdSector, bytes.data() + 2 * kDvdSector, 13), 0);
    // Lost runs give both area sectors and disc sectors: area 3..5 is disc 3..5, and area 10 is
    // disc 50.
    const std::vector<DvdLostRun> lost = reader.LostRuns();
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(lost[0].firstSector, 3);
    EXPECT_EQ(lost[0].sectorCount, 3);
    EXPECT_EQ(lost[0].firstDiscSector, 3u);
    EXPECT_EQ(lost[0].lastDiscSector, 5u);
    EXPECT_EQ(lost[1].firstSector, 10);
    EXPECT_EQ(lost[1].sectorCount, 1);
    EXPECT_EQ(lost[1].firstDiscSector, 50u);
    EXPECT_TRUE(lost[1].toEnd == false);
    EXPECT_FALSE(reader.Failed());
}

// A sector is lost only when its failures exceed the retries: 0 retries with 1 failure is lost, 2
// with 2 is read, 2 with 3 is lost, 5 with 5 is read.
TEST(DvdAreaReader, RetriesAreAsManyAsSet)
{
    struct Case {
        int retries;
        int failures;  // of the one flaky sector
        bool lost;
    };
    for (const Case c : {Case{0, 1, true}, Case{2, 2, false}, Case{2, 3, true}, Case{5, 5, false}}) {
        MemorySource source(40);
        // One extra failure is used up by the multi-sector read that first hits sector 20, before
        // the single-sector attempt and its retries.
        source.failOnce = {{20, c.failures + 1}};  // the chunk read fails too
        DvdAreaReader reader;
        reader.SetRetries(c.retries);
        reader.SetArea(&source, {{0, 39}});
        ReadAll(reader, 10240);
        EXPECT_EQ(!reader.LostRuns().empty(), c.lost) << c.retries << " retries, " << c.failures << " failures";
    }
}

// maxReads bounds the calls touching the damage; even 20,000 bad sectors must be crossed in fewer
// than 200 calls.
TEST(DvdAreaReader, ALongDamageIsCrossedWithFewReads)
{
    struct Case {
        uint32_t first, count;
        int maxReads;
    };
    // 20,000 sectors: strides 1, 2, 4 ... 256, then 256 at a time, then halving the last step.
    for (const Case c : {Case{1000, 20000, 200}, Case{1000, 1, 5}, Case{1003, 300, 30}, Case{5000, 257, 30}}) {
        MemorySource source(30000);
        for (uint32_t s = c.first; s < c.first + c.count; ++s)
            source.bad.insert(s);
        DvdAreaReader reader;
        reader.SetArea(&source, {{0, 29999}});
        const std::vector<uint8_t> bytes = ReadAll(reader, 10240);
        ASSERT_EQ(bytes.size(), size_t(30000) * kDvdSector);
        // Every lost sector is padding, and nothing else is.
        for (size_t s = 0; s < 30000; ++s) {
            const bool bad = s >= c.first && s < c.first + c.count;
            ASSERT_EQ(IsPadding(bytes.data() + s * kDvdSector), bad) << s;
        }
        // Counts every call overlapping the damage, including the chunk reads that first ran into
        // it.
        EXPECT_LT(source.ReadsTouching(c.first, c.count), c.maxReads) << c.count << " sectors";
        const std::vector<DvdLostRun> lost = reader.LostRuns();
        ASSERT_EQ(lost.size(), 1u);
        EXPECT_EQ(lost[0].firstSector, c.first);
        EXPECT_EQ(lost[0].sectorCount, c.count);
        EXPECT_FALSE(reader.Failed());
    }
}

// The area is disc 1000..4999, 4000 sectors; the damage from disc 1200 on is area sector 200 with
// 4000 - 200 = 3800 sectors, and it reaches the area's end.
TEST(DvdAreaReader, ADamageToTheEndIsLostToTheEnd)
{
    MemorySource source(5000);
    for (uint32_t s = 1200; s < 5000; ++s)
        source.bad.insert(s);
    DvdAreaReader reader;
    reader.SetArea(&source, {{1000, 4999}});
    const std::vector<uint8_t> bytes = ReadAll(reader, 10240);
    EXPECT_EQ(bytes.size(), size_t(4000) * kDvdSector);
    const std::vector<DvdLostRun> lost = reader.LostRuns();
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].firstSector, 200);
    EXPECT_EQ(lost[0].sectorCount, 3800);
    EXPECT_TRUE(lost[0].toEnd);
    // Fewer than 4000 / 16 / 2 = 125 calls in all.
    EXPECT_LT(source.calls, 4000 / 16 / 2);
    EXPECT_FALSE(reader.Failed());
}

TEST(DvdAreaReader, NavigationPacksAroundADamagePlaceIt)
{
    // A VOBU of 10 sectors each, starting with a navigation pack: VOBU k lasts from k * 45000
    // to (k + 1) * 45000 (half a second each).
    class NavSource : public MemorySource {
    public:
        using MemorySource::MemorySource;
        // Every tenth sector is replaced by a navigation pack of VOBU s / 10, so VOBU k covers
        // sectors 10k..10k + 9.
        bool ReadBlocks(uint32_t sector, int count, uint8_t* out) override
        {
            if (!MemorySource::ReadBlocks(sector, count, out))
                return false;
            for (int i = 0; i < count; ++i) {
                const uint32_t s = sector + uint32_t(i);
                if (s % 10 == 0)
                    MakeNav(s / 10, out + size_t(i) * kDvdSector);
            }
            return true;
        }
        // Writes the unit's start and end clocks at fixed offsets in the PCI part, and the last
        // sector of the unit, counted from the pack, in the DSI part: the three values
        // NavPackTimes returns.
        static void MakeNav(uint32_t k, uint8_t* p)
        {
            std::memset(p, 0, kDvdSector);
            DvdAreaReader::MakePaddingPack(p, nullptr);
            const uint8_t system[] = {0, 0, 1, 0xBB, 0, 18};
            std::memcpy(p + 14, system, sizeof system);
            uint8_t* pci = p + 14 + 24;
            const uint8_t pciHeader[] = {0, 0, 1, 0xBF, 0x03, 0xD4, 0x00};
            std::memcpy(pci, pciHeader, sizeof pciHeader);
            auto be32 = [](uint8_t* at, uint32_t v) {
                at[0] = uint8_t(v >> 24), at[1] = uint8_t(v >> 16), at[2] = uint8_t(v >> 8), at[3] = uint8_t(v);
            };
            be32(pci + 7 + 12, k * 45000);
            be32(pci + 7 + 16, (k + 1) * 45000);
            uint8_t* dsi = pci + 6 + 0x3D4;
            const uint8_t dsiHeader[] = {0, 0, 1, 0xBF, 0x03, 0xFA, 0x01};
            std::memcpy(dsi, dsiHeader, sizeof dsiHeader);
            be32(dsi + 7 + 8, 9);  // the VOBU's last sector, relative
        }
    };
    uint8_t nav[kDvdSector];
    // For k = 3: start 3 * 45000 = 135000, end 4 * 45000 = 180000, last sector 9.
    NavSource::MakeNav(3, nav);
    uint32_t start = 0, end = 0, lastOffset = 0;
    ASSERT_TRUE(DvdAreaReader::NavPackTimes(nav, &start, &end, &lastOffset));
    EXPECT_EQ(start, 135000u);
    EXPECT_EQ(end, 180000u);
    EXPECT_EQ(lastOffset, 9u);

    struct Case {
        uint32_t first, count;
        bool beforeValid;
        uint32_t beforeStart;   // the unit read before the damage
        bool beginsInside;      // the damage begins inside it
        uint32_t afterStart;    // the first unit read after it
    };
    // 35..39 lies in VOBU 3 (30..39), its pack read and its last sector 39 >= 35, next pack at 40;
    // 40..51 loses the packs at 40 and 50, so the unit before is VOBU 3 ending at 39 and the first
    // pack after is 60, 6 * 45000; 41..42 lies inside VOBU 4 and the next pack is 50.
    const Case cases[] = {
        {35, 5, true, 135000, true, 180000},   // inside VOBU 3, to its end
        {40, 12, true, 135000, false, 270000}, // VOBU 4 and a bit of 5 (whose pack is lost)
        {41, 2, true, 180000, true, 225000},
    };
    for (const Case& c : cases) {
        NavSource source(200);
        for (uint32_t s = c.first; s < c.first + c.count; ++s)
            source.bad.insert(s);
        DvdAreaReader reader;
        reader.SetArea(&source, {{0, 199}});
        ReadAll(reader, 10240);
        const std::vector<DvdLostRun> lost = reader.LostRuns();
        ASSERT_EQ(lost.size(), 1u) << c.first;
        const DvdLostRun& r = lost[0];
        ASSERT_EQ(r.before.valid, c.beforeValid) << c.first;
        EXPECT_EQ(r.before.start, c.beforeStart) << c.first;
        EXPECT_EQ(r.before.lastAreaSector >= int64_t(c.first), c.beginsInside) << c.first;
        ASSERT_TRUE(r.after.valid) << c.first;
        EXPECT_EQ(r.after.start, c.afterStart) << c.first;
    }
}

// Area sector 0 is in the damage and comes back as padding; the seek to area sector 700 reads on
// past it.
TEST(DvdAreaReader, ASeekPastADamageReadsOn)
{
    MemorySource source(2000);
    for (uint32_t s = 0; s < 600; ++s)
        source.bad.insert(s);
    DvdAreaReader reader;
    reader.SetArea(&source, {{0, 1999}});
    uint8_t sector[kDvdSector];
    ASSERT_EQ(reader.Read(sector, kDvdSector), kDvdSector);
    EXPECT_TRUE(IsPadding(sector));
    reader.Seek(700 * 2048);
    ASSERT_EQ(reader.Read(sector, kDvdSector), kDvdSector);
    EXPECT_EQ(SectorNumber(sector), 700u);
    // Back to the damage: it is found again, and stays one range.
    reader.Seek(0);
    // Reading from 0 meets the same 600 bad sectors again; LostRuns must still hold one run of
    // 600, not two.
    ReadAll(reader, 10240);
    const std::vector<DvdLostRun> lost = reader.LostRuns();
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].firstSector, 0);
    EXPECT_EQ(lost[0].sectorCount, 600);
}

// One scrambled sector fails the read whether or not the CSS library is reported present; only the
// message differs.
TEST(DvdAreaReader, ScrambledSectorsFailWithEncryptedDisc)
{
    for (const bool css : {false, true}) {
        MemorySource source(100);
        source.scrambled = {6};
        DvdAreaReader reader;
        reader.SetCssLibraryPresent(css);
        reader.SetArea(&source, {{0, 99}});
        ReadAll(reader, 10240);
        EXPECT_TRUE(reader.Failed());
        // rfind from position 0 returns 0 only when the text begins with "encrypted disc".
        EXPECT_EQ(reader.Error().rfind("encrypted disc", 0), 0u) << reader.Error();
        EXPECT_EQ(reader.Error().find("libdvdcss is not installed") != std::string::npos, !css);
        // A seek keeps the failure: Failed stays true afterwards.
        reader.Seek(50 * 2048);
        EXPECT_TRUE(reader.Failed());  // a seek does not hide it
    }
}

// The hint comes from os-release text: ID or ID_LIKE picks a family, as the derivative cases show;
// "debian" in VERSION_ID alone, or empty text, gives the generic hint.
TEST(DvdEncrypted, TheMessageSaysHowToGetTheLibraryOnThisSystem)
{
    struct Case {
        const char* osRelease;
        const char* hint;
    };
    const Case cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n",
         "install libdvd-pkg from contrib, then run dpkg-reconfigure libdvd-pkg"},
        {"NAME=\"Ubuntu\"\nVERSION_ID=\"24.04\"\nID=ubuntu\nID_LIKE=debian\n",
         "install libdvd-pkg from multiverse, then run dpkg-reconfigure libdvd-pkg"},
        {"NAME=\"Linux Mint\"\nID=linuxmint\nID_LIKE=\"ubuntu debian\"\n",
         "install libdvd-pkg from multiverse, then run dpkg-reconfigure libdvd-pkg"},
        {"NAME=Raspbian\nID=raspbian\nID_LIKE=debian\n",
         "install libdvd-pkg from contrib, then run dpkg-reconfigure libdvd-pkg"},
        {"NAME=\"Fedora Linux\"\nID=fedora\n", "install libdvdcss from RPM Fusion's tainted repository"},
        {"NAME=\"Arch Linux\"\nID=arch\n", "install the libdvdcss package"},
        {"NAME=Other\nID=other\nVERSION_ID=debian\n", "install libdvdcss (libdvdcss.so.2) from your distribution"},
        {"", "install libdvdcss (libdvdcss.so.2) from your distribution"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DvdCssInstallHint(c.osRelease), c.hint) << c.osRelease;
    // Without the library the message carries an install hint; with it no install advice at all.
    EXPECT_NE(DvdEncryptedText(false).find("libdvdcss is not installed; to read it, install "), std::string::npos);
    EXPECT_EQ(DvdEncryptedText(true).find("install"), std::string::npos);
}

// The scramble bits sit in byte 20, the byte MemorySource marks as 14 + 6; 0x10, 0x20 and both
// together each count as scrambled.
TEST(DvdAreaReader, ScrambleDetection)
{
    uint8_t s[kDvdSector];
    MemorySource::MakeSector(1, s);
    EXPECT_FALSE(DvdAreaReader::IsScrambled(s));
    for (const uint8_t bits : {0x10, 0x20, 0x30}) {
        MemorySource::MakeSector(1, s);
        s[20] |= bits;
        EXPECT_TRUE(DvdAreaReader::IsScrambled(s)) << int(bits);
    }
    // A navigation pack (system header, then private stream 2) is never scrambled.
    uint8_t nav[kDvdSector] = {};
    DvdAreaReader::MakePaddingPack(nav, nullptr);
    const uint8_t systemHeader[] = {0, 0, 1, 0xBB, 0, 2, 0xFF, 0xFF, 0, 0, 1, 0xBF, 0x03, 0xD4, 0xBF};
    std::memcpy(nav + 14, systemHeader, sizeof systemHeader);
    EXPECT_FALSE(DvdAreaReader::IsScrambled(nav));
    // Zeroed and garbage sectors are no packs.
    uint8_t zero[kDvdSector] = {};
    // An all-zero sector has no pack start code, so it is not reported as scrambled.
    EXPECT_FALSE(DvdAreaReader::IsScrambled(zero));
    uint8_t garbage[kDvdSector];
    // A repeating byte pattern with no pack structure; it must not count as scrambled either.
    for (int i = 0; i < kDvdSector; ++i)
        garbage[i] = uint8_t(i * 131 + 7);
    EXPECT_FALSE(DvdAreaReader::IsScrambled(garbage));
    // The padding pack is a valid pack: a stuffing-free header and one packet to the end.
    uint8_t pad[kDvdSector];
    // Built with a null previous pack, the padding pack alone must pass IsPadding and the header
    // checks below.
    DvdAreaReader::MakePaddingPack(pad, nullptr);
    EXPECT_TRUE(IsPadding(pad));
    EXPECT_EQ(pad[4] & 0xC4, 0x44);  // '01' and the first SCR marker
    EXPECT_EQ(pad[13] & 0x07, 0);
}

}  // namespace
