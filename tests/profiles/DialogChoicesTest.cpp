// The settings and preferences dialogs without their windows: the prefix selection of a
// drop-down, what the settings dialog shows of a profile and what its OK stores, and the
// preference values its controls give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profiles/PreferenceChoices.h"
#include "profiles/SettingsChoices.h"

namespace {

// Takes the field's capacity N from its array type, so the assignment always gets the true size.
// The std::string is widened char by char into char16_t, which leaves the plain ASCII text used
// here unchanged.
template <size_t N>
void Set(char16_t (&field)[N], const std::string& text)
{
    AssignUtf16Field(field, N, std::u16string(text.begin(), text.end()));
}

// Builds a profile whose choice lists hold comma-separated "key$label" pairs and whose current
// values each match one key, so ShowSettings can select an entry in every group. For example,
// VideoBitRate 1500000 is the second key of VideoBitRates and is shown as "1500 kbps".
FormatProfile Mp4Profile()
{
    FormatProfile p{};
    Set(p.FormatExt, ".mp4");
    Set(p.Resolutions, "640*480$640*480 (4:3),720*480$720*480 (NTSC),1280*720$1280*720 (720p)");
    Set(p.FrameRates, "25000$25,29970$29.97");
    Set(p.VideoCodecs, "libx264$H.264,mpeg4$MPEG-4");
    Set(p.VideoBitRates, "768000$768 kbps,1500000$1500 kbps");
    Set(p.SampleRates, "44100$44100 Hz,48000$48000 Hz");
    Set(p.Channels, "1$Mono,2$Stereo");
    Set(p.AudioCodecs, "aac$AAC");
    Set(p.AudioBitRates, "128000$128 kbps,192000$192 kbps");
    p.VideoEnabled = 1;
    p.Width = 640;
    p.Height = 480;
    p.FrameRate = 25000;
    p.VideoBitRate = 1500000;
    AssignCharField(p.VideoCodecName, sizeof p.VideoCodecName, "libx264");
    p.AudioEnabled = 1;
    p.SampleRate = 48000;
    p.Channel = 2;
    p.AudioBitRate = 128000;
    AssignCharField(p.AudioCodecName, sizeof p.AudioCodecName, "aac");
    return p;
}

// Copies what each control of a shown dialog displays into the texts StoreSettings reads back. A
// test can then start from an untouched dialog and change only the fields it checks. The
// resolution is a typed box, so its text is taken as it stands rather than through Shown().
SettingsShown ShownOf(const SettingsView& view)
{
    SettingsShown s;
    s.resolution = view.resolutionText;
    s.videoCodec = view.videoCodecs.Shown();
    s.frameRate = view.frameRates.Shown();
    s.videoBitRate = view.videoBitRates.Shown();
    s.sampleRate = view.sampleRates.Shown();
    s.audioCodec = view.audioCodecs.Shown();
    s.channels = view.channels.Shown();
    s.audioBitRate = view.audioBitRates.Shown();
    return s;
}

// The search starts at index 1 and wraps. For "23.976" it tries "25", then "29.97", then wraps to
// index 0 and matches there. An empty label is a prefix of everything, so the first entry tried
// wins: index 1, or 0 in a one-entry list. An empty list or no match gives -1. Letters compare
// without case, so "jpeg" finds "JPEG".
TEST(SelectByPrefix, SearchesFromTheSecondEntryWrappingAndIgnoringCase)
{
    const std::vector<std::string> rates{"23.976", "25", "29.97"};
    const struct {
        std::vector<std::string> entries;
        std::string label;
        int expected;
    } cases[] = {
        {rates, "25", 1},
        {rates, "29.97", 2},
        {rates, "23.976", 0},            // found after wrapping round
        {rates, "", 1},                  // an empty label: the second entry
        {{"only"}, "", 0},               // ... the first when there is only one
        {rates, "30", -1},
        {{}, "", -1},
        {{"BMP", "JPEG", "GIF"}, "jpeg", 1},
        {{"50%", "60%", "100%"}, "100%", 2},
        {{"Mono", "Stereo"}, "St", 1},   // a prefix is enough
    };
    // The label goes into the failure message so the failing row of the table can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(SelectByPrefix(c.entries, c.label), c.expected) << "label '" << c.label << "'";
}

TEST(ParseResolution, ReadsTwoNumbersAroundAStar)
{
    // Spaces before each number are accepted, as in "  720*  576", but not between the first
    // number and the star. Text after the second number, like " (4:3)", is ignored. A number too
    // large for an int, as in "99999999999*2", makes the whole text fail.
    const struct {
        const char* text;
        bool ok;
        int width, height;
    } cases[] = {
        {"1280*720", true, 1280, 720},
        {"640*480 (4:3)", true, 640, 480},
        {"  720*  576", true, 720, 576},
        {"720 *576", false, 0, 0},   // the star must follow the first number
        {"720x576", false, 0, 0},
        {"*576", false, 0, 0},
        {"720*", false, 0, 0},
        {"", false, 0, 0},
        {"99999999999*2", false, 0, 0},
    };
    for (const auto& c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(ParseResolution(c.text, w, h), c.ok) << c.text;
        // The outputs are checked only on success; these cases say nothing about what a failed
        // parse leaves in them.
        if (c.ok) {
            EXPECT_EQ(w, c.width) << c.text;
            EXPECT_EQ(h, c.height) << c.text;
        }
    }
}

// With default wishes, each list selects the entry whose key equals the profile's value, and
// kSameAsSourceLabel is appended after the profile's own frame rates. The resolution box shows the
// key "640*480", not the label "640*480 (4:3)".
TEST(ShowSettings, SelectsTheProfilesValuesAndOffersTheSourceRateLast)
{
    const SettingsView view = ShowSettings(Mp4Profile(), {});
    EXPECT_EQ(view.resolutionText, "640*480");
    EXPECT_EQ(view.frameRates.entries, (std::vector<std::string>{"25", "29.97", kSameAsSourceLabel}));
    EXPECT_EQ(view.frameRates.Shown(), "25");
    EXPECT_EQ(view.videoCodecs.Shown(), "H.264");
    EXPECT_EQ(view.videoBitRates.Shown(), "1500 kbps");
    EXPECT_EQ(view.sampleRates.Shown(), "48000 Hz");
    EXPECT_EQ(view.channels.Shown(), "Stereo");
    EXPECT_EQ(view.audioCodecs.Shown(), "AAC");
    EXPECT_EQ(view.audioBitRates.Shown(), "128 kbps");

    // Setting sourceFrameRate moves the frame-rate selection from "25" to that appended last
    // entry.
    SettingsWishes source;
    source.sourceFrameRate = true;
    EXPECT_EQ(ShowSettings(Mp4Profile(), source).frameRates.Shown(), kSameAsSourceLabel);
}

// With AudioEnabled at 0, the audio lists keep their entries (two sample rates here) but select
// nothing, which is -1. StoreSettings then reads none of the audio texts, so SampleRate keeps
// 48000.
TEST(ShowSettings, AGroupThatIsOffIsFilledButNotSelected)
{
    FormatProfile p = Mp4Profile();
    p.AudioEnabled = 0;
    const SettingsView view = ShowSettings(p, {});
    EXPECT_EQ(view.sampleRates.entries.size(), 2u);
    EXPECT_EQ(view.sampleRates.selected, -1);
    EXPECT_EQ(view.audioBitRates.selected, -1);

    // OK ignores the audio lists then: nothing selected is no error.
    SettingsShown shown = ShownOf(view);
    SettingsWishes wishes;
    EXPECT_EQ(StoreSettings(p, wishes, shown), SettingsError::None);
    EXPECT_EQ(p.SampleRate, 48000);
}

// 999 is not a key of "768000$768 kbps,1500000$1500 kbps", so the selection falls back to index 1,
// the second entry.
TEST(ShowSettings, AKeyMissingFromItsListSelectsTheSecondEntry)
{
    FormatProfile p = Mp4Profile();
    p.VideoBitRate = 999;
    EXPECT_EQ(ShowSettings(p, {}).videoBitRates.selected, 1);
}

// Each shown label is mapped back to its key: "29.97" gives 29970, "MPEG-4" gives the encoder name
// "mpeg4", "Mono" gives channel 1 and "192 kbps" gives 192000. The resolution is parsed from its
// text as width*height. AudioCodecName stays "aac" because AAC is the list's only entry.
TEST(StoreSettings, TakesEveryChoiceByItsKey)
{
    FormatProfile p = Mp4Profile();
    SettingsWishes wishes;
    SettingsShown shown = ShownOf(ShowSettings(p, wishes));
    shown.resolution = "1280*720";   // not a list entry: typed
    shown.frameRate = "29.97";
    shown.videoCodec = "MPEG-4";
    shown.videoBitRate = "768 kbps";
    shown.sampleRate = "44100 Hz";
    shown.channels = "Mono";
    shown.audioBitRate = "192 kbps";
    ASSERT_EQ(StoreSettings(p, wishes, shown), SettingsError::None);
    EXPECT_EQ(p.Width, 1280);
    EXPECT_EQ(p.Height, 720);
    EXPECT_EQ(p.FrameRate, 29970);
    EXPECT_STREQ(p.VideoCodecName, "mpeg4");
    EXPECT_EQ(p.VideoBitRate, 768000);
    EXPECT_EQ(p.SampleRate, 44100);
    EXPECT_EQ(p.Channel, 1);
    EXPECT_STREQ(p.AudioCodecName, "aac");
    EXPECT_EQ(p.AudioBitRate, 192000);
    EXPECT_FALSE(wishes.sourceFrameRate);
}

// Each row starts from a fresh profile and an untouched dialog and breaks one thing. A resolution
// fails on an empty or starless text, an odd width (641), a negative number or a size over the
// limit (8192*4320). Param comes from a label absent from its list, an empty list, a key too long
// for the profile's name field, or an empty audio text while audio is on.
TEST(StoreSettings, RefusesWhatWouldNotConvert)
{
    const struct {
        const char* what;
        // Captureless lambdas convert to plain function pointers, which lets the table of cases be
        // a constant array.
        void (*change)(SettingsShown&, FormatProfile&);
        SettingsError error;
    } cases[] = {
        {"empty resolution", [](SettingsShown& s, FormatProfile&) { s.resolution = ""; }, SettingsError::Resolution},
        {"no star", [](SettingsShown& s, FormatProfile&) { s.resolution = "1280x720"; }, SettingsError::Resolution},
        {"odd width", [](SettingsShown& s, FormatProfile&) { s.resolution = "641*480"; }, SettingsError::Resolution},
        {"negative", [](SettingsShown& s, FormatProfile&) { s.resolution = "-640*480"; }, SettingsError::Resolution},
        {"too large", [](SettingsShown& s, FormatProfile&) { s.resolution = "8192*4320"; }, SettingsError::Resolution},
        {"rate not in the list", [](SettingsShown& s, FormatProfile&) { s.frameRate = "30"; }, SettingsError::Param},
        {"empty bit-rate list",
         [](SettingsShown& s, FormatProfile& p) {
             Set(p.VideoBitRates, "");
             s.videoBitRate = "";
         },
         SettingsError::Param},
        {"encoder name too long",
         [](SettingsShown& s, FormatProfile& p) {
             Set(p.VideoCodecs, "a_very_long_encoder_name$Long");
             s.videoCodec = "Long";
         },
         SettingsError::Param},
        {"no audio choice", [](SettingsShown& s, FormatProfile&) { s.audioBitRate = ""; }, SettingsError::Param},
    };
    for (const auto& c : cases) {
        FormatProfile p = Mp4Profile();
        SettingsWishes wishes;
        SettingsShown shown = ShownOf(ShowSettings(p, wishes));
        c.change(shown, p);
        EXPECT_EQ(StoreSettings(p, wishes, shown), c.error) << c.what;
    }
    // The message texts are compared character for character, line ending included.
    EXPECT_STREQ(SettingsErrorText(SettingsError::Resolution), "Resolution Error\r\n");
    EXPECT_STREQ(SettingsErrorText(SettingsError::Param), "error param");
}

// StoreSettings writes into the profile as it goes and stops at the first failure. The width and
// frame rate set before the bad bit-rate text stay changed, while VideoBitRate keeps 1500000. The
// profile it is given can therefore be left half-changed.
TEST(StoreSettings, ValuesBeforeAnErrorStayInTheCopy)
{
    FormatProfile p = Mp4Profile();
    SettingsWishes wishes;
    SettingsShown shown = ShownOf(ShowSettings(p, wishes));
    shown.resolution = "1280*720";
    shown.frameRate = "29.97";
    shown.videoBitRate = "no such rate";
    EXPECT_EQ(StoreSettings(p, wishes, shown), SettingsError::Param);
    EXPECT_EQ(p.Width, 1280);
    EXPECT_EQ(p.FrameRate, 29970);
    EXPECT_EQ(p.VideoBitRate, 1500000);
}

TEST(StoreSettings, TheWishesBeyondTheProfile)
{
    FormatProfile p = Mp4Profile();
    SettingsWishes wishes;
    SettingsShown shown = ShownOf(ShowSettings(p, wishes));
    // Choosing kSameAsSourceLabel only sets the wish; no frame-rate key is stored for it.
    shown.frameRate = kSameAsSourceLabel;
    ASSERT_EQ(StoreSettings(p, wishes, shown), SettingsError::None);
    EXPECT_TRUE(wishes.sourceFrameRate);
    EXPECT_EQ(p.FrameRate, 25000);   // kept for when the title's rate cannot be told

    // Keeping the picture's own size does not read the resolution box.
    wishes.anamorphic = true;
    // With anamorphic set, "garbage" in the resolution box causes no error and Width stays 640.
    shown.resolution = "garbage";
    EXPECT_EQ(StoreSettings(p, wishes, shown), SettingsError::None);
    EXPECT_EQ(p.Width, 640);

    // A profile without rates offers no "Same as source".
    Set(p.FrameRates, "");
    // An empty FrameRates list yields no entries at all, so the appended label only follows real
    // rates.
    EXPECT_TRUE(ShowSettings(p, {}).frameRates.entries.empty());
}

TEST(PreferenceChoices, CpuUsageText)
{
    // "70%" parses to 70. An empty text or a lone "%" fails and leaves percent at its earlier 70.
    // CpuUsageText writes the number followed by "%".
    int32_t percent = 0;
    EXPECT_TRUE(CpuUsageFromText("70%", percent));
    EXPECT_EQ(percent, 70);
    EXPECT_FALSE(CpuUsageFromText("", percent));
    EXPECT_FALSE(CpuUsageFromText("%", percent));
    EXPECT_EQ(percent, 70);
    EXPECT_EQ(CpuUsageText(100), "100%");
}

TEST(PreferenceChoices, SelectionAndEditedValues)
{
    PreferenceValues current{"/out", "/snap", "JPEG", "Shut Down", 80};
    // Each index is the position of the current value in its list: "JPEG" and "Shut Down" are at 1
    // and 80 is at 3. A value with no entry, such as "PNG" or 55, selects -1.
    PreferenceSelection s = SelectPreferences(current);
    EXPECT_EQ(s.imageType, 1);
    EXPECT_EQ(s.action, 1);
    EXPECT_EQ(s.cpuUsage, 3);

    current.ImageType = "PNG";
    current.CpuUsage = 55;
    s = SelectPreferences(current);
    EXPECT_EQ(s.imageType, -1);
    EXPECT_EQ(s.cpuUsage, -1);

    // Nothing shown keeps the value rather than storing an empty one; typed folders are taken
    // as they are, an empty one too.
    const PreferenceValues edited = EditedPreferences(current, "", "/pictures", "", "No Action", "");
    EXPECT_EQ(edited.OutFolder, "");
    EXPECT_EQ(edited.SnapFolder, "/pictures");
    EXPECT_EQ(edited.ImageType, "PNG");
    EXPECT_EQ(edited.Action, "No Action");
    EXPECT_EQ(edited.CpuUsage, 55);
}

} // namespace
