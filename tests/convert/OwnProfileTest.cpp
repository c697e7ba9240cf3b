// zaderoza-cli with profiles of one's own: --profile takes their name or index (1000 ...), and
// the conversion has the values they were saved with; `profiles` lists them under My Profiles.
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/ConvertRun.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/UserProfiles.h"

namespace {

// Two profiles of one's own in `config`/ZaDeroza/MyProfiles.xml: "Small H.264" (the H.264 MP4
// profile at 320*240) and "My HEVC" (the HEVC profile at RF 30, its fastest speed, FLAC sound).
void SaveOwnProfiles(const std::string& config)
{
    // The profiles start as copies of catalogue entries, so every field not overwritten here keeps
    // the catalogue's value.
    ProfileList catalogue;
    ASSERT_TRUE(LoadProfiles(FormatXmlPath(), catalogue));
    UserProfileStore store(UserProfilesFile(config));
    FormatProfile small{};
    ASSERT_TRUE(catalogue.FindProfile(5, small));
    small.Width = 320;
    small.Height = 240;
    FormatProfile hevc{};
    ASSERT_TRUE(catalogue.FindProfile(108, hevc));
    hevc.Quality = 30;
    // The preset and audio codec are fixed-size character fields, so the write is bounded by the
    // field's own size.
    AssignCharField(hevc.Preset, sizeof hevc.Preset, "ultrafast");
    AssignCharField(hevc.AudioCodecName, sizeof hevc.AudioCodecName, "flac");
    std::string why;
    // Add returns null on failure and explains why; the order matters, since the first profile
    // saved gets index 1000 and the second 1001, which the tests below rely on.
    ASSERT_NE(store.Add("Small H.264", small, {}, catalogue, &why), nullptr) << why;
    ASSERT_NE(store.Add("My HEVC", hevc, {}, catalogue, &why), nullptr) << why;
}

std::string Probe(const std::string& file)
{
    // With compact=p=0 each stream prints as one line of key=value pairs joined by '|', so a test
    // can search for an exact run such as "codec_name=h264|width=320|height=240".
    return CaptureCommand("ffprobe -v error -show_entries stream=codec_name,width,height -of compact=p=0 " +
                          ShellQuote(file) + " 2>/dev/null");
}

} // namespace

TEST(OwnProfiles, ConvertByNameOrIndexWithTheirValues)
{
    ScratchFolder config;
    SaveOwnProfiles(config.Path());
    // Prefixing each run with this variable makes the program read its own profiles from the
    // scratch folder.
    const std::string env = "XDG_CONFIG_HOME=" + ShellQuote(config.Path());

    ScratchFolder byName;
    // The lowercase name still finds "Small H.264", so the name lookup ignores case.
    CliRun run = Convert(DiscPath("sample"), {"--title", "1", "--profile", "small h.264", "--trim-length", "2"},
                         byName.Path(), env);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string file = OnlyFile(byName);
    EXPECT_EQ(std::filesystem::path(file).extension(), ".mp4");
    std::string streams = Probe(file);
    EXPECT_NE(streams.find("codec_name=h264|width=320|height=240"), std::string::npos) << streams;

    ScratchFolder byIndex;
    // Index 1001 is the second profile saved, "My HEVC", which writes MKV.
    run = Convert(DiscPath("sample"), {"--title", "1", "--profile", "1001", "--trim-length", "2"}, byIndex.Path(), env);
    ASSERT_EQ(run.status, 0) << run.err;
    file = OnlyFile(byIndex);
    EXPECT_EQ(std::filesystem::path(file).extension(), ".mkv");
    streams = Probe(file);
    EXPECT_NE(streams.find("codec_name=hevc"), std::string::npos) << streams;
    EXPECT_NE(streams.find("codec_name=flac"), std::string::npos) << streams;

    // Without the file (another user), neither is there.
    ScratchFolder nobody, none;
    // The empty folder holds no profiles file, so the name is unknown and the run fails.
    run = Convert(DiscPath("sample"), {"--title", "1", "--profile", "My HEVC"}, none.Path(),
                  "XDG_CONFIG_HOME=" + ShellQuote(nobody.Path()));
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("no profile 'My HEVC'"), std::string::npos) << run.err;
}

TEST(OwnProfiles, AreListedUnderMyProfilesAndADamagedFileIsSaid)
{
    ScratchFolder config;
    SaveOwnProfiles(config.Path());
    int status = -1;
    std::string listed = CaptureCommand("XDG_CONFIG_HOME=" + ShellQuote(config.Path()) + " " + CliProgram() +
                                            " profiles --json",
                                        &status);
    EXPECT_EQ(status, 0);
    // Own profiles form group 19 in the listing, and the first one carries index 1000.
    EXPECT_NE(listed.find("{\"number\":19,\"name\":\"My Profiles\",\"entries\":[{\"command\":33000,\"title\":\"Small "
                          "H.264\",\"description\":\"\",\"index\":1000"),
              std::string::npos)
        << listed;

    // Cutting the file to 100 bytes leaves broken XML.
    std::filesystem::resize_file(UserProfilesFile(config.Path()), 100);
    // Stderr is merged into the captured text so the warning can be checked; the listing still
    // succeeds with the catalogue's groups but without group 19.
    listed = CaptureCommand("XDG_CONFIG_HOME=" + ShellQuote(config.Path()) + " " + CliProgram() + " profiles 2>&1",
                            &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(listed.find("zaderoza-cli profiles: your profiles in "), std::string::npos) << listed;
    EXPECT_NE(listed.find("cannot be read (it is not a well-formed XML document)"), std::string::npos) << listed;
    EXPECT_NE(listed.find("18 High Efficiency"), std::string::npos);
    EXPECT_EQ(listed.find("19 My Profiles"), std::string::npos);
}
