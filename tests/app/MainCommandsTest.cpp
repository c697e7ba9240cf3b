// What the main window's commands compute: titles named by list texts, the seek slider's
// arithmetic, snapshot names, the discs "Load DVD" offers, and what the properties window
// shows of the preview's streams.
#include <gtest/gtest.h>

#include "app/MainCommands.h"
#include "preview/PreviewStreams.h"

namespace {

// Title_NN maps to NN − 1, also when other text comes first ("My Title_05" → 4). In a chapter name
// the first number counts ("Chapter_03_02" → 2). A missing number, Title_00 or no match gives −1.
TEST(MainCommands, TitleNamedByTheSourceText)
{
    const struct {
        const char* text;
        int title;
    } cases[] = {
        {"Title_01", 0}, {"Title_07", 6}, {"Title_32", 31}, {"Chapter_03_02", 2}, {"VIDEO_TS", -1},
        {"", -1}, {"Title_", -1}, {"Title_00", -1}, {"My Title_05", 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TitleFromSourceText(c.text), c.title) << c.text;
}

TEST(MainCommands, SliderFollowsThePositionAndAsksForSeconds)
{
    EXPECT_EQ(SliderValue(0, 90), 0);
    // The slider runs from 0 to 1000 over the length: 45 of 90 s gives 45/90·1000 = 500.
    EXPECT_EQ(SliderValue(45, 90), 500);
    EXPECT_EQ(SliderValue(89.99, 90), 999);   // cut, not rounded
    EXPECT_EQ(SliderValue(90, 90), 1000);
    EXPECT_EQ(SliderValue(3, 0), 0);          // unknown length: c = 0, d = 1
    EXPECT_EQ(SliderValue(-1, 10), 0);
    // SeekSeconds turns a slider value back into seconds as length·value/1000, so 90·500/1000 =
    // 45. With length 0 it uses length 1, so 250 gives 0.25 s.
    EXPECT_DOUBLE_EQ(SeekSeconds(90, 500), 45.0);
    EXPECT_DOUBLE_EQ(SeekSeconds(8.008, 1000), 8.008);
    EXPECT_DOUBLE_EQ(SeekSeconds(0, 250), 0.25);
}

TEST(MainCommands, SnapshotNamesCarryTheLocalTimeAndImageType)
{
    std::tm t{};
    t.tm_year = 2011 - 1900;
    // tm_mon counts from 0, so 2 prints as month 03; tm_year counts from 1900.
    t.tm_mon = 2;
    t.tm_mday = 2;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    EXPECT_EQ(SnapshotFileName("/home/u/Pictures", t, "BMP"), "/home/u/Pictures/2011-03-02 09-05-03.BMP");
    // A folder that already ends in a slash gets no second one.
    EXPECT_EQ(SnapshotFileName("/tmp/", t, "JPEG"), "/tmp/2011-03-02 09-05-03.JPEG");
}

// Answers yes for any folder, so the test does not depend on real VIDEO_TS folders.
bool EveryFolderHasVideoTs(const std::string&) { return true; }

TEST(MainCommands, LoadDvdOffersDrivesAndMountedDiscs)
{
    // Only "sr" followed by digits counts as a drive, and the drives come out sorted whatever the
    // input order; "srx" and a bare "sr" are dropped.
    const std::vector<std::string> dev = {"sda", "sr10", "sr1", "sr0", "srx", "tty", "sr"};
    const std::string mounts =
        "/dev/sda1 / ext4 rw 0 0\n"
        "proc /proc proc rw 0 0\n"
        "/dev/sr0 /media/cdrom0 iso9660 ro 0 0\n"
        "/dev/sr1 /run/media/u/MY\\040FILM udf ro 0 0\n"
        "/dev/sdb1 /media/usb vfat rw 0 0\n"
        "server:/x /home/u/net nfs rw 0 0\n";
    const std::vector<DiscSource> sources = FindDiscSources(dev, "/dev", mounts, EveryFolderHasVideoTs);
    std::vector<std::string> paths;
    for (const DiscSource& s : sources)
        paths.push_back(s.path);
    // Drives by number; disc file systems; a stick with a VIDEO_TS folder under /media; never
    // a network mount.
    EXPECT_EQ(paths, (std::vector<std::string>{"/dev/sr0", "/dev/sr1", "/dev/sr10", "/media/cdrom0",
                                               "/run/media/u/MY FILM", "/media/usb"}));
    // The label is the path followed by its last component in parentheses; the \040 in the mount
    // table becomes a space.
    EXPECT_EQ(sources[4].label, "/run/media/u/MY FILM (MY FILM)");
    EXPECT_TRUE(FindDiscSources({}, "/dev", "", nullptr).empty());
}

TEST(PreviewStreams, PropertiesRecordFromTheStreams)
{
    StreamList list;
    EXPECT_FALSE(InformationFromStreams(list, -1).hasVideo);
    EXPECT_FALSE(InformationFromStreams(list, -1).hasAudio);
    list.videoCount = 1;
    list.video[0] = {0, 720, 480, 6500000, 333667};
    list.audioCount = 2;
    list.audio[0] = {1, 0x80, 48000, 6, 384000, 0xBD};
    list.audio[1] = {2, 0x00, 44100, 2, 192000, 0xC0};
    const MediaInformation first = InformationFromStreams(list, -1);
    EXPECT_TRUE(first.hasVideo);
    EXPECT_EQ(first.width, 720);
    EXPECT_EQ(first.height, 480);
    EXPECT_EQ(first.frameDuration, 333667);
    EXPECT_EQ(first.channels, 6);
    // 2 selects the audio stream whose first field is 2, which is the second entry, since index 2
    // would be past audioCount; -1 above took the first stream, with 6 channels.
    const MediaInformation second = InformationFromStreams(list, 2);
    EXPECT_EQ(second.sampleRate, 44100);
    EXPECT_EQ(second.audioBitRate, 192000);
}

} // namespace
