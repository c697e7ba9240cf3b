// The optional settings of Format.xml (constant quality, speed preset, the title's own picture,
// every track, stream copy), the "High Efficiency" category and the dialog's Quality and Speed
// choices.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "profiles/ProfileCatalogue.h"
#include "profiles/ProfileList.h"
#include "profiles/ProfileLookup.h"
#include "profiles/SettingsChoices.h"
#include "TempFolder.h"

namespace {

// Setting builds one self-closing element that carries its value in a value attribute. For
// example, Setting("Quality", "22") gives <Quality value="22"/>, which is the shape every setting
// takes in these tests.
std::string Setting(const std::string& name, const std::string& value)
{
    return "<" + name + " value=\"" + value + "\"/>";
}

// The fixed required settings come first and the caller's extra elements are placed just before
// the closing tag, so each test varies only the optional settings. The list settings pair a key
// with its label using "$", as in "1500000$1500 kbps", and separate entries with commas.
std::string Profile(const std::string& extra)
{
    return "<Profile>" + Setting("ProfileName", "P") + Setting("FormatExt", ".mkv") +
           Setting("VideoCodecName", "libx265") + Setting("Width", "720") + Setting("Height", "480") +
           Setting("FrameRate", "29970") + Setting("VideoBitRate", "1500000") + Setting("AudioCodecName", "libopus") +
           Setting("SampleRate", "48000") + Setting("AudioBitRate", "160000") + Setting("Channel", "2") +
           Setting("Resolutions", "720*480$720*480") + Setting("FrameRates", "29970$29.97") +
           Setting("VideoCodecs", "libx265$HEVC") + Setting("VideoBitRates", "1500000$1500 kbps") +
           Setting("SampleRates", "48000$48000 Hz") + Setting("Channels", "2$Stereo") +
           Setting("AudioCodecs", "libopus$Opus") + Setting("AudioBitRates", "160000$160 kbps") + extra + "</Profile>";
}

// Checks here use EXPECT rather than ASSERT, so a failed load or lookup is recorded while the test
// goes on with the zero-initialised profile. The temporary folder is gone on return, but the
// profile is returned by value.
FormatProfile LoadOne(const std::string& extra)
{
    TempFolder folder;
    folder.Write("Format.xml", "<Formats>" + Profile(extra) + "</Formats>");
    ProfileList list;
    EXPECT_TRUE(LoadProfiles(folder.Path(), list));
    FormatProfile p{};
    EXPECT_TRUE(list.FindProfile(0, p));
    return p;
}

TEST(ProfileExtension, OptionalSettingsReadInOrderAndAbsentOnesChangeNothing)
{
    // With no optional settings the profile is the baseline: quality 0, an empty preset and lists,
    // no keep-source, all-tracks or stream copy, and both groups still enabled.
    const FormatProfile plain = LoadOne("");
    EXPECT_EQ(plain.Quality, 0);
    EXPECT_EQ(FieldText(plain.Preset), "");
    EXPECT_EQ(FieldText(plain.Qualities), "");
    EXPECT_EQ(plain.KeepSource, 0);
    EXPECT_EQ(plain.AllTracks, 0);
    EXPECT_EQ(plain.StreamCopy, 0);
    EXPECT_EQ(plain.VideoEnabled, 1);
    EXPECT_EQ(plain.AudioEnabled, 1);
    EXPECT_FALSE(IsConstantQuality(plain));
    EXPECT_FALSE(IsStreamCopy(plain));

    // All the optional settings together. Quality 22 alone is what makes IsConstantQuality true.
    // The Qualities and Presets lists are kept as their raw key$label text, with nothing parsed
    // out of them.
    const FormatProfile full =
        LoadOne(Setting("Quality", "22") + Setting("Preset", "medium") + Setting("Qualities", "18$RF 18,22$RF 22") +
                Setting("Presets", "fast,medium") + Setting("KeepSource", "1") + Setting("AllTracks", "1"));
    EXPECT_EQ(full.Quality, 22);
    EXPECT_EQ(FieldText(full.Preset), "medium");
    EXPECT_EQ(FieldText(full.Qualities), "18$RF 18,22$RF 22");
    EXPECT_EQ(FieldText(full.Presets), "fast,medium");
    EXPECT_EQ(full.KeepSource, 1);
    EXPECT_EQ(full.AllTracks, 1);
    EXPECT_TRUE(IsConstantQuality(full));

    // Some of them, the rest absent; a missing one leaves the groups enabled.
    const FormatProfile some = LoadOne(Setting("Preset", "slow") + Setting("StreamCopy", "1"));
    // Quality stays 0 here, so IsConstantQuality is false even though a preset is given.
    // StreamCopy 1 is what IsStreamCopy reports.
    EXPECT_EQ(some.Quality, 0);
    EXPECT_EQ(FieldText(some.Preset), "slow");
    EXPECT_TRUE(IsStreamCopy(some));
    EXPECT_FALSE(IsConstantQuality(some));
    EXPECT_EQ(some.VideoEnabled, 1);

    // A preset too long for its field is cut, never overrunning it.
    const FormatProfile cut = LoadOne(Setting("Preset", std::string(40, 'x')));
    // The 40 characters come back as the first 15, the most the Preset field holds here.
    EXPECT_EQ(FieldText(cut.Preset), std::string(15, 'x'));
}

TEST(ProfileExtension, HighEfficiencyCategoryFollowsTheCatalogueWithItsOwnCommands)
{
    // Exactly one category is added, named "High Efficiency" with number 18.
    const auto added = AddedCategories();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_STREQ(added[0].name, "High Efficiency");
    EXPECT_EQ(added[0].number, 18);
    const auto pane = PaneCategories();
    // The pane is the catalogue's categories plus exactly one more, and the added category comes
    // last.
    ASSERT_EQ(pane.size(), ProfileCategories().size() + 1);
    EXPECT_STREQ(pane.back().name, "High Efficiency");
    const std::set<std::string> titles = {"Copy to MKV (no re-encoding)(*.mkv)",
                                          "H.265/HEVC MKV (DVD picture, RF 22)(*.mkv)",
                                          "AV1 MKV (DVD picture, CRF 30)(*.mkv)", "WebM VP9 + Opus(*.webm)",
                                          "H.264 MKV archive (RF 18)(*.mkv)"};
    std::set<std::string> seen;
    // Each entry's command must count as a profile command and lie at or past kFirstAddedCommand.
    // FindCatalogueEntry must return this very entry (pointer equality, not an equal copy). The
    // command must also map back to the entry's own profile index.
    for (const CatalogueEntry& e : added[0].entries) {
        seen.insert(std::string(EntryTitle(e)));
        EXPECT_TRUE(IsProfileCommand(e.commandId));
        EXPECT_GE(e.commandId, kFirstAddedCommand);
        EXPECT_EQ(FindCatalogueEntry(e.commandId), &e);
        EXPECT_EQ(ProfileIndexForCommand(e.commandId), e.profileIndex);
        // Profile indexes below 107 are the catalogue's older profiles, checked in the last test,
        // so the added entries point past them.
        EXPECT_GE(e.profileIndex, 107);
    }
    // Comparing sets checks the five titles in any order. A repeated title would leave seen
    // smaller than titles, and the check would fail.
    EXPECT_EQ(seen, titles);
    EXPECT_FALSE(IsProfileCommand(32928));
}

TEST(ProfileExtension, GpuEntriesRouteToTheirProfilesButAreNotInTheFixedPane)
{
    ProfileList list;
    // The GPU profiles are read from the Format.xml in the build folder rather than from a
    // temporary file.
    ASSERT_TRUE(LoadProfiles(ZDR_BIN_DIR, list));
    const std::map<std::string, std::string> encoders = {{"H.264 MKV (GPU)(*.mkv)", "h264_vaapi"},
                                                         {"H.265/HEVC MKV (GPU)(*.mkv)", "hevc_vaapi"}};
    // One hardware entry is expected per encoder in the map. encoders.at throws if an entry's
    // title is not one of its keys.
    ASSERT_EQ(HardwareEntries().size(), encoders.size());
    for (const CatalogueEntry& e : HardwareEntries()) {
        // SCOPED_TRACE attaches the entry's text to every failure raised in this iteration.
        SCOPED_TRACE(e.text);
        EXPECT_GE(e.commandId, kFirstAddedCommand);
        EXPECT_TRUE(IsProfileCommand(e.commandId));
        EXPECT_EQ(FindCatalogueEntry(e.commandId), &e);
        EXPECT_EQ(ProfileIndexForCommand(e.commandId), e.profileIndex);
        FormatProfile p{};
        ASSERT_TRUE(list.FindProfile(e.profileIndex, p));
        EXPECT_EQ(FieldText(p.VideoCodecName), encoders.at(std::string(EntryTitle(e))));
        // Each GPU profile uses constant quality and keeps the source, like the High Efficiency
        // profiles.
        EXPECT_TRUE(IsConstantQuality(p));
        EXPECT_EQ(p.KeepSource, 1);
        // No entry of any pane category may share this command, so the GPU profiles are reachable
        // through their commands while staying out of the fixed pane.
        for (const CatalogueCategory& category : PaneCategories())
            for (const CatalogueEntry& fixed : category.entries)
                EXPECT_NE(fixed.commandId, e.commandId);
    }
}

TEST(ProfileExtension, DeliveredHighEfficiencyProfilesKeepTheSourceAndEveryTrack)
{
    ProfileList list;
    ASSERT_TRUE(LoadProfiles(ZDR_BIN_DIR, list));
    struct Case {
        const char* name;
        const char* encoder;
        int quality;
        bool copy;
    };
    // The copy profile names mpeg2video, yet its quality is 0 and copy is true. IsStreamCopy, not
    // the encoder name, is what marks it.
    const Case cases[] = {
        {"Copy to MKV (no re-encoding)", "mpeg2video", 0, true},
        {"H.265/HEVC MKV (DVD picture, RF 22)", "libx265", 22, false},
        {"AV1 MKV (DVD picture, CRF 30)", "libsvtav1", 30, false},
        {"WebM VP9 + Opus", "libvpx-vp9", 32, false},
        {"H.264 MKV archive (RF 18)", "libx264", 18, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatProfile p{};
        ASSERT_TRUE(FindProfileByIndexOrName(list, c.name, p));
        EXPECT_EQ(FieldText(p.VideoCodecName), c.encoder);
        EXPECT_EQ(p.Quality, c.quality);
        EXPECT_EQ(IsStreamCopy(p), c.copy);
        EXPECT_EQ(p.KeepSource, 1);
        EXPECT_EQ(p.AllTracks, 1);
        // For encoding profiles, the stored quality and preset must each be found as a key in
        // their own lists. For example, quality 22 must match the "22" entry of Qualities so the
        // dialog has a label to show.
        if (!c.copy) {
            EXPECT_NE(LabelForKey(FieldText(p.Qualities), std::to_string(p.Quality)), "");
            EXPECT_NE(LabelForKey(FieldText(p.Presets), FieldText(p.Preset)), "");
        }
    }
    // The catalogue's old profiles have none of the new settings.
    ProfileListLock hold(list);
    for (size_t i = 0; i < 107 && i < list.Count(); ++i) {
        const FormatProfile& p = list.At(i);
        // The four values are summed so a single check covers them, and the profile's name goes in
        // the message to identify which profile failed.
        EXPECT_EQ(p.Quality + p.KeepSource + p.AllTracks + p.StreamCopy, 0) << FieldText(p.ProfileName);
        EXPECT_EQ(FieldText(p.Preset), "");
    }
}

TEST(ProfileExtension, DialogShowsAndStoresQualityAndSpeed)
{
    FormatProfile p = LoadOne(Setting("Quality", "22") + Setting("Preset", "fast") +
                              Setting("Qualities", "18$RF 18,22$RF 22,26$RF 26") +
                              Setting("Presets", "faster,fast,medium"));
    SettingsWishes wishes;
    // The same wishes object is passed to both ShowSettings and StoreSettings.
    SettingsView view = ShowSettings(p, wishes);
    ASSERT_TRUE(view.HasQuality());
    ASSERT_TRUE(view.HasSpeed());
    // The quality row offers the list's labels in order, followed by kBitRateInsteadLabel as the
    // last choice.
    EXPECT_EQ(view.qualities.entries, (std::vector<std::string>{"RF 18", "RF 22", "RF 26", kBitRateInsteadLabel}));
    // The shown choice is found from the profile's key: Quality 22 selects the label "RF 22".
    EXPECT_EQ(view.qualities.Shown(), "RF 22");
    EXPECT_EQ(view.speeds.Shown(), "fast");  // not "faster", which it begins

    // The shown texts are the labels from Profile's lists, followed by a quality label and a
    // speed, which differ from the stored ones so that storing visibly changes them.
    SettingsShown shown{"720*480", "HEVC", "29.97", "1500 kbps", "48000 Hz", "Opus", "Stereo", "160 kbps", "RF 26",
                        "medium"};
    // Storing maps labels back to keys: "RF 26" becomes Quality 26, and "medium" becomes the
    // preset.
    ASSERT_EQ(StoreSettings(p, wishes, shown), SettingsError::None);
    EXPECT_EQ(p.Quality, 26);
    EXPECT_EQ(FieldText(p.Preset), "medium");
    // The bit rate instead of a quality, and a speed the list lacks.
    shown.quality = kBitRateInsteadLabel;
    // Choosing the bit-rate label stores Quality 0, which turns constant quality off. Showing the
    // settings again then selects that same label.
    ASSERT_EQ(StoreSettings(p, wishes, shown), SettingsError::None);
    EXPECT_EQ(p.Quality, 0);
    EXPECT_FALSE(IsConstantQuality(p));
    EXPECT_EQ(ShowSettings(p, wishes).qualities.Shown(), kBitRateInsteadLabel);
    shown.speed = "placebo";
    // A speed missing from the Presets list is refused with Param.
    EXPECT_EQ(StoreSettings(p, wishes, shown), SettingsError::Param);

    // A profile without the lists has no such rows, and OK ignores them.
    FormatProfile old = LoadOne("");
    view = ShowSettings(old, wishes);
    EXPECT_FALSE(view.HasQuality());
    EXPECT_FALSE(view.HasSpeed());
    shown.quality = shown.speed = "";
    // Empty quality and speed texts are accepted because this profile has no such rows, and its
    // Quality stays 0.
    EXPECT_EQ(StoreSettings(old, wishes, shown), SettingsError::None);
    EXPECT_EQ(old.Quality, 0);
}

}  // namespace
